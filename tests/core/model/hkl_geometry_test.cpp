/*
 * Checks the crystal geometry that an hkl reflection derives from its phases, and the indices it
 * assigns to each phase. The expected numbers come from a metric-tensor formula written here or
 * from simple cells worked by hand. The geometry tests build a phase, wrap its pointer in a
 * reflection and call setCell(0) before reading cell fields. The last test builds hkl objects
 * directly, to look at propagation-vector arms, an empty phase list and copying.
 */
#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hkltest;

namespace {
constexpr double deg = 3.141592653589793 / 180.0;

// d-spacing from the reciprocal metric tensor, G* = G^-1 with G the direct metric.
double metricD(double a, double b, double c, double al, double be, double ga, const Eigen::Vector3d& h)
{
    // Element (i, j) is the dot product of cell edges i and j, so the matrix is symmetric.
    Eigen::Matrix3d G;
    G << a * a, a * b * std::cos(ga * deg), a * c * std::cos(be * deg), a * b * std::cos(ga * deg), b * b,
        b * c * std::cos(al * deg), a * c * std::cos(be * deg), b * c * std::cos(al * deg), c * c;
    // h.G*.h equals 1/d^2: for the cubic 4 cell and (1 1 1) it is 3/16, so d = 2.309.
    return 1.0 / std::sqrt(h.dot(G.inverse() * h));
}
} // namespace

TEST(HklGeometry, CellsMetricAndBraggAngle)
{
    struct Case
    {
        double cell[6];
        Eigen::Vector3d h;
    };
    const Case cases[] = {
        {{4, 4, 4, 90, 90, 90}, {1, 1, 1}},
        {{3.2, 3.2, 5.2, 90, 90, 120}, {1, 0, 2}},
        {{7.1, 5.4, 9.9, 90, 104.3, 90}, {2, -1, 3}},
        {{5.1, 6.2, 7.3, 81, 95, 103}, {-1, 2, 2}},
    };
    for (const Case& c : cases) {
        auto phase = makePhase(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        hkl r = reflection(phase.get(), c.h, Eigen::Vector3d(0, 0, 1), 1.2, 1);
        r.setCell(0);
        const double d = metricD(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5], c.h);
        EXPECT_NEAR(r.d, d, 1e-10);
        // Bragg's law at wavelength 1.2, in degrees: d = 2.309 gives sin(theta) = 0.2598 and theta
        // = 15.06.
        EXPECT_NEAR(r.theta, std::asin(1.2 / (2 * d)) / deg, 1e-9);
        EXPECT_EQ(r.thetas[0], r.theta);
        EXPECT_EQ(r.dValues[0], r.d);
        // Direct and reciprocal bases are dual, the Cartesian scattering vector has length 1/d.
        Eigen::Matrix3d A, B;
        // The vectors become columns, so entry (i, j) of A^T B is direct vector i dotted with
        // reciprocal vector j, without a factor 2 pi.
        A << r.aCart, r.bCart, r.cCart;
        B << r.aStarCart, r.bStarCart, r.cStarCart;
        EXPECT_TRUE((A.transpose() * B).isApprox(Eigen::Matrix3d::Identity(), 1e-12));
        EXPECT_NEAR(r.indexToCartesian(c.h).norm(), 1 / d, 1e-12);
        EXPECT_NEAR(r.volume, A.determinant(), 1e-9);
        // Lengths, angles and duality survive a rotation of the whole basis, so the orientation
        // needs checks of its own.
        EXPECT_NEAR(r.aCart.y(), 0, 1e-15);
        EXPECT_GT(r.cCart.z(), 0);
        EXPECT_NEAR(r.aStar, r.aStarCart.norm(), 1e-12);
        EXPECT_NEAR(r.gammaStar, std::acos(r.aStarCart.normalized().dot(r.bStarCart.normalized())) / deg,
                    1e-9);
    }
}

TEST(HklGeometry, CubicAndHexagonalForms)
{
    auto cubic = makePhase(4, 4, 4);
    hkl r = reflection(cubic.get(), Eigen::Vector3d(1, 2, 2), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    r.setCell(0);
    EXPECT_NEAR(r.d, 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(r.alphaStar, 90, 1e-12);
    Eigen::Matrix3d A;
    A << r.aCart, r.bCart, r.cCart;
    EXPECT_TRUE(A.isApprox(4 * Eigen::Matrix3d::Identity(), 1e-14));

    auto hex = makePhase(3, 3, 5, 90, 90, 120);
    hkl x = reflection(hex.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    x.setCell(0);
    // With a along x, b is 3 (cos 120, sin 120, 0).
    EXPECT_NEAR((x.bCart - Eigen::Vector3d(-1.5, 3 * std::sqrt(3.0) / 2, 0)).norm(), 0, 1e-12);
    EXPECT_NEAR(x.gammaStar, 60, 1e-9);

    // (0 0 0): infinite d, Bragg angle 0.
    hkl zero = reflection(cubic.get(), Eigen::Vector3d::Zero(), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    zero.setCell(0);
    EXPECT_TRUE(std::isinf(zero.d));
    EXPECT_EQ(zero.theta, 0.0);
    // Outside the limiting sphere: not a number, reported by nothing.
    hkl far = reflection(cubic.get(), Eigen::Vector3d(9, 9, 9), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    far.setCell(0);
    EXPECT_TRUE(std::isnan(far.theta));
}

TEST(HklGeometry, PerPhaseIndicesTypesAndCopies)
{
    auto p1 = makePhase(4, 4, 4);
    auto p2 = makePhase(5, 5, 5);
    p1->propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0), Eigen::Vector3d(0, 0.5, 0)};
    const Eigen::Vector3d H(1, 0, 0);
    // Type 0 gives H - k, type 1 H itself and type 2 H + k; with k = (0.5, 0, 0) the first index
    // is 0.5, 1 or 1.5, exact in binary, so equality can be tested.
    const struct
    {
        int type;
        Eigen::Vector3d first;
        int firstType;
    } cases[] = {{0, {0.5, 0, 0}, 0}, {1, {1, 0, 0}, 1}, {2, {1.5, 0, 0}, 2}};
    for (const auto& c : cases) {
        hkl r(H.x(), H.y(), H.z(), {p1.get(), p2.get()}, c.type, Eigen::Vector3d(0, 0, 1), 0);
        EXPECT_EQ(r.phaseIndices[0], c.first);
        EXPECT_EQ(r.phaseTypes[0], c.firstType);
        // The second phase has a zero arm: type 2 and the given indices for every type.
        EXPECT_EQ(r.phaseIndices[1], H);
        EXPECT_EQ(r.phaseTypes[1], 2);
        EXPECT_EQ(r.thetas.size(), 2);
    }
    // The last argument picks the arm: index 1 adds (0, 0.5, 0).
    hkl arm(H.x(), H.y(), H.z(), {p1.get()}, 2, Eigen::Vector3d(0, 0, 1), 1);
    EXPECT_EQ(arm.phaseIndices[0], Eigen::Vector3d(1, 0.5, 0));
    // An arm index the star does not have is taken as k = 0 rather than read out of range.
    hkl missing(H.x(), H.y(), H.z(), {p1.get()}, 2, Eigen::Vector3d(0, 0, 1), 5);
    EXPECT_EQ(missing.phaseIndices[0], H);

    hkl none(H.x(), H.y(), H.z(), {}, 2, Eigen::Vector3d(0, 0, 1), 0);
    EXPECT_TRUE(none.phaseIndices.empty());
    EXPECT_EQ(none.thetas.size(), 0);
    none.setCell(0); // no phase to make current: nothing happens
    EXPECT_EQ(none.a, 0.0);

    hkl r(H.x(), H.y(), H.z(), {p1.get()}, 1, Eigen::Vector3d(0, 0, 1), 0);
    // Different lengths let a mix-up of the axes show.
    r.xAxis = Eigen::Vector3d(1, 0, 0);
    r.yAxis = Eigen::Vector3d(0, 2, 0);
    r.zAxis = Eigen::Vector3d(0, 0, 3);
    const auto xyz = r.getxyz();
    EXPECT_EQ(xyz[0], r.xAxis);
    EXPECT_EQ(xyz[2], r.zAxis);
    hkl copy = r;
    p1->a = 6.0; // the phases are shared, not copied
    // Both objects hold the bare pointer while p1 owns the phase, so p1 must outlive them.
    EXPECT_EQ(copy.phases[0], p1.get());
    EXPECT_EQ(copy.writable[0], p1.get());
    EXPECT_EQ(copy.phases[0]->a, 6.0);
    // Nothing above sets these three, so they show the constructor's defaults carried by a new
    // reflection.
    EXPECT_EQ(r.radiation, QStringLiteral("neutron"));
    EXPECT_EQ(r.polarisation, 1.0);
    EXPECT_EQ(r.weight, 1.0);
}
