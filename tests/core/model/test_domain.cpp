/*
 * Checks that a Domain keeps the matrix and vector it is built from and starts with neutral
 * defaults, and that copied lists share no data.
 */
#include "model/domain.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Domain, ConstructionSetsDefaults)
{
    Eigen::Matrix3d R;
    // The matrix is not symmetric, so storing it transposed would fail the comparison below.
    R << 0, -1, 0, 1, -1, 0, 0, 0, 1;
    const Eigen::Vector3d t(0, 0, 0.5);
    Domain d(R, t);
    EXPECT_EQ(d.R, R);
    EXPECT_EQ(d.t, t);
    EXPECT_EQ(d.population, 1.0);
    EXPECT_FALSE(d.timeInversion);
    EXPECT_FALSE(d.chiral);
    EXPECT_EQ(d.kDomain, 0);
    EXPECT_EQ(d.refinePopulation, 0);
}

TEST(Domain, CopiesAreIndependent)
{
    std::vector<Domain> list{Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())};
    std::vector<Domain> copy = list;
    copy[0].population = 0.3;
    copy[0].R(0, 1) = 1.0;
    copy[0].kDomain = 2;
    EXPECT_EQ(list[0].population, 1.0);
    EXPECT_EQ(list[0].R, Eigen::Matrix3d::Identity());
    EXPECT_EQ(list[0].kDomain, 0);
}
