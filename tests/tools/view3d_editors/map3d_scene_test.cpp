// The 3-D map's scene without a window: the controls a window starts with, the two axis styles and the
// surface's place and height, checked against the frame vectors the map is given.
#include "tools/view3d_editors/map3d_scene.h"

#include "view3d/glbond.h"
#include "view3d/globject.h"
#include "view3d/glscene.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using map3dscene::Controls;

// A frame with a along x and b along y, as a cell of 90 degree angles gives it.
map3dscene::Frame frame(double a, double b, double c)
{
    map3dscene::Frame f;
    f.a = Eigen::Vector3d(a, 0, 0);
    f.b = Eigen::Vector3d(0, b, 0);
    f.cStar = Eigen::Vector3d(0, 0, 1 / c);
    f.cellA = a;
    return f;
}

// A 3 x 3 grid over keys and values (0, 1) with one top value 2 in the middle and 1 elsewhere; colour
// range (0, 2).
Map3dSource source(QCPRange x, QCPRange y, QCPRange keys = QCPRange(0, 1), QCPRange values = QCPRange(0, 1))
{
    Map3dSource s;
    s.data = QCPColorMapData(3, 3, keys, values);
    s.data.fill(1);
    s.data.setCell(1, 1, 2);
    s.dataRange = QCPRange(0, 2);
    s.xLabel = QStringLiteral("x");
    s.yLabel = QStringLiteral("y");
    s.xRange = x;
    s.yRange = y;
    return s;
}

std::vector<Eigen::Vector3d> meshPositions(const GLScene& s)
{
    std::vector<Eigen::Vector3d> p;
    for (std::size_t i = 0; i + 11 <= s.meshVertices.size(); i += 11)
        p.emplace_back(s.meshVertices[i], s.meshVertices[i + 1], s.meshVertices[i + 2]);
    return p;
}

const GLObject* labelNamed(const GLScene& s, const QString& name)
{
    for (const auto& e : s.labelActors)
        if (e.second->name == name) return e.second;
    return nullptr;
}

} // namespace

TEST(Map3dScene, StartingControlsFollowTheXLabel)
{
    const struct
    {
        const char* label;
        bool heads;
    } cases[] = {{"2\u03b8", false}, {"T", false}, {"H K L", false}, {"[0 k 0]", true}, {"h", true}, {"(h h 0)", true},
                 {"l (r.l.u.)", true}};
    for (const auto& c : cases) {
        const QString label = QString::fromUtf8(c.label);
        const Controls d = map3dscene::defaults(label);
        EXPECT_EQ(map3dscene::namesReciprocalAxis(label), c.heads) << c.label;
        EXPECT_DOUBLE_EQ(d.radius, c.heads ? 0.15 : 0.05) << c.label;
        EXPECT_DOUBLE_EQ(d.coneRadius, c.heads ? 0.6 : 0) << c.label;
        EXPECT_DOUBLE_EQ(d.coneLength, c.heads ? 1.5 : 0) << c.label;
        EXPECT_DOUBLE_EQ(d.labelPos, c.heads ? 2.0 : 4.0) << c.label;
        EXPECT_EQ(d.scale, 100);
    }
}

TEST(Map3dScene, StyleFollowsTheRangeSizes)
{
    EXPECT_TRUE(map3dscene::frameStyle(QCPRange(0, 1), QCPRange(0, 1)));
    EXPECT_TRUE(map3dscene::frameStyle(QCPRange(-0.5, 0.5), QCPRange(2, 3)));
    EXPECT_FALSE(map3dscene::frameStyle(QCPRange(-2, 2), QCPRange(0, 1)));
    EXPECT_FALSE(map3dscene::frameStyle(QCPRange(0, 1), QCPRange(0, 1.001)));
}

// Four edges, a sphere at each corner, the two labels just beyond the ends of the first x and y edges.
TEST(Map3dScene, FrameStyleDrawsEdgesCornersAndTwoLabels)
{
    GLScene scene;
    const map3dscene::Frame f = frame(20, 15, 20);
    Controls c;
    const map3dscene::Built b = map3dscene::build(scene, f, source(QCPRange(0, 1), QCPRange(0, 1)), c, false);
    EXPECT_TRUE(b.frame);
    EXPECT_EQ(b.axes, 4);
    EXPECT_EQ(b.spheres, 4);
    EXPECT_EQ(scene.instanceCount[GLScene::Cylinders], 4);
    EXPECT_EQ(scene.instanceCount[GLScene::Spheres], 4);
    ASSERT_EQ(scene.labelActors.size(), 2u);
    const Eigen::Vector3d C(10, 7.5, 1.0 / 40);
    const GLObject* x = labelNamed(scene, "x");
    const GLObject* y = labelNamed(scene, "y");
    ASSERT_TRUE(x && y);
    EXPECT_LT((x->position + x->labelOffset - (Eigen::Vector3d(20 + 0.125 * 4, 0, 0) - C)).norm(), 1e-9);
    EXPECT_LT((y->position + y->labelOffset - (Eigen::Vector3d(0, 15 + 0.125 * 4, 0) - C)).norm(), 1e-9);
    EXPECT_EQ(x->labelFont.pixelSize(), 13);
    EXPECT_EQ(x->textColor[0], 0.f); // black on the light background

    // The surface fills the frame; without grid coordinates its top (the colour range's upper end) stands
    // s/20 = 5 above the base plane, its other points 2.5.
    double lo = 1e9, hi = -1e9, xmin = 1e9, xmax = -1e9;
    for (const Eigen::Vector3d& p : meshPositions(scene)) {
        lo = std::min(lo, p.z() + C.z());
        hi = std::max(hi, p.z() + C.z());
        xmin = std::min(xmin, p.x() + C.x());
        xmax = std::max(xmax, p.x() + C.x());
    }
    EXPECT_NEAR(hi, 5, 1e-5);
    EXPECT_NEAR(lo, 2.5, 1e-5);
    EXPECT_NEAR(xmin, 0, 1e-5);
    EXPECT_NEAR(xmax, 20, 1e-5);

    // With grid coordinates the height is a (20) over the range from its lower end: the top 20, the rest 10.
    GLScene withValues;
    Map3dSource s = source(QCPRange(0, 1), QCPRange(0, 1));
    s.yValues = {0, 0.5, 1};
    EXPECT_DOUBLE_EQ(map3dscene::build(withValues, f, s, c, false).height, 20);
    hi = -1e9;
    for (const Eigen::Vector3d& p : meshPositions(withValues))
        hi = std::max(hi, p.z() + C.z());
    EXPECT_NEAR(hi, 20, 1e-4);
}

TEST(Map3dScene, AxesAndLabelsCanBeLeftOut)
{
    const map3dscene::Frame f = frame(4, 4, 4);
    for (const Map3dSource& s : {source(QCPRange(0, 1), QCPRange(0, 1)), source(QCPRange(-2, 2), QCPRange(-1, 3))}) {
        GLScene none, unlabelled;
        Controls c = map3dscene::defaults(QStringLiteral("h"));
        c.showAxes = false;
        const map3dscene::Built b = map3dscene::build(none, f, s, c, false);
        EXPECT_EQ(b.axes + b.spheres, 0);
        EXPECT_TRUE(none.labelActors.empty());
        EXPECT_TRUE(none.actors.empty());
        EXPECT_EQ(none.meshVertexCount, 4 * 6); // the surface only
        c.showAxes = true;
        c.showLabels = false;
        EXPECT_GT(map3dscene::build(unlabelled, f, s, c, false).axes, 0);
        EXPECT_TRUE(unlabelled.labelActors.empty());
    }
}

// Arrows from the origin along a and b, 4 beyond the ranges; an arrow against a only where the x range
// reaches below 0 (not for a lower bound of -1e-7); the surface placed by its grid coordinates.
TEST(Map3dScene, ArrowStyleDrawsArrowsWhereTheRangesReach)
{
    const map3dscene::Frame f = frame(5, 5, 5);
    const Controls c = map3dscene::defaults(QStringLiteral("h"));
    GLScene scene;
    const map3dscene::Built b = map3dscene::build(
        scene, f, source(QCPRange(-2, 2), QCPRange(0, 3), QCPRange(-2, 2), QCPRange(0, 3)), c, true);
    EXPECT_FALSE(b.frame);
    EXPECT_EQ(b.axes, 3);
    EXPECT_EQ(b.spheres, 1);
    EXPECT_DOUBLE_EQ(b.height, 10);
    const Eigen::Vector3d C = 0.5 * Eigen::Vector3d(0, 3 * 5, 0.2);
    const GLObject* x = labelNamed(scene, "x");
    ASSERT_NE(x, nullptr);
    const double g = 0.0075 * 13;
    // The x label 2 (the label position) beyond the head's base, shifted off the axis.
    const auto* head = dynamic_cast<const GLCone*>(x);
    ASSERT_NE(head, nullptr);
    EXPECT_LT((x->labelOffset - Eigen::Vector3d(2, -g, -g)).norm(), 1e-9);
    EXPECT_LT((head->position - (Eigen::Vector3d(2 * 5 + 4 - 1.5, 0, 0) - C)).norm(), 1e-9);
    EXPECT_EQ(x->textColor[0], 1.f); // white on the dark background
    double xmin = 1e9, xmax = -1e9, ymax = -1e9, hi = -1e9;
    for (const Eigen::Vector3d& p : meshPositions(scene)) {
        xmin = std::min(xmin, p.x() + C.x());
        xmax = std::max(xmax, p.x() + C.x());
        ymax = std::max(ymax, p.y() + C.y());
        hi = std::max(hi, p.z() + C.z());
    }
    EXPECT_NEAR(xmin, -10, 1e-5);
    EXPECT_NEAR(xmax, 10, 1e-5);
    EXPECT_NEAR(ymax, 15, 1e-5);
    EXPECT_NEAR(hi, 10, 1e-5);

    GLScene nearZero;
    EXPECT_EQ(map3dscene::build(nearZero, f, source(QCPRange(-1e-7, 2), QCPRange(0, 3)), c, false).axes, 2);
}

// A cell that gives no frame (a zero length, angles of no cell) draws nothing it cannot place.
TEST(Map3dScene, ADegenerateFrameWritesOnlyFiniteGeometry)
{
    for (const map3dscene::Frame& f : {frame(0, 4, 4), frame(std::nan(""), 4, 4)})
        for (const Map3dSource& s : {source(QCPRange(0, 1), QCPRange(0, 1)), source(QCPRange(-2, 2), QCPRange(0, 3))}) {
            GLScene scene;
            map3dscene::build(scene, f, s, map3dscene::defaults(QStringLiteral("h")), false);
            for (const std::vector<float>* array : {&scene.meshVertices, &scene.transparentVertices})
                for (float v : *array)
                    EXPECT_TRUE(std::isfinite(v));
            for (const auto& instances : scene.instances)
                for (float v : instances)
                    EXPECT_TRUE(std::isfinite(v));
        }
}
