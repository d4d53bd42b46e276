/*
 * Checks how MagMode finds the symmetry of a single position and what it derives from it, on small
 * groups that closeGroup builds from a few generators. Every rotation is written for fractional
 * coordinates, and the phases made by phaseWith share a cubic 5 Å cell, so a fractional shift of
 * 0.01 is 0.05 Å. From the operations that keep a position come the displacement code and the
 * projector P with its translation T. The Wyckoff test needs both steps in order:
 * getSpecialPositionOperator first, then getWyckoffString with the resulting P and T.
 */
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
using Gen = std::pair<Eigen::Matrix3d, Eigen::Vector3d>;
// Zero translation, for generators that pass through the origin; also used as a zero offset and
// start value.
const Eigen::Vector3d O = Eigen::Vector3d::Zero();
const Eigen::Matrix3d inv = -Eigen::Matrix3d::Identity();
const Eigen::Matrix3d twoX = mat(1, 0, 0, 0, -1, 0, 0, 0, -1);
const Eigen::Matrix3d twoY = mat(-1, 0, 0, 0, 1, 0, 0, 0, -1);
const Eigen::Matrix3d twoZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
// Maps (x, y, z) to (-y, x, z).
const Eigen::Matrix3d fourZ = mat(0, -1, 0, 1, 0, 0, 0, 0, 1);
const Eigen::Matrix3d fourY = mat(0, 0, 1, 0, 1, 0, -1, 0, 0);
// Maps (x, y, z) to (z, x, y), the cyclic exchange of the axes.
const Eigen::Matrix3d three111 = mat(0, 0, 1, 1, 0, 0, 0, 1, 0);
// Maps (x, y, z) to (-y, -x, -z), which leaves the direction [1 -1 0] in place.
const Eigen::Matrix3d two1m10 = mat(0, -1, 0, -1, 0, 0, 0, 0, -1);
// Maps (x, y, z) to (x - y, x, z). It has this form only on hexagonal axes, as does the twofold
// below.
const Eigen::Matrix3d sixZhex = mat(1, -1, 0, 1, 0, 0, 0, 0, 1);
const Eigen::Matrix3d two100hex = mat(1, -1, 0, 0, -1, 0, 0, 0, -1);

// Generators suffice, since closeGroup supplies the products. The hexagonal case gets the cubic
// cell too; it is only evaluated at the origin, which each of its operations maps exactly onto
// itself, so no distance depends on the metric.
MagMode phaseWith(const std::vector<Gen>& generators, const QString& letter = "P")
{
    MagMode p;
    p.operators = closeGroup(generators);
    p.centringLetter = letter;
    p.setCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0);
    return p;
}
} // namespace

TEST(MagModeSiteSymmetry, DisplacementCodesOfSiteSymmetries)
{
    struct Case
    {
        const char* name;
        std::vector<Gen> generators;
        int code;
    };
    // All generators pass through the origin, so the site symmetry there is the whole group. The
    // inversion adds no restriction, because its two signs cancel in a second-rank tensor: -1
    // gives code 0 just like 1.
    const std::vector<Case> cases = {
        {"1", {}, 0},
        {"-1", {{inv, O}}, 0},
        {"2/m along b", {{twoY, O}, {inv, O}}, 1},
        {"2/m along c", {{twoZ, O}, {inv, O}}, 2},
        {"2/m along a", {{twoX, O}, {inv, O}}, 3},
        {"mmm", {{twoX, O}, {twoY, O}, {inv, O}}, 4},
        {"4/mmm", {{fourZ, O}, {twoX, O}, {inv, O}}, 8},
        {"m-3m", {{fourZ, O}, {three111, O}, {inv, O}}, 17},
        {"-3m along [111]", {{three111, O}, {two1m10, O}, {inv, O}}, 18},
        // B11 = B33 with B22 free: no named pattern (the cubic code 17 would also tie B22).
        {"4 along b", {{fourY, O}}, TensorRestriction::unnamedCode},
        {"6/mmm hexagonal", {{sixZhex, O}, {two100hex, O}, {inv, O}}, 16},
    };
    for (const Case& c : cases) {
        const MagMode p = phaseWith(c.generators);
        EXPECT_EQ(p.getBetaConstraint(Eigen::Vector3d::Zero()), c.code) << c.name;
    }
    // Off the special position only the identity is left.
    const MagMode p = phaseWith({{fourZ, O}, {twoX, O}, {inv, O}});
    EXPECT_EQ(p.getBetaConstraint(Eigen::Vector3d(0.1, 0.2, 0.3)), 0);
    // The short way for a site kept by the identity alone agrees with the general one.
    EXPECT_EQ(p.betaRestriction(Eigen::Vector3d(0.1, 0.2, 0.3)).code(), 0);
    EXPECT_EQ(phaseWith({}).betaRestriction(Eigen::Vector3d(0.3, 0.1, 0.7)).code(), 0);
    // A phase without any operators, not even the identity, has to report an unrestricted site.
    const MagMode empty;
    EXPECT_EQ(empty.getBetaConstraint(Eigen::Vector3d::Zero()), 0);
}

TEST(MagModeSiteSymmetry, OperationsThatLeaveAPositionUnchanged)
{
    const MagMode p = phaseWith({{inv, O}});
    // Input and output: the call receives the operation's translation and may add a lattice
    // translation to it. It is therefore set again before each new check.
    Eigen::Vector3d t = O;
    double dist = -1;
    EXPECT_TRUE(
        p.leavesAtomUnchanged(Eigen::Matrix3d::Identity(), t, Eigen::Vector3d(0.3, 0.4, 0.7), dist, 1e-5));
    EXPECT_EQ(dist, 0.0);

    // -1 at (1/2, 0, 1/2): the image differs by a lattice translation, which t takes up.
    t = O;
    const Eigen::Vector3d pos(0.5, 0.0, 0.5);
    // The image is (-1/2, 0, -1/2), so t has to become (1, 0, 1).
    ASSERT_TRUE(p.leavesAtomUnchanged(inv, t, pos, dist, 1e-5));
    EXPECT_NEAR((inv * pos + t - pos).norm(), 0.0, 1e-12);

    // An image 2e-5 away fails the strict test but passes a tolerance of 0.1 Å (5 Å cell: 1e-4 Å).
    t = Eigen::Vector3d(2e-5, 0, 0);
    EXPECT_FALSE(
        p.leavesAtomUnchanged(Eigen::Matrix3d::Identity(), t, Eigen::Vector3d(0.2, 0.2, 0.2), dist, 1e-5));
    t = Eigen::Vector3d(0.01, 0, 0); // 0.05 Å
    ASSERT_TRUE(
        p.leavesAtomUnchanged(Eigen::Matrix3d::Identity(), t, Eigen::Vector3d(0.2, 0.2, 0.2), dist, 0.1));
    // The distance is reported in Å, not in fractions: 0.01 x 5 Å.
    EXPECT_NEAR(dist, 0.05, 1e-9);

    // Across the cell edge only the Cartesian search finds the image.
    t = O;
    const Eigen::Matrix3d mirrorX = mat(-1, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_FALSE(p.leavesAtomUnchanged(mirrorX, t, Eigen::Vector3d(0.999, 0.3, 0.3), dist, 1e-5));
    t = O;
    ASSERT_TRUE(p.leavesAtomUnchanged(mirrorX, t, Eigen::Vector3d(0.999, 0.3, 0.3), dist, 0.02));
    // x = 0.999 goes to -0.999. The nearest equivalent is two cells on, at 1.001, which is 0.002
    // or 0.01 Å away; t then holds the shift of 2 along a.
    EXPECT_NEAR(dist, 0.01, 1e-9);
    EXPECT_NEAR((mirrorX * Eigen::Vector3d(0.999, 0.3, 0.3) + t - Eigen::Vector3d(0.999, 0.3, 0.3)).norm(),
                0.002, 1e-9);
}

TEST(MagModeSiteSymmetry, SpecialPositionOperator)
{
    MagMode p = phaseWith({{twoZ, O}, {inv, O}});
    Eigen::Matrix3d P;
    Eigen::Vector3d T;
    // In a general position only the identity is accepted, at distance 0. With no non-zero
    // distance to report, the return value is 1e6, P is the identity and T is zero.
    EXPECT_EQ(p.getSpecialPositionOperator(P, T, Eigen::Vector3d(0.1, 0.2, 0.3), 1e-5), 1e6);
    EXPECT_TRUE(P.isApprox(Eigen::Matrix3d::Identity()));
    EXPECT_TRUE(T.isZero());

    // On the twofold axis at (1/2, 1/2, z): the projector keeps z and fixes x and y.
    p.getSpecialPositionOperator(P, T, Eigen::Vector3d(0.5, 0.5, 0.3), 1e-5);
    EXPECT_TRUE(P.isApprox(mat(0, 0, 0, 0, 0, 0, 0, 0, 1)));
    EXPECT_NEAR((P * Eigen::Vector3d(0.51, 0.49, 0.3) + T - Eigen::Vector3d(0.5, 0.5, 0.3)).norm(), 0.0,
                1e-12);

    // A near-special position within 0.1 Å: the smallest non-zero accepted distance is returned.
    const double d = p.getSpecialPositionOperator(P, T, Eigen::Vector3d(0.5, 0.505, 0.3), 0.1);
    EXPECT_NEAR(d, 0.05, 1e-9);

    // Centred lattice: only the operations without centring are tested, centring is applied inside.
    MagMode c = phaseWith({{twoZ, O}, {Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0.5, 0.5)}}, "I");
    // Two rotations, each with and without the centring translation.
    ASSERT_EQ(c.operators.size(), 4u);
    c.getSpecialPositionOperator(P, T, Eigen::Vector3d(0, 0, 0.2), 1e-5);
    EXPECT_TRUE(P.isApprox(mat(0, 0, 0, 0, 0, 0, 0, 0, 1)));
}

namespace {
// Builds a table entry by hand. Each map needs an offset at the same index, and the moment
// matrices are simply copies of the position matrices.
MagneticSpaceGroups::WyckoffPosition wyckoff(int multiplicity, const QString& letter,
                                             const std::vector<Eigen::Vector3d>& offsets,
                                             const std::vector<Eigen::Matrix3d>& maps)
{
    MagneticSpaceGroups::WyckoffPosition w;
    for (const Eigen::Vector3d& o : offsets)
        w.offsets.push_back(o);
    for (const Eigen::Matrix3d& m : maps) {
        w.positionMatrices.push_back(m.transpose()); // stored transposed
        w.momentMatrices.push_back(m.transpose());
    }
    w.positionCount = static_cast<int>(maps.size());
    w.multiplicity = multiplicity;
    w.letter = letter;
    return w;
}
} // namespace

TEST(MagModeSiteSymmetry, WyckoffMatch)
{
    const MagMode p = phaseWith({{inv, O}});
    const Eigen::Matrix3d Z = Eigen::Matrix3d::Zero();
    // The expected index[0] counts along this list. A zero matrix with an offset describes a fixed
    // point, while the identity describes the general position.
    const QVector<MagneticSpaceGroups::WyckoffPosition> positions = {
        wyckoff(1, "a", {O}, {Z}),
        wyckoff(1, "b", {Eigen::Vector3d(0, 0, 0.5)}, {Z}),
        wyckoff(2, "i", {O, O}, {Eigen::Matrix3d::Identity(), inv}),
    };
    struct Case
    {
        Eigen::Vector3d site;
        QString symbol;
        Eigen::Vector3i index;
    };
    // The last site is an inversion centre too, so P is zero and T = (1/2, 1/2, 1/2), but no entry
    // of the short list has this offset. It must be reported as unmatched and not as the general
    // position.
    const Case cases[] = {
        {{0, 0, 0}, "1a", {0, 0, 0}},
        {{0, 0, 0.5}, "1b", {1, 0, 0}},
        {{0.1, 0.2, 0.3}, "2i", {2, 0, 0}},
        {{0.5, 0.5, 0.5}, "", {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        Eigen::Matrix3d P;
        Eigen::Vector3d T;
        p.getSpecialPositionOperator(P, T, c.site, 1e-5);
        // Not initialised, so the call has to write the index in the unmatched case as well.
        Eigen::Vector3i index;
        const QStringList texts = p.getWyckoffString(P, T, positions, index);
        // The first text is the coordinate form and the second the multiplicity with the letter,
        // such as 2i.
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts[1], c.symbol) << c.site.transpose();
        EXPECT_EQ(index, c.index) << c.site.transpose();
        if (index[0] < 0) {
            EXPECT_EQ(texts[0], QString("x, y, z"));
        }
    }
    // A zero projector translation does not match one of length 1e-9.
    Eigen::Vector3i index;
    const QStringList texts =
        p.getWyckoffString(Eigen::Matrix3d::Zero(), Eigen::Vector3d(1e-9, 0, 0), positions, index);
    EXPECT_EQ(index, Eigen::Vector3i(-1, -1, -1));
    EXPECT_EQ(texts[1], QString());
}
