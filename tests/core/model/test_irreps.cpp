/*
 * Checks that an empty Irreps holds nothing, that irrep dimensions follow from group order and
 * class count, and that a copy owns its orbits and basis vectors but shares the atoms it points
 * to.
 */
#include "model/irreps.h"

#include <gtest/gtest.h>

namespace {

// The operators are default-built and each class holds just index 0, so the cases differ in
// nothing but the two counts.
Irreps withGroup(int order, int classCount)
{
    Irreps r;
    r.littleGroup.assign(size_t(order), Symmetry_operator());
    r.classes.assign(size_t(classCount), std::vector<int>{0});
    return r;
}

} // namespace

TEST(Irreps, EmptyRecord)
{
    Irreps r;
    EXPECT_TRUE(r.spaceGroup.isEmpty() && r.centringLetter.isEmpty());
    EXPECT_TRUE(r.operators.empty() && r.littleGroup.empty() && r.orbits.empty() && r.basisVectors.empty());
    EXPECT_EQ(r.irrepDimensions.size(), 0);
    EXPECT_TRUE(r.selectedIrreps.isEmpty() && r.containedSites.isEmpty());
}

TEST(Irreps, Dimensions)
{
    struct Case
    {
        int order, classes;
        std::vector<int> dims;
    };
    // There is one dimension per class and their squares sum to the order: 24 = 1+1+4+9+9. Order
    // 48 with ten classes has other splits, such as eight 1s, a 2 and a 6, so that case also pins
    // which one is chosen.
    const Case cases[] = {
        {4, 4, {1, 1, 1, 1}},
        {8, 5, {1, 1, 1, 1, 2}},
        {12, 4, {1, 1, 1, 3}},
        {24, 5, {1, 1, 2, 3, 3}},
        {48, 10, {1, 1, 1, 1, 2, 2, 3, 3, 3, 3}},
        {6, 3, {1, 1, 2}},
        {1, 1, {1}},
        {5, 3, {0, 0, 0}}, // no solution
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        Irreps r = withGroup(c.order, c.classes);
        r.irrepDimensions = Eigen::MatrixXi::Constant(1, 7, 9); // stale values are replaced
        r.calcDimensions();
        ASSERT_EQ(r.irrepDimensions.cols(), Eigen::Index(c.dims.size())) << c.order;
        ASSERT_EQ(r.irrepDimensions.rows(), 1);
        for (size_t i = 0; i < c.dims.size(); ++i)
            EXPECT_EQ(r.irrepDimensions(0, Eigen::Index(i)), c.dims[i]) << c.order << "/" << c.classes;
    }
}

TEST(Irreps, CopyLeavesBorrowedAtomsAlone)
{
    AtomInfo site("Fe", Eigen::Vector3d(0.1, 0.2, 0.3), 0.945, 0.0, 1.0, 0.4);
    Irreps r;
    r.sites = {&site};
    r.cellAtoms = {&site};
    r.orbits = {{site, site}};
    r.basisVectors = {{{{Eigen::Vector3cd(1, 0, 0)}}}};
    {
        // The copy is destroyed at the end of this block, so the checks on the atom afterwards
        // also cover its destruction.
        Irreps copy = r;
        copy.orbits[0][0].position.setZero();
        copy.basisVectors[0][0][0][0] *= std::complex<double>(0, 1);
        EXPECT_EQ(copy.sites[0], &site);
    }
    EXPECT_EQ(site.position, Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(r.orbits[0][0].position, Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_EQ(r.basisVectors[0][0][0][0], Eigen::Vector3cd(1, 0, 0));
}
