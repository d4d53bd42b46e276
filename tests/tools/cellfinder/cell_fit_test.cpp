/*
 * Checks the cell fit by working backwards from known cells. The helpers turn a true cell into
 * spacings with their own formula and into peak positions with the axis under test, which has its
 * own check against hand-worked numbers. Each fitting test then adds a start cell and refinement
 * flags, calls the fit, and compares the result with the truth or the refusal with its reason.
 * Noise comes from a fixed seed, so runs are repeatable.
 */
#include "tools/cellfinder/cell_fit.h"

#include <gtest/gtest.h>

#include <cmath>

using cellfinder::Axis;
using cellfinder::Cell;
using cellfinder::CellFitInput;
using cellfinder::CellFlags;

namespace {

constexpr double kPi = 3.14159265358979323846;

// 1/d^2 of a monoclinic cell (unique axis b), the textbook formula; orthorhombic at beta = 90.
double inverseSquareSpacing(const Cell& c, const Eigen::Vector3i& i)
{
    const double h = i.x(), k = i.y(), l = i.z();
    const double sb = std::sin(c(4) * kPi / 180.0), cb = std::cos(c(4) * kPi / 180.0);
    // Alpha and gamma are not read, so the result holds only when both are 90. The h l term
    // separates (1 0 1) from (1 0 -1) once beta leaves 90, which is what lets peaks fix beta.
    return (h * h / (c(0) * c(0)) + k * k * sb * sb / (c(1) * c(1)) + l * l / (c(2) * c(2)) -
            2.0 * h * l * cb / (c(0) * c(2))) /
           (sb * sb);
}

// Gives NaN when lambda exceeds 2d, because the sine would pass 1.
double twoTheta(double d, double lambda) { return 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / kPi; }

// Order matters, since a test takes the first entries: the first three see one axis each, and 14
// include both signs of h l.
const Eigen::Vector3i kIndices[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1},  {0, 1, 1},
                                    {1, 1, 1}, {2, 0, 0}, {0, 2, 1}, {1, 2, 0}, {2, 1, 1},  {1, 0, -1},
                                    {2, 0, -1}, {1, 1, -2}, {0, 3, 1}, {2, 2, 0}, {3, 0, 1}, {1, 2, -2}};

// Indices and peaks stay parallel, in list order and not sorted by position. Asking for more than
// the 18 listed indices yields 18. Start, flags and lattice system are left to the caller.
CellFitInput synthetic(const Cell& truth, const Axis& axis, int peaks)
{
    CellFitInput in;
    in.axis = axis;
    for (const Eigen::Vector3i& h : kIndices) {
        if (int(in.peaks.size()) == peaks) break;
        in.indices.push_back(h);
        in.peaks.push_back(axis.position(1.0 / std::sqrt(inverseSquareSpacing(truth, h))));
    }
    return in;
}

// A 1 refines the parameter and a 0 holds it at its start value.
CellFlags flags(int a, int b, int c, int al, int be, int ga)
{
    CellFlags f;
    f << a, b, c, al, be, ga;
    return f;
}

} // namespace

// Positions on the axis against hand computation: a cubic cell of 4 Angstrom at 1.5 Angstrom.
TEST(CellFit, PositionsOnTheAxis)
{
    const struct
    {
        const char* label;
        // The last three numbers are added as constant, cos(2theta) and sin(2theta) terms for
        // angles, but as constant, d and d squared terms for time of flight: 5 + 1000 * 2 + 2 * 4
        // = 2013.
        Axis axis;
        double d, position;
    } cases[] = {
        // 2 asin(1.5 / 8), 2 asin(1.5 / (2 * 4 / sqrt 2)), 2 asin(1.5 / (2 * 4 / sqrt 3))
        {"100", {true, 1.5, 0, 0, 0}, 4.0, 21.613845750},
        {"110", {true, 1.5, 0, 0, 0}, 4.0 / std::sqrt(2.0), 30.753519808},
        {"111", {true, 1.5, 0, 0, 0}, 4.0 / std::sqrt(3.0), 37.902013221},
        // cos(2theta) = 1 - 2 (1.5 / 8)^2 = 0.9296875
        {"100 with offsets", {true, 1.5, 0.1, 0.2, -0.3}, 4.0, 21.613845750 + 0.1 + 0.2 * 0.9296875 - 0.3 * 0.36834922607},
        {"time of flight", {false, 1.5, 0.0, 1.0, 0.0}, 2.345, 2.345},
        {"time of flight with terms", {false, 1.5, 5.0, 1000.0, 2.0}, 2.0, 5.0 + 2000.0 + 8.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.axis.position(c.d), c.position, 1e-7) << c.label;
    // The sine of theta would be 1.5 / 1.4, above 1, so no reflection exists.
    EXPECT_TRUE(std::isnan(Axis{true, 1.5, 0, 0, 0}.position(0.7)));
}

TEST(CellFit, ReciprocalMetricRefusesCellsWithoutVolume)
{
    Eigen::Matrix3d G;
    EXPECT_TRUE(cellfinder::reciprocalMetric((Cell() << 4, 5, 6, 90, 90, 90).finished(), G));
    EXPECT_NEAR(G(1, 1), 1.0 / 25.0, 1e-15);
    // 70 + 70 is less than 150, so three axes cannot meet at these angles; at gamma = 180 below, a
    // and b lie on one line.
    EXPECT_FALSE(cellfinder::reciprocalMetric((Cell() << 4, 5, 6, 70, 70, 150).finished(), G));
    EXPECT_FALSE(cellfinder::reciprocalMetric((Cell() << 4, 5, 6, 90, 90, 180).finished(), G));
    // With right angles, -5 squares to the same metric as 5, so the determinant alone would not
    // reveal it.
    EXPECT_FALSE(cellfinder::reciprocalMetric((Cell() << 4, -5, 6, 90, 90, 90).finished(), G));
}

// Exact peaks of a known cell, fitted from a start near it, give that cell back in each system.
TEST(CellFit, SyntheticPeaksGiveTheCellBack)
{
    const struct
    {
        const char* label;
        // The tetragonal start has b = 3.0 beside a = 4.1, and the cubic one 1.0 and 2.0 beside
        // 5.4; the fit must still return equal lengths.
        Cell truth, start;
        CellFlags flags;
        const char* system;
        Axis axis;
    } cases[] = {
        {"orthorhombic", (Cell() << 4.2, 5.6, 7.1, 90, 90, 90).finished(), (Cell() << 4.25, 5.5, 7.2, 90, 90, 90).finished(),
         flags(1, 1, 1, 0, 0, 0), "", {true, 1.54, 0, 0, 0}},
        {"monoclinic", (Cell() << 5.3, 6.1, 7.4, 90, 103.5, 90).finished(),
         (Cell() << 5.25, 6.15, 7.3, 90, 104.5, 90).finished(), flags(1, 1, 1, 0, 1, 0), "", {true, 1.54, 0.05, 0, 0}},
        {"tetragonal", (Cell() << 4.0, 4.0, 6.3, 90, 90, 90).finished(), (Cell() << 4.1, 3.0, 6.2, 90, 90, 90).finished(),
         flags(1, 1, 1, 0, 0, 0), "tetragonal", {true, 1.54, 0, 0, 0}},
        {"cubic, time of flight", (Cell() << 5.43, 5.43, 5.43, 90, 90, 90).finished(),
         (Cell() << 5.4, 1.0, 2.0, 90, 90, 90).finished(), flags(1, 1, 1, 0, 0, 0), "cubic", {false, 1, 3.0, 4000.0, 1.5}},
    };
    for (const auto& c : cases) {
        CellFitInput in = synthetic(c.truth, c.axis, 14);
        in.start = c.start;
        in.flags = c.flags;
        in.latticeSystem = c.system;
        fitresults r;
        QString why;
        ASSERT_TRUE(cellfinder::fitCell(in, r, &why)) << c.label << ": " << why.toStdString();
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(r.values(i), c.truth(i), 1e-6) << c.label << " " << i;
        EXPECT_NEAR(r.chi2, 0.0, 1e-12) << c.label;
        EXPECT_EQ(r.mode, c.system);
        // Stops here on a mismatch, since the loop below indexes both lists together.
        ASSERT_EQ(r.reflections.size(), in.peaks.size());
        for (size_t j = 0; j < in.peaks.size(); ++j)
            EXPECT_NEAR(r.reflections[j].position, in.peaks[j], 1e-6) << c.label;
    }
}

// Noisy peaks: three refined lengths carry three errors, fixed angles none, and the errors are the
// scatter of the fitted lengths.
TEST(CellFit, ErrorsOfTheRefinedLengths)
{
    const Cell truth = (Cell() << 4.2, 5.6, 7.1, 90, 90, 90).finished();
    const Axis axis{true, 1.54, 0, 0, 0};
    // Declared outside the run loop so that each run draws new noise.
    unsigned seed = 12345;
    const auto uniform = [&]() { // Park-Miller, enough for noise
        // The product needs 64 bits. The modulus is prime, so a nonzero seed never becomes 0 and
        // the logarithm below stays finite.
        seed = unsigned((16807ull * seed) % 2147483647ull);
        return double(seed) / 2147483647.0;
    };
    const int runs = 80;
    double sum = 0, sum2 = 0, meanError = 0;
    for (int run = 0; run < runs; ++run) {
        CellFitInput in = synthetic(truth, axis, 16);
        for (double& p : in.peaks) // Gaussian noise of 0.01 degrees (Box-Muller)
            p += 0.01 * std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * kPi * uniform());
        in.start = truth;
        in.flags = flags(1, 1, 1, 0, 0, 0);
        fitresults r;
        ASSERT_TRUE(cellfinder::fitCell(in, r));
        EXPECT_GT(r.errors(0), 0.0);
        EXPECT_GT(r.errors(2), 0.0);
        // Exact comparison: fixed angles must come back untouched, not merely close.
        EXPECT_EQ(r.errors.tail<3>(), Eigen::Vector3d::Zero());
        EXPECT_EQ(r.values.tail<3>(), Eigen::Vector3d(90, 90, 90));
        sum += r.values(2);
        sum2 += r.values(2) * r.values(2);
        meanError += r.errors(2) / runs;
    }
    const double scatter = std::sqrt(sum2 / runs - (sum / runs) * (sum / runs));
    // A scatter from 80 runs is itself uncertain by about 1 / sqrt(160), or 8 %, hence the wide
    // band.
    EXPECT_GT(meanError / scatter, 0.7) << meanError << " vs " << scatter;
    EXPECT_LT(meanError / scatter, 1.4) << meanError << " vs " << scatter;
}

TEST(CellFit, RefusesUndeterminedFits)
{
    const Cell truth = (Cell() << 4.2, 5.6, 7.1, 90, 90, 90).finished();
    const struct
    {
        const char* label;
        int peaks;
        CellFlags flags;
        const char* reason;
    } cases[] = {
        {"as many peaks as parameters", 3, flags(1, 1, 1, 0, 0, 0), "3 peaks cannot determine 3"},
        {"fewer peaks", 2, flags(1, 1, 1, 0, 0, 0), "2 peaks cannot determine 3"},
        {"no peak", 0, flags(1, 1, 1, 0, 0, 0), "0 peaks"},
        {"nothing refined", 8, flags(0, 0, 0, 0, 0, 0), "No cell parameter"},
    };
    for (const auto& c : cases) {
        CellFitInput in = synthetic(truth, Axis{true, 1.54, 0, 0, 0}, c.peaks);
        in.start = truth;
        in.flags = c.flags;
        fitresults r;
        // A marker value: a refused fit must leave the caller's result as it was.
        r.iterations = -3;
        QString why;
        EXPECT_FALSE(cellfinder::fitCell(in, r, &why)) << c.label;
        EXPECT_TRUE(why.contains(c.reason)) << c.label << ": " << why.toStdString();
        EXPECT_EQ(r.iterations, -3) << c.label;
    }
    // a length the peaks cannot see: (h 0 0) only, b and c undetermined
    CellFitInput in;
    in.axis = Axis{true, 1.54, 0, 0, 0};
    // Five peaks for three parameters pass the count check, so the refusal must come from the
    // indices. h stops at 5 because 4.2 / 6 = 0.7 is below half the wavelength.
    for (int h = 1; h <= 5; ++h) {
        in.indices.push_back(Eigen::Vector3i(h, 0, 0));
        in.peaks.push_back(twoTheta(4.2 / h, 1.54));
    }
    in.start = truth;
    in.flags = flags(1, 1, 1, 0, 0, 0);
    fitresults r;
    QString why;
    EXPECT_FALSE(cellfinder::fitCell(in, r, &why));
    EXPECT_TRUE(why.contains("do not determine")) << why.toStdString();
}
