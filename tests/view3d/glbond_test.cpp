/*
 * Builds bonds, cones and disks in a GLScene and reads back the arrays their constructors filled.
 * An opaque colour adds a 42-float instance record to the shape's group (1 for bonds, 2 for
 * cones), while an alpha of 0.5 writes 11-float vertices into the transparent mesh instead. A
 * record holds the position matrix IM1 at float 0, the normal matrix IM2 at 16 and the selection
 * flag at 41. A world position is therefore IM1 times a vertex of the group's prototype mesh,
 * which is how the instanced tests get theirs.
 */
#include "scene_checks.h"
#include "view3d/glbond.h"
#include "view3d/glscene.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using scenechecks::matrixAt;
using scenechecks::vertices;

namespace {
const Eigen::Vector4d red(1, 0, 0, 1), blue(0, 0, 1, 1), none(0, 0, 0, 0);
const Eigen::Vector3d zero = Eigen::Vector3d::Zero();

// World normal of a prototype normal under an instance's IM2 (as the shader does it, normalised).
Eigen::Vector3d instanceNormal(const Eigen::Matrix4d& im2, const Eigen::Vector3d& n)
{
    // The 3 x 3 block leaves out the translation, which must not act on a direction. IM2 may
    // change a normal's length, hence the normalising.
    return (im2.topLeftCorner(3, 3) * n).normalized();
}
} // namespace

TEST(GLBond, InstanceAlongZ)
{
    GLScene s;
    GLBond b(QString(), &s, Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(0, 0, 2), 0.1, red, blue, false, 20);
    EXPECT_DOUBLE_EQ(b.angle, 0);
    EXPECT_EQ(b.rotationAxis, Eigen::Vector3d::UnitX());
    Eigen::Matrix4d im1;
    // The columns hold the radius 0.1 along x and y, the full length 2 along z, and the centre (1,
    // 1, 1): a bond is centred on its position and does not start there.
    im1 << 0.1, 0, 0, 1, 0, 0.1, 0, 1, 0, 0, 2, 1, 0, 0, 0, 1;
    EXPECT_TRUE(matrixAt(s.instances[1], 0).isApprox(im1, 1e-7));
    // Float 40 tells the colourings apart: 2 for a blended bond, 3 for a split one.
    EXPECT_EQ(s.instances[1][40], 2.f);
    // Each of the 20 segments takes four vertices of 11 floats and four triangles, that is 12
    // indices.
    EXPECT_EQ(s.groupVertices[1].size(), 4u * 20u * 11u);
    EXPECT_EQ(s.groupIndices[1].size(), 12u * 20u);
    GLBond split(QString(), &s, zero, Eigen::Vector3d(0, 0, 2), 0.1, red, blue, true, 20);
    // The second bond's record begins at float 42.
    EXPECT_EQ(s.instances[1][42 + 40], 3.f);
}

TEST(GLBond, TransparentMeshFromZeroToTwo)
{
    GLScene s;
    // Alpha 0.5 sends this bond to the transparent mesh, with the same 80 vertices and 240 indices
    // as the prototype but already in world coordinates.
    GLBond b(QString(), &s, Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(0, 0, 2), 0.1, Eigen::Vector4d(1, 0, 0, 0.5),
             Eigen::Vector4d(0, 0, 1, 0.5), false, 20);
    EXPECT_EQ(s.transparentVertexCount, 80);
    EXPECT_EQ(s.transparentIndices.size(), 240u);
    // Without an instance record the index is -1.
    EXPECT_EQ(b.instanceIndex, -1);
    // The length counts floats, not vertices: 80 x 11 = 880.
    EXPECT_EQ(b.vertexLength, 80 * 11);
    // Centre 1 and length 2 put the ends at z = 0 and 2; both start values lie outside that range,
    // so any vertex replaces them.
    double lo = 9, hi = -9;
    int middle = 0;
    for (const auto& v : vertices(s.transparentVertices)) {
        lo = std::min(lo, v.position.z());
        hi = std::max(hi, v.position.z());
        if (std::abs(v.position.z() - 1) < 1e-5) {
            ++middle;
            EXPECT_NEAR(v.colour[0], 0.5, 1e-6); // the blended middle, purple
            EXPECT_NEAR(v.colour[2], 0.5, 1e-6);
        }
        EXPECT_NEAR(v.normal.norm(), 1, 1e-6);
        // Inward: towards the axis through (1, 1).
        const Eigen::Vector3d radial(v.position.x() - 1, v.position.y() - 1, 0);
        EXPECT_NEAR(v.normal.dot(-radial.normalized()), 1, 1e-6);
    }
    EXPECT_NEAR(lo, 0, 1e-6);
    EXPECT_NEAR(hi, 2, 1e-6);
    // Two rings of 20 vertices lie at the middle.
    EXPECT_EQ(middle, 40);
}

TEST(GLBond, SplitColoursTowardsEachEnd)
{
    GLScene s;
    GLBond(QString(), &s, zero, Eigen::Vector3d(0, 0, 2), 0.1, Eigen::Vector4d(1, 0, 0, 0.5),
           Eigen::Vector4d(0, 0, 1, 0.5), true, 10);
    // A split bond changes colour abruptly at its centre. The first colour fills the half the
    // direction points to, here z > 0, and the second fills the other half.
    for (const auto& v : vertices(s.transparentVertices))
        EXPECT_EQ(v.colour[0] == 1.f, v.position.z() > 0) << v.position.z();
}

TEST(GLBond, AntiparallelAxisTurnsAboutX)
{
    GLScene s;
    GLBond b(QString(), &s, zero, Eigen::Vector3d(0, 0, -1), 0.1, red, red, false, 10);
    // Turning z onto -z is a half turn, for which the cross product of the two is zero and gives
    // no axis. The bond must fall back on a fixed one, x, or the matrix would hold NaN.
    EXPECT_NEAR(b.angle, 180, 1e-9);
    EXPECT_EQ(b.rotationAxis, Eigen::Vector3d::UnitX());
    const Eigen::Matrix4d im1 = matrixAt(s.instances[1], 0);
    // The direction has length 1, so the image of the unit z vector can be compared without
    // normalising.
    EXPECT_TRUE((im1.topLeftCorner(3, 3) * Eigen::Vector3d::UnitZ()).isApprox(Eigen::Vector3d(0, 0, -1), 1e-6));
}

TEST(GLBond, InstancedNormalsAreInwardInWorld)
{
    GLScene s;
    const Eigen::Vector3d axis(1, -2, 0.5), c(3, 1, -1);
    // The bond is a temporary, destroyed at the end of this statement. Its record is still read
    // below, so destruction alone does not take the data out of the scene; deleteObjectData does
    // that.
    GLBond(QString(), &s, c, axis, 0.3, red, red, false, 16);
    const Eigen::Matrix4d im1 = matrixAt(s.instances[1], 0), im2 = matrixAt(s.instances[1], 16);
    for (const auto& v : vertices(s.groupVertices[1])) {
        const Eigen::Vector3d w = (im1 * v.position.homogeneous()).head<3>() - c;
        // Taking away the part along the axis leaves the vector from the axis to the vertex, whose
        // length must be the radius.
        const Eigen::Vector3d radial = w - w.dot(axis.normalized()) * axis.normalized();
        EXPECT_NEAR(radial.norm(), 0.3, 1e-5);
        EXPECT_NEAR(instanceNormal(im2, v.normal).dot(-radial.normalized()), 1, 1e-5);
    }
}

TEST(GLBond, SelectionAndRemoval)
{
    GLScene s;
    GLBond keep(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), 0.1, red, red, false, 10);
    GLBond last(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), 0.1, red, red, false, 10);
    last.setSelected(true);
    // The flag must land in the second record, at 42 + 41, and leave the first bond's at 0.
    EXPECT_EQ(s.instances[1][42 + 41], 1.f);
    EXPECT_EQ(s.instances[1][41], 0.f);
    last.deleteObjectData();
    EXPECT_EQ(s.instanceCount[1], 1);
    EXPECT_EQ(s.instances[1].size(), 42u);
    last.deleteObjectData(); // a second call must not take the other bond's record
    EXPECT_EQ(s.instances[1].size(), 42u);
    GLBond glass(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), 0.1, Eigen::Vector4d(1, 0, 0, 0.5), red, false, 10);
    glass.setSelected(true);
    // A transparent bond has no record to flag, so the selection is written into each of its
    // vertices.
    for (const auto& v : vertices(s.transparentVertices))
        EXPECT_EQ(v.selected, 1.f);
    glass.deleteObjectData();
    // Deleting a transparent bond leaves its 4 x 10 = 40 vertices counted in the mesh; code that
    // uses this count must not expect it to drop.
    EXPECT_EQ(s.transparentVertexCount, 40);
}

TEST(GLBond, AxesPartsGoToTheAxesMeshEvenWhenTransparent)
{
    GLScene s;
    // The layer argument outranks the alpha: this bond would otherwise go to the transparent mesh.
    GLBond(QStringLiteral("a"), &s, zero, Eigen::Vector3d(1, 0, 0), 0.1, Eigen::Vector4d(1, 0, 0, 0.5), red, false, 10,
           SceneLayer::AxesInset);
    GLBond(QStringLiteral("a"), &s, zero, Eigen::Vector3d(1, 0, 0), 0.1, red, red, false, 10);
    EXPECT_EQ(s.axesVertexCount, 40);
    EXPECT_EQ(s.transparentVertexCount, 0);
    EXPECT_EQ(s.instanceCount[1], 1); // the same letter without the axes role is an ordinary bond
}

TEST(GLCone, CircularApexOppositeToTheDirection)
{
    GLScene s;
    // Two zero vectors at the end choose the circular cone, which takes its base from the radius
    // 0.3.
    GLCone c(QString(), &s, zero, Eigen::Vector3d(0, 0, 1), 0.3, 0.5, Eigen::Vector4d(1, 0, 0, 0.5), 12, zero, zero);
    // Two vertices and two triangles for each of the 12 segments.
    EXPECT_EQ(s.transparentVertexCount, 24);
    EXPECT_EQ(c.indexCount, 72);
    double lowest = 0;
    for (const auto& v : vertices(s.transparentVertices))
        lowest = std::min(lowest, v.position.z());
    // The base is at the given position and the apex lies 0.5 against the direction, so the
    // direction runs from the tip to the base.
    EXPECT_NEAR(lowest, -0.5, 1e-12);
}

TEST(GLCone, EllipticalFrameFollowsTheDirection)
{
    GLScene s;
    // Two non-zero vectors choose the elliptical base, and the radius 0 is not used. They are full
    // widths: (2, 0, 0) and (0, 1, 0) give the half widths 1 and 0.5 in the first two columns.
    GLCone up(QString(), &s, zero, Eigen::Vector3d(0, 0, 1), 0, 0.5, red, 12, Eigen::Vector3d(2, 0, 0),
              Eigen::Vector3d(0, 1, 0));
    // With the direction reversed, the second vector is reversed too. This keeps the frame
    // right-handed: x cross -y is -z.
    GLCone down(QString(), &s, zero, Eigen::Vector3d(0, 0, -1), 0, 0.5, red, 12, Eigen::Vector3d(2, 0, 0),
                Eigen::Vector3d(0, 1, 0));
    const Eigen::Matrix3d L1 = matrixAt(s.instances[2], 0).topLeftCorner(3, 3);
    const Eigen::Matrix3d L2 = matrixAt(s.instances[2], 42).topLeftCorner(3, 3);
    EXPECT_TRUE(L1.isApprox(Eigen::Vector3d(1, 0.5, 0.5).asDiagonal().toDenseMatrix(), 1e-7));
    // v turned round, w = (0, 0, -1)
    EXPECT_TRUE(L2.col(1).isApprox(Eigen::Vector3d(0, -0.5, 0), 1e-7));
    EXPECT_TRUE(L2.col(2).isApprox(Eigen::Vector3d(0, 0, -0.5), 1e-7));
}

TEST(GLCone, NormalsOfSlimConesAreTheSurfaceNormals)
{
    // A 0.3 / 0.55 head: the instanced normal (IM2 on the 45 degree prototype) and the mesh normal both
    // stand on the true cone surface and point inside.
    GLScene s;
    const Eigen::Vector3d base(1, 2, 3), d(1, 1, -1);
    GLCone(QString(), &s, base, d, 0.3, 0.55, red, 24, zero, zero);
    GLCone(QString(), &s, base, d, 0.3, 0.55, Eigen::Vector4d(1, 0, 0, 0.5), 24, zero, zero);
    // Second record of the group, at float 42, because the transparent cone before it took none.
    GLCone(QString(), &s, base, d, 0.3, 0.55, red, 24, Eigen::Vector3d(0.8, 0, 0.8), Eigen::Vector3d(0, 0.3, 0));
    const Eigen::Vector3d apexDir = -d.normalized();
    // A cone's surface contains the straight line from each rim point to the apex, so a true
    // surface normal has no component along it.
    auto check = [&](const Eigen::Vector3d& p, const Eigen::Vector3d& n, const Eigen::Vector3d& apex) {
        EXPECT_NEAR(n.norm(), 1, 1e-6);
        // Perpendicular to the generator from the rim point to the apex.
        EXPECT_NEAR(n.dot((apex - p).normalized()), 0, 1e-5);
    };
    const Eigen::Matrix4d im1 = matrixAt(s.instances[2], 0), im2 = matrixAt(s.instances[2], 16);
    const Eigen::Vector3d apex = base + 0.55 * apexDir;
    const auto proto = vertices(s.groupVertices[2]);
    for (const auto& v : proto) {
        if (v.position.z() < -0.5) continue; // apex copies: a cone's tip has no single normal
        const Eigen::Vector3d p = (im1 * v.position.homogeneous()).head<3>();
        const Eigen::Vector3d n = instanceNormal(im2, v.normal);
        check(p, n, apex);
        // Inside: towards the axis.
        const Eigen::Vector3d radial = (p - base) - (p - base).dot(apexDir) * apexDir;
        // A negative product means that the normal points to the axis.
        EXPECT_LT(n.dot(radial), 0);
    }
    const auto mesh = vertices(s.transparentVertices);
    for (size_t k = 0; k < mesh.size(); ++k)
        if ((mesh[k].position - apex).norm() > 1e-6) check(mesh[k].position, mesh[k].normal, apex);
    // The elliptical head: normal proportional to (L a2 cos, L a1 sin, -a1 a2) in its frame.
    const Eigen::Matrix4d e1 = matrixAt(s.instances[2], 42), e2 = matrixAt(s.instances[2], 42 + 16);
    // The prototype's apex is (0, 0, -1); its image under the cone's own matrix gives the tip
    // without assuming how the frame was built.
    const Eigen::Vector3d eApex = (e1 * Eigen::Vector4d(0, 0, -1, 1)).head<3>();
    for (const auto& v : proto)
        if (v.position.z() > -0.5)
            check((e1 * v.position.homogeneous()).head<3>(), instanceNormal(e2, v.normal), eApex);
}

TEST(GLCone, SelectionMarksTheWholeArrow)
{
    GLScene s;
    GLBond shaft(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), 0.1, red, red, false, 10);
    GLCone head(QString(), &s, zero, Eigen::Vector3d(1, 0, 0), 0.3, 0.5, red, 10, zero, zero);
    // The head reaches the other parts of the arrow through these indices. Both -1 and an index
    // past the end have to be passed over, not written to.
    head.shaftInstance = shaft.instanceIndex;
    head.headCapInstance = -1;
    head.tailCapInstance = 420; // beyond the array: skipped
    head.setSelected(true);
    EXPECT_EQ(s.instances[2][41], 1.f);
    EXPECT_EQ(s.instances[1][41], 1.f);
    head.setSelected(false);
    EXPECT_EQ(s.instances[1][41], 0.f);
}

TEST(GLDisk, AnglesFromMinusZ)
{
    GLScene s;
    // A disk's angle is measured from -z, unlike a bond's, so the half turn with its fixed x axis
    // occurs for +z.
    GLDisk down(QString(), &s, zero, Eigen::Vector3d(0, 0, -1), red, 1, 10);
    GLDisk up(QString(), &s, zero, Eigen::Vector3d(0, 0, 1), red, 1, 10);
    EXPECT_NEAR(down.angle, 0, 1e-9);
    EXPECT_NEAR(up.angle, 180, 1e-9);
    EXPECT_EQ(up.rotationAxis, Eigen::Vector3d::UnitX());
    GLDisk glass(QString(), &s, Eigen::Vector3d(1, 1, 1), Eigen::Vector3d(1, 2, 3), Eigen::Vector4d(0, 1, 0, 0.5), 0.5, 10);
    // One vertex more than the 10 segments, and one triangle for each segment.
    EXPECT_EQ(s.transparentVertexCount, 11);
    EXPECT_EQ(glass.indexCount, 30);
    for (const auto& v : vertices(s.transparentVertices)) {
        // A disk's normal is the given direction scaled to length 1.
        EXPECT_TRUE(v.normal.isApprox(Eigen::Vector3d(1, 2, 3).normalized(), 1e-6));
        EXPECT_NEAR((v.position - Eigen::Vector3d(1, 1, 1)).dot(v.normal), 0, 1e-6);
    }
}

TEST(Primitives, NoDirectionWritesNothing)
{
    GLScene s;
    const double nan = std::nan("");
    GLBond(QString(), &s, zero, zero, 0.1, red, red, false, 10);
    GLBond(QString(), &s, zero, Eigen::Vector3d(nan, 0, 0), 0.1, red, red, false, 10);
    GLBond(QString(), &s, Eigen::Vector3d(0, nan, 0), Eigen::Vector3d(1, 0, 0), 0.1, red, red, false, 10);
    GLCone(QString(), &s, zero, zero, 0.3, 0.5, red, 10, zero, zero);
    GLCone(QString(), &s, zero, Eigen::Vector3d(0, 0, 1), 0.3, 0, red, 10, zero, zero);
    // Parallel vectors span no base ellipse, so this cone is dropped like the one of zero length
    // above.
    GLCone(QString(), &s, zero, Eigen::Vector3d(0, 0, 1), 0.3, 0.5, red, 10, Eigen::Vector3d(1, 0, 0),
           Eigen::Vector3d(2, 0, 0));
    GLDisk(QString(), &s, zero, zero, red, 1, 10);
    GLDisk(QString(), &s, zero, Eigen::Vector3d(0, 0, nan), red, 1, 10);
    // All the calls share one scene, so a single record from any of them fails here.
    for (int g = 0; g < GLScene::instancedGroups; ++g)
        EXPECT_EQ(s.instanceCount[size_t(g)], 0) << g;
    EXPECT_EQ(scenechecks::nonFinite(s), "");
}
