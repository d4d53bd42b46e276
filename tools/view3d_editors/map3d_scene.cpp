/*
 * Turns a two-dimensional map and a set of control values into scene geometry: axes, spheres and a
 * height surface. build works out the shift, the colour and the height scale, chooses the layout
 * from the ranges, and passes one Built record through the helpers, which count what they add.
 * Every position is shifted by minus the box's centre, so the box sits around the view's origin.
 * Nothing is kept between calls; a changed control means a new build into an emptied scene.
 */
#include "map3d_scene.h"

#include "view3d/glbond.h"
#include "view3d/glmap3d.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glspin.h"

#include <algorithm>
#include <cmath>

namespace map3dscene {

namespace {

constexpr int resolution = 100;

// A zero vector stays zero; dividing by its length would give NaN and spoil every offset computed
// from it.
Eigen::Vector3d unit(const Eigen::Vector3d& v)
{
    const double n = v.norm();
    return n > 0 ? Eigen::Vector3d(v / n) : Eigen::Vector3d::Zero();
}

Eigen::MatrixXd columnOf(const Eigen::Vector4d& rgba)
{
    Eigen::MatrixXd m(4, 1);
    m.col(0) = rgba;
    return m;
}

void sphere(GLScene& scene, const Eigen::Vector3d& at, double r, const Eigen::Vector4d& K, Built& built)
{
    delete new GLSphere(QString(), &scene, at, r, columnOf(K), false, resolution);
    ++built.spheres;
}

// An arrow from `from` along E, named; its label (when labels are shown) sits `offset` from the head.
void arrow(GLScene& scene, const QString& name, const Eigen::Vector3d& from, const Eigen::Vector3d& E,
           const Controls& c, const Eigen::Vector4d& K, bool dark, const Eigen::Vector3d& offset, Built& built)
{
    // GLSpin is given the arrow's middle, not its tail: from 0 with E = (10, 0, 0) it gets (5, 0,
    // 0) and reaches from 0 to 10.
    const GLSpin spin(name, &scene, from + E / 2, E, c.radius, c.coneRadius, c.coneLength, K, c.showLabels,
                      QString(), dark, resolution);
    ++built.axes;
    if (!c.showLabels || !spin.head) return;
    spin.head->labelOffset = offset;
    // QFont needs a pixel size above 0, so smaller values are raised to 1.
    spin.head->labelFont.setPixelSize(std::max(1, c.fontSize));
    spin.head->setTextColor(dark ? 1 : 0, dark ? 1 : 0, dark ? 1 : 0, 1);
}

// An edge from `from` along P, labelled at its far end when `label` is set.
void edge(GLScene& scene, const QString& name, const Eigen::Vector3d& from, const Eigen::Vector3d& P, bool label,
          const Eigen::Vector3d& beyond, const Controls& c, const Eigen::Vector4d& K, bool dark, Built& built)
{
    auto* bond = new GLBond(name, &scene, from + P / 2, P, c.radius, K, K, false, resolution);
    ++built.axes;
    if (!label || !c.showLabels) {
        delete bond; // its geometry stays in the arrays
        return;
    }
    // The offset counts from the edge's middle, so P / 2 leads to its far end and `beyond` moves
    // the text past it.
    bond->labelOffset = P / 2 + beyond;
    bond->setTextColor(dark ? 1 : 0, dark ? 1 : 0, dark ? 1 : 0, 1);
    bond->showLabel = true;
    bond->labelFont.setPixelSize(std::max(1, c.fontSize));
    // From here the scene holds the bond, so it must not be deleted here as the unlabelled one is.
    GLScene::insertNext(scene.labelActors, bond);
}

} // namespace

bool namesReciprocalAxis(const QString& xLabel)
{
    return xLabel.contains(QLatin1Char('h')) || xLabel.contains(QLatin1Char('k')) ||
           xLabel.contains(QLatin1Char('l'));
}

// Fields not set here keep the struct's initial values. For a reciprocal label the radius grows
// from 0.05 to 0.15 and the label distance halves from 4 to 2.
Controls defaults(const QString& xLabel)
{
    Controls c;
    if (namesReciprocalAxis(xLabel)) {
        c.radius = 0.15;
        c.coneRadius = 0.6;
        c.coneLength = 1.5;
        c.labelPos = 2.0;
    }
    return c;
}

// Only the widths count: 0 to 1 and -0.5 to 0.5 both pass, 0 to 2 does not. The tolerance absorbs
// rounding in the limits.
bool frameStyle(const QCPRange& x, const QCPRange& y)
{
    return std::abs(x.size() - 1) < 1e-6 && std::abs(y.size() - 1) < 1e-6;
}

// For x from 0 to 2 and y from 0 to 1 this is a + 0.5 b + 0.5 c*. The half c* places the map's
// base plane below the middle of the view.
Eigen::Vector3d centre(const Frame& f, const QCPRange& x, const QCPRange& y)
{
    return 0.5 * ((x.lower + x.upper) * f.a + (y.lower + y.upper) * f.b + f.cStar);
}

// With the slider at 100 and cellA 8, a frame with coordinates gives 8, a frame without them 5,
// and arrows 10.
double heightScale(bool frame, int slider, double cellA, bool coordinates)
{
    if (!frame) return slider / 10.0;
    return coordinates ? slider / 100.0 * cellA : slider / 20.0;
}

Built build(GLScene& scene, const Frame& f, const Map3dSource& s, const Controls& c, bool dark)
{
    Built built;
    built.frame = frameStyle(s.xRange, s.yRange);
    const Eigen::Vector3d C = centre(f, s.xRange, s.yRange);
    const Eigen::Vector4d K = dark ? Eigen::Vector4d(0.5, 0.5, 0.5, 1) : Eigen::Vector4d(0, 0, 0, 1);
    const Eigen::Vector3d ua = unit(f.a), ub = unit(f.b);
    // `g` grows with the font, 0.0975 at 13 pixels, and shifts the arrow labels back to allow for
    // larger text.
    const double p = c.labelPos, g = 0.0075 * std::max(1, c.fontSize);
    const bool coordinates = !s.xValues.empty() || !s.yValues.empty();
    built.height = heightScale(built.frame, c.scale, f.cellA, coordinates);

    if (built.frame) {
        if (c.showAxes) {
            const Eigen::Vector3d P = s.xRange.upper * f.a, Q = s.yRange.upper * f.b;
            edge(scene, s.xLabel, -C, P, true, 0.125 * p * ua, c, K, dark, built);
            // The empty offset is never read, because edge returns before using it when `label` is
            // false.
            edge(scene, s.xLabel, f.b - C, P, false, {}, c, K, dark, built);
            edge(scene, s.yLabel, -C, Q, true, 0.125 * p * ub, c, K, dark, built);
            edge(scene, s.yLabel, f.a - C, Q, false, {}, c, K, dark, built);
            for (const Eigen::Vector3d& corner : {Eigen::Vector3d(-C), Eigen::Vector3d(f.a - C),
                                                  Eigen::Vector3d(f.b - C), Eigen::Vector3d(f.a + f.b - C)})
                sphere(scene, corner, c.radius, K, built);
        }
        // A unit map fills its frame whatever units its grid counts in.
        GLMap3d(QString(), &scene, -C, s.data, s.dataRange, s.gradient, f.a, f.b, built.height, s.xValues,
                s.yValues, resolution);
        return built;
    }

    if (c.showAxes) {
        const Eigen::Vector3d gx(0, g, g), gy(g, 0, g);
        arrow(scene, s.xLabel, -C, s.xRange.upper * f.a + 4 * ua, c, K, dark, p * ua - gx, built);
        // For a range from -3 to 5 the first arrow spans 5 a and this one -3 a, each running 4
        // length units further so that it ends outside the surface. The threshold keeps a rounded
        // zero from adding an arrow.
        if (s.xRange.lower < -1e-6)
            arrow(scene, QString(), -C, s.xRange.lower * f.a - 4 * ua, c, K, dark, -1.5 * p * ua - gx, built);
        arrow(scene, s.yLabel, -C, s.yRange.upper * f.b + 4 * ub, c, K, dark, p * ub - gy, built);
        if (s.yRange.lower < -1e-6)
            arrow(scene, QString(), -C, s.yRange.lower * f.b - 4 * ub, c, K, dark, -1.5 * p * ub - gy, built);
        sphere(scene, -C, c.radius, K, built);
    }
    // Placed by the grid's own key and value coordinates along a and b, which the box ranges count in too.
    const QCPRange keys = s.data.keyRange(), values = s.data.valueRange();
    // Keys from -2 to 2 and values from 0 to 3 put the corner at -C - 2 a and make the surface 4 a
    // by 3 b.
    GLMap3d(QString(), &scene, -C + keys.lower * f.a + values.lower * f.b, s.data, s.dataRange, s.gradient,
            keys.size() * f.a, values.size() * f.b, built.height, {}, {}, resolution);
    return built;
}

} // namespace map3dscene
