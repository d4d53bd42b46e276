// Propagation vectors, satellites, parameter counts and equivalent reflections.
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
// Checks MagMode's k-vector work on small inputs with hand-worked answers: k against -k, folding
// coordinates into the cell, splitting satellites, counting fit parameters and listing equivalent
// reflections. The tests set fields on a MagMode, call a method and compare what it returns or
// writes back. Reflection lists pass through rowsOf and expectRows, which make row order part of
// the expected result.
const Eigen::Matrix3d twofoldZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
const Eigen::Matrix3d inversion = -Eigen::Matrix3d::Identity();

std::vector<Eigen::Vector3d> rowsOf(const Eigen::MatrixXd& m)
{
    std::vector<Eigen::Vector3d> rows;
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        rows.push_back(m.row(i).transpose());
    return rows;
}

// The size checks come first because the loop indexes rows by the length of want. A failed ASSERT
// returns from this helper only; the calling test goes on.
void expectRows(const Eigen::MatrixXd& got, const std::vector<Eigen::Vector3d>& want)
{
    ASSERT_EQ(got.cols(), 3);
    ASSERT_EQ(static_cast<size_t>(got.rows()), want.size());
    const auto rows = rowsOf(got);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR((rows[i] - want[i]).norm(), 0.0, 1e-12) << "row " << i << ": " << rows[i].transpose();
}
} // namespace

TEST(MagModeKvec, KEquivalentToMinusK)
{
    struct Case
    {
        Eigen::Vector3d k;
        QString letter;
        bool equivalent;
    };
    const Case cases[] = {
        {{0.5, 0, 0}, "P", true},  {{0.5, 0.5, 0.5}, "I", false}, {{0.5, 0.5, 0.5}, "P", true},
        {{0.3, 0, 0}, "P", false}, {{0, 0, 0}, "P", true},        {{std::nan(""), 0, 0}, "P", false},
    };
    for (const Case& c : cases) {
        MagMode p;
        p.centringLetter = c.letter;
        EXPECT_EQ(p.isKequivalent(c.k), c.equivalent) << c.k.transpose() << " " << c.letter.toStdString();
    }
}

TEST(MagModeKvec, BringToFirstKeepsTheLatticeShift)
{
    MagMode p;
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();
    // The result is input plus shift: -0.25 + 1 = 0.75 and 2.5 - 2 = 0.5. The 1.0000004 must snap
    // to 0, since a leftover 4e-7 would exceed the 1e-12 tolerance below.
    Eigen::Vector3d v = p.bringToFirst(Eigen::Vector3d(-0.25, 1.0000004, 2.5), shift);
    EXPECT_NEAR((v - Eigen::Vector3d(0.75, 0, 0.5)).norm(), 0.0, 1e-12);
    EXPECT_EQ(shift, Eigen::Vector3d(1, -1, -2));
    shift.setZero();
    // Just below an integer: -0.0000004 becomes 0 without a shift instead of wrapping to nearly 1,
    // and 0.9999996 becomes 0 with shift -1.
    v = p.bringToFirst(Eigen::Vector3d(-0.0000004, 0.5, 0.9999996), shift);
    EXPECT_NEAR((v - Eigen::Vector3d(0, 0.5, 0)).norm(), 0.0, 1e-12);
    EXPECT_EQ(shift, Eigen::Vector3d(0, 0, -1));
}

TEST(MagModeKvec, SatellitesSplitIntoMainReflectionArmAndSign)
{
    struct Case
    {
        std::vector<Eigen::Vector3d> star;
        QString letter;
        Eigen::Vector3d q;
        Eigen::Vector3d main;
        int arm, sign;
    };
    // Sign 2 means q = main + k, 0 means main - k, 1 an integral reflection and -1 no match. (1,
    // 0, -0.3) fails as +k, since l would be -0.6, so it reads as (1, 0, 0) - k. (1, 0.3, 0)
    // becomes integral only with the second arm, hence arm 1.
    const Case cases[] = {
        {{{0, 0, 0.5}}, "P", {1, 0, 0.5}, {1, 0, 0}, 0, 2},
        {{{0, 0, 0.5}}, "P", {1, 0, -0.5}, {1, 0, -1}, 0, 2}, // +k reading first
        {{{0, 0, 0.3}}, "P", {1, 0, -0.3}, {1, 0, 0}, 0, 0},
        {{{0, 0, 0}}, "I", {1, 0, 0}, {1, 0, 0}, -1, 1}, // integral but forbidden: unchanged
        {{{0, 0, 0}}, "P", {0.5, 0, 0}, {0.5, 0, 0}, -1, -1},
        {{{0, 0, 0}}, "P", {2, -1, 3.0000004}, {2, -1, 3}, 0, 1},
        {{{0.3, 0, 0}, {0, 0.3, 0}}, "P", {1, 0.3, 0}, {1, 0, 0}, 1, 2},
        {{{0.3, 0, 0}}, "P", {std::nan(""), 0, 0}, {std::nan(""), 0, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        MagMode p;
        p.propagationVectorStar = c.star;
        p.centringLetter = c.letter;
        double h = c.q[0], k = c.q[1], l = c.q[2];
        // No case expects 99, so an output left unwritten shows as a mismatch.
        int arm = 99, sign = 99;
        p.getKvecPmk(h, k, l, arm, sign, true);
        SCOPED_TRACE(::testing::Message() << c.q.transpose());
        EXPECT_EQ(arm, c.arm);
        EXPECT_EQ(sign, c.sign);
        // NaN is unequal even to itself, so the exact comparison below would fail for it.
        if (std::isnan(c.main[0])) {
            EXPECT_TRUE(std::isnan(h));
        } else {
            EXPECT_EQ(Eigen::Vector3d(h, k, l), c.main);
        }
    }
    // An empty star writes nothing.
    MagMode p;
    p.propagationVectorStar.clear();
    double h = 0.5, k = 0, l = 0;
    int arm = 7, sign = 7;
    p.getKvecPmk(h, k, l, arm, sign, true);
    EXPECT_EQ(arm, 7);
    EXPECT_EQ(sign, 7);
}

TEST(MagModeKvec, ParameterCounts)
{
    MagMode p; // one twin and one magnetic domain by default
    p.useBeckerCoppens = true;
    AtomInfo* a = newAtom("FE", Eigen::Vector3d(0, 0, 0));
    AtomInfo* b = newAtom("MFE3", Eigen::Vector3d(0.5, 0.5, 0.5));
    a->aniso = true;
    b->multipoles.edit().expansionType = QStringLiteral("orbital expansion");
    b->multipoles.edit().orbitalType = QStringLiteral("3d");
    p.sites = {a, b};
    // Indices into sites: only b is magnetic, while the anisotropic atom a is not.
    p.magneticSites = {1};
    p.countModeFitParams(true, true, 1);
    EXPECT_EQ(p.nuclearParameterCount, 20);
    EXPECT_EQ(p.magneticParameterCount, 8);
    EXPECT_EQ(p.formFactorParameterCount, 11);
    EXPECT_EQ(p.structureParameterCount, 29);
    // The total is the structure count plus the form factor count, 29 + 11.
    EXPECT_EQ(p.totalParameterCount, 40);

    struct Model
    {
        const char* model;
        const char* shell;
        int count;
    };
    // The same atom is recounted for each model, so a call must replace the earlier count, not add
    // to it. With the 11 for 3d above, the orbital expansion gives 7, 11 and 15 for 2p, 3d and 4f.
    // The 5f shell gives 0, and so does spherical j0 although a shell is named.
    for (const Model& m : {Model{"sum of radial integrals", "3d", 3}, Model{"multipole expansion", "2p", 32},
                           Model{"orbital expansion", "2p", 7}, Model{"orbital expansion", "4f", 15},
                           Model{"orbital expansion", "sp", 10}, Model{"orbital expansion", "5f", 0},
                           Model{"spherical j0", "3d", 0}}) {
        b->multipoles.edit().expansionType = QString::fromLatin1(m.model);
        b->multipoles.edit().orbitalType = QString::fromLatin1(m.shell);
        p.countModeFitParams(false, true, 1);
        EXPECT_EQ(p.formFactorParameterCount, m.count) << m.model << " " << m.shell;
        EXPECT_EQ(p.nuclearParameterCount, 0);
    }
    // Extinction: six anisotropic terms without the other model, one otherwise.
    p.useBeckerCoppens = false;
    p.countModeFitParams(true, false, 2);
    EXPECT_EQ(p.nuclearParameterCount, 1 + 4 + 10 + 6 + 5);
    p.shelXtype = QStringLiteral("isotropic");
    p.countModeFitParams(true, false, 2);
    // Only the extinction term changes from the previous count, 6 to 1, so 26 drops to 21.
    EXPECT_EQ(p.nuclearParameterCount, 1 + 4 + 10 + 1 + 5);
    // With the magnetic flag off, form factor parameters add nothing to the total.
    EXPECT_EQ(p.totalParameterCount, p.structureParameterCount);
}

TEST(MagModeKvec, EquivalentReflections)
{
    // Centrosymmetric 2/m: the orbit itself, no separate Friedel step.
    MagMode centric;
    centric.operators =
        closeGroup({{twofoldZ, Eigen::Vector3d::Zero()}, {inversion, Eigen::Vector3d::Zero()}});
    const Eigen::MatrixXd c = centric.getEquivalentReflections(1, 2, 3, false, Eigen::Vector3d::Zero());
    ASSERT_EQ(c.rows(), 4);
    for (const Eigen::Vector3d& q :
         {Eigen::Vector3d(-1, -2, 3), Eigen::Vector3d(-1, -2, -3), Eigen::Vector3d(1, 2, -3)})
        EXPECT_TRUE(centric.equivalentReflections(q, {c}));
    // Swapping h and k keeps the same index values, but no operation of 2/m exchanges the two
    // axes.
    EXPECT_FALSE(centric.equivalentReflections(Eigen::Vector3d(2, 1, 3), {c}));

    // Without the inversion: the orbit, then the Friedel mates of its rows.
    MagMode polar;
    polar.operators = closeGroup({{twofoldZ, Eigen::Vector3d::Zero()}});
    expectRows(polar.getEquivalentReflections(1, 2, 3, false, Eigen::Vector3d::Zero()),
               {{1, 2, 3}, {-1, -2, 3}, {-1, -2, -3}, {1, 2, -3}});
    // The reflection images use (R^-1)^T: under the threefold (-y, x-y, z), (h,k,l) goes to (k,i,l) and
    // (i,h,l) with i = -h-k.
    MagMode hex;
    hex.operators = closeGroup({{mat(0, -1, 0, 1, -1, 0, 0, 0, 1), Eigen::Vector3d::Zero()}});
    // For (1, 0, 0), i = -1, so the images are (-1, 1, 0) and (0, -1, 0), followed by the three
    // negatives. Applying R itself would give (0, 1, 0) first and then (-1, -1, 0), which is not
    // in this orbit.
    expectRows(hex.getEquivalentReflections(1, 0, 0, false, Eigen::Vector3d::Zero()),
               {{1, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, -1, 0}, {0, 1, 0}});

    // Satellites: no operations, Friedel mates unless the reflection is a k not equivalent to -k.
    MagMode p;
    p.operators.clear();
    const Eigen::Vector3d k(0, 0, 0.3);
    // The origin is its own Friedel mate, so it must appear once.
    expectRows(p.getEquivalentReflections(0, 0, 0, true, k), {{0, 0, 0}});
    expectRows(p.getEquivalentReflections(1, 2, 3, true, k), {{1, 2, 3}, {-1, -2, -3}});
    expectRows(p.getEquivalentReflections(0, 0, 0.3, true, k), {{0, 0, 0.3}});
    // An empty operation list gives the reflection and its mate.
    expectRows(p.getEquivalentReflections(1, 2, 3, false, k), {{1, 2, 3}, {-1, -2, -3}});
    EXPECT_TRUE(p.equivalentReflections(Eigen::Vector3d(-1, -2, -3), Eigen::Vector3d(1, 2, 3), false, k));
    // With no reflections to compare against, nothing matches.
    EXPECT_FALSE(p.equivalentReflections(Eigen::Vector3d(1, 2, 3), {}));
}
