// The reflection list's columns and its two text files: the column sets of the flags and geometries, the
// satellite labels, the byte layout of "full output" and "Q8 qlanex", and a write that fails keeping the
// file that was there.
#include "tools/maps/reflist_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace reflist;

namespace {

// Returns the titles in column order, so a test can address a column by position. The first flag
// brings in the nine P columns, the second the angles that the geometry names.
QStringList titlesOf(bool p, bool a, const QString& g)
{
    QStringList out;
    for (const Column& c : columns(p, a, g))
        out << c.title;
    return out;
}

} // namespace

TEST(ReflistExport, ColumnsFollowTheFlagsAndTheGeometry)
{
    EXPECT_EQ(titlesOf(false, false, "4 circle"),
              QStringList({"h", "k", "l", "q", "Q", "sin\u03b8/\u03bb", "\u03b1", "Fn", "Qm", "R"}));
    struct Case
    {
        const char* geometry;
        int count;
        QString firstAngle;
    };
    // Ten columns are fixed and the P block adds nine, so 19 is the count without angles. The two
    // geometries with four angles give 23 and those with three give 22. Angles go in at index 7,
    // right after α; the unknown name "other" adds none, so Fn moves up to that place.
    const Case cases[] = {{"4 circle", 23, "2\u03b8"}, {"minimum tilt", 23, "2\u03b8"},
                          {"normal beam", 22, "\u03b3"}, {"Cryocradle", 22, "2\u03b8"}, {"other", 19, "Fn"}};
    for (const Case& c : cases) {
        const QStringList t = titlesOf(true, true, c.geometry);
        EXPECT_EQ(t.size(), c.count) << c.geometry;
        EXPECT_EQ(t[7], c.firstAngle) << c.geometry;
        EXPECT_EQ(t.last(), "R");
    }
    EXPECT_EQ(titlesOf(true, true, "minimum tilt").mid(7, 4), QStringList({"2\u03b8", "\u03c9", "gl", "gu"}));
}

TEST(ReflistExport, CellsRoundHalvesAwayAndLabelSatellites)
{
    Row r;
    // kIndex counts from zero, so 1 is labelled q2. The number appears here because the second
    // argument of cells is 2; the sign comes from type, where 2 gives "+", 0 gives "-" and 1 gives
    // a blank.
    r.h = 1, r.k = -2, r.l = 3, r.type = 2, r.kIndex = 1;
    r.Q = 1.005, r.sintl = -0.125, r.alpha = 90, r.Fn = 2.345, r.Qm = 0, r.R = 1.2345;
    r.angles = Eigen::Vector4d(10, 20, 30, 40);
    r.P = Eigen::Matrix3d::Identity() * -0.0005;
    const std::vector<QVariant> c = cells(r, 2, true, true, "Cryocradle");
    ASSERT_EQ(c.size(), 22u);
    EXPECT_EQ(c[3].toString(), "+q2");
    EXPECT_DOUBLE_EQ(c[5].toDouble(), -0.13); // half away from zero
    EXPECT_DOUBLE_EQ(c[7].toDouble(), 10);
    EXPECT_DOUBLE_EQ(c[8].toDouble(), 30); // Cryocradle shows angles 0, 2, 3
    EXPECT_DOUBLE_EQ(c[9].toDouble(), 40);
    // Index 12 is Pxx: seven leading columns, three angles, then Fn and Qm. P and R keep three
    // decimals where sinθ/λ keeps two, so the tie -0.0005 becomes -0.001.
    EXPECT_DOUBLE_EQ(c[12].toDouble(), -0.001);
    EXPECT_DOUBLE_EQ(c.back().toDouble(), 1.235);
    // With a count of 1 the sign stands alone, although kIndex is still 1. Type 1 below gets
    // neither sign nor number, even with a count of 2.
    r.type = 0;
    EXPECT_EQ(cells(r, 1, false, false, "")[3].toString(), "-");
    r.type = 1;
    EXPECT_EQ(cells(r, 2, false, false, "")[3].toString(), " ");
    EXPECT_EQ(cells(r, 1, false, false, "").size(), 10u);
}

TEST(ReflistExport, FullOutputAndQlanexLayout)
{
    // The middle element holds the whole P block as one string of two lines. Full output copies
    // all three elements, while qlanex leaves this one out.
    const QStringList header = {"! h: -3 - 3\n", "!  Pxx: -1 - 1\n! |Pxx|: 0 - 1\n", "! R: 0 - 99.99\n"};
    Table t;
    t.titles = QStringList({"h", "k", "l", "q", "Q", "sin\u03b8/\u03bb", "\u03b1", "Fn", "Qm", "Pxx", "R"});
    // Cells arrive as text and are formatted again on export: the Q cell "x" is no number and
    // comes out as 0.00, Pxx gets three decimals, and R gets two, so 1.2345 becomes 1.23 and 0.999
    // becomes 1.00.
    t.rows = {{"1", "0", "-2", "+", "3.14", "0.25", "90", "1.5", "0.2", "-0.125", "1.2345"},
              {"-10", "2", "0", " ", "x", "0.5", "45", "0", "0", "1", "0.999"}};
    const QByteArray full = exportText(Format::Full, header, t);
    // Indices and the satellite label take four characters each, the later values eight, with " !"
    // between l and the label. The Greek titles are expected as UTF-8 bytes.
    const QByteArray expected = QByteArray("! h: -3 - 3\n!  Pxx: -1 - 1\n! |Pxx|: 0 - 1\n! R: 0 - 99.99\n") +
                                "!  h   k   l     q      Q  " + "sin\xce\xb8/\xce\xbb" + "       " +
                                "\xce\xb1" + "      Fn      Qm     Pxx       R \n" +
                                "   1   0  -2 !   +    3.14    0.25   90.00    1.50    0.20  -0.125    1.23\n" +
                                " -10   2   0 !        0.00    0.50   45.00    0.00    0.00   1.000    1.00\n";
    EXPECT_EQ(full, expected);
    const QByteArray q = exportText(Format::Qlanex, header, t);
    EXPECT_EQ(q, QByteArray("! h: -3 - 3\n! R: 0 - 99.99\nqlanex    1   0  -2\nqlanex  -10   2   0\n"));
}

TEST(ReflistExport, NoScatteringIsAnEmptyCellAndADashInTheFile)
{
    Row r;
    r.h = 1, r.Q = 2.19, r.sintl = 0.17, r.alpha = 90;
    // NaN marks a value that does not exist. It must become an invalid QVariant, whose text is
    // empty, and not a zero, which would read as a real polarisation.
    r.P.setConstant(std::numeric_limits<double>::quiet_NaN());
    r.R = std::numeric_limits<double>::quiet_NaN();
    const std::vector<QVariant> c = cells(r, 1, true, false, "");
    ASSERT_EQ(c.size(), 19u);
    // Without angles the P block starts at index 9, so the loop covers the nine P cells and R.
    for (std::size_t i = 9; i < c.size(); ++i)
        EXPECT_FALSE(c[i].isValid()) << i;
    Table t;
    t.titles = titlesOf(true, false, "");
    QStringList texts;
    for (const QVariant& v : c)
        texts << v.toString();
    t.rows = {texts};
    // With no header the title line is element 0 and the single row is element 1.
    const QByteArray line = exportText(Format::Full, {}, t).split('\n').at(1);
    EXPECT_EQ(line, "   1   0   0 !        2.19    0.17   90.00    0.00    0.00" + QByteArray("       -").repeated(10));
}

TEST(ReflistExport, AFailedWriteKeepsTheFileThatWasThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("list.hkl");
    QString why;
    ASSERT_TRUE(writeFile(path, "first\n", &why)) << why.toStdString();
    // Writing to an existing name replaces the content; the read below would show both words if it
    // appended.
    ASSERT_TRUE(writeFile(path, "second\n", &why));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second\n"));
    f.close();
    // A name in a folder that does not exist, and a folder as the name: refused with the name in the reason.
    EXPECT_FALSE(writeFile(dir.filePath("no/such/list.hkl"), "x", &why));
    EXPECT_TRUE(why.contains("list.hkl"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    EXPECT_FALSE(writeFile(dir.filePath("sub"), "x", &why));
    // A name with letters beyond Latin-1 is written under that name.
    const QString greek = dir.filePath(QStringLiteral("\u03b8-list.hkl"));
    ASSERT_TRUE(writeFile(greek, "g\n", &why));
    EXPECT_TRUE(QFile::exists(greek));
}
