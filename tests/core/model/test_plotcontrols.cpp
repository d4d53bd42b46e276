/*
 * Checks that default plot settings hold no rules, that a copy shares no storage with its source,
 * and that a colour is invalid until it is given components. The copy tests fill an original, copy
 * it, change the copy and then read the original again.
 */
#include "model/plotcontrols.h"

#include <gtest/gtest.h>

TEST(plotControls, DefaultIsEmpty)
{
    plotControls p;
    EXPECT_TRUE(p.show.empty() && p.colors.empty() && p.atomScale.empty() && p.spinScale.empty());
    EXPECT_EQ(p.bonds.rows(), 0);
    EXPECT_EQ(p.bonds.cols(), 0);
    EXPECT_TRUE(p.bondCenters.empty() && p.bondNeighbours.empty());
    EXPECT_EQ(p.extraAtoms.rows(), 0);
    // The width is fixed at four even with no rows, unlike bonds, which starts as 0 x 0.
    EXPECT_EQ(p.extraAtoms.cols(), 4);
    EXPECT_TRUE(p.openCenters.isEmpty() && p.siteNames.isEmpty());
    EXPECT_TRUE(p.allBondCenters.empty() && p.allBondNeighbours.empty() && p.allExtraAtoms.empty() &&
                p.allOpenCenters.empty());
}

TEST(plotControls, CopyOwnsItsRules)
{
    plotControls original;
    original.show = {true};
    original.colors = {RgbaColor(200, 10, 30)};
    original.atomScale = {10};
    original.spinScale = {1.0};
    original.siteNames[0] = "Fe";
    original.allExtraAtoms.push_back(plotControls::PositionList::Zero(2, 4));

    plotControls copy = original;
    // The matrix needs a row before the element write below, since the copied one is 0 x 0.
    copy.bonds = Eigen::MatrixXd::Zero(1, plotControls::BondColumnCount);
    copy.bonds(0, plotControls::MaxDistance) = 2.5;
    copy.colors[0].red = 0;
    copy.siteNames[0] = "Fe1";
    // Last element of the 2 x 4 zero matrix, so a shared buffer would show 7 in the original.
    copy.allExtraAtoms[0](1, 3) = 7;

    EXPECT_EQ(original.bonds.rows(), 0);
    EXPECT_EQ(original.colors[0], RgbaColor(200, 10, 30));
    EXPECT_EQ(original.siteNames.value(0), "Fe");
    EXPECT_EQ(original.allExtraAtoms[0](1, 3), 0.0);
    EXPECT_NEAR(copy.atomScale[0] * 0.25 / 10, 0.25, 1e-15); // radius of a new site
}

TEST(RgbaColor, InvalidUntilSet)
{
    RgbaColor none;
    EXPECT_FALSE(none.isValid());
    RgbaColor red(255, 0, 0);
    EXPECT_TRUE(red.isValid());
    EXPECT_EQ(red.alpha, 255);
    // An unset colour must compare unequal to black, which is a valid colour.
    EXPECT_NE(none, RgbaColor(0, 0, 0));
}

TEST(plotControls, GuidesAreCopiedWithThePhase)
{
    plotControls original;
    GuideToTheEye g("text");
    g.text = "Fe chain";
    g.font = "Sans Serif,12,-1,5,50,0,0,0,0,0";
    g.points = {Eigen::Vector3d(0, 0, 0)};
    original.guides.push_back(g);
    plotControls copy = original;
    copy.guides[0].text = "changed";
    // Reaches two containers deep, so the nested point list must be copied too.
    copy.guides[0].points[0].x() = 1;
    EXPECT_EQ(original.guides[0].text, "Fe chain");
    EXPECT_EQ(original.guides[0].points[0].x(), 0.0);
    EXPECT_EQ(copy.guides[0].font, g.font);
}
