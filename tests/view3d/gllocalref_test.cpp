/*
 * Draws local references into a bare GLScene and reads the rods back from instance group 1, where
 * a reference occupies three consecutive instances. rod() turns an instance matrix into a
 * direction, and the tests compare it with the axes expected from the angles or from a rotation
 * given in crystal axes. A singular or undefined cell has to leave the group empty.
 */
#include "scene_checks.h"
#include "view3d/gllocalref.h"
#include "view3d/glscene.h"

#include <gtest/gtest.h>

using scenechecks::matrixAt;

namespace {
Multipoles model(double theta, double phi, double chi, const Eigen::Matrix3d& rotation = Eigen::Matrix3d::Identity())
{
    // The moments stay zero; the tests differ in the angles and the rotation set below.
    Multipoles m(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    m.theta = theta;
    m.phi = phi;
    m.chi = chi;
    m.rotation = rotation;
    return m;
}

// Direction of rod k (red, green, blue) of a local reference drawn at the origin.
Eigen::Vector3d rod(const GLScene& s, int k)
{
    // An instance takes 42 floats, so rod k starts at 42 * k. The upper 3x3 block also carries the
    // scale, which normalizing removes.
    return (matrixAt(s.instances[1], size_t(42 * k)).topLeftCorner(3, 3) * Eigen::Vector3d::UnitZ()).normalized();
}
} // namespace

TEST(GLLocalref, RodsFollowTheReferenceAngles)
{
    // Angles are in degrees. Theta = 90 carries z to x and x to -z and leaves y; chi = 90 carries
    // x to y and y to -x and leaves z.
    struct Case {
        double theta, phi, chi;
        Eigen::Vector3d x, y, z;
    } cases[] = {
        {0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {90, 0, 0, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {0, 0, 90, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        GLScene s;
        // With the site at the origin and length 1.5 the rod's matrix is centred at 1.5 / 2 = 0.75
        // along its axis.
        GLLocalref(&s, Eigen::Vector3d::Zero(), model(c.theta, c.phi, c.chi), Eigen::Matrix3d::Identity() * 5, 0.03,
                   1.5, 8);
        ASSERT_EQ(s.instanceCount[1], 3);
        EXPECT_TRUE(rod(s, 0).isApprox(c.x, 1e-6));
        EXPECT_TRUE(rod(s, 1).isApprox(c.y, 1e-6));
        EXPECT_TRUE(rod(s, 2).isApprox(c.z, 1e-6));
        // A rod from the site to position + length along its axis.
        EXPECT_TRUE(matrixAt(s.instances[1], 0).col(3).head(3).isApprox(0.75 * c.x, 1e-6));
        EXPECT_EQ(s.instances[1][32], 1.f);
    }
}

TEST(GLLocalref, GeneratingRotationIsCarriedToCartesianAxes)
{
    // Hexagonal cell, the threefold axis along c in crystal axes: (x, y, z) -> (-y, x - y, z).
    Eigen::Matrix3d A;
    // The columns are the cell vectors: b has length sqrt(4 + 12) = 4 like a, at 120 degrees to
    // it.
    A.col(0) << 4, 0, 0;
    A.col(1) << -2, 2 * std::sqrt(3.0), 0;
    A.col(2) << 0, 0, 6;
    Eigen::Matrix3d O;
    // O maps the crystal vector (1, 0, 0) to (0, 1, 0), that is a to b, which in Cartesian axes is
    // a turn by 120 degrees about z.
    O << 0, -1, 0, 1, -1, 0, 0, 0, 1;
    GLScene s;
    GLLocalref(&s, Eigen::Vector3d::Zero(), model(0, 0, 0, O), A, 0.03, 1, 8);
    const double c = std::cos(2 * M_PI / 3), sn = std::sin(2 * M_PI / 3);
    EXPECT_TRUE(rod(s, 0).isApprox(Eigen::Vector3d(c, sn, 0), 1e-6));
    EXPECT_TRUE(rod(s, 1).isApprox(Eigen::Vector3d(-sn, c, 0), 1e-6));
    EXPECT_TRUE(rod(s, 2).isApprox(Eigen::Vector3d(0, 0, 1), 1e-6));
}

TEST(GLLocalref, SingularCellDrawsNothing)
{
    GLScene s;
    GLLocalref(&s, Eigen::Vector3d::Zero(), model(0, 0, 0), Eigen::Matrix3d::Zero(), 0.03, 1, 8);
    Eigen::Matrix3d nan = Eigen::Matrix3d::Identity();
    // One undefined entry is enough to make the cell unusable.
    nan(1, 1) = std::nan("");
    GLLocalref(&s, Eigen::Vector3d::Zero(), model(0, 0, 0), nan, 0.03, 1, 8);
    EXPECT_EQ(s.instanceCount[1], 0);
}
