/*
 * Checks the reader and the writers of .int lists for intensities, amplitudes and flipping ratios.
 * Most tests make a round trip: a set is written to bytes, read back with readInt() and compared,
 * with tolerances that follow from the decimals of the columns. The others feed hand-written text
 * to the reader and check the outcome together with the line it reports. What a file does not
 * hold, such as the source or the size of the cell efficiency, comes from the MainValues built by
 * mainWith(), and the phase it points to bounds the propagation vector numbers.
 */
#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "model/magmode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace datasets;

namespace {

// Each vector passed in stands for two arms, k and -k, so two vectors allow the codes 1 to 4 in a
// list. The caller owns the phase and must keep it alive while a MainValues points to it.
std::unique_ptr<MagMode> cubic(std::vector<Eigen::Vector3d> star)
{
    auto p = std::make_unique<MagMode>();
    p->setCell(5, 5, 5, 90, 90, 90);
    p->centringLetter = QStringLiteral("P");
    p->propagationVectorStar = std::move(star);
    return p;
}

// A fixed seed makes the set repeatable. Values have two decimals, so the written columns hold
// them without loss, and the added 0.01 keeps every uncertainty above zero. With maxCode 0 all
// records have code 0, which gives a list without propagation vectors.
Dataset intensities(int n, int maxCode, double lambda, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> idx(-9, 9), val(0, 9999999), code(0, maxCode);
    Dataset set;
    for (int i = 0; i < n; ++i) {
        Rawdata r;
        r.h = idx(gen);
        r.k = idx(gen);
        r.l = idx(gen);
        r.I = val(gen) / 100.0;
        r.dI = val(gen) / 100.0 + 0.01;
        r.kCode = code(gen);
        r.wavelength = lambda;
        set.push_back(r);
    }
    return set;
}

// Only the raw pointer is stored, so the phase must outlive the result. Tests that need no
// propagation vectors pass null.
MainValues mainWith(const MagMode* first)
{
    MainValues m;
    m.wavelength = 2.5; // not the set's: the writer keeps the set's own
    m.firstPhase = first;
    m.source = QStringLiteral("xray");
    m.cellEfficiency = 0.95;
    return m;
}

} // namespace

TEST(IntFiles, WrittenIntensityListsReadBackWithTheSetsWavelength)
{
    auto phase = cubic({Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)});
    struct Case
    {
        // Code 0 alone tests the list without propagation vectors; 4 is the highest code that the
        // two vectors of the phase allow.
        int maxCode;
        // Both wavelengths fit the four decimals of the header, so they can be compared as equal.
        double lambda;
    } cases[] = {{0, 0.8432}, {4, 1.17}};
    for (const Case& c : cases) {
        const Dataset set = intensities(200, c.maxCode, c.lambda, 11);
        QByteArray bytes;
        ASSERT_TRUE(writeInt(set, phase.get(), bytes).ok);
        // The empty source string lets the reader fall back to the "xray" of the main values, and
        // the 1.0 is the weight given to every record.
        const IntRead back =
            readInt(bytes, "/x/run7.int", false, QString(), 1.0, false, mainWith(phase.get()));
        ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
        ASSERT_EQ(back.records.size(), set.size());
        for (size_t i = 0; i < set.size(); ++i) {
            EXPECT_EQ(back.records[i].hklVector(), set[i].hklVector());
            EXPECT_DOUBLE_EQ(back.records[i].I, set[i].I);
            EXPECT_DOUBLE_EQ(back.records[i].dI, set[i].dI);
            EXPECT_EQ(back.records[i].kCode, set[i].kCode);
            EXPECT_DOUBLE_EQ(back.records[i].wavelength, c.lambda);
            EXPECT_EQ(back.records[i].source, QStringLiteral("xray"));
            EXPECT_DOUBLE_EQ(back.records[i].weight, 1.0);
        }
    }
}

// Intensities of order 1 and below (a corrected set's) read back to seven significant figures, with
// propagation vectors and without; writing what was read gives the same bytes.
TEST(IntFiles, IntensitiesKeepSevenSignificantFigures)
{
    auto phase = cubic({Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)});
    // The values span eight decades, so a fixed number of decimals would lose figures at the small
    // end. 9.99999996 rounds up to 10.00000 at seven figures and so gains a digit before the
    // point.
    const double values[] = {0.0123456789, 0.0987654321, 0.987654321, 1.23456789, 9.99999996,
                             12.3456789,   123.456789,   9999.87654,  65432.1987, 1234567.891};
    for (int maxCode : {0, 4}) {
        Dataset set = intensities(int(std::size(values)), maxCode, 1.17, 5);
        for (std::size_t i = 0; i < set.size(); ++i) {
            // Odd entries are negative, since the sign takes up room in the column too.
            set[i].I = (i % 2 ? -1 : 1) * values[i];
            // The uncertainties run in the opposite order, which pairs the smallest intensity,
            // 0.0123, with the largest uncertainty, about 411523. Each of the two fields must
            // therefore choose its own decimals.
            set[i].dI = values[std::size(values) - 1 - i] / 3;
        }
        QByteArray bytes;
        ASSERT_TRUE(writeInt(set, phase.get(), bytes).ok);
        const IntRead back = readInt(bytes, "/x/run7.int", false, QString(), 1.0, false, mainWith(phase.get()));
        ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
        ASSERT_EQ(back.records.size(), set.size());
        for (std::size_t i = 0; i < set.size(); ++i) {
            // Rounding to seven significant figures changes a value by at most 5e-7 of itself, so
            // 1e-6 leaves some slack.
            EXPECT_NEAR(back.records[i].I, set[i].I, 1e-6 * std::fabs(set[i].I)) << bytes.toStdString();
            EXPECT_NEAR(back.records[i].dI, set[i].dI, 1e-6 * set[i].dI) << bytes.toStdString();
        }
        QByteArray again;
        ASSERT_TRUE(writeInt(back.records, phase.get(), again).ok);
        EXPECT_EQ(again, bytes);
    }
}

// A wavelength the header's four decimals would write as 0 (the reader refuses that) is refused on writing.
TEST(IntFiles, WavelengthTheHeaderCannotHoldIsRefused)
{
    auto phase = cubic({Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)});
    // 0.00001 is positive but prints as 0.0000; 0.0 is refused as well.
    for (double lambda : {0.00001, 0.0}) {
        QByteArray bytes;
        EXPECT_FALSE(writeInt(intensities(5, 0, lambda, 3), phase.get(), bytes).ok) << lambda;
        // A refused set leaves the output empty, not a partial file.
        EXPECT_TRUE(bytes.isEmpty());
    }
}

// An uncertainty the records' field (nine decimals without propagation vectors) would write as 0 (the
// reader refuses that) is refused on writing, so every written list reads back.
TEST(IntFiles, UncertaintyTheRecordsCannotHoldIsRefused)
{
    auto phase = cubic({Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)});
    // 4e-10 lies below 5e-10, half a unit of the ninth decimal, so it would be written as
    // 0.000000000.
    for (double sigma : {4e-10, 1e-12, 0.0}) {
        Dataset set = intensities(5, 0, 1.17, 3);
        // Index 2 is the third record, and the message counts from 1. The records around it are
        // valid, so the message has to name the right one.
        set[2].dI = sigma;
        QByteArray bytes;
        const Outcome o = writeInt(set, phase.get(), bytes);
        EXPECT_FALSE(o.ok) << sigma;
        EXPECT_TRUE(o.message.startsWith(QStringLiteral("Record 3:"))) << o.message.toStdString();
        EXPECT_TRUE(bytes.isEmpty());
    }
}

TEST(IntFiles, PropagationVectorCountsAndNumbersAreBoundedByTheStar)
{
    auto two = cubic({Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)});
    const QByteArray head = "TITLE\n(3i4,i5,2F14.4,i5,4f8.2)\n  1.17000   0   0\n";
    auto withCount = [&](int n, const QByteArray& records) {
        QByteArray s = head + QByteArray::number(n) + "  ! Number of Propagation vectors (star_k)\n";
        for (int i = 0; i < n; ++i)
            s += QByteArray::number(i + 1) + " 0 0 0.5\n";
        return s + records;
    };
    struct Case
    {
        QByteArray text;
        bool ok;
        int line;
    } cases[] = {
        {withCount(4, "1 0 0 3 10.0 1.0\n"), true, 0},
        {withCount(5, "1 0 0 3 10.0 1.0\n"), false, 4},
        {withCount(0, "\n1 0 0 0 10.0 1.0\n"), true, 0},
        {withCount(4, "1 0 0 5 10.0 1.0\n"), false, 9},
        {withCount(2, "1 0 0 -1 10.0 1.0\n1 0 0 1 5.0 1.0\n"), true, 0},
        {withCount(2, "1 0 0 -1 10.0 1.0\n"), false, 0},
        {withCount(2, "1 0 0 1 nan 1.0\n"), false, 7},
        {withCount(2, "1 0 0 1 10.0\n"), false, 7},
        {head + "-1  ! Number of Propagation vectors (star_k)\n1 0 0 0 1 1\n", false, 4},
        {head + "2  ! Number of Propagation vectors (star_k)\n1 0 0\n", false, 5},
    };
    for (const Case& c : cases) {
        const IntRead r = readInt(c.text, "p.int", false, QString(), 1, false, mainWith(two.get()));
        EXPECT_EQ(r.outcome.ok, c.ok) << c.text.toStdString() << r.outcome.message.toStdString();
        EXPECT_EQ(r.outcome.line, c.line) << r.outcome.message.toStdString();
        // A failed read hands out no records, not even those before the bad line.
        if (!c.ok) {
            EXPECT_TRUE(r.records.empty());
        }
    }
    // The record with code -1 is skipped and the other one stays. A star that does not match the
    // phase is reported through the flag and does not fail the read.
    const IntRead dropped = readInt(withCount(2, "1 0 0 -1 10.0 1.0\n1 0 0 1 5.0 1.0\n"), "p.int", false,
                                    QString(), 1, false, mainWith(two.get()));
    EXPECT_TRUE(dropped.starMismatch);
    EXPECT_EQ(dropped.records.size(), 1u);
}

TEST(IntFiles, AmplitudesBecomeIntensities)
{
    // The 1 after the wavelength marks amplitudes: I = 10 * 10 = 100 and dI = 2 * 10 * 0.5 = 10.
    // Source, weight and the magnetic flag are given as arguments here, and the source replaces
    // the "xray" of the main values. The line starting with "!" is passed over.
    const IntRead r = readInt("T\n(f)\n! c\n 0.84 1 0\n1 2 3 10 0.5\n", "a.int", false,
                              QStringLiteral("neutron"), 0.25, true, mainWith(nullptr));
    ASSERT_TRUE(r.outcome.ok);
    EXPECT_DOUBLE_EQ(r.records[0].I, 100);
    EXPECT_DOUBLE_EQ(r.records[0].dI, 10);
    EXPECT_DOUBLE_EQ(r.records[0].weight, 0.25);
    EXPECT_TRUE(r.records[0].purelyMagnetic);
    EXPECT_EQ(r.records[0].source, QStringLiteral("neutron"));
    // A data type beyond every integer is no amplitude list (it once overflowed the conversion).
    const IntRead big = readInt("T\n(f)\n 0.84 3e300 0\n1 2 3 10 0.5\n", "a.int", false, QString(), 1, false,
                                mainWith(nullptr));
    ASSERT_TRUE(big.outcome.ok);
    // The intensity stays 10 and is not squared to 100.
    EXPECT_DOUBLE_EQ(big.records[0].I, 10);
}

TEST(IntFiles, FlippingRatioHeadersOrientationsAndSigns)
{
    const QByteArray head = "TITLE\n(3i4,2f10.6,i5,f8.5,3f8.2,a)\n! Lambda ...\n";
    MainValues m = mainWith(nullptr);
    // Differs from the axes that the matrices below give, so the checks can tell which source was
    // used.
    m.verticalSampleAxis = Eigen::Vector3d(0, 1, 0);
    // Nine numbers on one line, or three lines of three.
    const IntRead one =
        readInt(head + "0.843 2 0 -0.9 -0.9 1 0 0\n0.2 0 0 0 0.2 0 0 0 0.2\n1 1 0 1.5 0.01 1 0.5 0 0 0\n",
                "f.int", true, QString(), 1, false, m);
    ASSERT_TRUE(one.outcome.ok) << one.outcome.message.toStdString();
    // The file gives the polarisation with its sign. For the cell efficiency it gives only the
    // sign: the size 0.95 comes from the main values, hence -0.95, and a zero in the header gives
    // 0.
    EXPECT_DOUBLE_EQ(one.records[0].polarization, -0.9);
    EXPECT_DOUBLE_EQ(one.records[0].cellEfficiency, -0.95);
    EXPECT_TRUE(one.records[0].verticalAxis.isApprox(Eigen::Vector3d(0, 0, 1)));
    EXPECT_TRUE(one.records[0].timeDependentEfficiency);
    const IntRead three = readInt(head + "0.843 2 0 0 0 1 0 0\n0.2 0 0\n0 0 0.2\n0 -0.2 0\n1 1 0 1.5 0.01\n",
                                  "f.int", true, QString(), 1, false, m);
    ASSERT_TRUE(three.outcome.ok) << three.outcome.message.toStdString();
    EXPECT_DOUBLE_EQ(three.records[0].cellEfficiency, 0.0);
    // This matrix is 0.2 times a rotation, so its inverse is the transpose divided by 0.04. The
    // third column of the inverse is then (0, -5, 0), which normalises to (0, -1, 0).
    EXPECT_TRUE(
        three.records[0].verticalAxis.isApprox(Eigen::Vector3d(0, -1, 0))); // third column of the inverse
    // The sixth header number is 0, so no matrix follows and the next line is already a record.
    // The vertical axis then comes from the main values and the matrix stays exactly zero.
    const IntRead none =
        readInt(head + "0.843 2 0 0.9 0.9 0 0 0\n1 1 0 1.5 0.01\n", "f.int", true, QString(), 1, false, m);
    ASSERT_TRUE(none.outcome.ok);
    EXPECT_EQ(none.records[0].verticalAxis, Eigen::Vector3d(0, 1, 0));
    EXPECT_TRUE(none.records[0].UBmatrix.isZero(0));
    struct Bad
    {
        QByteArray text;
        // In order: a header with seven numbers instead of eight, a matrix line with five numbers,
        // a matrix whose second row is twice the first, a record without its uncertainty, and a
        // list without records. The last has no line to point at, so it reports 0.
        int line;
    } bad[] = {
        {head + "0.843 2 0 0.9 0.9 1 0\n1 1 0 1.5 0.01\n", 4},
        {head + "0.843 2 0 0.9 0.9 1 0 0\n0.2 0 0 0 0.2\n1 1 0 1.5 0.01\n", 5},
        {head + "0.843 2 0 0.9 0.9 1 0 0\n1 2 3 2 4 6 0 0 1\n1 1 0 1.5 0.01\n", 5}, // singular
        {head + "0.843 2 0 0.9 0.9 0 0 0\n1 1 0 1.5\n", 5},
        {head + "0.843 2 0 0.9 0.9 0 0 0\n", 0},
    };
    for (const Bad& b : bad) {
        const IntRead r = readInt(b.text, "f.int", true, QString(), 1, false, m);
        EXPECT_FALSE(r.outcome.ok) << b.text.toStdString();
        EXPECT_EQ(r.outcome.line, b.line) << r.outcome.message.toStdString();
    }
}

TEST(IntFiles, FlippingRatioIntFilesReadBackWithTheAngleToTheAxis)
{
    auto phase = cubic({});
    Dataset set;
    const Eigen::Matrix3d UB = Eigen::Vector3d(0.2, 0.2, 0.2).asDiagonal();
    for (int i = 0; i < 40; ++i) {
        Rawdata r;
        // The three remainders have different periods, so the 40 records mix many directions,
        // including negative indices.
        r.h = i % 5 - 2;
        r.k = i % 3;
        r.l = i % 7 - 3;
        // Steps of one millionth need exactly six decimals, so the ratios must come back as equal
        // doubles.
        r.R = 1 + i / 1000000.0;
        r.dR = 0.001 + i / 1000000.0;
        r.wavelength = 0.843;
        r.polarization = 0.95;
        r.UBmatrix = UB;
        r.verticalAxis = Eigen::Vector3d(0, 0, 1);
        set.push_back(r);
    }
    QByteArray bytes;
    ASSERT_TRUE(writePolarisationSet(set, true, QStringLiteral("out.int"), phase.get(), bytes).ok);
    const IntRead back = readInt(bytes, "out.int", true, QString(), 1, false, mainWith(nullptr));
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), set.size());
    // The file is also checked as text, because the angle column is compared with the cell
    // geometry and not with a field of the records.
    const QStringList all = lines(bytes);
    for (size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(back.records[i].hklVector(), set[i].hklVector());
        EXPECT_DOUBLE_EQ(back.records[i].R, set[i].R);
        EXPECT_DOUBLE_EQ(back.records[i].dR, set[i].dR);
        EXPECT_DOUBLE_EQ(back.records[i].polarization, 0.95);
        EXPECT_EQ(back.records[i].UBmatrix, UB);
        // Cubic cell: sin^2 of the angle to c is (h^2 + k^2) / (h^2 + k^2 + l^2).
        const Eigen::Vector3d H = set[i].hklVector();
        const double expected = H.squaredNorm() > 0 ? (H.x() * H.x() + H.y() * H.y()) / H.squaredNorm() : 0.0;
        // Seven lines come before the records: three of head, the header numbers and three matrix
        // rows. Word 6 follows h, k, l, R, dR and one integer. For the first record, (-2 0 -3), it
        // is 4/13 = 0.30769. The column has five decimals, so rounding alone can give an error of
        // 5e-6.
        EXPECT_NEAR(words(all[static_cast<int>(i) + 7])[6].toDouble(), expected, 6e-6);
    }
}

TEST(IntFiles, RecordsWithoutAPositiveUncertaintyAreRefusedAtTheirLine)
{
    const QByteArray intensities = "T\n(f)\n 0.84 0 0\n1 0 0 10 0.5\n";
    const QByteArray amplitudes = "T\n(f)\n 0.84 1 0\n1 0 0 10 0.5\n";
    const QByteArray ratios = "T\n(f)\n 0.84 2 0 0.9 0.9 0 0 0\n1 0 0 1.2 0.01\n";
    struct Case
    {
        QByteArray head, last;
        bool flippingRatios;
        QString message; // empty: the file reads
        // For amplitudes it is the uncertainty after squaring: -4 with 0.2 gives 2 * 4 * 0.2 =
        // 1.6. An amplitude of 0 would give 0 whatever its own uncertainty, and 2e200 squared
        // exceeds the range of a double, so both are refused.
        double sigma;    // of the last record when it reads
    } cases[] = {
        {intensities, "0 1 1 20 0\n", false, "line 5: the uncertainty 0 of the intensity is not positive", 0},
        {intensities, "0 1 1 20 -1.5\n", false, "line 5: the uncertainty -1.5 of the intensity is not positive", 0},
        {intensities, "0 1 1 20 1.5\n", false, "", 1.5},
        {amplitudes, "0 1 1 4 0\n", false, "line 5: the uncertainty 0 of the amplitude is not positive", 0},
        {amplitudes, "0 1 1 0 0.2\n", false, "line 5: the amplitude 0 gives its intensity no uncertainty", 0},
        {amplitudes, "0 1 1 -4 0.2\n", false, "", 1.6}, // 2 |F| sigma(F)
        {amplitudes, "0 1 1 2e200 0.2\n", false, "line 5: the amplitude 2e200 is too large to square", 0},
        {ratios, "0 1 1 1.1 0\n", true, "line 5: the uncertainty 0 of the flipping ratio is not positive", 0},
        {ratios, "0 1 1 1.1 -0.01\n", true, "line 5: the uncertainty -0.01 of the flipping ratio is not positive", 0},
        {ratios, "0 1 1 1.1 0.02\n", true, "", 0.02},
    };
    for (const Case& c : cases) {
        const IntRead r = readInt(c.head + c.last, "s.int", c.flippingRatios, QString(), 1, false, mainWith(nullptr));
        if (c.message.isEmpty()) {
            ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
            ASSERT_EQ(r.records.size(), 2u);
            EXPECT_DOUBLE_EQ(c.flippingRatios ? r.records[1].dR : r.records[1].dI, c.sigma);
            continue;
        }
        EXPECT_FALSE(r.outcome.ok) << c.last.toStdString();
        EXPECT_EQ(r.outcome.line, 5);
        EXPECT_EQ(r.outcome.message, c.message);
        // The message shown to the user is the path, a colon and the unchanged text of the reader.
        EXPECT_EQ(loadMessage(QStringLiteral("/d/s.int"), r.outcome), QStringLiteral("/d/s.int: ") + c.message);
        EXPECT_TRUE(r.records.empty());
    }
}

// The star's lines are written as C writes them: the -k line of a zero component keeps its sign.
TEST(IntFiles, TheStarsNegativeArmKeepsTheSignOfItsZeros)
{
    // One vector has two arms, k and -k, which is why the set below uses no code above 2.
    auto phase = cubic({Eigen::Vector3d(0, 0, 0.5)});
    QByteArray bytes;
    ASSERT_TRUE(writeInt(intensities(3, 2, 1.17, 5), phase.get(), bytes).ok);
    EXPECT_TRUE(bytes.contains("\n   1    0.0000    0.0000    0.5000\n")) << bytes.toStdString();
    // Negating the vector turns its zero components into -0.0, which C formatting prints with the
    // minus sign.
    EXPECT_TRUE(bytes.contains("\n   2   -0.0000   -0.0000   -0.5000\n")) << bytes.toStdString();
    // Fields of other values are as before.
    EXPECT_EQ(field("%10.4f", -0.0), QStringLiteral("   -0.0000"));
    EXPECT_EQ(field("%6.4f", -0.0), QStringLiteral(" -0.0000"));
    EXPECT_EQ(field("%10.4f", 0.0), QStringLiteral("    0.0000"));
    // A small negative value that rounds to zero keeps its sign too.
    EXPECT_EQ(field("%10.4f", -0.00001), QStringLiteral("   -0.0000"));
}

// A typed k such as 1/3 reads back from the header to the last digit the reader's words give, the records
// stay in the columns the reader splits, and a header of four decimals still reads.
TEST(IntFiles, PropagationVectorsReadBackExactly)
{
    // Thirds and sevenths have no finite decimal form, so these components show how many digits
    // the header really keeps.
    const std::vector<Eigen::Vector3d> star = {Eigen::Vector3d(1.0 / 3, 0, 0.1234567891),
                                               Eigen::Vector3d(0.5, 2.0 / 7, -1.0 / 3)};
    auto phase = cubic(star);
    const Dataset set = intensities(20, 4, 1.17, 9);
    QByteArray bytes;
    ASSERT_TRUE(writeInt(set, phase.get(), bytes).ok);
    const QStringList all = lines(bytes);
    for (int j = 0; j < 4; ++j) {
        // Title, format, wavelength and count take four lines, so the vector with code j + 1 is at
        // index 4 + j.
        const QStringList w = words(all[4 + j]);
        ASSERT_EQ(w.size(), 4) << all[4 + j].toStdString();
        EXPECT_EQ(w[0].toInt(), j + 1);
        // Codes alternate between k and -k: 1 and 2 belong to the first vector, 3 and 4 to the
        // second.
        const Eigen::Vector3d k = (j % 2 ? -1.0 : 1.0) * star[size_t(j / 2)];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(w[1 + c].toDouble(), k[c], 1e-9 * std::max(1.0, std::fabs(k[c]))) << all[4 + j].toStdString();
    }
    const IntRead back = readInt(bytes, "/x/k.int", false, QString(), 1.0, false, mainWith(phase.get()));
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        // Equal codes and intensities show that the longer vector lines do not disturb the columns
        // of the records.
        EXPECT_EQ(back.records[i].kCode, set[i].kCode);
        EXPECT_DOUBLE_EQ(back.records[i].I, set[i].I);
    }
    // The vectors are rounded here, 0.3333 for 1/3, so they differ from those of the phase, yet
    // the file must be read and code 3 kept.
    const QByteArray old = "TITLE\n(3i4,i5,2F14.4,i5,4f8.2)\n  1.17000   0   0\n"
                           "     4  ! Number of Propagation vectors (star_k)\n"
                           "   1    0.3333    0.0000    0.1235\n   2   -0.3333   -0.0000   -0.1235\n"
                           "   3    0.5000    0.2857   -0.3333\n   4   -0.5000   -0.2857    0.3333\n"
                           "   1   0   0    3      40.1235      2.5000    1    0.00    0.00    0.00    0.00\n";
    const IntRead was = readInt(old, "/x/old.int", false, QString(), 1.0, false, mainWith(phase.get()));
    ASSERT_TRUE(was.outcome.ok) << was.outcome.message.toStdString();
    ASSERT_EQ(was.records.size(), 1u);
    EXPECT_EQ(was.records[0].kCode, 3);
    EXPECT_DOUBLE_EQ(was.records[0].I, 40.1235);
}

// Flipping ratios and their uncertainties keep seven significant figures as the 10-wide columns allow
// (seven decimals below 1), read back at their words, and a list of six decimals still reads.
TEST(IntFiles, FlippingRatiosKeepTheFiguresTheirColumnsHold)
{
    auto phase = cubic({});
    const double values[] = {0.123456789, 0.987654321, 1.23456789, 3.45678912, 0.0123456, 0.00234567};
    Dataset set;
    for (double v : values) {
        Rawdata r;
        r.h = 1;
        // The running index gives each record its own reflection.
        r.k = int(set.size());
        r.l = 2;
        // The two smallest values are moved to just above 1 as ratios, while their uncertainties
        // below stay small. 0.00234567 gives R = 1.00234567 and dR = 0.000469134.
        r.R = v > 0.1 ? v : 1 + v;
        r.dR = v / 5;
        r.wavelength = 0.843;
        r.polarization = 0.95;
        r.UBmatrix = Eigen::Matrix3d::Identity() * 0.2;
        r.verticalAxis = Eigen::Vector3d(0, 0, 1);
        set.push_back(r);
    }
    QByteArray bytes;
    ASSERT_TRUE(writePolarisationSet(set, true, QStringLiteral("out.int"), phase.get(), bytes).ok);
    const IntRead back = readInt(bytes, "out.int", true, QString(), 1, false, mainWith(nullptr));
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), set.size());
    const QStringList all = lines(bytes);
    for (size_t i = 0; i < set.size(); ++i) {
        // The records start after seven header lines, as in the test of the axis angle above.
        const QString& line = all[static_cast<int>(i) + 7];
        // 3i4 then two fields of ten.
        EXPECT_EQ(line.mid(12, 10).toDouble(), back.records[i].R) << line.toStdString();
        EXPECT_EQ(line.mid(22, 10).toDouble(), back.records[i].dR) << line.toStdString();
        // The larger of two limits applies. Seven decimals allow an error of 5e-8, which is what
        // counts for small numbers: dR = 0.000469134 is written as 0.0004691, far outside a
        // relative 1e-6. The 5.01 leaves a little room for floating-point error.
        for (const auto& [got, want] : {std::pair{back.records[i].R, set[i].R}, std::pair{back.records[i].dR, set[i].dR}})
            EXPECT_NEAR(got, want, std::max(1e-6 * std::fabs(want), 5.01e-8)) << line.toStdString();
    }
    // The sixth header number is 0, so the record follows at once without matrix lines.
    const IntRead old = readInt("TITLE\n(3i4,2f10.6,i5,f8.5,3f8.2,a)\n  0.84300    2       0      0.9500    0.9500    0      0       0\n"
                                "   1   0   2  1.234568  0.012346    1 1.00000    0.00    0.00    0.00\n",
                                "old.int", true, QString(), 1, false, mainWith(nullptr));
    ASSERT_TRUE(old.outcome.ok) << old.outcome.message.toStdString();
    ASSERT_EQ(old.records.size(), 1u);
    EXPECT_DOUBLE_EQ(old.records[0].R, 1.234568);
    EXPECT_DOUBLE_EQ(old.records[0].dR, 0.012346);
}
