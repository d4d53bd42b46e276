/*
 * Exercises the geometry of a guide placed in a crystal cell: cell vectors from lengths and
 * angles, a polygon through given points, and the faces of a box. Points, position and box extents
 * are given in fractional coordinates, while plane vertices and centres come out Cartesian, so
 * calcVectors runs before checkAndReorderPoints or createBox. The plane and box tests use a cubic
 * cell of edge 4, where one fractional unit is 4 A.
 */
#include "model/guidetotheeye.h"

#include <gtest/gtest.h>

#include <cmath>

using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.14159265358979323846;

GuideToTheEye planeGuide(const std::vector<Vector3d>& points, double edge = 4.0)
{
    GuideToTheEye g("plane");
    g.calcVectors(edge, edge, edge, 90, 90, 90);
    g.points = points;
    return g;
}

// Every edge of the outline is a side of the polygon, never a diagonal.
void expectSquareOutline(const Plane& p, double side)
{
    ASSERT_EQ(p.vertices.size(), 4u);
    // The modulo closes the outline from vertex 3 back to 0. With side 4 a diagonal would measure
    // about 5.66, so a wrong vertex order fails here.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR((p.vertices[i] - p.vertices[(i + 1) % 4]).norm(), side, 1e-9);
    EXPECT_NEAR(p.calculateArea(), side * side, 1e-9);
}

} // namespace

TEST(GuideToTheEye, Constructed)
{
    const GuideToTheEye g("text");
    EXPECT_EQ(g.type, "text");
    EXPECT_TRUE(g.text.isEmpty());
    EXPECT_FALSE(g.color1.isValid());
    EXPECT_FALSE(g.color2.isValid());
    EXPECT_TRUE(g.points.empty() && g.planes.empty());
    EXPECT_TRUE(g.font.isEmpty()); // the application font
}

TEST(GuideToTheEye, CellVectors)
{
    GuideToTheEye g("sphere");
    g.calcVectors(4, 4, 6, 90, 90, 120);
    EXPECT_TRUE(g.cellVectorA.isApprox(Vector3d(4, 0, 0), 1e-12));
    EXPECT_LT((g.cellVectorB - Vector3d(-2, 2 * std::sqrt(3.0), 0)).norm(), 1e-12);
    EXPECT_LT((g.cellVectorC - Vector3d(0, 0, 6)).norm(), 1e-12);

    // a triclinic cell against the closed form
    const double a = 5.1, b = 6.3, c = 7.7, al = 82 * kPi / 180, be = 97 * kPi / 180, ga = 111 * kPi / 180;
    g.calcVectors(a, b, c, 82, 97, 111);
    const double V = a * b * c *
                     std::sqrt(1 - std::cos(al) * std::cos(al) - std::cos(be) * std::cos(be) -
                               std::cos(ga) * std::cos(ga) + 2 * std::cos(al) * std::cos(be) * std::cos(ga));
    // Convention: a lies along x and b in the xy plane. The z component of c is the cell height,
    // volume over the base area a b sin(gamma).
    const Vector3d C(c * std::cos(be), c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga),
                     V / (a * b * std::sin(ga)));
    EXPECT_LT((g.cellVectorC - C).norm(), 1e-12);
    EXPECT_NEAR(g.cellVectorA.dot(g.cellVectorB.cross(g.cellVectorC)), V, 1e-9);
    EXPECT_NEAR(std::acos(g.cellVectorB.dot(g.cellVectorC) / (b * c)), al, 1e-12);
}

TEST(GuideToTheEye, PlaneThroughPoints)
{
    // given out of outline order: the diagonal comes first
    GuideToTheEye g = planeGuide({{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}});
    ASSERT_TRUE(g.checkAndReorderPoints());
    ASSERT_EQ(g.planes.size(), 1u);
    expectSquareOutline(g.planes[0], 4.0);
    // The plane passes through the origin, so neither side is the far one and the sign of the
    // normal is left open.
    EXPECT_NEAR(std::abs(g.planes[0].normal.z()), 1.0, 1e-12);
    // The position is the fractional mean of the points; the plane's centre below is the same spot
    // in Cartesian coordinates, 0.5 * 4 = 2.
    EXPECT_TRUE(g.position.isApprox(Vector3d(0.5, 0.5, 0)));
    EXPECT_TRUE(g.planes[0].centre.isApprox(Vector3d(2, 2, 0)));

    // the normal points away from the origin's side
    GuideToTheEye far = planeGuide({{0, 0, 0.5}, {0, 1, 0.5}, {1, 0, 0.5}});
    ASSERT_TRUE(far.checkAndReorderPoints());
    // In the order given, (p2 - p1) x (p3 - p1) points along -z, towards the origin, so a normal
    // taken straight from the input order would fail.
    EXPECT_NEAR(far.planes[0].normal.z(), 1.0, 1e-12);
}

TEST(GuideToTheEye, RefusedPointSets)
{
    struct Case
    {
        const char* what;
        std::vector<Vector3d> points;
        bool accepted;
    };
    const double off = 1.0 / 4.0; // fractional per Angstrom in a cell of edge 4
    // The last two sets bracket the tolerance as a distance in Angstrom: 0.0005 A is 0.000125 in
    // fractional z and passes, 0.002 A is 0.0005 and does not.
    const Case cases[] = {
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, false},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, false},
        {"coincident", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, false},
        {"0.0005 A off", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.0005 * off}}, true},
        {"0.002 A off", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.002 * off}}, false},
    };
    for (const Case& c : cases) {
        GuideToTheEye g = planeGuide(c.points);
        // Recognisable old values: a refused set must leave the previous position and plane
        // untouched.
        g.position = Vector3d(7, 7, 7);
        g.planes.emplace_back(Vector3d(1, 0, 0), 3.0);
        EXPECT_EQ(g.checkAndReorderPoints(), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(g.position, Vector3d(7, 7, 7)) << c.what;
            ASSERT_EQ(g.planes.size(), 1u) << c.what;
            EXPECT_EQ(g.planes[0].normal, Vector3d(1, 0, 0)) << c.what;
        }
    }
}

// Every further point off the plane is named (1-based), not only the first; a point 0.0009 A off
// still lies on it.
TEST(GuideToTheEye, OffPlanePointsAreAllReported)
{
    const double perA = 1.0 / 4.0; // fractional per Angstrom in a cell of edge 4
    GuideToTheEye g = planeGuide(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.01 * perA}, {0.5, 0.5, 0.0009 * perA}, {0.2, 0, -0.01 * perA}});
    // The stale 99 shows that the call replaces the list rather than appending to it.
    std::vector<int> off{99};
    EXPECT_FALSE(g.checkAndReorderPoints(&off));
    // Point 5 is within tolerance. Point 6 lies below the plane, so deviations count on both
    // sides.
    EXPECT_EQ(off, (std::vector<int>{4, 6}));
    EXPECT_TRUE(g.planes.empty());

    GuideToTheEye line = planeGuide({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}});
    EXPECT_FALSE(line.checkAndReorderPoints(&off));
    // The first three points are collinear and define no plane, so no point can be reported as off
    // it; the 4 and 6 from the previous call must be gone.
    EXPECT_TRUE(off.empty());
}

TEST(GuideToTheEye, BoxFaces)
{
    GuideToTheEye box("box");
    box.calcVectors(4, 4, 4, 90, 90, 90);
    box.position = Vector3d(0.5, 0.5, 0.5);
    // vector1 holds full extents centred on the position, so 0.5 -+ 1/2 spans 0 to 1 along each
    // axis.
    box.vector1 = Vector3d(1, 1, 1);
    box.createBox();
    ASSERT_EQ(box.planes.size(), 6u);
    // z = 0, z = 1, y = 0, y = 1, x = 0, x = 1 (fractional)
    const int axis[] = {2, 2, 1, 1, 0, 0};
    for (size_t i = 0; i < 6; ++i) {
        const Plane& p = box.planes[i];
        expectSquareOutline(p, 4.0);
        // Faces come in pairs per axis, the lower one first: i = 3 is the face y = 4 in Cartesian
        // coordinates.
        EXPECT_NEAR(std::abs(p.normal(axis[i])), 1.0, 1e-12) << i;
        for (const Vector3d& v : p.vertices)
            EXPECT_NEAR(v(axis[i]), i % 2 ? 4.0 : 0.0, 1e-12) << i;
    }
    EXPECT_TRUE(box.points.empty());
    EXPECT_EQ(box.position, Vector3d(0.5, 0.5, 0.5));

    GuideToTheEye flat("box");
    flat.calcVectors(4, 4, 4, 90, 90, 90);
    flat.vector1 = Vector3d(1, 1, 0); // no height: only the two faces that are squares
    flat.createBox();
    // With zero height the four side faces collapse to 4 by 0 and are dropped, leaving the two z
    // faces.
    EXPECT_EQ(flat.planes.size(), 2u);
}
