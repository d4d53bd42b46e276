/*
 * Draws colour maps as surfaces over the base spanned by u and v and checks the triangles left in
 * the scene's mesh arrays. grid() makes a uniform map and draw() places it at the origin with
 * height scale 10, so a vertex's z is directly the height. The tests cover the number of vertices,
 * the scaling of heights by the colour range, empty or undefined ranges, and coordinate lists too
 * short for the grid.
 */
#include "scene_checks.h"
#include "view3d/glmap3d.h"
#include "view3d/glscene.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

using scenechecks::vertices;

namespace {
const Eigen::Vector3d u(3, 0, 0), v(0, 2, 0);

QCPColorMapData grid(int nk, int nv, double fill)
{
    QCPColorMapData d(nk, nv, QCPRange(0, 1), QCPRange(0, 1));
    d.fill(fill);
    return d;
}

// Heights of the drawn vertices over the base plane z = 0 (the normal of u x v is +z).
std::vector<double> heights(const GLScene& s)
{
    std::vector<double> h;
    for (const auto& x : vertices(s.meshVertices))
        h.push_back(x.position.z());
    return h;
}

void draw(GLScene& s, const QCPColorMapData& d, QCPRange range, std::vector<double> x = {}, std::vector<double> y = {})
{
    GLMap3d(QString(), &s, Eigen::Vector3d::Zero(), d, range, QCPColorGradient(QCPColorGradient::gpJet), u, v, 10, x, y,
            100);
}
} // namespace

TEST(GLMap3d, CellsVerticesAndIndices)
{
    GLScene s;
    draw(s, grid(3, 3, 0.5), QCPRange(0, 1));
    // A 3 x 3 grid has 2 x 2 cells, and 24 / 4 = 6 vertices for each: two triangles that share no
    // vertices.
    EXPECT_EQ(s.meshVertexCount, 24);
    EXPECT_EQ(s.meshIndices.size(), 24u);
    EXPECT_EQ(scenechecks::badIndex(s), "");
    for (const auto& x : vertices(s.meshVertices)) {
        EXPECT_NEAR(x.normal.norm(), 1, 1e-6);
        // The keys run along u, so x stays between 0 and its length 3.
        EXPECT_GE(x.position.x(), -1e-9);
        EXPECT_LE(x.position.x(), 3 + 1e-9);
        EXPECT_EQ(x.colour[3], 1);
    }
    // One key or one value alone spans no cell, so nothing is drawn.
    GLScene few;
    draw(few, grid(1, 5, 0), QCPRange(0, 1));
    draw(few, grid(5, 1, 0), QCPRange(0, 1));
    EXPECT_EQ(few.meshVertexCount, 0);
}

TEST(GLMap3d, HeightsOverTheColourRange)
{
    // For the range -2 to 1, plain heights follow 10 * value / 2, with 2 the larger absolute
    // bound: 1 gives 5. With key coordinates they are counted from the lower bound and fit 10 *
    // (value + 2) / 4: 1 gives 7.5 and -2 gives 0.
    struct Case {
        double value;
        bool coordinates;
        double height;
    } cases[] = {{1, false, 5}, {-2, false, -10}, {0, false, 0}, {1, true, 7.5}, {-2, true, 0}};
    for (const Case& c : cases) {
        GLScene s;
        const std::vector<double> x = c.coordinates ? std::vector<double>{0, 0.5, 1} : std::vector<double>{};
        draw(s, grid(3, 3, c.value), QCPRange(-2, 1), x);
        for (double h : heights(s))
            EXPECT_NEAR(h, c.height, 1e-5) << c.value << " " << c.coordinates;
    }
}

TEST(GLMap3d, EmptyRangesGiveAFlatFiniteSurface)
{
    GLScene s;
    draw(s, grid(3, 3, 4), QCPRange(0, 0), {0, 0.5, 1});
    // Here the keys have no span over which they could be spread.
    QCPColorMapData flatKeys(3, 3, QCPRange(2, 2), QCPRange(0, 1));
    draw(s, flatKeys, QCPRange(0, 1));
    QCPColorMapData holes = grid(3, 3, 0.5);
    holes.setCell(1, 1, std::nan(""));
    draw(s, holes, QCPRange(0, 1));
    draw(s, grid(3, 3, 0.5), QCPRange(std::nan(""), 1));
    // Each of the four draws still yields its full 24 vertices; bad input flattens the surface and
    // does not remove it.
    EXPECT_EQ(s.meshVertexCount, 4 * 24);
    EXPECT_EQ(scenechecks::nonFinite(s), "");
}

TEST(GLMap3d, ShortCoordinateListsAreNotRead)
{
    GLScene s;
    // Two keys and one value are given for a 4 x 4 grid, whose 3 x 3 cells need 9 * 6 vertices.
    draw(s, grid(4, 4, 0.5), QCPRange(0, 1), {0, 1}, {0.5});
    EXPECT_EQ(s.meshVertexCount, 9 * 6);
    double xmax = 0;
    for (const auto& x : vertices(s.meshVertices))
        xmax = std::max(xmax, x.position.x());
    EXPECT_NEAR(xmax, 3, 1e-6); // the grid's own key coordinates over its key range
}
