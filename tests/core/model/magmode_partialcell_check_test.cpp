// A closure that reaches its atom bound yields a partial cell; the free generator and the choice of
// generators built on it must say so instead of passing the partial cell off as complete.
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
// One magnetic site; the operator table holds the identity and, when given, a translation along x.
struct Phase
{
    MagMode p;
    explicit Phase(double step)
    {
        AtomInfo* s = newAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3));
        s->moment = Eigen::Vector3cd(1, 0, 0);
        p.sites.push_back(s);
        p.magneticSites.push_back(0);
        p.numberOfIrreps = 1;
        p.operatorRotations = {Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity()};
        p.operatorTranslations = {Eigen::Vector3d::Zero(), Eigen::Vector3d(step, 0, 0)};
        p.operatorMomentMatrices = {Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity()};
        p.operatorPhases = {0.0, 0.0};
    }
};
} // namespace

TEST(MagModePartialCellCheck, FreeGeneratorAndGeneratorChoiceReportAPartialCell)
{
    // A step of 1/1500 closes only after 1500 atoms, beyond the bound of the closure.
    Phase open(1.0 / 1500);
    bool complete = true;
    const std::vector<AtomInfo> cell = genmagcell(open.p.sites, {0}, 0, &open.p, &complete);
    EXPECT_FALSE(complete);
    EXPECT_GT(cell.size(), 1000u);
    EXPECT_LT(cell.size(), 1500u);

    // A step of 1/4 closes with four atoms.
    Phase closed(0.25);
    EXPECT_EQ(genmagcell(closed.p.sites, {0}, 0, &closed.p, &complete).size(), 4u);
    EXPECT_TRUE(complete);

    // The choice of generators counts atoms with the same closure: a trial that stops at the bound
    // makes the choice unreliable, and the caller is told.
    const Symmetry_operator identity(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1);
    const Symmetry_operator step(Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0 / 1500, 0, 0), 1);
    const Symmetry_operator twofold(mat(-1, 0, 0, 0, -1, 0, 0, 0, 1), Eigen::Vector3d::Zero(), 1);
    complete = true;
    getGenerators({identity, step, twofold}, &closed.p, &complete);
    EXPECT_FALSE(complete);
    complete = false;
    getGenerators({identity, twofold}, &closed.p, &complete);
    EXPECT_TRUE(complete);
}
