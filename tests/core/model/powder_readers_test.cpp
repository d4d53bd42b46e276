// Pattern-file readers: every format on a small file written to its layout, and on damaged copies.

#include "powder_file_helpers.h"
#include "model/powderpattern.h"
#include "regularfile_paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace {
using powdertest::dataFile;
using powdertest::readAll;

// Writes the bytes as they are, replacing what the file held, so a test can reuse one name for all
// its cases. The file closes when f goes out of scope, so the bytes are on disk before a reader
// opens them. ASSERT_TRUE needs a void function and leaves only this helper when it fails; the
// calling test goes on.
void writeAll(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Ties a file of the test data to the format index that the PowderPattern constructor takes with
// it.
struct FormatCase
{
    const char* file;
    int format;
};

// Holds at least one file for each format index from 0 to 7. Formats 0 and 6 have two, because
// each reads two kinds of file: angles and times for 0, ALT and FXYE data for 6. The tests that
// loop over this table cover a new format or variant as soon as it is added here.
const FormatCase kGoodFiles[] = {
    {"powder_own.qvx", 0},       {"powder_own_tof.qvx", 0}, {"powder_xys.dat", 1}, {"powder_v4h.dat", 2},
    {"powder_v4p.dat", 3},       {"powder_free.dat", 4},    {"powder_dmc.dat", 5}, {"powder_gsas_alt.dat", 6},
    {"powder_gsas_fxye.dat", 6}, {"powder_isis.dat", 7}};
} // namespace

// Checks the values taken from the file first, then those the constructor derives from them: the
// wavelength mode, the origin, the step, the included range and the plot limits.
TEST(PowderReaders, OwnFormatReadsHeaderAndRows)
{
    PowderPattern p(dataFile("powder_own.qvx"), 0);
    ASSERT_FALSE(p.fileError);
    // The title holds a character outside ASCII, so decoding the file's bytes with the wrong
    // encoding shows up here.
    EXPECT_EQ(p.title, QString::fromUtf8("Ni\u00b2 test pattern"));
    EXPECT_DOUBLE_EQ(p.lambda, 1.5406);
    EXPECT_DOUBLE_EQ(p.lambda2, 1.5444);
    EXPECT_DOUBLE_EQ(p.ratio, 0.5);
    EXPECT_DOUBLE_EQ(p.Tset, 10.0);
    EXPECT_DOUBLE_EQ(p.Treg, 10.5);
    EXPECT_DOUBLE_EQ(p.Tsamp, 11.25);
    EXPECT_DOUBLE_EQ(p.composition, 0.125);
    ASSERT_EQ(p.x.size(), 6);
    EXPECT_DOUBLE_EQ(p.x[5], 10.25);
    EXPECT_DOUBLE_EQ(p.y[1], 110.0);
    EXPECT_DOUBLE_EQ(p.sigma[1], 10.488);
    EXPECT_TRUE(p.constantWavelength);
    // The origin goes with the kind of data: 40 for this constant-wavelength pattern, 7000 for the
    // time-of-flight files in the tests below.
    EXPECT_DOUBLE_EQ(p.origin, 40.0);
    EXPECT_TRUE(p.constantStep);
    // The step comes from differences of positions such as 10.05 - 10.00, which are not exact in
    // binary, hence a tolerance in place of an equality test.
    EXPECT_NEAR(p.stepSize, 0.05, 1e-12);
    // Finishing steps of the file constructor.
    EXPECT_EQ(p.includedRanges.rows(), 1);
    // The single range ends at index 5, the last of the six points, so a freshly loaded pattern is
    // included up to its end.
    EXPECT_EQ(p.includedRanges(0, 1), 5);
    EXPECT_DOUBLE_EQ(p.fullXRange.lower, 10.0);
    // The counts run from 100 to 150, a span of 50. The lower limit leaves 35 percent of the span
    // below them, 100 - 17.5 = 82.5, and the upper limit 10 percent above, 150 + 5 = 155.
    EXPECT_DOUBLE_EQ(p.fullYRange.lower, 100.0 - 0.35 * 50.0);
    EXPECT_DOUBLE_EQ(p.fullYRange.upper, 150.0 + 0.1 * 50.0);
    EXPECT_EQ(p.xDataSets.size(), 1);
}

// The same reader as for angles. No argument tells it that the file holds times; the mode follows
// from the positions alone.
TEST(PowderReaders, OwnFormatTimeOfFlight)
{
    PowderPattern p(dataFile("powder_own_tof.qvx"), 0);
    ASSERT_FALSE(p.fileError);
    EXPECT_DOUBLE_EQ(p.deltaX, 10000.0);
    EXPECT_DOUBLE_EQ(p.deltaY, -1.5);
    EXPECT_FALSE(p.constantWavelength); // last position beyond 500
    EXPECT_DOUBLE_EQ(p.origin, 7000.0);
    EXPECT_EQ(p.x.size(), 4);
}

// One block for each file of formats 1 to 7. Each block checks the number of points with ASSERT_EQ
// before it indexes the columns, since a short read would otherwise index past their end.
TEST(PowderReaders, OtherFormats)
{
    {
        PowderPattern p(dataFile("powder_xys.dat"), 1);
        ASSERT_FALSE(p.fileError);
        EXPECT_EQ(p.title, "sample one");
        EXPECT_DOUBLE_EQ(p.Tsamp, 1.5);
        EXPECT_DOUBLE_EQ(p.Treg, 20.0);
        EXPECT_DOUBLE_EQ(p.Tset, 300.0);
        ASSERT_EQ(p.x.size(), 3);
        EXPECT_DOUBLE_EQ(p.x[0], 20.0);
        EXPECT_DOUBLE_EQ(p.y[0], 12.0);
        // Without a sigma column the uncertainty is the root of the counts as stored, here the
        // root of 12.
        EXPECT_DOUBLE_EQ(p.sigma[0], std::sqrt(12.0));
        EXPECT_DOUBLE_EQ(p.sigma[1], 1.0); // zero counts
    }
    {
        PowderPattern p(dataFile("powder_v4h.dat"), 2);
        ASSERT_FALSE(p.fileError);
        EXPECT_EQ(p.title, "V4H title");
        // Thirteen points at ten to a line also cover a last line that is only partly filled.
        ASSERT_EQ(p.x.size(), 13);
        // The position is computed from start and step, 20 + 12 * 0.1 = 21.2, and 0.1 is not exact
        // in binary, hence the tolerance.
        EXPECT_NEAR(p.x[12], 21.2, 1e-12);
        EXPECT_DOUBLE_EQ(p.y[0], 100.0);
        // The variance is the counts divided by the number of counters that measured them: 100 / 2
        // = 50.
        EXPECT_DOUBLE_EQ(p.sigma[0], std::sqrt(50.0));   // two counters
        EXPECT_DOUBLE_EQ(p.sigma[10], std::sqrt(110.0)); // counter 0 counts as 1
    }
    {
        PowderPattern p(dataFile("powder_v4p.dat"), 3);
        ASSERT_FALSE(p.fileError);
        EXPECT_EQ(p.title, "V4P title");
        EXPECT_DOUBLE_EQ(p.monitor, 50000.0);
        EXPECT_DOUBLE_EQ(p.Tset, 1.5);
        EXPECT_DOUBLE_EQ(p.Treg, 1.6);
        EXPECT_DOUBLE_EQ(p.Tsamp, 1.7);
        ASSERT_EQ(p.x.size(), 12);
        // Twelve points at a step of 0.5 put the last one 11 * 0.5 = 5.5 above the start at 5.
        EXPECT_DOUBLE_EQ(p.x[11], 10.5);
        EXPECT_DOUBLE_EQ(p.y[3], 1.0); // zero counts become 1
        EXPECT_DOUBLE_EQ(p.sigma[5], std::sqrt(60.0));
    }
    {
        PowderPattern p(dataFile("powder_free.dat"), 4);
        ASSERT_FALSE(p.fileError);
        ASSERT_EQ(p.x.size(), 5); // stops after N values
        EXPECT_DOUBLE_EQ(p.x[4], 31.0);
        EXPECT_DOUBLE_EQ(p.y[4], 25.0);
        // The root of the fourth count, 16; this format carries no uncertainties of its own.
        EXPECT_DOUBLE_EQ(p.sigma[3], 4.0);
    }
    {
        PowderPattern p(dataFile("powder_dmc.dat"), 5);
        ASSERT_FALSE(p.fileError);
        EXPECT_EQ(p.title, "DMC title");
        EXPECT_DOUBLE_EQ(p.lambda, 2.45);
        EXPECT_DOUBLE_EQ(p.Tsamp, 1.8);
        EXPECT_DOUBLE_EQ(p.monitor, 123456.0);
        ASSERT_EQ(p.x.size(), 7);
        EXPECT_DOUBLE_EQ(p.y[6], 17.0);
        // Read from the file's own line of uncertainties; the root of the 17 counts would be about
        // 4.12. DmcWithoutUncertaintiesUsesRootOfCounts takes that line away and gets the root.
        EXPECT_DOUBLE_EQ(p.sigma[6], 1.7);
    }
    {
        PowderPattern p(dataFile("powder_gsas_alt.dat"), 6);
        ASSERT_FALSE(p.fileError);
        EXPECT_FALSE(p.constantWavelength);
        EXPECT_DOUBLE_EQ(p.ratio, 0.0);
        EXPECT_DOUBLE_EQ(p.lambda, 1.798197);
        ASSERT_EQ(p.x.size(), 7); // last point dropped
        EXPECT_DOUBLE_EQ(p.x[1], 1010.0);
        // The counts are divided by the channel width of 10, multiplied by 1000, and for ALT data
        // divided by a further 10000: 110 * 1000 / 10 / 10000 = 1.1. Sigma takes the same factors
        // and becomes 0.1, so the relative error stays as it was.
        EXPECT_DOUBLE_EQ(p.y[1], 110.0 * 1000.0 / 10.0 / 10000.0);
        EXPECT_DOUBLE_EQ(p.sigma[1], 10.0 * 1000.0 / 10.0 / 10000.0);
        EXPECT_DOUBLE_EQ(p.origin, 7000.0);
    }
    {
        PowderPattern p(dataFile("powder_gsas_fxye.dat"), 6);
        ASSERT_FALSE(p.fileError);
        ASSERT_EQ(p.x.size(), 4);
        // FXYE data get the channel width only, without the 10000 of the ALT layout: 50 * 1000 /
        // 20 = 2500.
        EXPECT_DOUBLE_EQ(p.y[0], 50.0 * 1000.0 / 20.0);
    }
    {
        PowderPattern p(dataFile("powder_isis.dat"), 7);
        ASSERT_FALSE(p.fileError);
        ASSERT_EQ(p.x.size(), 3);
        // 10 counts in a channel 50 wide become 200. The scaling depends on the word RALF in the
        // file; TimeOfFlightOtherDataTypeFails shows format 7 leaving the counts alone without it.
        EXPECT_DOUBLE_EQ(p.y[2], 10.0 * 1000.0 / 50.0); // RALF: per channel width
    }
}

// Makes each case from the good file by one small change, so that the result can be put down to
// that change. The text to be replaced has to match the spacing of the data file exactly, because
// QByteArray::replace leaves the bytes as they are when it finds nothing.
TEST(PowderReaders, OwnFormatFailures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = readAll(dataFile("powder_own.qvx"));
    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool ok;
        int points;
    };
    // A value after its label reads in any width; a line without labels needs its columns.
    QByteArray shortWave = good;
    shortWave.replace("ratio = 0.50000", "ratio = 0.5000");
    QByteArray shortColumns = shortWave;
    // The false label is as long as the real one, so the line keeps its 54 characters and loses
    // only the label the reader could go by.
    shortColumns.replace("ratio = 0.5000", "rrrrr = 0.5000");
    QByteArray letters = good;
    // The damaged number keeps its width, so the other columns stay in place. It stands in the
    // fourth row, which leaves the three rows before it.
    letters.replace("     130.000", "     13x.000");
    QByteArray noNewline = good;
    // Drops only the final line break; the sixth row is still complete, yet five points are
    // expected.
    noNewline.chop(1);
    const Case cases[] = {
        {"labelled wave line of 54 characters", shortWave, true, 6},
        {"wave line of 54 characters without labels", shortColumns, false, 0},
        {"no DATA line", QByteArray("TITLE   x\nWAVE\n"), false, 0},
        {"letters end the data", letters, true, 3},
        {"last row without line break is not read", noNewline, true, 5},
        {"empty file", QByteArray(), false, 0},
    };
    for (const Case& c : cases) {
        const QString name = dir.filePath("case.qvx");
        writeAll(name, c.bytes);
        PowderPattern p(name, 0);
        EXPECT_EQ(!p.fileError, c.ok) << c.what;
        // The number of points is compared for successful reads only; a refused file has none to
        // count.
        if (c.ok) {
            EXPECT_EQ(p.x.size(), c.points) << c.what;
        }
    }
}

// Calls the reader methods directly on a pattern that already holds data. The constructor starts
// from an empty object, so only this way can it be seen whether a reader stores anything before it
// knows that the whole read succeeds.
TEST(PowderReaders, FailedReadLeavesPatternAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PowderPattern p(dataFile("powder_own.qvx"), 0);
    ASSERT_FALSE(p.fileError);
    // A header that is stored before the failure is met must not reach the pattern.
    const QString bad = dir.filePath("bad.qvx");
    // For format 0 the title and the WAVE line are well formed and differ from those in the
    // pattern, 2.0 against 1.5406. The read then fails at the TEMP line, after both values have
    // been met.
    writeAll(bad,
             "TITLE   other\nWAVE      L1 =  2.0000    L2 =  2.0000  ratio = 0.00000\nTEMP short\nDATA\n");
    // Copied before the first attempt. All eight formats are compared with this one copy, so a
    // change made by an early reader would also show in the later rounds.
    const PowderPattern before = p;
    for (int format = 0; format <= 7; ++format) {
        p.file = bad;
        // Starts at 0, not -1, so a format without its own case in the switch fails the check
        // below instead of passing unnoticed.
        int r = 0;
        switch (format) {
        case 0:
            r = p.openFileType0();
            break;
        case 1:
            r = p.openFileType1();
            break;
        case 2:
            r = p.openFileType2();
            break;
        case 3:
            r = p.openFileType3();
            break;
        case 4:
            r = p.openFileType4();
            break;
        case 5:
            r = p.openFileType5();
            break;
        case 6:
            r = p.openFileType6();
            break;
        case 7:
            r = p.openFileType7();
            break;
        }
        EXPECT_EQ(r, -1) << format;
        EXPECT_EQ(p.x, before.x) << format;
        EXPECT_EQ(p.y, before.y) << format;
        EXPECT_EQ(p.sigma, before.sigma) << format;
        EXPECT_EQ(p.title, before.title) << format;
        EXPECT_EQ(p.lambda, before.lambda) << format;
        EXPECT_EQ(p.ratio, before.ratio) << format;
        EXPECT_EQ(p.Tset, before.Tset) << format;
        EXPECT_EQ(p.constantWavelength, before.constantWavelength) << format;
    }
    // A file that cannot be opened gives the same -1 as one with bad content, and again leaves the
    // columns alone.
    p.file = dir.filePath("missing.file");
    EXPECT_EQ(p.openFileType0(), -1);
    EXPECT_EQ(p.x, before.x);
}

// Every good file cut at every length and with flipped bytes: each reader returns (success or failure)
// without reading out of range or looping; a success has three aligned, non-empty columns.
TEST(PowderReaders, TruncatedAndDamagedFilesNeverCrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const FormatCase& fc : kGoodFiles) {
        const QByteArray good = readAll(dataFile(fc.file));
        // An empty good file would skip both loops below, and the test would pass without trying
        // anything.
        ASSERT_FALSE(good.isEmpty()) << fc.file;
        const QString name = dir.filePath("cut.dat");
        // Runs from an empty file to one byte short of the whole, so a cut falls at each place:
        // inside a number, between columns, and before or after a line break.
        for (int len = 0; len < good.size(); ++len) {
            writeAll(name, good.left(len));
            PowderPattern p(name, fc.format);
            if (!p.fileError) {
                EXPECT_FALSE(p.x.isEmpty());
                EXPECT_EQ(p.x.size(), p.y.size());
                EXPECT_EQ(p.x.size(), p.sigma.size());
            } else {
                // A failed load must not leave the points read before the cut in the pattern.
                EXPECT_TRUE(p.x.isEmpty()) << fc.file << " cut at " << len;
            }
        }
        // Steps of 3 make the positions alternate between even and odd, so the damage alternates
        // too: x at 0, a line break at 3, x at 6. A line break splits a line and shifts the ones
        // after it; an x spoils a number or, written over a line break, joins two lines.
        for (int pos = 0; pos < good.size(); pos += 3) {
            QByteArray damaged = good;
            damaged[pos] = (pos % 2) ? '\n' : 'x';
            writeAll(name, damaged);
            PowderPattern p(name, fc.format);
            // Damaged bytes may still make a readable file, so either outcome is accepted and only
            // the alignment of the columns is checked.
            if (!p.fileError) {
                EXPECT_EQ(p.x.size(), p.sigma.size());
            }
        }
    }
}

// The loop goes one step beyond the valid formats 0 to 7 at each end. Indexes -1 and 8 have no
// reader and must set fileError, just as the empty file does for the others.
TEST(PowderReaders, ReaderOfEveryFormatRejectsAnEmptyFileAndAWrongIndex)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("empty.dat");
    writeAll(name, QByteArray());
    for (int format = -1; format <= 8; ++format) {
        PowderPattern p(name, format);
        EXPECT_TRUE(p.fileError) << format;
    }
    // Here the path itself does not exist, so the failure comes before there is any content to
    // judge.
    PowderPattern missing(dir.filePath("nothing-here"), 0);
    EXPECT_TRUE(missing.fileError);
}

// The free format starts with a line of first position, step and last position. That line may be
// the first of the file or follow a block of comment lines.
TEST(PowderReaders, FreeFormatHeaderRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("free.dat");
    writeAll(name, "10 0.5 11\n4 9 16 25\n");
    PowderPattern first(name, 4);
    ASSERT_FALSE(first.fileError);
    // The header fixes the number of points, (11 - 10) / 0.5 + 1 = 3, so the fourth count, 25, is
    // not read.
    EXPECT_EQ(first.x.size(), 3);
    QByteArray late;
    for (int i = 0; i < 12; ++i)
        late += "text\n";
    late += "! comment\n10 0.5 11\n1 2 3\n";
    writeAll(name, late);
    PowderPattern tooLate(name, 4);
    EXPECT_TRUE(tooLate.fileError); // the comment block must begin within the first 12 lines
}

// Removes the last line of the DMC file, which holds the uncertainties, and expects the reader to
// work them out from the counts.
TEST(PowderReaders, DmcWithoutUncertaintiesUsesRootOfCounts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes = readAll(dataFile("powder_dmc.dat"));
    // The search starts at the byte before the final line break, so it finds the break that ends
    // the line before the last. Keeping lastLine + 1 bytes keeps that break and drops the last
    // line whole.
    const int lastLine = bytes.lastIndexOf('\n', bytes.size() - 2);
    bytes = bytes.left(lastLine + 1);
    const QString name = dir.filePath("dmc.dat");
    writeAll(name, bytes);
    PowderPattern p(name, 5);
    ASSERT_FALSE(p.fileError);
    EXPECT_DOUBLE_EQ(p.sigma[0], std::sqrt(11.0));
}

// One file under two readers: format 6 goes by the data type named in the header and refuses one
// it does not know, while format 7 ignores the name.
TEST(PowderReaders, TimeOfFlightOtherDataTypeFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("tof.dat");
    QByteArray bytes = readAll(dataFile("powder_gsas_fxye.dat"));
    // The blank after ESD keeps the replacement at four characters, so the header line stays as
    // long as it was.
    bytes.replace("FXYE", "ESD ");
    writeAll(name, bytes);
    PowderPattern p(name, 6);
    EXPECT_TRUE(p.fileError);
    PowderPattern seven(name, 7); // reads the one-point layout whatever the type
    EXPECT_FALSE(seven.fileError);
    // The same first count becomes 50 * 1000 / 20 = 2500 when format 6 reads the unchanged file.
    EXPECT_DOUBLE_EQ(seven.y[0], 50.0); // no RALF: not scaled
}

// Small texts for the XY format, each with one header rule and a single data row. The fields x0,
// y0 and s0 are that point's position, counts and sigma after the header has been applied.
TEST(PowderReaders, XySigmaHeaderRules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* what;
        QByteArray text;
        bool ok;
        double x0, y0, s0, tsamp;
    };
    // INTER gives a factor for x and one for the counts, cut and not rounded: 2.7 and 3.9 act as 2
    // and 3, so the row 10 4 becomes x = 20 and counts = 12. The first number of a TEMP line is
    // the sample temperature, and it is stored only when all three are given.
    const Case cases[] = {
        {"factors cut to whole numbers", "INTER 2.7 3.9\n10 4\n", true, 20.0, 12.0, std::sqrt(12.0), 0.0},
        {"three columns take no factors", "INTER 2 3\n10 5 0.7\n", true, 10.0, 5.0, 0.7, 0.0},
        {"two temperatures: none set", "temp 1 2\n10 4\n", true, 10.0, 4.0, 2.0, 0.0},
        {"temperature out of range becomes 0", "TEMP 20000 10 5\n10 4\n", true, 10.0, 4.0, 2.0, 0.0},
        {"temperatures in any case", "Temperatures 1.5 20 300\n10 4\n", true, 10.0, 4.0, 2.0, 1.5},
        {"header lines only", "XYDATA t\nTEMP 1 2 3\n", false, 0, 0, 0, 0},
        {"empty", "", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const QString name = dir.filePath("xy.dat");
        writeAll(name, c.text);
        PowderPattern p(name, 1);
        // ASSERT_EQ stops the test here, because a file refused against expectation would leave no
        // first point to index below.
        ASSERT_EQ(!p.fileError, c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(p.x[0], c.x0) << c.what;
        EXPECT_DOUBLE_EQ(p.y[0], c.y0) << c.what;
        EXPECT_DOUBLE_EQ(p.sigma[0], c.s0) << c.what;
        EXPECT_DOUBLE_EQ(p.Tsamp, c.tsamp) << c.what;
    }
}

// Tests both ends of the point count in the fixed-column formats: more lines than format 2 takes,
// and fewer points than format 3 needs.
TEST(PowderReaders, FixedColumnLimits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Step 0.05: at most 18/0.05 = 360 lines of ten points, however many follow.
    QByteArray v4h = "t\n" + QByteArray(16, 'x') + "   0.050\n  10.000\n     1.0     2.0\n";
    // Writes 400 lines of ten fields, each field a counter number and its counts in eight
    // characters. That makes 4000 points, of which the first 360 lines, 3600 points, may be read.
    for (int i = 0; i < 400; ++i)
        v4h += QByteArray(" 1   100").repeated(10) + "\n";
    const QString name = dir.filePath("f.dat");
    writeAll(name, v4h);
    PowderPattern p(name, 2);
    ASSERT_FALSE(p.fileError);
    EXPECT_EQ(p.x.size(), 3600);

    // Index 3 with a single point fails.
    QByteArray v4p = readAll(dataFile("powder_v4p.dat"));
    // The line breaks in the pattern tie the replacement to the line that holds nothing but the
    // number of points, and the padding keeps its width.
    v4p.replace("\n  12\n", "\n   1\n");
    writeAll(name, v4p);
    PowderPattern one(name, 3);
    EXPECT_TRUE(one.fileError);
}

// A file with CRLF line ends reads exactly like the same file with LF ends: titles carry no carriage
// return, and fixed columns, length tests and free-format numbers see the same lines.
TEST(PowderReaders, CrlfFilesReadLikeLfFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const FormatCase& fc : kGoodFiles) {
        const QByteArray lf = readAll(dataFile(fc.file));
        // The comparison needs data files stored with plain LF. With CRLF already in them, the
        // replacement below would write two carriage returns before each line feed.
        ASSERT_FALSE(lf.contains('\r')) << fc.file;
        QByteArray crlf = lf;
        crlf.replace("\n", "\r\n");
        const QString name = dir.filePath("crlf.dat");
        writeAll(name, crlf);
        // The pattern a comes from the stored file and b from the converted copy. The values below
        // are compared for exact equality, since the same digits must give the same numbers.
        const PowderPattern a(dataFile(fc.file), fc.format), b(name, fc.format);
        ASSERT_FALSE(b.fileError) << fc.file;
        EXPECT_FALSE(b.title.contains('\r')) << fc.file;
        EXPECT_EQ(b.title, a.title) << fc.file;
        EXPECT_EQ(b.x, a.x) << fc.file;
        EXPECT_EQ(b.y, a.y) << fc.file;
        EXPECT_EQ(b.sigma, a.sigma) << fc.file;
        EXPECT_EQ(b.lambda, a.lambda) << fc.file;
        EXPECT_EQ(b.lambda2, a.lambda2) << fc.file;
        EXPECT_EQ(b.ratio, a.ratio) << fc.file;
        EXPECT_EQ(b.Tsamp, a.Tsamp) << fc.file;
        EXPECT_EQ(b.monitor, a.monitor) << fc.file;
        EXPECT_EQ(b.composition, a.composition) << fc.file;
        EXPECT_EQ(b.deltaX, a.deltaX) << fc.file;
    }
    // Each reader that takes a title, written with CRLF ends by hand.
    struct TitleCase
    {
        int format;
        QByteArray text;
        QString title;
    };
    // Formats 4, 6 and 7 have no entry because they take no title. The first two texts are kept
    // minimal, so the title line and one data row are enough for a successful read.
    const TitleCase titles[] = {
        {0,
         "TITLE   run 7\r\nDATA       2theta       counts        sigma\r\n"
         "           10.000      100.000       10.000\r\n",
         "run 7"},
        {1, "XYDATA run 8\r\n10 4\r\n", "run 8"},
        {2, readAll(dataFile("powder_v4h.dat")).replace("\n", "\r\n"), "V4H title"},
        {3, readAll(dataFile("powder_v4p.dat")).replace("\n", "\r\n"), "V4P title"},
        {5, readAll(dataFile("powder_dmc.dat")).replace("\n", "\r\n"), "DMC title"},
    };
    for (const TitleCase& c : titles) {
        const QString name = dir.filePath("title.dat");
        writeAll(name, c.text);
        const PowderPattern p(name, c.format);
        ASSERT_FALSE(p.fileError) << c.format;
        EXPECT_EQ(p.title, c.title) << c.format;
    }
}

// One point far beyond the others (up to 10³⁰⁰), in every format that reads positions from the file: the
// pattern loads at once with step windows bounded by its points.
TEST(PowderReaders, FarOffPositionsLoadWithBoundedWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Ascending x, the last ones far off.
    for (const auto& [far, farther] : {std::pair<const char*, const char*>{"900000000", "1800000000"},
                                       std::pair<const char*, const char*>{"1e300", "2e300"}}) {
        const QByteArray f(far), g(farther);
        // Lays out a row for format 0: x right-aligned in the first 17 columns, then counts and
        // sigma in 13 columns each. The padding keeps the columns in place for short and long
        // spellings of x alike.
        auto own = [&](const QByteArray& xv) {
            return QByteArray("    ") + xv.rightJustified(13) + "      100.000       10.000\n";
        };
        // Lays out a time-of-flight row for formats 6 and 7, with x in 15 columns and counts and
        // sigma in 18 each.
        auto fxye = [&](const QByteArray& xv) {
            return xv.rightJustified(15) + QByteArray("50.000").rightJustified(18) +
                   QByteArray("2.000").rightJustified(18) + "\n";
        };
        // Formats 2 to 5 are left out because they compute their positions from a start and a
        // step, so no single point can lie far off.
        const struct
        {
            int format;
            QByteArray text;
        } cases[] = {
            {0, "DATA       2theta       counts        sigma\n" + own("0.000") + own("1.000") + own(f) +
                    own(g) + "\n"},
            {1, "0 1\n1 1\n" + f + " 1\n" + g + " 1\n"},
            {6, "BANK 1 5 5 CONS 1000 10 0 0 FXYE\n" + fxye("2000") + fxye("2020") + fxye("2040") + fxye(f) +
                    fxye(g)},
            {7, "BANK 1 5 5 RALF 1000 10 0 0 FXY\n" + fxye("2000") + fxye("2020") + fxye("2040") + fxye(f) +
                    fxye(g)},
        };
        for (const auto& c : cases) {
            const QString name = dir.filePath("far.dat");
            writeAll(name, c.text);
            const PowderPattern p(name, c.format);
            ASSERT_FALSE(p.fileError) << c.format << " " << far;
            // Formats 6 and 7 are given five rows to end with four points, since their last one is
            // dropped; formats 0 and 1 keep all four of theirs.
            ASSERT_EQ(p.x.size(), 4) << c.format << " " << far;
            EXPECT_FALSE(p.constantStep) << c.format << " " << far;
            // The limit depends on the number of points, here 4 + 2 = 6, and not on the range they
            // span. Windows laid out evenly over a range up to 2e300 would exhaust memory and
            // time.
            EXPECT_LE(p.stepWindowStart.size(), p.x.size() + 2) << c.format << " " << far;
        }
    }
}

// A folder, a pipe, a device or a file over the limit is refused by every format with the reason, and
// the pattern read directly keeps what it held.
TEST(PowderReaders, ReadOnlyRegularFilesUpToTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const oddpaths::OddPath& odd : oddpaths::make(dir, regularfile::kPatternLimit))
        for (int format = 0; format < 8; ++format) {
            // The constructor must report the refusal through fileError and fileErrorReason,
            // whichever format is asked for; the path is judged before its content matters.
            const PowderPattern p(odd.path, format);
            EXPECT_TRUE(p.fileError) << odd.what << ", format " << format;
            EXPECT_TRUE(p.fileErrorReason.contains(odd.says)) << odd.what << ": " << p.fileErrorReason.toStdString();
            EXPECT_TRUE(p.x.isEmpty()) << odd.what;
        }
    const std::vector<oddpaths::OddPath> odd = oddpaths::make(dir, regularfile::kPatternLimit);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(odd.empty());
    // Builds a pattern without a file: 10 to 12 in steps of 0.5 gives the five points that must
    // still be there after the refused read.
    PowderPattern held(10.0, 12.0, 0.5);
    // Relies on oddpaths::make putting the file over the limit last in its list; a new entry at
    // the end would change what this part tests.
    held.file = odd.back().path; // the file over the limit
    EXPECT_LT(held.openFileType1(), 0);
    EXPECT_EQ(held.x.size(), 5);
    EXPECT_TRUE(held.fileErrorReason.contains(QStringLiteral("256 MB"))) << held.fileErrorReason.toStdString();
}

namespace {
// A pattern in the program's own format: a title line, the DATA line, then `rows` rows (row k on line
// k + 2) of x = 10 + 0.01 k, counts 100 + k and sigma 10, with `replace` putting other rows in place.
QByteArray ownPattern(int rows, const std::map<int, QByteArray>& replace, const QByteArray& end = "\n")
{
    QByteArray text = "TITLE   long run\nDATA       2theta       counts        sigma\n";
    for (int k = 1; k <= rows; ++k) {
        // A replacement is a whole row without its line break. An empty one therefore gives a
        // blank line and does not remove the row, so the line numbers after it stay the same.
        const auto r = replace.find(k);
        text += r != replace.end()
                    ? r->second
                    : QByteArray("    ") + QByteArray::number(10.0 + 0.01 * k, 'f', 3).rightJustified(13) +
                          QByteArray::number(100 + k).rightJustified(13) + "       10.000";
        // The last row takes the caller's ending, which may be empty for a missing line break or
        // hold blank lines to follow the data.
        text += k < rows ? QByteArray("\n") : end;
    }
    return text;
}
} // namespace

// A file refused for its content says where and why: the step below the least the readers take, the free
// format's missing comment block, a header value that is no number, x that does not ascend.
TEST(PowderReaders, RefusedContentNamesTheLineAndTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray v4h = readAll(dataFile("powder_v4h.dat")), v4p = readAll(dataFile("powder_v4p.dat")),
               dmc = readAll(dataFile("powder_dmc.dat"));
    // Each new step is as wide as the one it replaces. A different width would shift the fixed
    // columns, and the file would be refused for another reason than the step.
    v4h.replace("   0.100", "  0.0000");
    v4p.replace("    0.500", "  0.00005");
    dmc.replace("   0.200", "  0.0000");
    QByteArray late;
    for (int i = 0; i < 12; ++i)
        late += "text\n";
    late += "! comment\n10 0.5 11\n1 2 3\n";
    const struct
    {
        QByteArray bytes;
        int format;
        const char* reason;
    } cases[] = {
        {"10 0.00005 11\n4 9 16 25\n", 4,
         "line 1: the step 5e-05 is below 0.0001, the smallest the readers take"},
        {"first pattern\n10 0.5 11\n", 4,
         "line 1 holds no \"first step last\" header, and no comment line (beginning with ! or #) comes "
         "before one "
         "in the first 2 lines"},
        {late, 4,
         "line 1 holds no \"first step last\" header, and no comment line (beginning with ! or #) comes "
         "before one "
         "in the first 12 lines"},
        {"run 4\n! comment\n10 0.00001 12\n1 2 3\n", 4,
         "line 3: the step 1e-05 is below 0.0001, the smallest the readers take"},
        {"run 4\n! comment\nno header\n1 2 3\n", 4,
         "line 3: after the comment lines comes no \"first step last\" header"},
        {"10 0.5 9\n1 2 3\n", 4, "line 1: the last position 9 is not above the first, 10"},
        {v4h, 2, "line 2: the step 0 is below 0.0001, the smallest the readers take"},
        {v4p, 3, "line 4: the step 5e-05 is below 0.0001, the smallest the readers take"},
        {dmc, 5, "line 3: the step 0 is below 0.0001, the smallest the readers take"},
        {"TITLE   t\nWAVE      L1 = abc       L2 =  1.5444  ratio = 0.50000\nDATA\n", 0,
         "line 2: \"abc\" in the WAVE line is no number"},
        {"TITLE   t\nTEMP    Tset = 10\nDATA\n", 0,
         "line 2: the TEMP line has neither its labels nor its 55 columns"},
        {"TITLE   t\nDATA\n    abc\n", 0,
         "line 3: the first row after the DATA line holds no x, counts and sigma"},
        // x that runs backwards, or comes back after a jump, at the first point not above the one before it
        {ownPattern(300, {{198, "          3.0          100       10.000"}}), 0,
         "line 200: x = 3 does not lie above the x before it, 11.97 (line 199): the x of a pattern must ascend"},
        {ownPattern(5, {{3, "         10.02          100       10.000"}}), 0,
         "line 5: x = 10.02 does not lie above the x before it, 10.02 (line 4): the x of a pattern must ascend"},
        {"XYDATA jump\nTEMP 1.5 20 300\nINTER 1 3 0\n0 4\n1 5\n9e8 6\n0 7\n", 1,
         "line 7: x = 0 does not lie above the x before it, 9e+08 (line 6): the x of a pattern must ascend"},
        {"XYDATA back\nTEMP 1.5 20 300\nINTER 1 3 0\n10 4\n11 5\n10.5 6\n", 1,
         "line 6: x = 10.5 does not lie above the x before it, 11 (line 5): the x of a pattern must ascend"},
    };
    const QString name = dir.filePath("refused.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        writeAll(name, c.bytes);
        const PowderPattern p(name, c.format);
        EXPECT_TRUE(p.fileError);
        // Compares the whole message, so the line number and the printed form of values count as
        // well: a step written as 0.00005 is reported as 5e-05.
        EXPECT_EQ(p.fileErrorReason.toStdString(), c.reason);
    }
}


// The first row of 3,100 that does not convert ends the data, as it did; the reading says on which line
// and how many points it kept. Blank lines after the rows are no cut.
TEST(PowderReaders, OwnFormatSaysWhereItsDataEndBeforeTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("long.qvx");
    // The usual number conversions accept nan and inf as valid, so the reader has to turn them
    // away itself; abc is the plain case of text.
    for (const char* bad : {"nan", "inf", "abc"}) {
        writeAll(name, ownPattern(3100, {{100, QByteArray("    ") + QByteArray(bad).rightJustified(13) +
                                                   "      200.000       10.000"}}));
        const PowderPattern p(name, 0);
        ASSERT_FALSE(p.fileError) << bad;
        // Row 100 is the bad one, so 99 points remain, with row 99 at index 98 and x = 10.99. The
        // 3000 good rows after it are not picked up again.
        ASSERT_EQ(p.x.size(), 99) << bad;
        EXPECT_DOUBLE_EQ(p.x[98], 10.99);
        EXPECT_TRUE(p.fileNotice.startsWith("line 102: \"" + QString(bad))) << qPrintable(p.fileNotice);
        EXPECT_TRUE(p.fileNotice.contains("the data end here: 99 points were read (lines 3 to 101)"))
            << qPrintable(p.fileNotice);
    }
    const struct
    {
        const char* what;
        QByteArray text;
        int points;
        const char* notice; // the start of the notice; empty: none
    } cases[] = {
        {"whole file", ownPattern(3100, {}), 3100, ""},
        {"blank lines after the rows", ownPattern(3100, {}, "\n\n  \n"), 3100, ""},
        {"a blank line within the rows", ownPattern(3100, {{200, ""}}), 199,
         "line 202: a blank line; the data end here: 199"},
        {"a last row without its line break", ownPattern(3100, {}, ""), 3099,
         "line 3102: the last row has no line break and is not read; the data end here: 3099"},
    };
    for (const auto& c : cases) {
        writeAll(name, c.text);
        const PowderPattern p(name, 0);
        ASSERT_FALSE(p.fileError) << c.what;
        EXPECT_EQ(p.x.size(), c.points) << c.what;
        // The empty text needs its own branch, because startsWith is true of it whatever the
        // notice says.
        if (*c.notice)
            EXPECT_TRUE(p.fileNotice.startsWith(c.notice)) << c.what << ": " << qPrintable(p.fileNotice);
        else
            EXPECT_TRUE(p.fileNotice.isEmpty()) << c.what << ": " << qPrintable(p.fileNotice);
    }
}

// Sigma 0 and a negative sigma are kept as written, and the reading names the first line and how many;
// a count of 0 in the free format (sigma from the root of the counts) is told the same way.
TEST(PowderReaders, SigmaNotAboveZeroIsToldAtLoadAndKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("sigma.qvx");
    // Row k at its own x, 10 + 0.01 k, as ownPattern places it: the x ascend.
    const auto row = [](int k, const char* s) {
        return QByteArray("    ") + QByteArray::number(10.0 + 0.01 * k, 'f', 3).rightJustified(13) +
               "      150.000 " + QByteArray(s).rightJustified(12);
    };
    // Rows 50, 70 and 2000 have sigma 0 and row 90 a negative one, so one notice has to count
    // several points and the other names a single point.
    writeAll(name, ownPattern(3100, {{50, row(50, "0")}, {70, row(70, "0.000")}, {90, row(90, "-1.5")},
                                     {2000, row(2000, "0")}}));
    const PowderPattern p(name, 0);
    ASSERT_FALSE(p.fileError);
    ASSERT_EQ(p.x.size(), 3100);
    EXPECT_EQ(p.sigma[49], 0.0);
    EXPECT_EQ(p.sigma[89], -1.5); // not its size
    const QStringList lines = p.fileNotice.split('\n');
    // One line for each kind of sigma, not one for each point: three zeros and one negative value
    // give two lines.
    ASSERT_EQ(lines.size(), 2) << qPrintable(p.fileNotice);
    EXPECT_TRUE(lines[0].startsWith("line 52: sigma 0, the first of 3 such points; kept as read"))
        << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].startsWith("line 92: a negative sigma (-1.5); kept as read"))
        << qPrintable(lines[1]);
    for (const QString& l : lines)
        EXPECT_TRUE(l.endsWith("the fit refuses such points unless they lie in an excluded region"));

    // The third count, 0, belongs to x = 10 + 2 * 0.5 = 11. The 16 after it lies beyond the three
    // points of the header.
    writeAll(name, "10 0.5 11\n4 9 0 16\n");
    const PowderPattern free(name, 4);
    ASSERT_FALSE(free.fileError);
    ASSERT_EQ(free.x.size(), 3);
    // Sigma stays at the root of 0 in this format, whereas the XY format puts 1 there. Only the
    // part before the semicolon is compared, which names the point by number and x because
    // positions do not stand in the file.
    EXPECT_EQ(free.fileNotice.left(free.fileNotice.indexOf(';')), "point 3 (x = 11): sigma 0");
}

// The patterns of every format in the test data read without a word, but for the XY file's count of 0.
TEST(PowderReaders, GoodFilesReadWithoutANotice)
{
    for (const FormatCase& fc : kGoodFiles) {
        const PowderPattern p(dataFile(fc.file), fc.format);
        ASSERT_FALSE(p.fileError) << fc.file;
        // The one file with a zero count. Its notice gives no number of points, as there is just
        // one such point.
        if (QByteArray(fc.file) == "powder_xys.dat")
            EXPECT_EQ(p.fileNotice, "line 5: counts near 0 get sigma 1 (not the square root of the counts)");
        else
            EXPECT_TRUE(p.fileNotice.isEmpty()) << fc.file << ": " << qPrintable(p.fileNotice);
    }
}

// The XY and free formats on damaged copies: the notice names the line where the data go wrong, no later
// point takes another's x, and good files read as they did.
TEST(PowderReaders, XyAndFreeFormatsNameTheLineWhereTheirDataGoWrong)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("damaged.dat");
    // After a word that is no count, the free format must stop and not skip it. In 16 x 36 the 36
    // would otherwise move to x = 14, the place of the unreadable value. Whole lines of text or
    // comment between the counts do no such harm and are passed over, so the 2 in the comment line
    // is not taken as a count.
    const struct
    {
        const char* what;
        int format;
        QByteArray text;
        std::vector<double> x, y;
        const char* notice; // the whole notice; empty: none
    } cases[] = {
        {"xy: a row of text", 1, "XYDATA t\n10 4\n11 9\nabc 5\n13 16\n", {10, 11}, {4, 9},
         "line 4: \"abc 5\" holds no x and counts; the data end here: 2 points were read (lines 2 to 3)"},
        {"xy: nan", 1, "XYDATA t\n10 4\nnan 9\n13 16\n", {10}, {4},
         "line 3: \"nan 9\" holds no x and counts; the data end here: 1 points were read (lines 2 to 2)"},
        {"xy: a blank line within the rows", 1, "XYDATA t\n10 4\n11 9\n\n13 16\n", {10, 11}, {4, 9},
         "line 4: a blank line; the data end here: 2 points were read (lines 2 to 3)"},
        {"xy: blank lines at the end", 1, "XYDATA t\n10 4\n11 9\n\n \n", {10, 11}, {4, 9}, ""},
        {"xy: no last line break", 1, "XYDATA t\n10 4\n11 9", {10, 11}, {4, 9}, ""},
        {"xy: counts near 0", 1, "XYDATA t\n10 4\n11 0\n12 1e-13\n13 9\n14 0\n", {10, 11, 12, 13, 14},
         {4, 0, 1e-13, 9, 0}, "line 3: counts near 0 get sigma 1 (not the square root of the counts), the first of 3 such points"},
        {"free: a word within the counts", 4, "10 1 14\n1 4 9\n16 x 36\n49\n", {10, 11, 12, 13}, {1, 4, 9, 16},
         "line 3: \"x\" is no count; the data end here: 4 of the 5 points were read (x = 10 to 13)"},
        {"free: nan", 4, "10 1 14\n1 4\n9 nan 25\n", {10, 11, 12}, {1, 4, 9},
         "line 3: \"nan\" is no count; the data end here: 3 of the 5 points were read (x = 10 to 12)"},
        {"free: text and comment lines between the counts", 4, "10 1 14\n1 4 9\ntext here\n! 2 more\n16 25\n",
         {10, 11, 12, 13, 14}, {1, 4, 9, 16, 25}, ""},
    };
    for (const auto& c : cases) {
        writeAll(name, c.text);
        const PowderPattern p(name, c.format);
        ASSERT_FALSE(p.fileError) << c.what;
        // The loop below indexes the expected columns by the points read, so the sizes have to
        // agree before it starts.
        ASSERT_EQ(p.x.size(), int(c.x.size())) << c.what;
        for (int i = 0; i < p.x.size(); ++i) {
            EXPECT_DOUBLE_EQ(p.x[i], c.x[i]) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(p.y[i], c.y[i]) << c.what << " " << i;
            // The sigma stays what the points always got: the root of the counts, 1 near 0.
            EXPECT_DOUBLE_EQ(p.sigma[i], std::sqrt(c.y[i]) < 1e-6 ? 1.0 : std::sqrt(c.y[i])) << c.what << " " << i;
        }
        // The whole notice is compared. For the free format it gives the points read out of those
        // the header promises, for example 4 of 5 with x = 10 to 13.
        EXPECT_EQ(p.fileNotice, QString(c.notice)) << c.what;
    }
    // A free file whose first data word is no count holds nothing and says where.
    writeAll(name, "10 1 14\nabc 4 9\n");
    // With no count before the bad word there is nothing to keep, so the read fails, where the
    // cases above end as a shorter pattern with a notice.
    const PowderPattern none(name, 4);
    EXPECT_TRUE(none.fileError);
    EXPECT_EQ(none.fileErrorReason, "line 2: \"abc\" is no count; no count was read");
}

// Ascending x is a pattern however far it jumps.
TEST(PowderReaders, AscendingXWithAJumpIsAPattern)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("jump.dat");
    // The same rows as the XY file refused in RefusedContentNamesTheLineAndTheReason, without its
    // last one, which goes back to x = 0. So the jump to 9e8 is not what makes that file fail.
    writeAll(name, "XYDATA jump\nTEMP 1.5 20 300\nINTER 1 3 0\n0 4\n1 5\n9e8 6\n");
    const PowderPattern good(name, 1);
    EXPECT_FALSE(good.fileError) << good.fileErrorReason.toStdString();
    EXPECT_EQ(good.x.size(), 3);
}
