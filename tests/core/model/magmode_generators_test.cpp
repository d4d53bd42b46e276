// Magnetic cell of a chosen atom list and the choice of generators built on it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
using cd = std::complex<double>;
const Eigen::Matrix3d I3 = Eigen::Matrix3d::Identity();
const Eigen::Matrix3d twofoldZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
const Eigen::Matrix3d mirrorZ = mat(1, 0, 0, 0, 1, 0, 0, 0, -1);

Symmetry_operator op(const Eigen::Matrix3d& R, const Eigen::Vector3d& t = Eigen::Vector3d::Zero(), int tr = 1)
{
    return Symmetry_operator(R, t, tr);
}

// One magnetic site in general position and a propagation vector of zero.
struct Phase
{
    MagMode p;
    explicit Phase(const Eigen::Vector3d& k = Eigen::Vector3d::Zero())
    {
        AtomInfo* s = newAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3));
        s->moment = Eigen::Vector3cd(1, 0, 0);
        p.sites.push_back(s);
        p.magneticSites.push_back(0);
        p.propagationVector = k;
        p.propagationVectorStar = {k};
        p.numberOfIrreps = 1;
        p.operatorRotations = {I3};
        p.operatorTranslations = {Eigen::Vector3d::Zero()};
        p.operatorMomentMatrices = {I3};
        p.operatorPhases = {0.0};
    }
};

bool sameOperation(const Symmetry_operator& a, const Symmetry_operator& b)
{
    return (a.rotation - b.rotation).norm() < 1e-12 && (a.translation - b.translation).norm() < 1e-12;
}
} // namespace

TEST(MagModeGenerators, OrderOfTheListDecidesTheGenerators)
{
    struct Case
    {
        std::vector<Symmetry_operator> ops;
        std::vector<Symmetry_operator> want;
    };
    const Case cases[] = {
        // The mirror is the product of the first two and is never tried.
        {{op(I3), op(twofoldZ), op(-I3), op(mirrorZ)}, {op(I3), op(twofoldZ), op(-I3)}},
        {{op(I3), op(mirrorZ), op(twofoldZ), op(-I3)}, {op(I3), op(mirrorZ), op(twofoldZ)}},
        // A pure translation (a centring) enlarges the set like any operation and is returned: without it
        // the cell would miss its images.
        {{op(I3), op(I3, Eigen::Vector3d(0.5, 0.5, 0.5)), op(twofoldZ)},
         {op(I3), op(I3, Eigen::Vector3d(0.5, 0.5, 0.5)), op(twofoldZ)}},
        // The identity twice is never tried; the result starts with one identity.
        {{op(I3), op(I3), op(twofoldZ)}, {op(I3), op(twofoldZ)}},
        {{op(I3)}, {op(I3)}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        Phase ph;
        bool complete = false;
        const std::vector<Symmetry_operator> got = getGenerators(cases[i].ops, &ph.p, &complete);
        EXPECT_TRUE(complete);
        ASSERT_EQ(got.size(), cases[i].want.size()) << "case " << i;
        for (size_t j = 0; j < got.size(); ++j)
            EXPECT_TRUE(sameOperation(got[j], cases[i].want[j])) << "case " << i << " entry " << j;
        // The phase itself is untouched.
        EXPECT_EQ(ph.p.operatorRotations.size(), 1u);
    }
    // Without magnetic sites the loop stops at once.
    Phase empty;
    empty.p.magneticSites.clear();
    EXPECT_EQ(getGenerators({op(I3), op(twofoldZ), op(-I3)}, &empty.p).size(), 1u);
}

TEST(MagModeGenerators, AtomListCellAppliesItsDomainAndIgnoresLabels)
{
    Phase ph(Eigen::Vector3d(0, 0, 0.25));
    ph.p.operatorRotations.push_back(-I3);
    ph.p.operatorTranslations.push_back(Eigen::Vector3d::Zero());
    ph.p.operatorMomentMatrices.push_back(I3);
    ph.p.operatorPhases.push_back(0.0);
    // A second record with another label on the inversion image of the first.
    AtomInfo* other = newAtom("MCO2", Eigen::Vector3d(0.9, 0.8, 0.7));
    ph.p.sites.push_back(other);

    EXPECT_TRUE(genmagcell(ph.p.sites, {}, 0, &ph.p).empty());
    EXPECT_EQ(ph.p.sites[0]->magneticCellAtomEnd, 0);

    bool complete = false;
    std::vector<AtomInfo> cell = genmagcell(ph.p.sites, {0, 1}, 0, &ph.p, &complete);
    EXPECT_TRUE(complete);
    // The second record lies on an atom already listed; labels do not count here, positions within 1e-6 do,
    // yet the chosen record itself is always added before its closure.
    ASSERT_EQ(cell.size(), 3u);
    EXPECT_EQ(ph.p.sites[0]->magneticCellAtomEnd, 2);
    EXPECT_EQ(ph.p.sites[1]->magneticCellAtomEnd, 3);

    // A domain translation multiplies every moment by e(k.t) and adds k.t to the phases, domain 0 included.
    ph.p.magneticDomains[0].t = Eigen::Vector3d(0, 0, 0.5);
    cell = genmagcell(ph.p.sites, {0}, 0, &ph.p);
    ASSERT_EQ(cell.size(), 2u);
    EXPECT_NEAR((cell[0].position - Eigen::Vector3d(0.1, 0.2, 0.8)).norm(), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(cell[0].moment[0] - std::exp(cd(0, 2 * 3.141592653589793 * 0.125))), 0.0, 1e-12);
    EXPECT_NEAR(cell[0].totalPhase, 0.125, 1e-12);

    // A domain index outside the list: empty and incomplete.
    EXPECT_TRUE(genmagcell(ph.p.sites, {0}, 3, &ph.p, &complete).empty());
    EXPECT_FALSE(complete);
}

// The atoms a choice reaches are not enough: the list below closes on four atoms, and the first two
// operations already reach all four, but their product puts m at (0.4, -0.2, -0.3) where the listed
// time-reversed inversion puts -m. The choice is then not complete.
TEST(MagModeGenerators, AChoiceWhoseImagesCarryOtherMomentsIsNotComplete)
{
    const Eigen::Vector3d half(0.5, 0, 0);
    struct Case
    {
        const char* name;
        int inversionWithHalfTimeReversal;
        bool complete;
    };
    const Case cases[] = {{"consistent", +1, true}, {"contradicting", -1, false}};
    for (const Case& c : cases) {
        Phase ph;
        ph.p.sites[0]->momentReal = Eigen::Vector3d(1, 0, 0);
        bool complete = !c.complete;
        const std::vector<Symmetry_operator> got =
            getGenerators({op(I3), op(I3, half), op(-I3), op(-I3, half, c.inversionWithHalfTimeReversal)},
                          &ph.p, &complete);
        EXPECT_EQ(got.size(), 3u) << c.name;
        EXPECT_EQ(complete, c.complete) << c.name;
    }
}
