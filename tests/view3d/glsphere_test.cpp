#include "scene_checks.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"

#include <Eigen/Geometry>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using scenechecks::matrixAt;
using scenechecks::vertices;

namespace {
Eigen::MatrixXd colours(std::initializer_list<double> rgba)
{
    Eigen::MatrixXd c(4, long(rgba.size() / 4));
    int i = 0;
    for (double v : rgba) {
        c(i % 4, i / 4) = v;
        ++i;
    }
    return c;
}
} // namespace

TEST(GLSphere, LegendSphereCounts)
{
    GLScene s;
    GLSphere(QString(), &s, Eigen::Vector3d(1, 2, 3), 0.5, colours({1, 0, 0, 1}), true, 3);
    EXPECT_EQ(s.legendVertices.size(), 16u * 11u);
    EXPECT_EQ(s.legendIndices.size(), 2u * 3u * 2u * 3u); // 2n(n - 1) triangles
    EXPECT_EQ(s.legendVertexCount, 16);
    // Resolutions below 3 draw the smallest closed sphere.
    GLSphere(QString(), &s, Eigen::Vector3d(1, 2, 3), 0.5, colours({1, 0, 0, 1}), true, 2);
    EXPECT_EQ(s.legendVertexCount, 32);
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

TEST(GLSphere, FirstInstanceBuildsThePrototypeOnce)
{
    GLScene s;
    GLSphere a(QString(), &s, Eigen::Vector3d(1, 2, 3), 0.5, colours({1, 0, 0, 1}), false, 100);
    EXPECT_EQ(s.groupVertices[0].size(), 10201u * 11u);
    EXPECT_EQ(s.groupIndices[0].size(), 19800u * 3u);
    GLSphere b(QString(), &s, Eigen::Vector3d(0, 0, 0), 0.5, colours({1, 0, 0, 1}), false, 20);
    EXPECT_EQ(s.groupVertices[0].size(), 10201u * 11u);
    EXPECT_EQ(s.instanceCount[0], 2);
    EXPECT_EQ(s.instances[0].size(), 84u);
    EXPECT_EQ(a.instanceIndex, 0);
    EXPECT_EQ(b.instanceIndex, 42);
    Eigen::Matrix4d im1;
    im1 << -0.5, 0, 0, 1, 0, 0.5, 0, 2, 0, 0, -0.5, 3, 0, 0, 0, 1;
    EXPECT_TRUE(matrixAt(s.instances[0], 0).isApprox(im1));
    EXPECT_TRUE(matrixAt(s.instances[0], 16).isApprox(Eigen::Vector4d(-1, 1, -1, 1).asDiagonal().toDenseMatrix()));
    for (int i = 0; i < 10; ++i)
        GLSphere(QString(), &s, Eigen::Vector3d(i, 0, 0), 0.2, colours({1, 0, 0, 1}), false, 10 + i);
    EXPECT_EQ(s.instances[0].size(), 12u * 42u);
}

TEST(GLSphere, TwoColoursSplitByTheFirstAlpha)
{
    GLScene s;
    GLSphere two(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({1, 0, 0, 0.25, 0, 0, 1, 1}), false, 10);
    GLSphere one(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({1, 0, 0, 0.3}), false, 10);
    const std::vector<float>& r = s.instances[0];
    EXPECT_EQ(r[40], 1.f);
    EXPECT_EQ(r[35], 0.25f);
    EXPECT_EQ(r[36 + 2], 1.f); // color2 blue
    EXPECT_EQ(r[42 + 40], 0.f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(r[size_t(42 + 32 + k)], r[size_t(42 + 36 + k)]);
    // A sphere registers as opaque whatever its alpha.
    EXPECT_EQ(one.color[3], 1.f);
    GLObject* atom = s.addActor(new GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({1, 0, 0, 0.3}), false, 10));
    EXPECT_EQ(s.getActor(0), atom);
}

TEST(GLSphere, NormalsAreUnitAndInward)
{
    GLScene s;
    const Eigen::Vector3d c(0.5, -1, 2);
    GLSphere(QString(), &s, c, 0.7, colours({0, 1, 0, 1}), true, 30);
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({0, 1, 0, 1}), false, 30);
    for (const auto& v : vertices(s.legendVertices)) {
        EXPECT_NEAR((v.position - c).norm(), 0.7, 1e-6);
        EXPECT_NEAR(v.normal.norm(), 1, 1e-6);
        EXPECT_GT(v.normal.dot(c - v.position), 0.69);
    }
    for (const auto& v : vertices(s.groupVertices[0]))
        EXPECT_NEAR(v.normal.dot(-v.position), 1.0, 1e-6);
}

TEST(GLSphere, SelectionWritesOnlyItsRecord)
{
    GLScene s;
    GLSphere a(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({1, 0, 0, 1}), false, 10);
    GLSphere b(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({1, 0, 0, 1}), false, 10);
    GLSphere legend(QString(), &s, Eigen::Vector3d::Zero(), 1, colours({1, 0, 0, 1}), true, 10);
    const std::vector<float> before = s.instances[0];
    b.setSelected(true);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(s.instances[0][i], i == 42 + 41 ? 1.f : before[i]);
    b.setSelected(false);
    EXPECT_EQ(s.instances[0], before);
    const std::vector<float> legendBefore = s.legendVertices;
    legend.setSelected(true);
    EXPECT_TRUE(legend.selected);
    EXPECT_EQ(s.legendVertices, legendBefore);
}

TEST(GLSphere, ShortColourMatricesWriteNothing)
{
    GLScene s;
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, Eigen::MatrixXd(2, 1), false, 10);
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, Eigen::MatrixXd(3, 1).setOnes(), false, 10);
    EXPECT_EQ(s.instanceCount[0], 0);
    GLSphere(QString(), &s, Eigen::Vector3d::Zero(), 1, Eigen::MatrixXd(3, 1).setOnes(), true, 10);
    EXPECT_EQ(s.legendVertexCount, 121);
}

TEST(GLCube, OpaqueAndTransparentFaces)
{
    GLScene s;
    const Eigen::Vector3d c(1, 2, 3);
    GLCube opaque(QString(), &s, c, 0.5, Eigen::Vector4d(1, 0, 0, 1), 7);
    EXPECT_EQ(s.meshVertexCount, 24);
    EXPECT_EQ(s.meshIndices.size(), 36u);
    EXPECT_EQ(opaque.vertexLength, 264);
    GLCube glass(QString(), &s, c, 0.5, Eigen::Vector4d(1, 0, 0, 0.5), 7);
    EXPECT_EQ(s.transparentVertexCount, 24);
    EXPECT_EQ(s.transparentIndices.size(), 72u);
    EXPECT_EQ(glass.indexCount, 72);
    for (const auto* a : {&s.meshVertices, &s.transparentVertices})
        for (const auto& v : vertices(*a)) {
            EXPECT_NEAR((v.position - c).cwiseAbs().maxCoeff(), 0.25, 1e-6);
            EXPECT_NEAR(v.normal.norm(), 1, 1e-12);
            // Inward: the normal points from the face towards the centre.
            EXPECT_NEAR(v.normal.dot(c - v.position), 0.25, 1e-6);
        }
    // Each opaque face's triangles wind counter-clockwise seen from outside.
    const auto vs = vertices(s.meshVertices);
    for (size_t t = 0; t < s.meshIndices.size(); t += 3) {
        const Eigen::Vector3d a = vs[s.meshIndices[t]].position, b = vs[s.meshIndices[t + 1]].position,
                              d = vs[s.meshIndices[t + 2]].position;
        EXPECT_GT((b - a).cross(d - a).dot(-vs[s.meshIndices[t]].normal), 0);
    }
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

// The sphere detail of a frame: the fewest steps whose polygon stays within a tenth of a pixel of the
// circle (chord sagitta r (1 - cos(pi / n))), never more than the scene's resolution, and all spheres within
// the triangle budget.
TEST(SphereDetail, StepsFollowTheSizeOnScreenAndTheCount)
{
    const double pi = 3.14159265358979;
    const auto sagitta = [pi](double r, int n) { return r * (1 - std::cos(pi / n)); };
    struct Case
    {
        double pixelRadius;
        int expected; // by the size alone, from the sagitta; 100 = the scene's resolution
    };
    // r = 40: pi / acos(1 - 0.1 / 40) = 44.4; r = 5: 15.7; r = 1: 6.97.
    for (const Case& k : {Case{40, 45}, Case{5, 16}, Case{1, 7}, Case{1e4, 100}, Case{0.05, 3}}) {
        const int n = spheremesh::detailSteps(100, 10, k.pixelRadius);
        EXPECT_EQ(n, k.expected) << k.pixelRadius;
        if (n > 3 && n < 100) {
            EXPECT_LE(sagitta(k.pixelRadius, n), 0.1 + 1e-12) << k.pixelRadius;
            EXPECT_GT(sagitta(k.pixelRadius, n - 1), 0.1) << k.pixelRadius;
        }
    }
    // The scene's own resolution is the most, whatever the size; a non-finite size asks for all of it.
    EXPECT_EQ(spheremesh::detailSteps(20, 10, 1e4), 20);
    EXPECT_EQ(spheremesh::detailSteps(100, 10, std::numeric_limits<double>::infinity()), 100);
    EXPECT_EQ(spheremesh::detailSteps(100, 10, std::nan("")), 100);
    EXPECT_EQ(spheremesh::triangles(3), 12);
    EXPECT_EQ(spheremesh::triangles(100), 19800);
}

TEST(SphereDetail, TheFrameStaysWithinItsTriangleBudget)
{
    const long long budget = spheremesh::frameTriangleBudget;
    // At the scene's object cap, the 400,000 atoms of a large cell, at any size on screen.
    for (long long count : {1LL, 100LL, 5000LL, 50000LL, 190560LL, 400000LL})
        for (double r : {0.5, 2.0, 10.0, 60.0, 400.0}) {
            const int n = spheremesh::detailSteps(100, count, r);
            EXPECT_GE(n, 3);
            EXPECT_LE(count * spheremesh::triangles(n), budget) << count << " at " << r << " px";
            // Not coarser than the budget asks: one step more would pass it, or the size needs no more.
            if (n < spheremesh::detailSteps(100, 1, r)) {
                EXPECT_GT(count * spheremesh::triangles(n + 1), budget) << count << " at " << r << " px";
            }
        }
    // Normal counts keep round spheres: a few hundred atoms 30 px across get at least 30 steps.
    EXPECT_GE(spheremesh::detailSteps(100, 300, 30), 30);
    // More atoms never get more steps.
    int last = 200;
    for (long long count = 1; count <= 4000000; count *= 3) {
        const int n = spheremesh::detailSteps(100, count, 20);
        EXPECT_LE(n, last) << count;
        last = n;
    }
}
