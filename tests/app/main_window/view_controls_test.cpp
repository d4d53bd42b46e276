// The arithmetic of the 3-D view controls, checked against closed forms: Rodrigues' rotation formula for
// the shortest arc, and the box of the cell range worked out by hand.
#include "app/main_window/view_controls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

// Rotation by the angle between u and v about u x v, which carries u onto v (Rodrigues).
Matrix3d rodrigues(const Vector3d& u, const Vector3d& v)
{
    const Vector3d a = u.normalized(), b = v.normalized();
    const Vector3d axis = a.cross(b);
    // a and b have length 1, so s and c are the sine and cosine of the angle between them.
    const double s = axis.norm(), c = a.dot(b);
    // Cross-product matrix of the axis as it stands, not normalized, so k already carries one
    // factor s; that is why the squared term is divided by s * s. For u = x and v = y, s = 1 and c
    // = 0, and x goes to x + y - x = y. Parallel or opposite vectors make s zero, so callers must
    // leave them out.
    Matrix3d k;
    k << 0, -axis.z(), axis.y(), axis.z(), 0, -axis.x(), -axis.y(), axis.x(), 0;
    return Matrix3d::Identity() + k + k * k * ((1 - c) / (s * s));
}

struct Cell
{
    Vector3d a, b, c;
    // Reciprocal axis i (0 to 2, unchecked) without the factor 2 pi, so a* . a = 1 and a* . b = 0.
    // The orthorhombic cell below gives c* = (0, 0, 0.1). The cell volume v must not be zero.
    Vector3d star(int i) const
    {
        const double v = a.dot(b.cross(c));
        const Vector3d r[] = {b.cross(c) / v, c.cross(a) / v, a.cross(b) / v};
        return r[i];
    }
};

TEST(ViewAlong, ShortestArcOntoTheUnrotatedLineOfSight)
{
    const Cell cells[] = {
        {{4, 0, 0}, {0, 5, 0}, {0, 0, 10}},                        // orthorhombic
        {{3, 0, 0}, {-1.5, 1.5 * std::sqrt(3.0), 0}, {0, 0, 4.9}}, // hexagonal
        {{5.1, 0, 0}, {0.8, 6.2, 0}, {-1.1, 0.7, 7.3}},            // triclinic
    };
    for (const Cell& cell : cells) {
        const Vector3d cStar = cell.star(2);
        const Vector3d dirs[] = {cell.a, cell.b, cell.c, cell.star(0), cell.star(1)};
        for (const Vector3d& d : dirs) {
            const auto r = viewcontrols::viewAlongRotation(d, cStar);
            ASSERT_TRUE(r);
            EXPECT_NEAR((*r * d.normalized() - cStar.normalized()).norm(), 0, 1e-12);
            EXPECT_NEAR((*r * r->transpose() - Matrix3d::Identity()).norm(), 0, 1e-12);
            // Together with the orthogonality above, a determinant of +1 rules out a mirror image.
            EXPECT_NEAR(r->determinant(), 1, 1e-12);
            // Carrying d onto c* leaves any turn about c* open; only the comparison with the
            // formula pins the shortest arc. It is skipped where d already lies along c*, as c
            // does in the first two cells, because the formula would divide by zero.
            if ((d.normalized() - cStar.normalized()).norm() > 1e-9) {
                EXPECT_NEAR((*r - rodrigues(d, cStar)).norm(), 0, 1e-9);
            }
        }
        // Along c* the view is the unrotated one.
        EXPECT_NEAR((*viewcontrols::viewAlongRotation(cStar * 3.0, cStar) - Matrix3d::Identity()).norm(), 0,
                    1e-12);
    }
}

TEST(ViewAlong, OppositeDirectionIsAHalfTurnAndZeroVectorsGiveNone)
{
    const Vector3d cStar(0, 0, 0.1);
    // For opposite vectors the cross product vanishes and any axis perpendicular to c* will do, so
    // the checks ask only for the mapping and a proper rotation, not for one matrix.
    const auto r = viewcontrols::viewAlongRotation(-cStar, cStar);
    ASSERT_TRUE(r);
    EXPECT_NEAR((*r * Vector3d(0, 0, -1) - Vector3d(0, 0, 1)).norm(), 0, 1e-12);
    EXPECT_NEAR(r->determinant(), 1, 1e-12);
    EXPECT_FALSE(viewcontrols::viewAlongRotation(Vector3d::Zero(), cStar));
    EXPECT_FALSE(viewcontrols::viewAlongRotation(cStar, Vector3d::Zero()));
}

TEST(CellRangeBox, LargestExtentAtTheViewsAspect)
{
    struct Case
    {
        viewcontrols::CellRange range;
        double a, b, c;
        int w, h;
        // Expected half sizes of the box. The shorter side of the view gets M, the largest extent,
        // and the other is scaled by the aspect. In the second case the extents are 2 * 4, 1 * 5
        // and 0.5 * 10, so M = 8 and x = 8 * 800 / 400 = 16.
        double x, y;
    };
    const Case cases[] = {
        {{0, 1, 0, 1, 0, 1}, 4, 5, 10, 800, 400, 20, 10},  // wide view: M = 10 on the height
        {{-1, 1, 0, 1, 0, 0.5}, 4, 5, 10, 800, 400, 16, 8},
        {{0, 3, 0, 1, 0, 1}, 4, 5, 10, 300, 600, 12, 24},  // tall view: M = 12 on the width
        {{0, 1, 0, 1, 0, 1}, 4, 5, 10, 500, 500, 10, 10},  // square
    };
    for (const Case& c : cases) {
        const auto box = viewcontrols::cellRangeBox(c.range, c.a, c.b, c.c, c.w, c.h);
        ASSERT_TRUE(box);
        EXPECT_DOUBLE_EQ(box->xmin, -c.x);
        EXPECT_DOUBLE_EQ(box->xmax, c.x);
        EXPECT_DOUBLE_EQ(box->ymin, -c.y);
        EXPECT_DOUBLE_EQ(box->ymax, c.y);
        EXPECT_DOUBLE_EQ(box->zmin, -100);
        EXPECT_DOUBLE_EQ(box->zmax, 100);
    }
}

// A zero width or height leaves no aspect, and a zero cell no extent. NaN needs its own case,
// since it is neither equal to nor below zero.
TEST(CellRangeBox, NoBoxForAHiddenViewOrAPhaseWithoutCell)
{
    const viewcontrols::CellRange unit{0, 1, 0, 1, 0, 1};
    EXPECT_FALSE(viewcontrols::cellRangeBox(unit, 4, 5, 10, 0, 400));
    EXPECT_FALSE(viewcontrols::cellRangeBox(unit, 4, 5, 10, 800, 0));
    EXPECT_FALSE(viewcontrols::cellRangeBox(unit, 0, 0, 0, 800, 400));
    EXPECT_FALSE(viewcontrols::cellRangeBox(unit, std::nan(""), 5, 10, 800, 400));
}

TEST(ScenePosition, OriginInTheMiddleOfTheDisplayedRange)
{
    const Vector3d a(4, 0, 0), b(0, 5, 0), c(0, 0, 10);
    EXPECT_EQ(viewcontrols::scenePosition({0.5, 0.5, 0.5}, a, b, c, {0, 1, 0, 1, 0, 1}), Vector3d(0, 0, 0));
    EXPECT_EQ(viewcontrols::scenePosition({0, 0, 0}, a, b, c, {0, 1, 0, 1, 0, 1}), Vector3d(-2, -2.5, -5));
    // Each coordinate counts from the middle of its range: (0.25 - 0) * 4 = 1, (0 - 1) * 5 = -5,
    // (1 - 0.5) * 10 = 5.
    EXPECT_EQ(viewcontrols::scenePosition({0.25, 0, 1}, a, b, c, {-1, 1, 0, 2, 0, 1}), Vector3d(1, -5, 5));
}

} // namespace
