/*
 * Builds tubes, tori and disc-shaped envelopes in a GLScene and checks the vertex, index and
 * instance data they leave there, read back through the scenechecks helpers. Sine and spiral tubes
 * fill the mesh arrays, tori become records of instance group 4, and envelopes go to group 5 when
 * opaque or to the transparent arrays when not. Exact counts depend on what the scene already
 * holds, so a test that reuses a scene has to allow for the earlier objects.
 */
#include "scene_checks.h"
#include "view3d/glscene.h"
#include "view3d/gltube.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using scenechecks::matrixAt;
using scenechecks::vertices;

namespace {
const Eigen::Vector4d red(1, 0, 0, 1), blue(0, 0, 1, 1);
const Eigen::Vector3d zero = Eigen::Vector3d::Zero();

// For a tube of res + 1 rings around and N steps along: every cross-section is a circle of radius r about
// its centre, in the plane normal to the centre line, with inward normals.
void expectCircularCrossSections(const GLScene& s, int res, int N, double r)
{
    const auto v = vertices(s.meshVertices);
    ASSERT_EQ(v.size(), size_t((res + 1) * N));
    auto at = [&](int i, int j) { return v[size_t(i * N + j)]; };
    std::vector<Eigen::Vector3d> centre(size_t(N), zero);
    for (int j = 0; j < N; ++j) {
        // The last line, i = res, lies on the seam and is left out: counted with the others it
        // would pull the mean towards the seam.
        for (int i = 0; i < res; ++i)
            centre[size_t(j)] += at(i, j).position;
        centre[size_t(j)] /= res;
    }
    // The tangent is a central difference and needs a neighbour on both sides, so the two end
    // sections go unchecked.
    for (int j = 1; j + 1 < N; ++j) {
        const Eigen::Vector3d tangent = (centre[size_t(j + 1)] - centre[size_t(j - 1)]).normalized();
        for (int i = 0; i <= res; ++i) {
            const Eigen::Vector3d d = at(i, j).position - centre[size_t(j)];
            EXPECT_NEAR(d.norm(), r, 2e-3 * r);
            EXPECT_NEAR(d.normalized().dot(tangent), 0, 5e-3) << "ring " << j;
            EXPECT_NEAR(at(i, j).normal.norm(), 1, 1e-6);
            EXPECT_NEAR(at(i, j).normal.dot(-d.normalized()), 1, 1e-3);
        }
    }
}
} // namespace

TEST(GLSine, CountsAlongAndAround)
{
    GLScene s;
    // Two waves at 100 segments each give 201 points along, and 100 sides give 101 lines around
    // because the seam is stored twice. Each of the 100 * 200 quads takes two triangles, six
    // indices.
    GLSine(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 2, 0, red, blue, 100);
    EXPECT_EQ(s.meshVertexCount, 101 * 201);
    EXPECT_EQ(s.meshIndices.size(), 100u * 200u * 6u);
    // Without waves a single section remains: 21 * 1 vertices and no quads to index. Negative zero
    // must take the same path.
    for (double n : {0.0, -0.0}) {
        GLScene z;
        GLSine(QString(), &z, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, n, 0, red, blue, 20);
        EXPECT_EQ(z.meshVertexCount, 21);
        EXPECT_TRUE(z.meshIndices.empty());
        EXPECT_EQ(scenechecks::nonFinite(z), "");
    }
    GLScene neg;
    GLSine(QString(), &neg, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, -2, 0, red, blue, 100);
    EXPECT_EQ(neg.meshVertexCount, 101 * 201);
    EXPECT_EQ(scenechecks::badIndex(neg), "");
}

TEST(GLSine, CrossSectionsStandNormalToTheCurve)
{
    // A long wavelength (|b| = 3) with a small amplitude: the tube must still be round across the curve.
    GLScene s;
    GLSine(QString(), &s, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(3, 0, 0), Eigen::Vector3d(0.5, 1.5, 0), 0.2, 1,
           0.1, red, blue, 60);
    expectCircularCrossSections(s, 60, 61, 0.2);
}

TEST(GLSine, ColourRunsFromTheFirstToTheSecond)
{
    GLScene s;
    GLSine(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 1, 0, red, blue, 10);
    // One wave at resolution 10 gives 11 points along, so v[0] to v[10] run the whole length and
    // v[5] is halfway, where red has dropped from 1 to 0.5.
    const auto v = vertices(s.meshVertices);
    EXPECT_TRUE(v.front().colour.isApprox(red.cast<double>()));
    EXPECT_NEAR(v[10].colour[2], 1, 1e-6); // the end of ring 0
    EXPECT_NEAR(v[5].colour[0], 0.5, 1e-6);
}

TEST(GLSpiral, EllipticalHelixIsRoundAcross)
{
    GLScene s;
    GLSpiral(QString(), &s, zero, Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 3, 2, 0.25, red, blue, 40);
    expectCircularCrossSections(s, 40, 81, 0.1);
    // The line rises from 0 to h along b x c.
    const auto v = vertices(s.meshVertices);
    double top = -1;
    for (const auto& x : v)
        top = std::max(top, x.position.z());
    EXPECT_NEAR(top, 3 + 0.1, 0.02);
}

TEST(GLSpiral, FlatSingleWindingClosesAndNegativeWindingsTurnBack)
{
    GLScene s;
    // Height 0 and one winding give a closed ellipse, so the first and last of the 31 points along
    // must meet on each line around; a frame that twisted on the way would leave them apart.
    GLSpiral(QString(), &s, zero, Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 0, 1, 0, red, red, 30);
    const auto v = vertices(s.meshVertices);
    const int N = 31;
    for (int i = 0; i <= 30; ++i)
        EXPECT_TRUE(v[size_t(i * N)].position.isApprox(v[size_t(i * N + 30)].position, 1e-5));
    GLScene back;
    GLSpiral(QString(), &back, zero, Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 1, -2, 0, red, red, 30);
    const auto w = vertices(back.meshVertices);
    // One step along: y goes negative for the other sense.
    EXPECT_LT(w[1].position.y() + w[31 * 15 + 1].position.y(), 0);
    GLScene none;
    GLSpiral(QString(), &none, zero, Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 1, 0, 0, red, red, 30);
    EXPECT_EQ(none.meshVertexCount, 31);
    EXPECT_EQ(scenechecks::nonFinite(none), "");
}

TEST(Tubes, UserTurnsAreCapped)
{
    GLScene s;
    // At ten segments a wave, 1e12 waves would ask for 1e13 segments, more than a 32-bit int
    // holds.
    GLSine(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 1e12, 0, red, blue, 10);
    EXPECT_EQ(s.meshVertexCount, 11 * (GLSine::maxSegments + 1));
    // A NaN passes neither a less-than nor a greater-than test, so a plain clamp may let it
    // through. Here it must leave the vertex count as the sine left it.
    GLSpiral(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 0.1, 1, std::nan(""), 0, red,
             blue, 10);
    EXPECT_EQ(s.meshVertexCount, 11 * (GLSine::maxSegments + 1));
}

TEST(GLTorus, OneTemplateManyRecords)
{
    GLScene s;
    GLTorus(QString(), &s, Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(4, 0, 0), Eigen::Vector3d(0, 2, 0),
            Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), red, 20);
    // A copy, not a reference: it is compared after the second torus, which asks for resolution 50
    // but must reuse the template made at 20.
    const std::vector<float> tmpl = s.groupVertices[4];
    EXPECT_EQ(tmpl.size(), 21u * 21u * 11u);
    EXPECT_EQ(s.groupIndices[4].size(), size_t(20 * (2 * 21 + 2)));
    GLTorus(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0),
            Eigen::Vector3d(0, 0, 1), blue, 50);
    EXPECT_EQ(s.groupVertices[4], tmpl);
    EXPECT_EQ(s.instanceCount[4], 2);
    EXPECT_EQ(s.instances[4][40], 6.f);
    // Ring of semi-axes |A|/2 and |B|/2 about the centre.
    const Eigen::Matrix4d im1 = matrixAt(s.instances[4], 0);
    EXPECT_TRUE((im1 * Eigen::Vector4d(1, 0, 0, 1)).head(3).isApprox(Eigen::Vector3d(3, 2, 3), 1e-6));
    EXPECT_TRUE((im1 * Eigen::Vector4d(0, 1, 0, 1)).head(3).isApprox(Eigen::Vector3d(1, 3, 3), 1e-6));
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

TEST(GLTorus, NormalsOfAnEllipticalRingStandOnItsSurface)
{
    GLScene s;
    GLTorus(QString(), &s, zero, Eigen::Vector3d(4, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 0, 0),
            Eigen::Vector3d(0, 1, 0), red, 24);
    const Eigen::Matrix4d im1 = matrixAt(s.instances[4], 0), im2 = matrixAt(s.instances[4], 16);
    const Eigen::Matrix3d L = im1.topLeftCorner(3, 3);
    // The template's tube surface is |p - axis(p)| = 0.025; its mapped gradient is L^-T times the template's.
    for (const auto& v : vertices(s.groupVertices[4])) {
        const Eigen::Vector3d n = (im2.topLeftCorner(3, 3) * v.normal).normalized();
        // A stretched surface needs the inverse transpose: with L scaling x by 2 and y by 0.5, a
        // normal along (1, 1, 0) must turn to (0.5, 2, 0), where L itself would give (2, 0.5, 0).
        // Both sides are normalized since only the direction counts.
        const Eigen::Vector3d expected = (L.inverse().transpose() * v.normal).normalized();
        EXPECT_TRUE(n.isApprox(expected, 1e-5));
    }
}

TEST(GLEnvelope, TransparentDiscAndOpaqueInstanceHaveOneSize)
{
    const Eigen::Vector3d A(3, 0, 0), B(0, 1, 0);
    GLScene s;
    GLEnvelope glass(QString(), &s, zero, A, B, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0),
                     Eigen::Vector4d(1, 0, 0, 0.5), 100);
    // At resolution 100 the faces take 2 * 101 vertices and the rim 2 * 100, together 402; 400
    // triangles make 1200 indices, and 11 floats a vertex make the length 4422.
    EXPECT_EQ(s.transparentVertexCount, 402);
    EXPECT_EQ(s.transparentIndices.size(), 1200u);
    EXPECT_EQ(glass.vertexLength, 4422);
    GLEnvelope solid(QString(), &s, zero, A, B, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), red, 100);
    EXPECT_EQ(s.instanceCount[5], 1);
    EXPECT_EQ(s.groupVertices[5].size(), 402u * 11u);
    EXPECT_EQ(s.instances[5][40], 7.f);
    double glassX = 0, solidX = 0;
    for (const auto& v : vertices(s.transparentVertices))
        glassX = std::max(glassX, v.position.x());
    // The opaque disc's vertices are a template that reaches its real size only through the
    // record's matrix, while the transparent ones are stored at full size. Both must extend to |A|
    // / 2 = 1.5.
    const Eigen::Matrix4d im1 = matrixAt(s.instances[5], 0);
    for (const auto& v : vertices(s.groupVertices[5]))
        solidX = std::max(solidX, (im1 * v.position.homogeneous()).x());
    EXPECT_NEAR(glassX, 1.5, 1e-9);
    EXPECT_NEAR(solidX, 1.5, 1e-6);
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

TEST(GLEnvelope, FacesAndRimPointInside)
{
    GLScene s;
    GLEnvelope(QString(), &s, zero, Eigen::Vector3d(3, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 0, 0),
               Eigen::Vector3d(0, 1, 0), Eigen::Vector4d(1, 0, 0, 0.5), 40);
    const auto v = vertices(s.transparentVertices);
    for (size_t k = 0; k < v.size(); ++k) {
        EXPECT_NEAR(v[k].normal.norm(), 1, 1e-6);
        if (k < 82) {
            // Faces: towards the middle plane.
            EXPECT_LT(v[k].normal.z() * v[k].position.z(), 0);
        } else {
            // Rim: the ellipse's inward normal, (x / a^2, y / c^2) with a = 1.5, c = 0.5.
            const Eigen::Vector3d g(v[k].position.x() / 2.25, v[k].position.y() / 0.25, 0);
            EXPECT_TRUE(v[k].normal.isApprox(-g.normalized(), 1e-5));
        }
    }
}

TEST(Rings, VectorsWithoutAPlaneDrawNothing)
{
    GLScene s;
    const Eigen::Vector3d x(1, 0, 0);
    // The calls lack a plane or a direction in different ways: parallel, zero or opposite in-plane
    // vectors, a zero ring axis, a sine with a zero first vector, a spiral with parallel vectors.
    GLTorus(QString(), &s, zero, x, x, x, 2 * x, red, 10);
    GLTorus(QString(), &s, zero, zero, x, x, Eigen::Vector3d(0, 1, 0), red, 10);
    GLEnvelope(QString(), &s, zero, x, x, zero, x, red, 10);
    GLEnvelope(QString(), &s, zero, x, x, x, -x, Eigen::Vector4d(1, 0, 0, 0.5), 10);
    GLSine(QString(), &s, zero, zero, x, 0.1, 1, 0, red, red, 10);
    GLSpiral(QString(), &s, zero, x, 3 * x, 0.1, 1, 1, 0, red, red, 10);
    EXPECT_EQ(s.instanceCount[4] + s.instanceCount[5], 0);
    EXPECT_EQ(s.transparentVertexCount + s.meshVertexCount, 0);
}
