/*
 * Checks the cell edges, corner spheres, axis arrows and legend written into a GLScene by reading
 * its counts and arrays back. A cell block becomes 42-float instance records, in group 1 for edges
 * and group 0 for corners, while arrows and legend entries are objects in lists of their own. The
 * helper cell() builds a block on one skew lattice, and centre() gives the point that the block's
 * positions are measured from.
 */
#include "scene_checks.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glunitcell.h"

#include <QSettings>
#include <gtest/gtest.h>

using scenechecks::matrixAt;

namespace {
const Eigen::Vector3d A(4, 0, 0), B(-2, 3.4641016151377544, 0), C(0.5, 0.3, 6);

struct Range {
    double x0, x1, y0, y1, z0, z1;
};

GLUnitCell cell(GLScene& s, Range r, bool colored = false, bool all = true)
{
    return GLUnitCell(&s, A, B, C, 0.02, r.x0, r.x1, r.y0, r.y1, r.z0, r.z1, colored, all, 6);
}

Eigen::Vector3d centre(Range r) { return ((r.x0 + r.x1) * A + (r.y0 + r.y1) * B + (r.z0 + r.z1) * C) / 2; }

// Instance colour (color1) of bond record k.
Eigen::Vector4d bondColour(const GLScene& s, int k)
{
    // The colour takes floats 32 to 35 of a 42-float record: for k = 4 they start at 4 * 42 + 32 =
    // 200.
    const float* p = &s.instances[1][size_t(42 * k + 32)];
    return Eigen::Vector4d(p[0], p[1], p[2], p[3]);
}
} // namespace

TEST(GLUnitCell, EdgeAndCornerCounts)
{
    // Bounds shrink to whole cells: -0.5..1.5 becomes 0..1. A block of nx * ny * nz cells has nx *
    // (ny + 1) * (nz + 1) edges along a and likewise for b and c, so two cells in a row give 8 + 6
    // + 6 = 20. Spheres mark only the eight corners of the block.
    struct Case {
        Range r;
        bool all;
        int edges, corners;
    } cases[] = {
        {{0, 1, 0, 1, 0, 1}, true, 12, 8},
        {{-3.2, 5.5, 0.1, 0.2, 7, 9}, false, 12, 8}, // only the cell at the origin
        {{0, 2, 0, 1, 0, 1}, true, 20, 8},           // the shared face's edges once
        {{-0.0005, 1.0005, 0, 1, 0, 1}, true, 12, 8},
        {{-0.5, 1.5, 0, 1, 0, 1}, true, 12, 8},
        {{0.2, 0.8, 0, 1, 0, 1}, true, 0, 0}, // rounds to 1..0: nothing
        {{0, 3, 0, 2, 0, 2}, true, 3 * 3 * 3 + 2 * 4 * 3 + 2 * 4 * 3 * 1 + 0, 8},
    };
    // 3 x 2 x 2 cells: along a 3 * 3 * 3 edges, along b 4 * 2 * 3, along c 4 * 3 * 2.
    cases[6].edges = 3 * 3 * 3 + 4 * 2 * 3 + 4 * 3 * 2;
    for (const Case& c : cases) {
        GLScene s;
        GLUnitCell u = cell(s, c.r, false, c.all);
        // An empty block is still ok(): it has no edges, but nothing was refused.
        EXPECT_TRUE(u.ok());
        EXPECT_EQ(s.instanceCount[1], c.edges);
        EXPECT_EQ(int(u.edgeMidpoints.size()), c.edges);
        EXPECT_EQ(s.instanceCount[0], c.corners);
        EXPECT_TRUE(s.actors.empty());
    }
}

TEST(GLUnitCell, EdgesAreCentredOnTheBlockAndDistinct)
{
    GLScene s;
    const Range r{-0.5, 1.5, 0, 1, 0, 1};
    GLUnitCell u = cell(s, r);
    const Eigen::Vector3d Cb = centre(r);
    // Edge midpoints of the cell at the origin, shifted by the centre of -0.5..1.5 (not of 0..1).
    EXPECT_TRUE(u.edgeMidpoints[0].isApprox(A / 2 - Cb, 1e-12));
    for (size_t i = 0; i < u.edgeMidpoints.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT((u.edgeMidpoints[i] - u.edgeMidpoints[j]).norm(), 1e-6);
    // Corner spheres at the block corners, X fastest.
    EXPECT_TRUE(matrixAt(s.instances[0], 0).topRightCorner(3, 1).isApprox(-Cb, 1e-6));
    EXPECT_TRUE(matrixAt(s.instances[0], 42).topRightCorner(3, 1).isApprox(A - Cb, 1e-6));
    EXPECT_TRUE(matrixAt(s.instances[0], 7 * 42).topRightCorner(3, 1).isApprox(A + B + C - Cb, 1e-6));
}

TEST(GLUnitCell, OriginEdgesColouredUnlessAnEarlierCellDrewThem)
{
    const Eigen::Vector4d red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), black(0, 0, 0, 1);
    {
        GLScene s;
        cell(s, {0, 1, 0, 1, 0, 1}, true);
        EXPECT_EQ(bondColour(s, 0), red);
        EXPECT_EQ(bondColour(s, 4), green);
        EXPECT_EQ(bondColour(s, 8), blue);
        EXPECT_EQ(bondColour(s, 1), black);
    }
    {
        GLScene s;
        // Cells are visited from x = -1, so the neighbour draws the face at x = 0 first, including
        // the origin's b and c edges, in black. Only the a edge is new to the origin cell and gets
        // its colour.
        GLUnitCell u = cell(s, {-1, 1, 0, 1, 0, 1}, true);
        int red_ = 0, coloured = 0;
        for (int k = 0; k < s.instanceCount[1]; ++k) {
            if (bondColour(s, k) == red) ++red_;
            if (bondColour(s, k) != black) ++coloured;
        }
        EXPECT_EQ(red_, 1);
        EXPECT_EQ(coloured, 1);
    }
}

// Dark: grey edges, black corners. The flag is the caller's; a contrary settings store changes nothing.
TEST(GLUnitCell, DarkModeGreyEdgesBlackCorners)
{
    for (bool dark : {true, false}) {
        // The store holds the opposite of the flag while the cell is built, so a constructor that
        // read it would give the wrong colour. The key is removed straight after so that later
        // tests do not meet it.
        QSettings().setValue(QStringLiteral("Quorvex/view/darkMode"), !dark);
        GLScene s;
        GLUnitCell(&s, A, B, C, 0.02, 0, 1, 0, 1, 0, 1, false, true, 6, dark);
        QSettings().remove(QStringLiteral("Quorvex/view/darkMode"));
        EXPECT_EQ(bondColour(s, 0), dark ? Eigen::Vector4d(0.5, 0.5, 0.5, 1) : Eigen::Vector4d(0, 0, 0, 1)) << dark;
        EXPECT_EQ(s.instances[0][32], 0.f);
        EXPECT_EQ(s.instances[0][35], 1.f);
    }
}

TEST(GLUnitCell, HugeOrUndefinedBlocksDrawNothing)
{
    GLScene s;
    // This block has about 3 * 1000 * 1001 * 1001 = 3.0e9 edges, more than a 32-bit int can count,
    // so its size has to be judged before anything is stored.
    GLUnitCell huge = cell(s, {0, 1000, 0, 1000, 0, 1000});
    EXPECT_FALSE(huge.ok());
    EXPECT_FALSE(huge.why().isEmpty());
    GLUnitCell nan = cell(s, {0, std::nan(""), 0, 1, 0, 1});
    EXPECT_FALSE(nan.ok());
    // 1e300 does not fit an integer type, and converting it would be undefined behaviour, so the
    // bound must be tested as a double.
    GLUnitCell far = cell(s, {0, 1e300, 0, 1, 0, 1});
    EXPECT_FALSE(far.ok());
    EXPECT_EQ(s.instanceCount[1] + s.instanceCount[0], 0);
}

TEST(GLCoordinates, ArrowsOfLengthTwoScaleAlongTheAxes)
{
    GLScene s;
    GLCoordinates(&s, A, B, C, 0.07, 0.2, 0.55, 1.5, 99, 8);
    ASSERT_EQ(s.axisActors.size(), 3u);
    const char* names[3] = {"a", "b", "c"};
    const Eigen::Vector3d axes[3] = {A, B, C};
    for (int i = 0; i < 3; ++i) {
        GLObject* head = s.axisActors.at(i);
        EXPECT_EQ(head->name, QString::fromLatin1(names[i]));
        // The length of the cell axis drops out here: the tip is at 2 * 1.5 = 3 along the unit
        // vector and the head's base at 3 - 0.55 * 1.5 = 2.175.
        const Eigen::Vector3d u = axes[i].normalized();
        // The head base lies one scaled head length before the tip at 2 scale.
        EXPECT_TRUE(head->position.isApprox((3.0 - 0.55 * 1.5) * u, 1e-9));
    }
    for (int g = 0; g < GLScene::instancedGroups; ++g)
        EXPECT_EQ(s.instanceCount[size_t(g)], 0);
    EXPECT_GT(s.axesVertexCount, 0);
    EXPECT_EQ(scenechecks::badIndex(s), "");
}

TEST(GLLegend, SpheresStackedWithLabels)
{
    GLScene s;
    GLLegend(&s, {QStringLiteral("Fe"), QStringLiteral("O")}, {4, 8}, {RgbaColor(255, 0, 0), RgbaColor(0, 0, 255)}, 1.0,
             6);
    ASSERT_EQ(s.legendActors.size(), 2u);
    auto* first = static_cast<GLSphere*>(s.legendActors.at(0));
    auto* second = static_cast<GLSphere*>(s.legendActors.at(1));
    EXPECT_NEAR(first->radius, 0.1, 1e-12);
    EXPECT_NEAR(second->radius, 0.2, 1e-12);
    EXPECT_TRUE(second->position.isApprox(Eigen::Vector3d(0, -0.5, 0)));
    EXPECT_TRUE(first->labelOffset.isApprox(Eigen::Vector3d(0.24, -0.1, 0)));
    EXPECT_TRUE(first->showLabel);
    EXPECT_TRUE(first->hasColor(Eigen::Vector4d(0, 0, 0, 1)));
    EXPECT_EQ(first->labelFont.weight(), 50);
    // Each sphere at resolution 6 takes 7 * 7 = 49 vertices.
    EXPECT_EQ(s.legendVertexCount, 2 * 49);
    GLLegend(&s, {}, {}, {}, 1.0, 6);
    GLLegend(&s, {QStringLiteral("Fe")}, {}, {RgbaColor(255, 0, 0)}, 1.0, 6); // no size: left out
    EXPECT_EQ(s.legendActors.size(), 2u);
}
