// The intensity map's drawing: planes and titles, plane coordinates, refused widths, peaks at their
// reflections with the peak formula's height and width, one count per reflection (nuclear and k = 0
// magnetic parts summed, then the logarithm), satellites across layers, the 3-D grid's metric and the
// 3-D request's box and copy.
#include "tools/maps/intmap_render.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace intmap;

namespace {

constexpr double ln2 = 0.69314718055994531, pi = 3.14159265358979323846;

// Height of a peak of intensity I at its centre on its layer, from the formula itself.
double height(double I, double hres, double kres, double lres)
{
    return I * (ln2 / pi) / (lres * std::sqrt(hres * hres + kres * kres));
}

double at(QCPColorMapData& grid, double x, double y)
{
    int i = 0, j = 0;
    grid.coordToCell(x, y, &i, &j);
    return grid.cell(i, j);
}

double maximum(QCPColorMapData& g)
{
    double m = 0;
    for (int i = 0; i < g.keySize(); ++i)
        for (int j = 0; j < g.valueSize(); ++j)
            m = std::max(m, g.cell(i, j));
    return m;
}

Tables nuclear(std::initializer_list<std::pair<const char*, double>> entries)
{
    Tables t;
    t.nuclearMaps.emplace_back();
    for (const auto& [k, v] : entries)
        t.nuclearMaps[0].insert(k, v);
    return t;
}

Eigen::Matrix3d reciprocalOf(double a, double b, double c, double gammaDeg)
{
    // a along x, b in the x-y plane, c along z: the reciprocal vectors are the rows of the inverse.
    const double g = gammaDeg * pi / 180;
    Eigen::Matrix3d direct;
    direct.col(0) = Eigen::Vector3d(a, 0, 0);
    direct.col(1) = Eigen::Vector3d(b * std::cos(g), b * std::sin(g), 0);
    direct.col(2) = Eigen::Vector3d(0, 0, c);
    return direct.inverse().transpose();
}

} // namespace

TEST(IntmapPlane, ReducedVectorsNormalsTitlesAndRefusals)
{
    const struct
    {
        Eigen::Vector3i q1, q2, r1, r2, normal;
        const char *t1, *t2;
    } cases[] = {{{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, "[h 0 0]", "[0 k 0]"},
                 {{2, 4, 0}, {0, 0, 3}, {1, 2, 0}, {0, 0, 1}, {2, -1, 0}, "[h 2h 0]", "[0 0 l]"},
                 {{1, 1, 0}, {-5, 6, 0}, {1, 1, 0}, {-5, 6, 0}, {0, 0, 11}, "[h h 0]", "[h 6h 0]"},
                 {{1, -1, 0}, {1, 2, 3}, {1, -1, 0}, {1, 2, 3}, {-1, -1, 1}, "[h -h 0]", "[h 2h 3h]"},
                 {{-2, 1, 0}, {2, 3, 0}, {-2, 1, 0}, {2, 3, 0}, {0, 0, -1}, "[-2k k 0]", "[h 3h 0]"}};
    for (const auto& c : cases) {
        Plane p;
        ASSERT_TRUE(makePlane(c.q1, c.q2, &p)) << c.t1;
        EXPECT_EQ(p.q1, c.r1);
        EXPECT_EQ(p.q2, c.r2);
        EXPECT_EQ(p.normal, c.normal) << c.t1;
        EXPECT_EQ(axisLabel(p.q1), c.t1);
        EXPECT_EQ(axisLabel(p.q2), c.t2);
    }
    const Eigen::Vector3i refused[][2] = {{{1, 2, 0}, {3, 6, 0}}, {{1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 1, 0}},
                                          {{1, 1, 1}, {-2, -2, -2}}};
    for (const auto& r : refused) {
        Plane p;
        p.q1 = Eigen::Vector3i(7, 7, 7);
        QString why;
        EXPECT_FALSE(makePlane(r[0], r[1], &p, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(p.q1, Eigen::Vector3i(7, 7, 7)); // untouched
    }
}

TEST(IntmapPlane, CoordinatesAlongThePlaneVectorsAndTheNormal)
{
    Plane p;
    ASSERT_TRUE(makePlane({1, 1, 0}, {0, 0, 1}, &p));
    EXPECT_EQ(p.normal, Eigen::Vector3i(1, -1, 0));
    const struct
    {
        Eigen::Vector3d position, expected;
    } cases[] = {{{1, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0.5, 0, 0.5}}, {{2, 0, 3}, {1, 3, 1}}, {{0, 0, -0.5}, {0, -0.5, 0}}};
    for (const auto& c : cases)
        EXPECT_NEAR((planeCoordinates(p, c.position) - c.expected).norm(), 0, 1e-12) << c.position.transpose();
}

TEST(IntmapRender, WidthsBelowTheMinimumAreRefused)
{
    for (double w : {0.0, 0.005, -0.1, std::nan("")}) {
        for (int which = 0; which < 3; ++which) {
            View v;
            (which == 0 ? v.hres : which == 1 ? v.kres : v.lres) = w;
            QString why;
            EXPECT_FALSE(checkView(v, &why)) << w << " " << which;
            EXPECT_TRUE(why.contains("resolution"));
        }
    }
    EXPECT_TRUE(checkView(View()));
}

TEST(IntmapRender, APeakSitsAtItsReflectionWithTheFormulaHeightAndWidth)
{
    const Tables t = nuclear({{"1 2 0", 100.0}, {"-3 1 0", 40.0}, {"1 2 1", 1000.0}});
    View v;
    QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
    render(t, v, map, grid3d);
    ASSERT_EQ(map.keySize(), 1001);
    ASSERT_EQ(map.valueSize(), 1001);
    const double h = height(100, 0.1, 0.1, 0.1);
    EXPECT_NEAR(at(map, 1, 2), h, 1e-9 * h);
    EXPECT_NEAR(at(map, -3, 1), height(40, 0.1, 0.1, 0.1), 1e-9 * h);
    EXPECT_NEAR(maximum(map), h, 1e-9 * h); // the layer l = 1 is ten widths away: not drawn
    // Full width at half maximum 0.1 along both axes.
    EXPECT_NEAR(at(map, 1.05, 2), h / 2, 1e-9 * h);
    EXPECT_NEAR(at(map, 1, 1.95), h / 2, 1e-9 * h);
    EXPECT_EQ(at(map, 1.31, 2), 0.0); // cut at three widths
    EXPECT_EQ(at(map, 0, 0), 0.0);
    // The same on the next layer and half-way to it, with the layer weight.
    v.layer = 1;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 2), height(1000, 0.1, 0.1, 0.1), 1e-6);
    v.layer = 0.95;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 2), height(1000, 0.1, 0.1, 0.1) / 2, 1e-6);
}

TEST(IntmapRender, EachReflectionCountsOnceAndTheLogarithmIsOfTheSum)
{
    // Nuclear 1000 and its k = 0 magnetic part 100 at one position.
    Tables t = nuclear({{"1 0 0", 1000.0}});
    t.magneticMaps.push_back({{"1 0 0", 100.0}});
    t.propagationVectors.push_back(Eigen::Vector3d::Zero());
    View v;
    QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 0), height(1100, 0.1, 0.1, 0.1), 1e-6);
    v.logScale = true;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 0), std::log10(height(1100, 0.1, 0.1, 0.1)), 1e-9);
    EXPECT_EQ(at(map, 1.25, 0), 0.0); // a tail below 1 shows nothing
    v.logScale = false;
    v.hideNuclear = true;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 0), height(100, 0.1, 0.1, 0.1), 1e-6);
    v.neutron = false; // X-rays with the nuclear part hidden: nothing at all
    render(t, v, map, grid3d);
    EXPECT_EQ(maximum(map), 0.0);
}

TEST(IntmapRender, SatellitesShowOnTheirOwnLayer)
{
    // k = (0, 0, 1/2): the satellites of (1 0 0) and (1 0 1) at l = 1/2 lie between the layers.
    Tables t;
    t.nuclearMaps.emplace_back();
    t.magneticMaps.push_back({{"1 0 0.5", 30.0}, {"1 0 1.5", 50.0}, {"2 1 -0.5", 20.0}});
    t.propagationVectors.push_back(Eigen::Vector3d(0, 0, 0.5));
    View v;
    QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
    render(t, v, map, grid3d);
    EXPECT_EQ(maximum(map), 0.0); // five widths away
    v.layer = 0.5;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 0), height(30, 0.1, 0.1, 0.1), 1e-9);
    EXPECT_EQ(at(map, 2, 1), 0.0);
    v.layer = -0.5;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 2, 1), height(20, 0.1, 0.1, 0.1), 1e-9);
    // In the plane [h 0 0] - [0 0 l] every satellite lies on layer 0.
    ASSERT_TRUE(makePlane({1, 0, 0}, {0, 0, 1}, &v.plane));
    v.layer = 0;
    render(t, v, map, grid3d);
    EXPECT_NEAR(at(map, 1, 0.5), height(30, 0.1, 0.1, 0.1), 1e-9);
    EXPECT_NEAR(at(map, 1, 1.5), height(50, 0.1, 0.1, 0.1), 1e-9);
}

TEST(IntmapRender, BoundariesAndThe3dGridMetric)
{
    const Tables t = nuclear({{"1 1 0", 100.0}});
    View v;
    v.xmin = 2; // above the upper one: no cells
    v.xmax = 1;
    QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
    EXPECT_EQ(render(t, v, map, grid3d), QCPRange(0, 0));
    EXPECT_EQ(map.keySize(), 0);
    v.xmin = 0;
    v.xmax = 3;
    v.ymin = -1;
    v.ymax = 2;
    // Cubic: perpendicular plane vectors of equal length give the shown peak.
    v.reciprocalBasis = reciprocalOf(5, 5, 5, 90);
    QCPRange r = render(t, v, map, grid3d);
    EXPECT_EQ(map.keySize(), 301);
    EXPECT_EQ(map.valueSize(), 301);
    const double h = height(100, 0.1, 0.1, 0.1);
    EXPECT_NEAR(at(grid3d, 1, 1), h, 1e-9);
    EXPECT_NEAR(r.upper, h, 1e-9);
    EXPECT_EQ(r.lower, 0.0);
    // Hexagonal: a* and b* at 60 degrees, an isotropic peak of width W = |a*| hres.
    v.reciprocalBasis = reciprocalOf(4, 4, 6, 120);
    r = render(t, v, map, grid3d);
    const double W = v.reciprocalBasis.col(0).norm() * 0.1;
    const double G = std::sqrt(ln2 / pi) / 0.1;
    EXPECT_NEAR(at(grid3d, 1, 1), 100 * std::sqrt(ln2 / pi) / W * G, 1e-6);
    EXPECT_NEAR(at(map, 1, 1), h, 1e-9); // the shown map is not changed by the metric
    // Half maximum where the Cartesian offset is W/2: along a*, dx = 0.05.
    EXPECT_NEAR(at(grid3d, 1.05, 1), at(grid3d, 1, 1) / 2, 1e-6 * at(grid3d, 1, 1));
}

// Every cell of both grids against the peak formula evaluated at the cell itself, on a grid many times
// taller than wide (the drawing sums it in bands of rows) with peaks cut by its edges, for equal, unequal and
// oblique plane vectors and widths wide enough to overlap.
TEST(IntmapRender, EveryCellOfBothGridsFollowsTheFormula)
{
    struct Case
    {
        const char* name;
        Eigen::Matrix3d basis;
        double hres, kres;
    };
    Eigen::Matrix3d tetragonal = reciprocalOf(10, 10, 10, 90);
    tetragonal(1, 1) = 1.0 / 12;
    const Case cases[] = {{"cubic", reciprocalOf(10, 10, 10, 90), 0.3, 0.2},
                          {"unequal", tetragonal, 0.3, 0.2},
                          {"hexagonal", reciprocalOf(4, 4, 6, 120), 0.3, 0.2},
                          {"hexagonal wide", reciprocalOf(4, 4, 6, 120), 2.5, 2.5}};
    const std::pair<Eigen::Vector2i, double> peaks[] = {
        {{0, 0}, 100.0}, {{1, 5}, 30.0}, {{-1, 9}, 70.0}, {{2, 12}, 50.0}, {{-2, -3}, 20.0}};
    Tables t;
    t.nuclearMaps.emplace_back();
    for (const auto& [p, I] : peaks)
        t.nuclearMaps[0].insert(positionKey(p.x(), p.y(), 0), I);
    for (const Case& c : cases) {
        View v;
        v.xmin = -2;
        v.xmax = 2;
        v.ymin = -3;
        v.ymax = 12;
        v.hres = c.hres;
        v.kres = c.kres;
        v.reciprocalBasis = c.basis;
        QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
        const QCPRange r = render(t, v, map, grid3d);
        ASSERT_EQ(map.keySize(), 401);
        ASSERT_EQ(map.valueSize(), 1501);
        // The 3-D grid's shape: the shorter vector's width scaled to the longer, or isotropic when oblique.
        const Eigen::Vector3d w1 = c.basis.col(0), w2 = c.basis.col(1);
        const bool oblique = std::abs(w1.dot(w2)) > 1e-6;
        const double H = c.hres * std::min(w1.norm(), w2.norm()) / std::max(w1.norm(), w2.norm());
        const double W = c.hres * w1.norm(), s = std::hypot(c.hres, c.kres), s3 = std::hypot(c.kres, H);
        const double G = std::sqrt(ln2 / pi) / v.lres, norm = std::sqrt(ln2 / pi) * G;
        double top3 = 0, worst = 0;
        for (int j = 0; j < 1501; ++j)
            for (int i = 0; i < 401; ++i) {
                double shown = 0, metric = 0;
                for (const auto& [p, I] : peaks) {
                    const int di = i - 100 * (p.x() + 2), dj = j - 100 * (p.y() + 3);
                    if (std::abs(di) > int(300 * c.hres + 1e-6) || std::abs(dj) > int(300 * c.kres + 1e-6)) continue;
                    const double dx = 0.01 * di, dy = 0.01 * dj;
                    shown += I * norm / s * std::exp(-4 * ln2 * (dx * dx / (c.hres * c.hres) + dy * dy / (c.kres * c.kres)));
                    metric += oblique ? I * norm / W * std::exp(-4 * ln2 * (dx * w1 + dy * w2).squaredNorm() / (W * W))
                                      : I * norm / s3 * std::exp(-4 * ln2 * (dx * dx / (H * H) + dy * dy / (c.kres * c.kres)));
                }
                worst = std::max({worst, std::abs(map.cell(i, j) - shown), std::abs(grid3d.cell(i, j) - metric)});
                top3 = std::max(top3, metric);
            }
        EXPECT_LT(worst, 1e-9) << c.name;
        EXPECT_NEAR(r.upper, top3, 1e-9) << c.name;
    }
}

TEST(IntmapRender, The3dRequestHoldsTheBoxAndItsOwnGrid)
{
    View v;
    v.reciprocalBasis = reciprocalOf(4, 4, 6, 120);
    QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
    const QCPRange r = render(nuclear({{"1 0 0", 10.0}}), v, map, grid3d);
    const Map3dRequest q = map3dRequest(v, grid3d, r);
    EXPECT_NEAR(q.lengths[0], 25 / (4 * std::sin(120 * pi / 180)), 1e-9);
    EXPECT_NEAR(q.lengths[2], 25 / 6.0, 1e-9);
    EXPECT_NEAR(q.angles[0], 90, 1e-9);
    EXPECT_NEAR(q.angles[1], 90, 1e-9);
    EXPECT_NEAR(q.angles[2], 60, 1e-9);
    EXPECT_EQ(q.xLabel, "[h 0 0]");
    EXPECT_EQ(q.yLabel, "[0 k 0]");
    EXPECT_EQ(q.xRange, QCPRange(-5, 5));
    EXPECT_EQ(q.dataRange, r);
    ASSERT_TRUE(q.grid);
    const double before = at(*q.grid, 1, 0);
    EXPECT_GT(before, 0);
    // The next drawing replaces the window's grid; the request's copy stays.
    render(nuclear({}), v, map, grid3d);
    EXPECT_EQ(at(grid3d, 1, 0), 0.0);
    EXPECT_EQ(at(*q.grid, 1, 0), before);
}
