#include "fit/datasets/registry.h"

#include <gtest/gtest.h>

using namespace datasets;

TEST(Registry, AddReplaceAndRemoveKeepRowsAndIndices)
{
    std::vector<Dataset> sets;
    QString why;
    ASSERT_TRUE(addSet(sets, Dataset(2), -1, true, &why));
    ASSERT_TRUE(addSet(sets, Dataset(3), -1, true, &why));
    ASSERT_TRUE(addSet(sets, Dataset(1), -1, true, &why));
    for (size_t i = 0; i < sets.size(); ++i)
        for (const Rawdata& r : sets[i]) {
            EXPECT_EQ(r.datasetIndex, static_cast<int>(i));
            EXPECT_DOUBLE_EQ(r.weight, 1.0 / 3);
        }
    Dataset replacement(4);
    replacement[0].weight = 0.7;
    ASSERT_TRUE(addSet(sets, replacement, 1, false, &why));
    EXPECT_EQ(sets[1].size(), 4u);
    EXPECT_EQ(sets[1][3].datasetIndex, 1);
    EXPECT_DOUBLE_EQ(sets[1][0].weight, 0.7); // a restored set keeps its weight
    EXPECT_FALSE(addSet(sets, Dataset(), -1, true, &why));
    EXPECT_FALSE(addSet(sets, Dataset(1), 3, true, &why));
    EXPECT_EQ(sets.size(), 3u);
    ASSERT_TRUE(removeSet(sets, 1));
    EXPECT_EQ(sets[1][0].datasetIndex, 1);
    EXPECT_FALSE(removeSet(sets, 2));
}

TEST(Registry, PolarimetryAndFlippingRatiosDoNotMix)
{
    QString why;
    EXPECT_TRUE(canAddPolarisationSet({}, false, true, &why));
    EXPECT_TRUE(canAddPolarisationSet({Dataset(1)}, true, true, &why));
    EXPECT_FALSE(canAddPolarisationSet({Dataset(1)}, false, true, &why));
    EXPECT_EQ(why, QStringLiteral("SNP and FR files cannot be mixed!"));
}

TEST(Registry, ViewerTexts)
{
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, 0, -1)), QStringLiteral("-z"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0.6, 0, 0.8)), QStringLiteral("yz37"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, -0.6, 0.8)), QStringLiteral("yz-37"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, 0.5, 0.866)), QStringLiteral("yz30"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d(0, -1, 1)), QStringLiteral("yz-45"));
    EXPECT_EQ(directionLabel(Eigen::Vector3d::Zero()), QStringLiteral("0"));
    EXPECT_EQ(propagationLabel(3, 2), QStringLiteral("+q2"));
    EXPECT_EQ(propagationLabel(2, 2), QStringLiteral("-q1"));
    EXPECT_EQ(propagationLabel(1, 1), QStringLiteral("+q"));
    EXPECT_EQ(propagationLabel(2, 1), QStringLiteral("-q"));
    EXPECT_EQ(propagationLabel(0, 1), QString());
    EXPECT_EQ(propagationLabel(5, 2), QStringLiteral("?"));
}
