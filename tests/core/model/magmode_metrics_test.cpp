/*
 * Checks how MagMode turns six cell parameters into a volume, axis vectors and reciprocal values,
 * and how its angle, absorption, moment and position functions behave on top of that. Tests that
 * depend on the cell set it first, because the derived members, calcQangle and the moment
 * conversions take their meaning from it. Where a formula is known it is written out here, as a
 * second route to the same number. The tests share only the constant kDeg and build their own
 * phases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
// Radians per degree: multiply before std::cos or std::sin, divide after std::acos.
const double kDeg = 3.141592653589793 / 180.0;
} // namespace

TEST(MagModeMetrics, CubicCell)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    EXPECT_NEAR(p.volume, 64.0, 1e-12);
    EXPECT_NEAR(p.volumeStar, 1.0 / 64.0, 1e-15);
    EXPECT_NEAR(p.aStar, 0.25, 1e-14);
    EXPECT_NEAR(p.bStar, 0.25, 1e-14);
    EXPECT_NEAR(p.cStar, 0.25, 1e-14);
    EXPECT_NEAR(p.alphaStar, 90.0, 1e-12);
    EXPECT_NEAR(p.betaStar, 90.0, 1e-12);
    EXPECT_NEAR(p.gammaStar, 90.0, 1e-12);
    EXPECT_TRUE(p.realBasisVectors[0].isApprox(Eigen::Vector3d(4, 0, 0)));
    // In doubles cos(90°) is about 6e-17, not 0, so b and c are compared through the length of a
    // difference with an absolute tolerance.
    EXPECT_NEAR((p.realBasisVectors[1] - Eigen::Vector3d(0, 4, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((p.realBasisVectors[2] - Eigen::Vector3d(0, 0, 4)).norm(), 0.0, 1e-12);
    // 1/4 = 0.25: the reciprocal axes carry no factor of 2 pi.
    EXPECT_NEAR((p.reciprocalBasisVectors[0] - Eigen::Vector3d(0.25, 0, 0)).norm(), 0.0, 1e-14);
}

TEST(MagModeMetrics, HexagonalCell)
{
    MagMode p;
    setCell(p, 3, 3, 5, 90, 90, 120);
    EXPECT_NEAR(p.gammaStar, 60.0, 1e-10);
    // Fixes the orientation: a lies along x and b in the xy plane, so b = 3 (cos 120°, sin 120°,
    // 0) = (-1.5, 2.598, 0).
    EXPECT_NEAR((p.realBasisVectors[1] - Eigen::Vector3d(-1.5, 1.5 * std::sqrt(3.0), 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR(p.volume, 9.0 * std::sqrt(3.0) / 2.0 * 5.0, 1e-10);
    // The arguments are Miller indices, not Cartesian vectors: (1,0,0) and (0,1,0) enclose gamma*
    // = 60 degrees here, although the bare triples look perpendicular.
    EXPECT_NEAR(p.calcQangle(Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0)), 60.0, 1e-10);
}

// A triclinic cell checked against the textbook volume formula and the duality a_i · a*_j = δ_ij.
TEST(MagModeMetrics, TriclinicCellIsConsistent)
{
    MagMode p;
    setCell(p, 5.1, 6.3, 7.7, 81.0, 97.5, 104.2);
    const double ca = std::cos(81.0 * kDeg), cb = std::cos(97.5 * kDeg), cg = std::cos(104.2 * kDeg);
    const double v = 5.1 * 6.3 * 7.7 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    EXPECT_NEAR(p.volume, v, 1e-9);
    // The triple product is signed, so this also requires a right-handed set of axes; a mirrored
    // set would give -v.
    EXPECT_NEAR(p.realBasisVectors[0].dot(p.realBasisVectors[1].cross(p.realBasisVectors[2])), v, 1e-9);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p.realBasisVectors[i].norm(), (i == 0 ? 5.1 : i == 1 ? 6.3 : 7.7), 1e-12);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(p.realBasisVectors[i].dot(p.reciprocalBasisVectors[j]), i == j ? 1.0 : 0.0, 1e-12);
    }
    // With the lengths already checked, these two products pin the angles: alpha lies between b
    // and c, beta between a and c.
    EXPECT_NEAR(p.realBasisVectors[1].dot(p.realBasisVectors[2]) / (6.3 * 7.7), ca, 1e-12);
    EXPECT_NEAR(p.realBasisVectors[0].dot(p.realBasisVectors[2]) / (5.1 * 7.7), cb, 1e-12);
    EXPECT_NEAR(p.reciprocalBasisVectors[0].norm(), p.aStar, 1e-12);
    EXPECT_NEAR(p.reciprocalBasisVectors[2].norm(), p.cStar, 1e-12);
    // gamma* is taken from the vectors themselves, so the stored angle and the stored axes cannot
    // drift apart unnoticed.
    const double cosGammaStar = p.reciprocalBasisVectors[0].dot(p.reciprocalBasisVectors[1]) /
                                (p.reciprocalBasisVectors[0].norm() * p.reciprocalBasisVectors[1].norm());
    EXPECT_NEAR(std::acos(cosGammaStar) / kDeg, p.gammaStar, 1e-9);
}

TEST(MagModeMetrics, ImpossibleCellGivesNotANumber)
{
    MagMode p;
    // alpha + beta = 20 is less than gamma = 120, so the axes cannot meet in space: the term under
    // the root is 1 - 0.970 - 0.970 - 0.25 - 0.970 = -2.16.
    setCell(p, 4, 4, 4, 10, 10, 120);
    EXPECT_TRUE(std::isnan(p.volume));
}

// Rounding must not turn the angle between parallel reflections into NaN.
TEST(MagModeMetrics, AngleOfAReflectionWithItselfIsZero)
{
    MagMode p;
    setCell(p, 5.4, 5.4, 13.1, 90, 90, 120);
    const Eigen::Vector3d cases[] = {{1, 0, 0}, {1, 1, 0}, {1, 2, 3}, {0.3, -0.7, 0.1}, {-5, 7, 11}};
    for (const Eigen::Vector3d& h : cases) {
        // Exact zero is required. A cosine rounded to just above 1 would make std::acos return
        // NaN.
        EXPECT_EQ(p.calcQangle(h, h), 0.0) << h.transpose();
        EXPECT_NEAR(p.calcQangle(h, -h), 180.0, 1e-9) << h.transpose();
        // The tolerance is wider because acos is steep near 1: a cosine too small by 1.1e-16
        // already means 1.5e-8 rad, or 8.5e-7 degrees.
        EXPECT_NEAR(p.calcQangle(h, 2.5 * h), 0.0, 1e-6) << h.transpose();
    }
    // A zero vector has no direction, so the angle is undefined and callers have to expect NaN.
    EXPECT_TRUE(std::isnan(p.calcQangle(Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0))));
}

TEST(MagModeMetrics, AbsorptionSum)
{
    MagMode p;
    // With no atoms in the cell the sum is empty and gives 0.
    p.calcMu(1.0);
    EXPECT_EQ(p.linearAbsorption, 0.0);

    AtomInfo* h = newAtom("H", Eigen::Vector3d::Zero());
    h->occupancy = 1.0;
    h->sigmaAbs = 0.3326;
    h->sigmaInc = 80.26;
    p.cellAtoms.push_back(h);
    p.calcMu(1.0);
    // The label "H" makes calcMu count 39.8 instead of the atom's own sigmaInc of 80.26. Only the
    // absorption term scales with wavelength: 0.3326 / 1.798197 + 39.8 = 39.985. No cell is set,
    // so the result is a plain sum, not one divided by the volume.
    EXPECT_NEAR(p.linearAbsorption, 0.3326 / 1.798197 + 39.8, 1e-12);

    h->label = "2H";
    h->sigmaInc = 2.05;
    // Under the label "2H" the atom's own sigmaInc counts again. The call starts from zero rather
    // than adding to the previous result: 0.370 + 2.05 = 2.420.
    p.calcMu(2.0);
    EXPECT_NEAR(p.linearAbsorption, 2.0 * 0.3326 / 1.798197 + 2.05, 1e-12);

    AtomInfo* fe = newAtom("FE", Eigen::Vector3d(0.5, 0.5, 0.5));
    fe->occupancy = 0.5;
    fe->sigmaAbs = 2.56;
    fe->sigmaInc = 0.4;
    p.cellAtoms.push_back(fe);
    // At this wavelength the absorption factor is 1. Occupancy weights both terms of an atom:
    // 2.3826 + 0.5 * 2.96 = 3.8626.
    p.calcMu(1.798197);
    EXPECT_NEAR(p.linearAbsorption, (0.3326 + 2.05) + 0.5 * (2.56 + 0.4), 1e-12);
}

TEST(MagModeMetrics, MomentAngles)
{
    MagMode p;
    setCell(p, 4, 4, 4, 90, 90, 90);
    // The result is (length, angle from z, angle from x in the xy plane), with both angles in
    // degrees.
    EXPECT_NEAR((p.xyz2sph(Eigen::Vector3d(0, 0, 2)) - Eigen::Vector3d(2, 0, 0)).norm(), 0.0, 1e-12);
    EXPECT_NEAR((p.xyz2sph(Eigen::Vector3d(1, 1, 0)) - Eigen::Vector3d(std::sqrt(2.0), 90, 45)).norm(), 0.0,
                1e-12);
    // A moment this short counts as zero, so its meaningless direction is not reported.
    EXPECT_TRUE(p.xyz2sph(Eigen::Vector3d(0, 0, 5e-7)).isZero());
    // On the z axis the azimuth is undefined; it is fixed at 0 for the negative direction too.
    EXPECT_EQ(p.xyz2sph(Eigen::Vector3d(0, 0, -3))[2], 0.0);
    EXPECT_NEAR((p.sph2xyz(Eigen::Vector3d(2, 90, 90)) - Eigen::Vector3d(0, 2, 0)).norm(), 0.0, 1e-12);
    // A negative length yields the zero vector, not a moment pointing the opposite way.
    EXPECT_TRUE(p.sph2xyz(Eigen::Vector3d(-1, 30, 40)).isZero());

    // In an oblique cell the components along a and c are not Cartesian, so both conversions must
    // treat the axes alike for the round trip to return m.
    MagMode mono;
    setCell(mono, 5.2, 6.1, 7.3, 90, 107.3, 90);
    const Eigen::Vector3d moments[] = {{1, 2, 3}, {-0.5, 0.1, 2.2}, {0, 0, 1}, {3, 0, -3}};
    for (const Eigen::Vector3d& m : moments)
        EXPECT_NEAR((mono.sph2xyz(mono.xyz2sph(m)) - m).norm(), 0.0, 1e-10) << m.transpose();
}

TEST(MagModeMetrics, BringToFirstKeepsAccountOfTheShift)
{
    const MagMode p;
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();
    // The result is input plus shift: -0.25 + 1 = 0.75 and 2.5 - 2 = 0.5. The remainder 4e-7 of
    // the second coordinate is snapped to 0.
    Eigen::Vector3d v = p.bringToFirst(Eigen::Vector3d(-0.25, 1.0000004, 2.5), shift);
    EXPECT_NEAR((v - Eigen::Vector3d(0.75, 0, 0.5)).norm(), 0.0, 1e-12);
    EXPECT_EQ(shift, Eigen::Vector3d(1, -1, -2));
    shift.setZero();
    // Values just below a cell edge snap to 0 as well: -4e-7 needs no shift, while 0.9999996
    // counts as 1 and is moved by -1.
    v = p.bringToFirst(Eigen::Vector3d(-0.0000004, 0.5, 0.9999996), shift);
    EXPECT_EQ(v, Eigen::Vector3d(0, 0.5, 0));
    EXPECT_EQ(shift, Eigen::Vector3d(0, 0, -1));
}

// The setter against independent formulas: G from the six values, V^2 = det G, a* = bc sin(alpha) / V
// (and cyclic), G* = G^-1, and the reciprocal angles from G*.
TEST(MagModeMetrics, SetCellKeepsReciprocalCellAndMetricInStep)
{
    struct Case
    {
        const char* what;
        double a, b, c, al, be, ga;
    };
    const Case cases[] = {{"hexagonal", 3.2, 3.2, 5.1, 90, 90, 120}, {"triclinic", 5.1, 6.3, 7.7, 81.0, 97.5, 104.2}};
    for (const Case& k : cases) {
        MagMode p;
        p.setCell(k.a, k.b, k.c, k.al, k.be, k.ga);
        const double ca = std::cos(k.al * kDeg), cb = std::cos(k.be * kDeg), cg = std::cos(k.ga * kDeg);
        Eigen::Matrix3d G;
        // The comma initializer fills row by row; G is symmetric, so each mixed product appears
        // twice.
        G << k.a * k.a, k.a * k.b * cg, k.a * k.c * cb, k.a * k.b * cg, k.b * k.b, k.b * k.c * ca, k.a * k.c * cb,
            k.b * k.c * ca, k.c * k.c;
        const double V = std::sqrt(G.determinant());
        const Eigen::Matrix3d Gs = G.inverse();
        EXPECT_TRUE(p.metric().isApprox(G, 1e-12)) << k.what;
        EXPECT_TRUE(p.reciprocalMetric().isApprox(Gs, 1e-12)) << k.what;
        EXPECT_NEAR(p.volume, V, 1e-10 * V) << k.what;
        EXPECT_NEAR(p.volumeStar, 1 / V, 1e-10 / V) << k.what;
        EXPECT_NEAR(p.aStar, k.b * k.c * std::sin(k.al * kDeg) / V, 1e-12) << k.what;
        EXPECT_NEAR(p.bStar, k.c * k.a * std::sin(k.be * kDeg) / V, 1e-12) << k.what;
        EXPECT_NEAR(p.cStar, k.a * k.b * std::sin(k.ga * kDeg) / V, 1e-12) << k.what;
        EXPECT_NEAR(p.aStar, std::sqrt(Gs(0, 0)), 1e-12) << k.what;
        // Element (1, 2) of G* is b* · c*, which belongs to alpha*; likewise (0, 2) gives beta*
        // and (0, 1) gives gamma*.
        EXPECT_NEAR(std::cos(p.alphaStar * kDeg), Gs(1, 2) / std::sqrt(Gs(1, 1) * Gs(2, 2)), 1e-12) << k.what;
        EXPECT_NEAR(std::cos(p.betaStar * kDeg), Gs(0, 2) / std::sqrt(Gs(0, 0) * Gs(2, 2)), 1e-12) << k.what;
        EXPECT_NEAR(std::cos(p.gammaStar * kDeg), Gs(0, 1) / std::sqrt(Gs(0, 0) * Gs(1, 1)), 1e-12) << k.what;
        const std::array<double, 6> six{k.a, k.b, k.c, k.al, k.be, k.ga};
        // The six inputs must come back unchanged, not recomputed from the metric, hence the exact
        // comparison.
        EXPECT_EQ(p.cell(), six) << k.what;
    }
}

// A second cell leaves nothing of the first, and a cell with no volume leaves no derived value of any.
TEST(MagModeMetrics, SetCellReplacesEveryDerivedValue)
{
    MagMode fresh, reused;
    fresh.setCell(4, 5, 6, 90, 100, 90);
    reused.setCell(5.1, 6.3, 7.7, 81.0, 97.5, 104.2);
    reused.setCell(4, 5, 6, 90, 100, 90);
    // Equal inputs through equal arithmetic give equal bits, so exact comparison reveals any
    // remnant of the triclinic cell.
    EXPECT_EQ(reused.volume, fresh.volume);
    EXPECT_EQ(reused.aStar, fresh.aStar);
    EXPECT_EQ(reused.gammaStar, fresh.gammaStar);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reused.realBasisVectors[i], fresh.realBasisVectors[i]);
        EXPECT_EQ(reused.reciprocalBasisVectors[i], fresh.reciprocalBasisVectors[i]);
    }

    struct Bad
    {
        double a, b, c, al, be, ga;
    };
    // In turn: a zero edge, a flat cell, angles that cannot close (30 + 30 < 100), and an edge
    // that is itself NaN.
    for (const Bad& k : {Bad{0, 5, 6, 90, 90, 90}, Bad{4, 5, 6, 90, 90, 180}, Bad{4, 5, 6, 30, 30, 100},
                         Bad{4, std::nan(""), 6, 90, 90, 90}}) {
        MagMode p;
        // A valid cell comes first, so a derived value left untouched by the second call would
        // show up as a finite number.
        p.setCell(4, 5, 6, 90, 90, 90);
        p.setCell(k.a, k.b, k.c, k.al, k.be, k.ga);
        // The rejected input is still stored as given. Only a and gamma are compared, since they
        // are finite in these four cases and NaN never equals itself.
        EXPECT_EQ(p.a, k.a);
        EXPECT_EQ(p.gamma, k.ga);
        EXPECT_TRUE(std::isnan(p.volume));
        EXPECT_TRUE(std::isnan(p.volumeStar));
        EXPECT_TRUE(std::isnan(p.aStar) && std::isnan(p.gammaStar));
        EXPECT_TRUE(p.realBasisVectors[0].array().isNaN().all() && p.reciprocalBasisVectors[2].array().isNaN().all());
    }
}
