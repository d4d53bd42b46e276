/*
 * Builds flat polygons and polyhedra in an empty scene and checks both the arrays they write and
 * the outlines they keep. The plane tests read positions, normals and winding back from the mesh.
 * The polyhedron tests start from bounding planes, from which the faces and edges are worked out,
 * and compare their numbers with known solids. Planes that touch nothing, repeated planes and
 * corners without a normal are covered as well.
 */
#include "scene_checks.h"
#include "view3d/glbond.h"
#include "view3d/glplane.h"
#include "view3d/glscene.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

using scenechecks::vertices;

namespace {
const Eigen::Vector3d zero = Eigen::Vector3d::Zero();
// The corners run counter-clockwise seen from +z.
const std::vector<Eigen::Vector3d> square = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};

// The planes n . x = d with n along plus and minus each axis enclose a cube of edge 2 * d. The +x
// face comes first, and a test below relies on it being planes[0].
std::vector<Plane> cube(double d = 1.0)
{
    std::vector<Plane> p;
    for (int axis = 0; axis < 3; ++axis)
        for (int s : {1, -1})
            p.emplace_back(Eigen::Vector3d(s * Eigen::Vector3d::Unit(axis)), d);
    return p;
}

// Centre and offset are both nonzero and differ, so that a mix-up of the two shows in the
// positions.
GLPolyhedron polyhedron(GLScene& s, std::vector<Plane> planes, double edgeRadius = 0.02, int faceAlpha = 255)
{
    return GLPolyhedron(&s, Eigen::Vector3d(1, 2, 3), Eigen::Vector3d(0.5, 0, 0), std::move(planes),
                        RgbaColor(255, 0, 0), faceAlpha, 0, RgbaColor(0, 0, 0), 255, edgeRadius, 8);
}
} // namespace

TEST(GLPlane, CountsOfTheFourKinds)
{
    // An oriented plane uses the 4 corners once, the other kind twice, as two layers. Two
    // triangles take 6 indices. The transparent oriented plane has 12 on the same 4 vertices,
    // while the layered kinds have 6 for each layer.
    struct Case {
        bool oriented;
        double alpha;
        int vertices, indices;
    } cases[] = {{true, 1, 4, 6}, {true, 0.5, 4, 12}, {false, 1, 8, 12}, {false, 0.5, 8, 12}};
    for (const Case& c : cases) {
        GLScene s;
        GLPlane p(QString(), &s, c.oriented, zero, square, Eigen::Vector3d(0, 0, 5), Eigen::Vector4d(1, 0, 0, c.alpha), 1);
        // The alpha decides which mesh the plane was written to, so the counts are read from that
        // one.
        const GLScene::Mesh m = s.mesh(c.alpha < 1 ? GLScene::Transparent : GLScene::Opaque);
        EXPECT_EQ(m.vertexCount, c.vertices);
        EXPECT_EQ(int(m.indices.size()), c.indices);
        EXPECT_EQ(p.indexCount, c.indices);
        // vertexLength counts floats, 11 to a vertex, not vertices.
        EXPECT_EQ(p.vertexLength, c.vertices * 11);
        EXPECT_EQ(scenechecks::badIndex(s), "");
    }
}

TEST(GLPlane, OrientedFrontLooksAwayFromTheReference)
{
    // The reference lies once above and once below the plane z = 1. The stored normals point
    // towards it, while the triangles wind the opposite way.
    for (double zref : {5.0, -5.0}) {
        GLScene s;
        GLPlane(QString(), &s, true, Eigen::Vector3d(0, 0, 1), square, Eigen::Vector3d(0, 0, 1 + zref),
                Eigen::Vector4d(1, 0, 0, 1), 1);
        const auto v = vertices(s.meshVertices);
        const Eigen::Vector3d towards(0, 0, zref > 0 ? 1 : -1);
        for (const auto& x : v)
            EXPECT_TRUE(x.normal.isApprox(towards));
        for (size_t t = 0; t < s.meshIndices.size(); t += 3) {
            const Eigen::Vector3d a = v[s.meshIndices[t]].position, b = v[s.meshIndices[t + 1]].position,
                                  c = v[s.meshIndices[t + 2]].position;
            EXPECT_LT((b - a).cross(c - a).dot(towards), 0); // counter-clockwise seen from the far side
        }
    }
}

TEST(GLPlane, TwoLayersAThousandthOfTheNormalApart)
{
    GLScene s;
    GLPlane(QString(), &s, false, zero, square, zero, Eigen::Vector4d(1, 0, 0, 1), 1);
    // The first four vertices are the layer at +0.001 and the next four the one at -0.001. As with
    // the oriented plane, the normals are opposite to the visible side, so the upper layer has -z.
    const auto v = vertices(s.meshVertices);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].position.z(), 0.001, 1e-7);
        EXPECT_NEAR(v[k].normal.z(), -1, 1e-7);
        EXPECT_NEAR(v[4 + k].position.z(), -0.001, 1e-7);
        EXPECT_NEAR(v[4 + k].normal.z(), 1, 1e-7);
    }
}

TEST(GLPlane, DegenerateCornersDrawNothingOrUseTheWholeOutline)
{
    GLScene s;
    // Two corners, three corners on a line and an undefined corner give no normal; the object then
    // keeps indexStart = -1 and adds no vertices.
    GLPlane few(QString(), &s, true, zero, {{0, 0, 0}, {1, 0, 0}}, zero, Eigen::Vector4d(1, 0, 0, 1), 1);
    GLPlane line(QString(), &s, true, zero, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, zero, Eigen::Vector4d(1, 0, 0, 1), 1);
    GLPlane nan(QString(), &s, true, zero, {{0, 0, 0}, {1, 0, 0}, {0, std::nan(""), 0}}, zero,
                Eigen::Vector4d(1, 0, 0, 1), 1);
    EXPECT_EQ(few.indexStart, -1);
    EXPECT_EQ(s.meshVertexCount, 0);
    // First three corners on one line: the polygon's own normal.
    GLPlane p(QString(), &s, true, zero, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, Eigen::Vector3d(0, 0, 3),
              Eigen::Vector4d(1, 0, 0, 1), 1);
    // The three planes above added nothing to this scene, so the 5 vertices are the corners of
    // this outline.
    EXPECT_EQ(s.meshVertexCount, 5);
    for (const auto& v : vertices(s.meshVertices))
        EXPECT_TRUE(v.normal.isApprox(Eigen::Vector3d(0, 0, 1)));
    EXPECT_EQ(scenechecks::nonFinite(s), "");
}

TEST(GLPlane, SelectingChangesNothing)
{
    GLScene s;
    GLPlane p(QString(), &s, true, zero, square, zero, Eigen::Vector4d(1, 0, 0, 1), 1);
    // A copy of the whole array, so that any changed float would show.
    const std::vector<float> before = s.meshVertices;
    p.setSelected(true);
    EXPECT_FALSE(p.selected);
    EXPECT_EQ(s.meshVertices, before);
}

TEST(GLPolyhedron, CubeHasSixFacesAndTwelveEdges)
{
    GLScene s;
    // The +x face has its outline mean at (1, 0, 0), so with this centre and offset its recorded
    // centre is (1.5, 2, 3).
    GLPolyhedron p = polyhedron(s, cube());
    ASSERT_EQ(p.planes.size(), 6u);
    for (const Plane& f : p.planes)
        EXPECT_EQ(f.vertices.size(), 4u);
    EXPECT_EQ(p.edges.size(), 12u);
    // The edges are those of the cube with d = 1, from -1 to 1.
    for (const auto& e : p.edges)
        EXPECT_NEAR((e.start - e.end).norm(), 2, 1e-9);
    // Faces and edges are registered as separate objects, all opaque here, and each edge is one
    // cylinder.
    EXPECT_EQ(s.actors.size(), 6u + 12u);
    EXPECT_EQ(s.instanceCount[GLScene::Cylinders], 12);
    // Faces drawn around the centre, normals pointing inside, fronts outside.
    const Eigen::Vector3d centre(1, 2, 3);
    const auto v = vertices(s.meshVertices);
    for (const auto& x : v) {
        // On the surface of this cube the largest coordinate relative to the centre is 1. The
        // offset does not enter the drawn positions.
        EXPECT_NEAR((x.position - centre).cwiseAbs().maxCoeff(), 1, 1e-6);
        // An inward unit normal has a product of +1 with the vector to the centre, the distance of
        // the face; an outward one would give -1.
        EXPECT_NEAR(x.normal.dot(centre - x.position), 1, 1e-6);
    }
    // Recorded face centres: outline mean + center - offset.
    EXPECT_TRUE(p.planes[0].centre.isApprox(Eigen::Vector3d(1, 0, 0) + centre - Eigen::Vector3d(0.5, 0, 0)));
}

TEST(GLPolyhedron, FacesThatTouchNothingAreDropped)
{
    std::vector<Plane> planes = cube();
    // The cube reaches no further than 1 + 1 + 1 = 3 along (1, 1, 1), so a plane at 10 cuts off
    // nothing and has no corners.
    planes.emplace_back(Eigen::Vector3d(1, 1, 1), 10.0);
    GLPolyhedron p(planes);
    EXPECT_EQ(p.planes.size(), 6u);
    EXPECT_EQ(p.edges.size(), 12u);
    // Two parallel planes have no common line, so there is neither a corner nor an edge.
    GLPolyhedron parallel(std::vector<Plane>{Plane(Eigen::Vector3d(0, 0, 1), 1.0), Plane(Eigen::Vector3d(0, 0, -1), 1.0)});
    EXPECT_TRUE(parallel.planes.empty());
    EXPECT_TRUE(parallel.edges.empty());
}

TEST(GLPolyhedron, AFaceGivenOncePerCornerTripleIsDrawnOnce)
{
    // The square faces of an octahedron-free cuboctahedron: every triple of a square's corners gives the
    // same plane, as the coordination builder lists them.
    std::vector<Eigen::Vector3d> corners;
    // Gives the 12 corners with one zero coordinate and the other two at plus or minus 1.
    for (int a = 0; a < 3; ++a)
        for (int s1 : {1, -1})
            for (int s2 : {1, -1}) {
                Eigen::Vector3d v = Eigen::Vector3d::Zero();
                v((a + 1) % 3) = s1;
                v((a + 2) % 3) = s2;
                corners.push_back(v);
            }
    std::vector<Plane> faces;
    for (size_t i = 0; i < corners.size(); ++i)
        for (size_t j = i + 1; j < corners.size(); ++j)
            for (size_t k = j + 1; k < corners.size(); ++k) {
                Eigen::Vector3d n = (corners[j] - corners[i]).cross(corners[k] - corners[i]);
                if (n.norm() < 1e-9) continue;
                n.normalize();
                // Turns the normal outwards, away from the origin, so that the test below has one
                // sign to look for.
                if (n.dot(corners[i]) < 0) n = -n;
                bool face = true;
                // The triple spans a face if no corner lies beyond its plane; triples that cut
                // through the solid fail here.
                for (const auto& m : corners)
                    if (n.dot(m - corners[i]) > 0.001) face = false;
                if (face) faces.emplace_back(n, n.dot(corners[i]));
            }
    // A triangle has one triple of corners, a square has four: 8 + 6 * 4 = 32 planes for 14 faces.
    ASSERT_EQ(faces.size(), 8u + 6u * 4u);
    GLScene s;
    GLPolyhedron p = polyhedron(s, faces, 0.0, 128);
    EXPECT_EQ(p.planes.size(), 14u);
    EXPECT_EQ(s.transparentActors.size(), 14u); // faces only: no edges at radius 0
    EXPECT_EQ(s.instanceCount[GLScene::Cylinders], 0);
    // The edges are still worked out at radius 0, though not drawn: each of the 24 lies between a
    // triangle and a square.
    EXPECT_EQ(p.edges.size(), 24u);
}
