// The program's own pattern file as the windows save it: the lines keep the old columns for ordinary
// values, and every value a pattern holds reads back bit for bit, however many digits it has.
#include "model/pattern_file.h"
#include "model/powderpattern.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Comparing the 64 bits is stricter than ==, which takes 0.0 and -0.0 as equal. memcpy reads them
// without breaking the aliasing rules.
std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// n points from x0 in steps of `step`, counts and sigmas from the given functions of the index.
PowderPattern points(int n, double x0, double step, double (*counts)(int), double (*sigma)(int))
{
    // The end lies half a step past the last point, so rounding in the range cannot add or lose
    // one: 3 points from 10 in steps of 0.5 end at 11.25, between 11.0 and 11.5.
    PowderPattern p(x0, x0 + step * (n - 1) + step / 2, step);
    for (int j = 0; j < p.x.size(); ++j) {
        // Each position is computed from the index rather than by adding up steps, so rounding
        // errors do not accumulate along the pattern.
        p.x[j] = x0 + j * step;
        p.y[j] = counts(j);
        p.sigma[j] = sigma(j);
    }
    return p;
}

// True only if every UTF-8 byte was taken, so a short write counts as a failure. Truncation
// matters because the tests reuse one path for several cases. The file is closed when f goes out
// of scope, before the caller reads it back.
bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.toUtf8()) == text.toUtf8().size();
}

void expectSameBits(const QVector<double>& a, const QVector<double>& b, const char* what)
{
    // A failed ASSERT leaves only this helper, not the calling test. It has to come before the
    // loop, which indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int j = 0; j < a.size(); ++j)
        EXPECT_EQ(bits(a[j]), bits(b[j])) << what << " " << j << ": " << a[j] << " read back as " << b[j];
}

} // namespace

TEST(PatternFileNumber, OldColumnsForOrdinaryValuesAndAllDigitsBeyond)
{
    // Fixed decimals are used when they give back the same double, otherwise as many digits as it
    // takes. The width is a minimum: short texts are padded on the left, long ones run past the
    // column uncut. With 3 decimals 1e-20 would become 0.000 and be lost, so it is written with an
    // exponent and padded to 13 characters.
    const struct
    {
        double v;
        int decimals, width;
        const char* text;
    } cases[] = {
        {2.4576, 4, 7, " 2.4576"},
        {2.4, 4, 7, " 2.4000"},
        {2.52463, 4, 7, "2.52463"},
        {1.0, 5, 7, "1.00000"},
        {12345.67891, 2, 9, "12345.67891"},
        {6000.5, 2, 9, "  6000.50"},
        {-4.5, 2, 9, "    -4.50"},
        {10.954451150103322, 3, 13, "10.954451150103322"},
        {0.1 + 0.2, 3, 13, "0.30000000000000004"},
        {1e-20, 3, 13, "        1e-20"},
        {1.2345678901234567e300, 3, 7, "1.2345678901234567e+300"},
        {0.0, 2, 7, "   0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        const QString text = patternfile::number(c.v, c.decimals, c.width);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        EXPECT_EQ(bits(text.toDouble()), bits(c.v));
    }
}

TEST(PatternFileText, HeaderLinesKeepTheirColumnsAndRowsTheirShifts)
{
    PowderPattern p = points(
        3, 10.0, 0.5, [](int j) { return 100.0 + 50.0 * j; }, [](int j) { return 10.0 + j; });
    p.title = QStringLiteral("Ni run 12");
    p.lambda = 2.4576;
    p.lambda2 = 2.4613;
    p.ratio = 0.5;
    p.Tset = 10;
    p.Treg = 11.5;
    p.Tsamp = 12.25;
    const patternfile::Header h = patternfile::headerOf(p);
    // The two shifts are added to x and to the counts, while sigma stays as it is: 10.0 + 0.25 =
    // 10.250 and 150 - 100 = 50.000.
    const QStringList lines = patternfile::text(p, h, 0.25, -100).split('\n');
    // The last, empty entry comes from splitting after the final newline, so it also checks that
    // the last row is ended by one.
    const QStringList expected = {
        "TITLE   Ni run 12",
        "WAVE      L1 =  2.4576    L2 =  2.4613  ratio = 0.50000",
        "TEMP    Tset =   10.00  Treg =   11.50  Tsamp =   12.25",
        "COMP       x =   0.000 ",
        "DATA       2theta       counts        sigma",
        "           10.250        0.000       10.000",
        "           10.750       50.000       11.000",
        "           11.250      100.000       12.000",
        "",
    };
    EXPECT_EQ(lines, expected);

    // Time of flight adds the TOFD line between WAVE and TEMP, with deltaX as D1 and deltaY as D2,
    // and changes the axis title in the DATA line. The WAVE line stays.
    p.constantWavelength = false;
    p.deltaX = 6000.5;
    p.deltaY = -4.5;
    patternfile::Header tof = patternfile::headerOf(p);
    // This leaves out the COMP line only while the composition is 0, unlike the header above,
    // which writes it as 0.000.
    tof.withComposition = false;
    const QStringList t = patternfile::text(p, tof).split('\n');
    EXPECT_EQ(t[1], "WAVE      L1 =  2.4576    L2 =  2.4613  ratio = 0.50000");
    EXPECT_EQ(t[2], "TOFD      D1 =   6000.50  D2 =     -4.50  ");
    EXPECT_EQ(t[3], "TEMP    Tset =   10.00  Treg =   11.50  Tsamp =   12.25");
    EXPECT_EQ(t[4], "DATA        TOF         counts        sigma"); // no COMP line for a composition of 0
    p.composition = 0.125;
    EXPECT_TRUE(patternfile::text(p, patternfile::headerOf(p)).contains("\nCOMP       x =   0.125 \n"));
    // The header carries its own composition and was filled before p.composition changed, so it is
    // set here separately.
    tof.composition = 0.125;
    EXPECT_TRUE(patternfile::text(p, tof).contains("\nCOMP       x =   0.125 \n")); // a composition always
}

// Patterns of each kind with values of every length: saved and read back, each value with its bits.
TEST(PatternFileText, EveryValueReadsBackBitForBit)
{
    // One kind of pattern with its header values. d1 and d2 are compared only for time of flight,
    // since a constant-wavelength file has no TOFD line to carry them.
    struct Kind
    {
        const char* name;
        bool timeOfFlight;
        double x0, step;
        double lambda1, lambda2, ratio, d1, d2, tset, treg, tsamp, composition;
        bool withComposition;
    };
    // Most values have more digits than their column's fixed decimals, so they survive only if the
    // writer falls back to the longer form. The last kind asks for no COMP line but has a
    // composition other than 0, which must still come back.
    const Kind kinds[] = {
        {"two wavelengths and their ratio", false, 10.0, 0.0123456789, 2.52463, 2.5289417, 0.4987654321, 0, 0,
         1.5, 10.125, 300.015625, 0.0123456789, true},
        {"one wavelength, 0 K, no COMP line", false, 5.0, 0.05, 1.540598, 1.540598, 1.0, 0, 0, 0, 0, 0, 0,
         false},
        {"time of flight with D1 and D2", true, 5000.0, 12.345678901, 1.798197, 1.798197, 0.0, 12345.67891,
         -4.123456789, 4.2, 4.25, 4.3, 0.5, true},
        {"time of flight, Save pattern with a composition", true, 1000.0, 3.3, 1.0, 1.0, 1.0, 4678.414, 1.491,
         2.0, 2.0, 2.0, 0.333333333333, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // The counts start at 1000/3, which has no finite decimal form, and point 7 is pushed far
        // below zero to test a wide negative number. The sigma of point 3 is 1e-9, which three
        // decimals would turn into 0.000.
        PowderPattern p = points(
            40, k.x0, k.step,
            [](int j) { return 1000.0 / 3.0 + 1.2345678901234567e3 * j - (j == 7 ? 5e6 : 0.0); },
            [](int j) { return j == 3 ? 1e-9 : std::sqrt(100.0 + j) / 7.0; });
        p.constantWavelength = !k.timeOfFlight;
        // The spaces at both ends and the superscript two must survive as well, so a reader that
        // trims the title or decodes it as something other than UTF-8 fails here.
        p.title = QString::fromUtf8("  Ni\u00b2 %1  ").arg(QString::fromLatin1(k.name));
        p.lambda = k.lambda1;
        p.lambda2 = k.lambda2;
        p.ratio = k.ratio;
        p.deltaX = k.d1;
        p.deltaY = k.d2;
        p.Tset = k.tset;
        p.Treg = k.treg;
        p.Tsamp = k.tsamp;
        p.composition = k.composition;
        patternfile::Header h = patternfile::headerOf(p);
        h.withComposition = k.withComposition;
        // An empty answer means that the file can hold every value. It is asked before writing,
        // with the same header that is then written.
        ASSERT_TRUE(patternfile::unwritable(p, h).isEmpty());
        const QString path = dir.filePath("saved.qvx");
        ASSERT_TRUE(writeFile(path, patternfile::text(p, h)));
        const PowderPattern back(path, 0);
        ASSERT_FALSE(back.fileError) << back.fileErrorReason.toStdString();
        EXPECT_EQ(back.constantWavelength, p.constantWavelength);
        EXPECT_EQ(back.title, p.title);
        // Both arrays must list the seven values in the same order, since they are compared by
        // index.
        const double held[] = {p.lambda, p.lambda2, p.ratio, p.Tset, p.Treg, p.Tsamp, p.composition};
        const double read[] = {back.lambda, back.lambda2, back.ratio,      back.Tset,
                               back.Treg,   back.Tsamp,   back.composition};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(bits(read[i]), bits(held[i]))
                << "header value " << i << ": " << held[i] << " read back as " << read[i];
        if (k.timeOfFlight) {
            EXPECT_EQ(bits(back.deltaX), bits(p.deltaX)) << back.deltaX;
            EXPECT_EQ(bits(back.deltaY), bits(p.deltaY)) << back.deltaY;
        }
        expectSameBits(p.x, back.x, "x");
        expectSameBits(p.y, back.y, "counts");
        expectSameBits(p.sigma, back.sigma, "sigma");
    }
}

TEST(PatternFileText, ANumberNoFileCanHoldIsNamed)
{
    PowderPattern p = points(
        5, 10.0, 0.5, [](int) { return 1.0; }, [](int) { return 1.0; });
    EXPECT_TRUE(patternfile::unwritable(p, patternfile::headerOf(p)).isEmpty());
    // Index 2 is reported as point 3, because the message counts from 1.
    p.y[2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(patternfile::unwritable(p, patternfile::headerOf(p)),
              "point 3 holds nan, which a pattern file cannot hold");
    p.y[2] = 1.0;
    patternfile::Header h = patternfile::headerOf(p);
    // Only the header is changed and the pattern stays finite, so the check has to look at the
    // header it is given.
    h.lambda2 = std::numeric_limits<double>::infinity();
    EXPECT_EQ(patternfile::unwritable(p, h), "L2 is inf, which a pattern file cannot hold");
    // Pattern and header are finite here; the infinite third argument alone must make the answer
    // non-empty.
    EXPECT_FALSE(patternfile::unwritable(p, patternfile::headerOf(p), std::numeric_limits<double>::infinity())
                     .isEmpty());
}

// Files of the older writers: fixed columns, DX and DY for the time-of-flight constants, and rows whose
// wide numbers run together; a header line without labels is read by its columns.
TEST(PatternFileText, OlderFixedColumnFilesStillRead)
{
    // A pointer to member lets each case name just the header fields it checks, whatever their
    // number.
    struct Value
    {
        double PowderPattern::*member;
        double expected;
    };
    // The first data row has no space between position and count. Read by columns of 17, 13 and 13
    // characters it gives 5000.000, 123456789.123 and 3.000, where splitting at spaces would find
    // only two fields. The second case has unknown labels, a bare DATA line and a blank last line,
    // which must not become a point.
    const struct
    {
        const char* name;
        QString text;
        std::vector<Value> values;
        QVector<double> x, counts, sigma;
    } cases[] = {
        {"the old fit window's file",
         QStringLiteral("TITLE   old fit window file\n"
                        "WAVE      L1 =  1.7982    L2 =  1.7982  ratio = 0.00000\n"
                        "TOFD      DX =  4678.414  DY =   1.49100\n"
                        "TEMP    Tset =  298.00  Treg =  298.00  Tsamp =  298.00\n"
                        "COMP       x =   0.000 \n"
                        "DATA       2theta       counts        sigma\n"
                        "         5000.000123456789.123        3.000\n"
                        "         5010.000     1000.000       31.623\n"),
         {{&PowderPattern::lambda, 1.7982},
          {&PowderPattern::ratio, 0.0},
          {&PowderPattern::deltaX, 4678.414},
          {&PowderPattern::deltaY, 1.491},
          {&PowderPattern::Tsamp, 298.0}},
         {5000.0, 5010.0},
         {123456789.123, 1000.0},
         {3.0, 31.623}},
        {"header lines without labels",
         QStringLiteral("WAVE      xx =  1.5406    yy =  1.5444  zzzzz = 0.50000\n"
                        "TEMP    aaaa =   10.00  bbbb =   10.50  ccccc =   11.25\n"
                        "DATA\n"
                        "           10.000      100.000       10.000\n"
                        "\n"),
         {{&PowderPattern::lambda, 1.5406},
          {&PowderPattern::lambda2, 1.5444},
          {&PowderPattern::ratio, 0.5},
          {&PowderPattern::Treg, 10.5}},
         {10.0},
         {100.0},
         {10.0}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("old.qvx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.text));
        const PowderPattern p(path, 0);
        ASSERT_FALSE(p.fileError) << p.fileErrorReason.toStdString();
        // Exact equality is right here: the decimal text in the file and the literal in the table
        // round to the same double.
        for (const Value& v : c.values)
            EXPECT_EQ(p.*v.member, v.expected);
        // Comparing whole vectors checks the number of points too, so an extra or a dropped row
        // fails.
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.counts);
        EXPECT_EQ(p.sigma, c.sigma);
    }
}
