#include "model/plane.h"

#include <gtest/gtest.h>

#include <cmath>

using Eigen::Vector3d;

namespace {

Plane squareOutline()
{
    Plane p(Vector3d(0, 0, 1), 0.0);
    p.vertices = {Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 1, 0), Vector3d(1, 0, 0)};
    return p;
}

void expectVec(const Vector3d& actual, const Vector3d& expected, double tol = 1e-12)
{
    EXPECT_LT((actual - expected).norm(), tol) << actual.transpose() << " vs " << expected.transpose();
}

} // namespace

TEST(Plane, NormalAndDistance)
{
    Plane p(Vector3d(0, 0, 2), 3.0);
    expectVec(p.normal, Vector3d(0, 0, 1));
    EXPECT_EQ(p.constant, -3.0);
    expectVec(p.point1, Vector3d(0, 0, 3));
    expectVec(p.origin, Vector3d(0, 0, 3));
    expectVec(p.point2, Vector3d(0, 1, 3));
    EXPECT_TRUE(p.points.empty() && p.vertices.empty() && p.successor.isEmpty());
}

TEST(Plane, NormalAndPointKeepsNormal)
{
    // The plane x = -2: normal . x + constant = 0 with constant = +2 (it used to be -2, the plane x = 2).
    Plane p(Vector3d(2, 0, 0), Vector3d(-2, 0, 0));
    expectVec(p.normal, Vector3d(1, 0, 0));
    EXPECT_EQ(p.constant, 2.0);
    expectVec(p.origin, Vector3d(-2, 0, 0));
}

// The plane through a point contains it for every sign of the normal, of the point's coordinates and of
// normal . point; three such planes through one point meet in that point.
TEST(Plane, NormalAndPointContainsThePoint)
{
    const Vector3d normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, -3, 0}, {0, 0, 2}, {1, -2, 0.5}, {-1, -1, -1}};
    const Vector3d points[] = {{2, 0, 0}, {-2, 0, 0}, {0.5, -1.5, 2}, {-1, 3, -4}, {0, 0, 0}, {-0.3, -0.2, -0.1}};
    for (const Vector3d& n : normals)
        for (const Vector3d& x : points) {
            const Plane p(n, x);
            EXPECT_NEAR(p.normal.dot(x) + p.constant, 0.0, 1e-12) << n.transpose() << " | " << x.transpose();
            EXPECT_NEAR(p.normal.norm(), 1.0, 1e-15);
            // the same plane as the normal-and-distance form with the signed distance n . x / |n|
            const Plane q(n, n.dot(x) / n.norm());
            EXPECT_NEAR(p.constant, q.constant, 1e-12);
            EXPECT_NEAR(q.normal.dot(x) + q.constant, 0.0, 1e-12);
        }
    for (const Vector3d& x : points) {
        const Plane a(Vector3d(-1, 0, 0), x), b(Vector3d(0, 1, -1), x), c(Vector3d(0.2, -1, -3), x);
        expectVec(a.triplePoint(b, c), x, 1e-12);
    }
}

TEST(Plane, EdgeConstructor)
{
    Plane p(Vector3d(1, 0, 0), Vector3d(1, 1, 0), 0, 1);
    expectVec(p.direction, Vector3d(0, 1, 0));
    expectVec(p.axis, Vector3d(0, 0, 1));
    expectVec(p.normal, Vector3d(1, 0, 0));
    EXPECT_NEAR(p.constant, -1.0, 1e-15);
    Plane q(Vector3d(-1, 0, 0), Vector3d(-1, 1, 0), 0, 1);
    expectVec(q.normal, Vector3d(-1, 0, 0));
    EXPECT_NEAR(q.constant, -1.0, 1e-15);
    // A frame turned by 90 degrees: the beam axis RotX(-90) (0, 0, 1) = (0, 1, 0).
    Plane r(Vector3d(0, 0, 2), Vector3d(1, 0, 2), 90, 1);
    expectVec(r.axis, Vector3d(0, 1, 0));
    EXPECT_EQ(r.frameAngle, 90);
}

TEST(Plane, Parallelism)
{
    Plane x1(Vector3d(1, 0, 0), 1.0), x2(Vector3d(-1, 0, 0), 1.0), y1(Vector3d(0, 1, 0), 2.0),
        y2(Vector3d(0, 1, 0), 5.0), z1(Vector3d(0, 0, 1), 1.0), s(Vector3d(1, 1, 0), 1.0);
    EXPECT_TRUE(x1.planesAreParallel(x2));
    EXPECT_FALSE(x1.planesAreParallel(y1));
    EXPECT_FALSE(y1.planesAreParallel(x1));
    EXPECT_FALSE(s.planesAreParallel(x1));
    // Normals without an x component are compared on their largest component instead.
    EXPECT_TRUE(y1.planesAreParallel(y2));
    EXPECT_FALSE(y1.planesAreParallel(z1));
    Plane tilted(Vector3d(1e-17, 1, 0), 1.0);
    EXPECT_TRUE(tilted.planesAreParallel(y2));
}

TEST(Plane, TriplePoint)
{
    Plane x(Vector3d(1, 0, 0), 1.0), y(Vector3d(0, 1, 0), 2.0), z(Vector3d(0, 0, 1), 3.0),
        x2(Vector3d(1, 0, 0), 2.0);
    expectVec(x.triplePoint(y, z), Vector3d(1, 2, 3));
    expectVec(x.triplePoint(x2, z), Vector3d::Zero());
    Plane y2(Vector3d(0, 1, 0), 7.0);
    expectVec(z.triplePoint(y, y2), Vector3d::Zero()); // parallel planes without an x component
    Plane slanted(Vector3d(1, 1, 1), std::sqrt(3.0));  // x + y + z = 3
    expectVec(x.triplePoint(y, slanted), Vector3d(1, 2, 0));
}

TEST(Plane, Area)
{
    Plane p = squareOutline();
    EXPECT_NEAR(p.calculateArea(), 1.0, 1e-15);
    p.vertices.resize(2);
    EXPECT_EQ(p.calculateArea(), 0.0);
}

TEST(Plane, OrderVerticesOfSquare)
{
    Plane p(Vector3d(0, 0, 1), 0.0);
    p.points = {Vector3d(1, 1, 0), Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)};
    p.orderVertices();
    ASSERT_EQ(p.vertices.size(), 4u);
    expectVec(p.vertices[0], Vector3d(0, 1, 0));
    expectVec(p.vertices[1], Vector3d(1, 1, 0));
    expectVec(p.vertices[2], Vector3d(1, 0, 0));
    expectVec(p.vertices[3], Vector3d(0, 0, 0));
    EXPECT_EQ(p.successor.value(3), 0);
    EXPECT_EQ(p.successor.value(0), 2);
    EXPECT_EQ(p.successor.value(2), 1);
    EXPECT_EQ(p.successor.value(1), 3);
    expectVec(p.centre, Vector3d(0.5, 0.5, 0));
    EXPECT_NEAR(p.calculateArea(), 1.0, 1e-12);
}

TEST(Plane, OrderVerticesOfHexagonInTiltedPlane)
{
    // A regular hexagon in the plane x + y + z = 0 (dominant axis x), points given shuffled.
    const Vector3d n = Vector3d(1, 1, 1).normalized();
    const Vector3d e1 = Vector3d(1, -1, 0).normalized(), e2 = n.cross(e1);
    Plane p(n, 0.0);
    for (int k : {0, 3, 1, 5, 2, 4})
        p.points.push_back(std::cos(k * M_PI / 3) * e1 + std::sin(k * M_PI / 3) * e2);
    p.orderVertices();
    ASSERT_EQ(p.vertices.size(), 6u);
    EXPECT_NEAR(p.calculateArea(), 3 * std::sqrt(3.0) / 2, 1e-12);
    expectVec(p.centre, Vector3d::Zero(), 1e-12);
    // Neighbours in the outline are one edge (length 1) apart.
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR((p.vertices[k] - p.vertices[(k + 1) % 6]).norm(), 1.0, 1e-12);
}

TEST(Plane, OrderVerticesDegenerate)
{
    Plane p(Vector3d(0, 0, 1), 0.0);
    p.orderVertices();
    EXPECT_TRUE(p.vertices.empty());
    EXPECT_TRUE(p.centre.allFinite());
    p.points = {Vector3d(2, 0, 0), Vector3d(1, 1, 0)};
    p.orderVertices();
    ASSERT_EQ(p.vertices.size(), 2u);
    expectVec(p.vertices[0], Vector3d(1, 1, 0));
    EXPECT_EQ(p.successor.value(1), 0);
    EXPECT_EQ(p.successor.value(0), 0);
    p.points = {Vector3d(3, 4, 0)};
    p.orderVertices();
    ASSERT_EQ(p.vertices.size(), 1u);
    expectVec(p.centre, Vector3d(3, 4, 0));
}

TEST(Plane, InsideTriangle)
{
    Plane p(Vector3d(0, 0, 1), 0.0);
    p.vertices = {Vector3d(0, 0, 0), Vector3d(2, 1, 0), Vector3d(0, 2, 0)};
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(2, 1, 0)));   // a vertex
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(1, 0.5, 0))); // on the slanted edge
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(0.5, 0.7, 0)));
    // Level with the vertex (2, 1) but well inside: the edges meeting there must not count twice.
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(0.5, 1, 0)));
    EXPECT_FALSE(p.liesWithinVertices(Vector3d(3, 1, 0)));
    // On the line of an edge but beyond its end point.
    EXPECT_FALSE(p.liesWithinVertices(Vector3d(-1, -0.5, 0)));
    EXPECT_FALSE(p.liesWithinVertices(Vector3d(4, 2, 0)));
}

TEST(Plane, InsideSquareBoundary)
{
    Plane p = squareOutline();
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(1, 0.5, 0)));
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(0.5, 0, 0)));
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(0, 0.5, 0)));
    EXPECT_TRUE(p.liesWithinVertices(Vector3d(0.5, 0.5, 0)));
    EXPECT_FALSE(p.liesWithinVertices(Vector3d(0.5, -0.01, 0)));
    EXPECT_FALSE(p.liesWithinVertices(Vector3d(1.5, 0.5, 0)));
    Plane empty(Vector3d(0, 0, 1), 0.0);
    EXPECT_FALSE(empty.liesWithinVertices(Vector3d::Zero()));
}

TEST(Plane, RotatePlane)
{
    Plane p(Vector3d(0, 0, 1), 2.0);
    p.rotatePlane(Vector3d(0, 2, 0));
    expectVec(p.point1, Vector3d(0, 2, 0), 1e-12);
    expectVec(p.origin, Vector3d(0, 2, 0), 1e-12);
    expectVec(p.normal, Vector3d(0, 2, 0));
    EXPECT_NEAR(p.constant, -4.0, 1e-12);
}
