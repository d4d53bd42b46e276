// The photo-series index: written from a list of images and read back, the angle step, the camera words,
// and the indexes a reader refuses.
#include "tools/sample/crystal_frames.h"

#include "../../core/model/regularfile_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds paths only and creates no image, so a series can be written and reread without its photos
// existing. Numbers are padded to two digits, giving "frame 00.jpg" for i = 0, and the blank in
// the name is deliberate.
QStringList images(const QString& dir, int n)
{
    QStringList files;
    for (int i = 0; i < n; ++i)
        files << dir + QStringLiteral("/frame %1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    return files;
}

// Gives the four header lines that come before the first frame line. A caller replacing the angle
// line has to end it with its own newline, or the camera line would run into it.
QByteArray header(const char* chiPhi = "  omega :   0.00 chi :   90.00 phi : -180.00\n")
{
    return QByteArray(" D23 \n Quorvex crystal frame file\n") + chiPhi + " camera: under / source: up\n";
}

} // namespace

TEST(CrystalFrames, WritesAndRereadsASeries)
{
    struct Case
    {
        int n, lower, upper, step;
        const char* lastLine;
        // The upper angle read back is that of the last frame, which can fall short of the one
        // asked for.
        int rereadUpper;
    };
    // The step is the range over the n - 1 gaps, in whole degrees: 360 / 36 = 10. In the second
    // case 100 / 9 = 11.1 becomes 11, so the last frame sits at 9 * 11 = 99 and the series rereads
    // as 0 to 99.
    const Case cases[] = {
        {37, -180, 180, 10, "phi :    180.000   frame 36.jpg", 180},
        {10, 0, 100, 11, "phi :     99.000   frame 09.jpg", 99},
        {2, 10, 12, 2, "phi :     12.000   frame 01.jpg", 12},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const QStringList files = images(dir.path(), c.n);
        int step = 0;
        ASSERT_TRUE(crystalframes::angleStep(c.lower, c.upper, c.n, step, nullptr));
        EXPECT_EQ(step, c.step);
        QByteArray text;
        QString why;
        ASSERT_TRUE(crystalframes::indexText("D23", 45, c.lower, c.upper, files, "+x", "-y", text, &why));
        const QList<QByteArray> lines = text.split('\n');
        // Four header lines, one line per image, and the empty piece that split leaves after the
        // final newline. Frames therefore start at index 4 and the last is at 3 + n.
        ASSERT_EQ(lines.size(), 4 + c.n + 1);
        EXPECT_EQ(lines[0], " D23 ");
        EXPECT_EQ(lines[1], " Quorvex crystal frame file");
        EXPECT_EQ(lines[2], QByteArray("  omega :   0.00 chi :   45.00 phi : ") +
                                QString::asprintf("%7.2f", double(c.lower)).toUtf8());
        EXPECT_EQ(lines[3], " camera: under / source: up");
        EXPECT_EQ(lines[3 + c.n], c.lastLine);

        const QString path = crystalframes::indexPathFor(files.front());
        EXPECT_EQ(path, dir.path() + "/crystalFrames.info");
        // The folder is shared by the three cases, so from the second on this write has to replace
        // an existing index.
        ASSERT_TRUE(crystalframes::writeIndex(path, text, &why)) << why.toStdString();
        crystalframes::Series s;
        ASSERT_TRUE(crystalframes::readIndex(path, s, &why)) << why.toStdString();
        // The index holds bare file names; the reader puts the index's folder back in front of
        // them.
        EXPECT_EQ(s.files, files); // names with blanks come back whole
        EXPECT_EQ(s.lower, c.lower);
        EXPECT_EQ(s.upper, c.rereadUpper);
        EXPECT_EQ(s.chi, 45);
        // Placeholders that are no axis, so the checks below pass only if both were really set.
        QString right = "?", up = "?";
        ASSERT_TRUE(crystalframes::axesFromWords(s.camera, s.source, right, up));
        EXPECT_EQ(right, "+x");
        EXPECT_EQ(up, "-y");
    }
}

TEST(CrystalFrames, ReadsHeaderValuesAndNames)
{
    crystalframes::Series s;
    QString why;
    // The second name carries a folder part, which is dropped: the file is looked for beside the
    // index.
    const QByteArray text = header("  omega :   0.00 chi :   45.70 phi :   12.50\n") +
                            "phi :     12.500   a.jpg\nphi :     22.500   ../../elsewhere/b.jpg\nnot a frame\n"
                            "phi :     32.500   c.jpg\n";
    ASSERT_TRUE(crystalframes::parseIndex(text, "/data/run/", s, &why)) << why.toStdString();
    // Chi is cut to whole degrees, 45.70 to 45, while the frame angles below are rounded.
    EXPECT_EQ(s.chi, 45);
    EXPECT_EQ(s.lower, 13); // halves away from zero
    EXPECT_EQ(s.upper, 23); // reading ends at the first line that is no frame line
    EXPECT_EQ(s.files, QStringList({"/data/run/a.jpg", "/data/run/b.jpg"}));
    // The header says -180 here, yet lower comes from the first frame. The last line has no
    // newline and uneven blanks and still counts.
    ASSERT_TRUE(crystalframes::parseIndex(header() + "phi :    -12.500   a.jpg\nphi :     -2.5  b.jpg", "", s, &why));
    EXPECT_EQ(s.lower, -13);
    EXPECT_EQ(s.upper, -3);

    // Words that name no direction return false and leave the caller's axis as it was.
    QString right = "+z", up = "-z";
    EXPECT_FALSE(crystalframes::axesFromWords("na", "na", right, up));
    EXPECT_EQ(right, "+z");
    QString camera, source;
    // A pair of axes without camera words is written as "na" for both, the very words refused
    // above.
    crystalframes::cameraWords("+y", "-z", camera, source);
    EXPECT_EQ(camera, "na");
    EXPECT_EQ(source, "na");
    crystalframes::cameraWords("-x", "+y", camera, source);
    EXPECT_EQ(source, "down");
}

TEST(CrystalFrames, RefusesBadSeries)
{
    struct Case
    {
        const char* label;
        QByteArray text;
    };
    // Each text should fail for the reason in its label. In "no degree per frame" three frames
    // span 0.8 degrees, so a step is under one degree.
    const Case cases[] = {
        {"empty", ""},
        {"header only", header()},
        {"one frame", header() + "phi :   0.000   a.jpg\n"},
        {"no degree per frame", header() + "phi :   0.000   a.jpg\nphi :   0.400   b.jpg\nphi :   0.800   c.jpg\n"},
        {"no angle", header() + "phi :   zero   a.jpg\nphi :   5.000   b.jpg\n"},
        {"no name", header() + "phi :   0.000\nphi :   5.000   b.jpg\n"},
        {"directory as name", header() + "phi :   0.000   ..\nphi :   5.000   b.jpg\n"},
        {"header without numbers", QByteArray(" x \n y\n omega chi phi\n camera\nphi : 0 a\nphi : 5 b\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        crystalframes::Series s;
        // An angle that none of the texts holds, so finding it afterwards shows that a refused
        // parse stored nothing.
        s.lower = 77;
        QString why;
        EXPECT_FALSE(crystalframes::parseIndex(c.text, "/d/", s, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(s.lower, 77); // untouched
    }
    // One image leaves no gap to divide the range by, and three images over 1 degree leave half a
    // degree per gap. Neither refusal may change step.
    int step = 3;
    QString why;
    EXPECT_FALSE(crystalframes::angleStep(0, 350, 1, step, &why));
    EXPECT_FALSE(crystalframes::angleStep(0, 1, 3, step, &why));
    EXPECT_EQ(step, 3);
    QByteArray text;
    EXPECT_FALSE(crystalframes::indexText("D23", 90, 0, 350, {"/a.jpg"}, "+x", "-y", text, &why));
    crystalframes::Series none;
    EXPECT_FALSE(crystalframes::readIndex("/nonexistent/crystalFrames.info", none, &why));
}

// A folder, a pipe, a device and an index one byte over the limit are refused before reading, the last
// one as too large rather than for a series cut short.
TEST(CrystalFrames, OnlyARegularIndexWithinTheLimitIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<oddpaths::OddPath> odd = oddpaths::make(dir, crystalframes::kIndexLimit);
    // Stops the test if the helper made fewer paths, since the loop would then pass without trying
    // every kind.
    ASSERT_EQ(odd.size(), 4u);
    for (const oddpaths::OddPath& o : odd) {
        crystalframes::Series s;
        s.lower = 77;
        QString why;
        EXPECT_FALSE(crystalframes::readIndex(o.path, s, &why)) << o.what;
        EXPECT_TRUE(why.contains(o.says)) << o.what << ": " << why.toStdString();
        EXPECT_EQ(s.lower, 77) << o.what;
    }
}

TEST(CrystalFrames, AFailedWriteSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString why;
    // The parent folder does not exist, and the writer reports that instead of creating it.
    EXPECT_FALSE(crystalframes::writeIndex(dir.path() + "/missing/crystalFrames.info", "x", &why));
    EXPECT_FALSE(why.isEmpty());
    // a directory where the index would go is not replaced
    ASSERT_TRUE(QDir(dir.path()).mkdir("crystalFrames.info"));
    // Emptied because the first failure filled it; the old text would otherwise satisfy the check
    // on the second.
    why.clear();
    EXPECT_FALSE(crystalframes::writeIndex(dir.path() + "/crystalFrames.info", "x", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.path() + "/crystalFrames.info").isDir());
}
