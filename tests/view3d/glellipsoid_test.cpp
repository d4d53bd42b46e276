/*
 * Builds ellipsoids from a cell, a displacement tensor in crystal axes, a scale and a rotation,
 * and compares the result with the matching Cartesian tensor. The object's map, a 3 x 3 matrix,
 * carries the unit sphere onto the ellipsoid, and the opaque vertices are read back from the
 * scene's mesh in world coordinates. The helpers go both ways between the two forms of the tensor:
 * A T A^T is Cartesian, A^-1 U A^-T is fractional. Tensors that describe no ellipsoid must give a
 * cube instead.
 */
#include "scene_checks.h"
#include "view3d/glellipsoid.h"
#include "view3d/glscene.h"

#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <gtest/gtest.h>
#include <random>

using scenechecks::vertices;

namespace {
const Eigen::Vector4d gold(0.9, 0.7, 0.1, 1);
const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();

// Puts the cell vectors in the columns, a along x and b in the xy plane, with angles in degrees.
// Lengths 3, 3, 9 with 90, 90, 120 give b = (-1.5, 2.598, 0) and c = (0, 0, 9).
Eigen::Matrix3d cellOf(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double d = M_PI / 180, ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d),
                 sg = std::sin(gamma * d);
    Eigen::Matrix3d A;
    A.col(0) << a, 0, 0;
    A.col(1) << b * cg, b * sg, 0;
    // Solved from b . c = b c cos(alpha); z then takes what is left of the length c, so the three
    // angles must be able to form a cell or the root is NaN.
    const double cy = c * (ca - cb * cg) / sg;
    A.col(2) << c * cb, cy, std::sqrt(c * c - c * c * cb * cb - cy * cy);
    return A;
}

// The tensor in crystal axes whose Cartesian form is U: T = A^-1 U A^-T.
Eigen::Matrix3d fractional(const Eigen::Matrix3d& A, const Eigen::Matrix3d& U)
{
    return A.inverse() * U * A.inverse().transpose();
}

GLEllipsoid ellipsoid(GLScene& s, const Eigen::Matrix3d& A, const Eigen::Vector3d& c, const Eigen::Matrix3d& T,
                      double scale, const Eigen::Matrix3d& R = I, const Eigen::Vector4d& colour = gold, int res = 24)
{
    return GLEllipsoid(QString(), &s, A.col(0), A.col(1), A.col(2), c, T, scale, R, colour, res);
}
} // namespace

TEST(GLEllipsoid, MapSquaresToTheScaledTensorInTriclinicCells)
{
    // A fixed seed repeats the same tensors and rotations on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const Eigen::Matrix3d cells[3] = {cellOf(4.1, 5.3, 7.7, 81, 97, 113), cellOf(3, 3, 9, 90, 90, 120),
                                      cellOf(6.2, 4.4, 5.1, 71, 104, 88)};
    for (const Eigen::Matrix3d& A : cells)
        for (int trial = 0; trial < 5; ++trial) {
            Eigen::Matrix3d X;
            for (int k = 0; k < 9; ++k)
                X(k) = u(rng);
            const Eigen::Matrix3d U = 0.01 * (X * X.transpose() + 0.2 * I); // positive definite, Angstrom^2
            // The z component of 1 keeps the axis from being a zero vector before it is
            // normalised.
            const Eigen::Matrix3d R = Eigen::AngleAxisd(u(rng) * 3, Eigen::Vector3d(u(rng), u(rng), 1).normalized())
                                          .toRotationMatrix();
            // R carries the fractional tensor: the atom drawn has Cartesian tensor A R T R^T A^T.
            const Eigen::Matrix3d T = fractional(A, U);
            const Eigen::Matrix3d Ur = A * R * T * R.transpose() * A.transpose();
            GLScene s;
            const Eigen::Vector3d c(1, -2, 0.5);
            const double scale = 1.55;
            GLEllipsoid e = ellipsoid(s, A, c, T, scale, R);
            EXPECT_TRUE((e.map * e.map.transpose()).isApprox(scale * scale * Ur, 1e-10));
            // The product above would also accept the map times any rotation. Symmetry singles out
            // the square root whose eigenvectors are the ellipsoid's own axes.
            EXPECT_TRUE(e.map.isApprox(e.map.transpose(), 1e-12));
            // With x = map s and |s| = 1, x^T Q x is 1 on the whole surface, and Q x is the
            // outward gradient there.
            const Eigen::Matrix3d Q = (scale * scale * Ur).inverse();
            for (const auto& v : vertices(s.meshVertices)) {
                const Eigen::Vector3d x = v.position - c;
                EXPECT_NEAR(x.dot(Q * x), 1, 1e-4);
                EXPECT_NEAR(v.normal.norm(), 1, 1e-6);
                // Inward and along the surface gradient Q x.
                EXPECT_NEAR(v.normal.dot(-(Q * x).normalized()), 1, 1e-4);
            }
        }
}

TEST(GLEllipsoid, AxesOfAnElongatedTensorInAnOrthorhombicCell)
{
    // 4 x 12 x 6 cell, U elongated along x = y: semi-axis 0.2 on the diagonal.
    const Eigen::Matrix3d A = Eigen::Vector3d(4, 12, 6).asDiagonal();
    const Eigen::Vector3d d = Eigen::Vector3d(1, 1, 0).normalized();
    // The eigenvalue 0.04 along d gives the semi-axis 0.2, and 0.0025 across it gives 0.05. As the
    // cell edges differ, d is not the diagonal in fractional coordinates, so skipping the
    // conversion would tilt the ellipsoid.
    const Eigen::Matrix3d U = 0.04 * d * d.transpose() + 0.0025 * (I - d * d.transpose());
    GLScene s;
    GLEllipsoid e = ellipsoid(s, A, Eigen::Vector3d::Zero(), fractional(A, U), 1.0, I, gold, 100);
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(e.map);
    // The solver sorts eigenvalues in increasing order, so index 2 is the longest semi-axis; the
    // sign of its eigenvector is arbitrary.
    EXPECT_NEAR(eig.eigenvalues()[2], 0.2, 1e-12);
    EXPECT_NEAR(std::abs(eig.eigenvectors().col(2).dot(d)), 1, 1e-12);
    double far = 0;
    Eigen::Vector3d farthest;
    for (const auto& v : vertices(s.meshVertices))
        if (v.position.norm() > far) {
            far = v.position.norm();
            farthest = v.position;
        }
    // The mesh need not have a vertex exactly at the tip, hence the fine resolution of 100 and the
    // loose bounds of 1e-3 and 3 degrees.
    EXPECT_NEAR(far, 0.2, 1e-3);
    EXPECT_GT(std::abs(farthest.normalized().dot(d)), std::cos(3 * M_PI / 180));
}

TEST(GLEllipsoid, IsotropicAndDiagonalTensors)
{
    const Eigen::Matrix3d A = Eigen::Vector3d(4, 5, 6).asDiagonal();
    GLScene s;
    // T' G = u I: T = u G^-1.
    GLEllipsoid sphere = ellipsoid(s, A, Eigen::Vector3d::Zero(), 0.01 * (A.transpose() * A).inverse(), 1.55);
    EXPECT_TRUE(sphere.map.isApprox(1.55 * 0.1 * I, 1e-12));
    // The size leaves out the scale: it is 2 x 0.1, while the map holds 1.55 x 0.1.
    EXPECT_NEAR(sphere.size, 0.2, 1e-12);
    GLScene t;
    // Each entry is scale x edge x root of the tensor's element: 0.08, 0.2 and 0.36.
    GLEllipsoid diag = ellipsoid(t, A, Eigen::Vector3d::Zero(), Eigen::Vector3d(1e-4, 4e-4, 9e-4).asDiagonal(), 2);
    EXPECT_TRUE(diag.map.isApprox(Eigen::Vector3d(2 * 4 * 0.01, 2 * 5 * 0.02, 2 * 6 * 0.03).asDiagonal().toDenseMatrix(),
                                  1e-12));
}

TEST(GLEllipsoid, ResolutionCounts)
{
    GLScene s;
    ellipsoid(s, I * 5, Eigen::Vector3d::Zero(), 0.001 * I, 1, I, gold, 100);
    // A grid of 101 x 101 points. Its 100 x 100 quads would make 20000 triangles, but the two rows
    // at the poles have one per quad, which leaves 19800, or 59400 indices.
    EXPECT_EQ(s.meshVertexCount, 10201);
    EXPECT_EQ(s.meshIndices.size(), 59400u);
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

TEST(GLEllipsoid, TensorsWithoutAnEllipsoidDrawACube)
{
    const double nan = std::nan("");
    Eigen::Matrix3d notANumber = 0.01 * I;
    // The NaN sits off the diagonal, where a test of the diagonal elements alone would miss it.
    notANumber(0, 1) = nan;
    const Eigen::Matrix3d cases[] = {
        Eigen::Matrix3d::Zero(),
        Eigen::Vector3d(0.01, 0.01, -0.001).asDiagonal(),     // a negative eigenvalue
        Eigen::Vector3d(0.01, 0.01, 1e-11).asDiagonal(),      // flat: not above 1e-8 of the largest
        notANumber,
    };
    for (const Eigen::Matrix3d& T : cases) {
        GLScene s;
        GLEllipsoid e = ellipsoid(s, I, Eigen::Vector3d(1, 1, 1), T, 1.55);
        // Size 0 marks the fallback; the cube has four vertices and two triangles for each of six
        // faces.
        EXPECT_EQ(e.size, 0);
        EXPECT_EQ(s.meshVertexCount, 24);
        EXPECT_EQ(s.meshIndices.size(), 36u);
        EXPECT_EQ(scenechecks::nonFinite(s), "");
    }
    // A transparent cube is registered, so the depth ordering keeps it.
    GLScene s;
    ellipsoid(s, I, Eigen::Vector3d(1, 1, 1), Eigen::Matrix3d::Zero(), 1.55, I, Eigen::Vector4d(1, 0, 0, 0.4));
    EXPECT_EQ(s.transparentActors.size(), 1u);
    s.reorderTransparent(Eigen::Vector3d::UnitZ());
    EXPECT_EQ(s.transparentIndices.size(), 72u);
}
