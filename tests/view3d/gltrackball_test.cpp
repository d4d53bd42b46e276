/*
 * Checks how GLTrackball turns pointer positions into rotations. A drag first stores its start
 * point with an init call, then a generate call turns from there to the new point, scaled by the
 * speed. Scene and light each have their own pair of calls and their own rotation.
 */
#include "view3d/gltrackball.h"

#include <gtest/gtest.h>

TEST(GLTrackball, ProjectsOntoTheUnitSphere)
{
    GLTrackball t(400, 400);
    EXPECT_TRUE(t.project(200, 200).isApprox(Eigen::Vector3d(0, 0, 1)));
    EXPECT_TRUE(t.project(400, 200).isApprox(Eigen::Vector3d(1, 0, 0)));
    // Pixel y runs downwards, so the top left corner maps to (-1, 1). That lies outside the unit
    // circle and is pulled back to its rim, with z = 0.
    EXPECT_TRUE(t.project(0, 0).isApprox(Eigen::Vector3d(-std::sqrt(0.5), std::sqrt(0.5), 0)));
    EXPECT_NEAR(t.project(123, 321).norm(), 1.0, 1e-12);
}

TEST(GLTrackball, StartsAsIdentityWithSpeedOfOneFifth)
{
    GLTrackball t(10, 10);
    EXPECT_TRUE(t.getRotationMatrix().matrix().isIdentity());
    EXPECT_TRUE(t.getLightRotationMatrix().matrix().isIdentity());
    EXPECT_DOUBLE_EQ(t.rotationSpeed, 0.2);
}

TEST(GLTrackball, AStepToItselfChangesNothing)
{
    GLTrackball t(400, 400);
    t.initRotationFrom(120, 80);
    t.generateRotationTo(120, 80);
    EXPECT_TRUE(t.sceneQuaternion.coeffs().isApprox(Eigen::Quaterniond::Identity().coeffs()));
}

TEST(GLTrackball, FullSpeedTurnsByTheWholeAngleBetweenThePoints)
{
    GLTrackball t(400, 400);
    // Speeds of 0 and below are ignored, so the default remains.
    t.setRotationSpeed(0);
    t.setRotationSpeed(-1);
    EXPECT_DOUBLE_EQ(t.rotationSpeed, 0.2);
    t.setRotationSpeed(50);
    t.initRotationFrom(200, 200);  // (0, 0, 1)
    t.generateRotationTo(400, 200); // (1, 0, 0)
    const Eigen::Vector3d turned = t.getRotationMatrix().linear() * Eigen::Vector3d(0, 0, 1);
    EXPECT_TRUE(turned.isApprox(Eigen::Vector3d(1, 0, 0), 1e-12));
    // The default speed moves the target a 250th of the way.
    GLTrackball slow(400, 400);
    slow.initRotationFrom(200, 200);
    slow.generateRotationTo(400, 200);
    // 0.2 / 50 = 1 / 250: the target moves along the straight line from (0, 0, 1) to (1, 0, 0),
    // reaching (0.004, 0, 0.996) before it is normalised.
    const Eigen::Vector3d target(1.0 / 250, 0, 1 - 1.0 / 250);
    const Eigen::Vector3d got = slow.getRotationMatrix().linear() * Eigen::Vector3d(0, 0, 1);
    EXPECT_TRUE(got.isApprox(target.normalized(), 1e-12));
}

TEST(GLTrackball, AGivenTransformIsStoredAndItsRotationKept)
{
    GLTrackball t(400, 400);
    Eigen::Affine3d m = Eigen::Affine3d::Identity();
    const Eigen::Matrix3d R = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    m.linear() = 2.0 * R;
    t.setRotationMatrix(m);
    EXPECT_TRUE(t.getRotationMatrix().matrix().isApprox(m.matrix()));
    EXPECT_TRUE(t.sceneQuaternion.toRotationMatrix().isApprox(R, 1e-12));
    EXPECT_TRUE(t.getLightRotationMatrix().matrix().isIdentity());
    t.setRotationSpeed(50);
    t.initRotationFrom(200, 200);
    t.generateRotationTo(200, 200);
    // The stored matrix keeps its scale of 2 only until the next step, which rebuilds it from the
    // unit quaternion, even when the step does not turn anything.
    EXPECT_TRUE(t.getRotationMatrix().linear().isApprox(R, 1e-12)); // a pure rotation again
}

TEST(GLTrackball, LightAndSceneTurnIndependently)
{
    GLTrackball t(400, 400);
    t.setRotationSpeed(50);
    t.initLightRotationFrom(200, 200);
    t.generateLightRotationTo(200, 0);
    EXPECT_TRUE(t.getRotationMatrix().matrix().isIdentity());
    EXPECT_FALSE(t.getLightRotationMatrix().matrix().isIdentity());
}
