/*
 * Turns cell vectors and lists of atom types into bonds, arrows and spheres in a GLScene, with all
 * the work done in constructors. The unit cell first checks its bounds, rounds them to whole cells
 * and limits their number; only then does it size its flag array and draw edges and corners. Its
 * bonds and spheres, like the arrows of the axes inset, are temporaries made for what their
 * constructors add to the scene. The legend's spheres live on in the scene's legendActors, where
 * GLWidget reads their names and positions to paint the labels.
 */
#include "glunitcell.h"

#include "glbond.h"
#include "glscene.h"
#include "glsphere.h"
#include "glspin.h"
#include "scenewriter.h"

#include <algorithm>
#include <cmath>

GLUnitCell::GLUnitCell(GLScene* scene, const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                       double radius, double x0, double x1, double y0, double y1, double z0, double z1,
                       bool coloredAxes, bool allCells, int resolution, bool dark)
    : a(a), b(b), c(c), radius(radius), coloredAxes(coloredAxes), allCells(allCells), resolution(resolution)
{
    // Must come before the conversions to long below, which are undefined for NaN or values out of
    // range.
    for (double v : {x0, x1, y0, y1, z0, z1})
        if (!std::isfinite(v) || std::abs(v) > 1e6) {
            why_ = QStringLiteral("The plotted block has a bound that is not a number or beyond 1e6 cells.");
            return;
        }
    // Rounding inwards keeps whole cells only: bounds 0.2 to 2.9995 give 1 to 3, so cells 1 and 2.
    if (allCells) {
        // A box edge within 0.001 of a whole number counts as that number.
        xmin = std::ceil(x0 - 0.001), xmax = std::floor(x1 + 0.001);
        ymin = std::ceil(y0 - 0.001), ymax = std::floor(y1 + 0.001);
        zmin = std::ceil(z0 - 0.001), zmax = std::floor(z1 + 0.001);
    } else {
        xmin = ymin = zmin = 0;
        xmax = ymax = zmax = 1;
    }
    const long nx = long(xmax - xmin), ny = long(ymax - ymin), nz = long(zmax - zmin);
    // Bounds 0.2 to 0.9 round to 1 and 0, a count of -1: nothing is drawn, yet ok() stays true.
    if (nx <= 0 || ny <= 0 || nz <= 0) return;
    // Multiplied as doubles, since the product of three counts could overflow a 32-bit long.
    if (double(nx) * double(ny) * double(nz) > double(maxCells)) {
        why_ = QStringLiteral("The plotted block holds %1 x %2 x %3 cells; at most %4 cells are drawn.")
                   .arg(nx)
                   .arg(ny)
                   .arg(nz)
                   .arg(maxCells);
        return;
    }
    if (!scene || !scenewriter::drawable(a) || !scenewriter::drawable(b) || !scenewriter::drawable(c)) return;
    // The middle of the bounds as given, not as rounded: 0 to 2.5 along a centres on 1.25 although
    // cells 0 and 1 are drawn.
    const Eigen::Vector3d C = ((x0 + x1) * a + (y0 + y1) * b + (z0 + z1) * c) / 2;
    const Eigen::Vector4d plain = dark ? Eigen::Vector4d(0.5, 0.5, 0.5, 1) : Eigen::Vector4d(0, 0, 0, 1);
    const Eigen::Vector4d axisColour[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const Eigen::Vector3d axis[3] = {a, b, c};

    // An edge is its axis and its start point on the lattice; one flag per possible edge of the block
    // replaces the search through the midpoints drawn so far.
    const long sx = nx + 1, sy = ny + 1, sz = nz + 1;
    std::vector<char> drawn(size_t(3 * sx * sy * sz), 0);
    edgeMidpoints.reserve(size_t(3 * sx * sy * sz));
    auto edge = [&](int ax, long i, long j, long k, bool originEdge) {
        // Subtracting the minima makes negative cell indices count from 0. In a single cell at the
        // origin (sx = sy = sz = 2) the c edge starting at (1, 0, 0) has flag ((2 * 2 + 1) * 2 +
        // 0) * 2 + 0 = 20 of 24.
        char& seen = drawn[size_t(((ax * sx + (i - long(xmin))) * sy + (j - long(ymin))) * sz + (k - long(zmin)))];
        if (seen) return;
        seen = 1;
        const Eigen::Vector3d q = double(i) * a + double(j) * b + double(k) * c + axis[ax] / 2 - C;
        const Eigen::Vector4d& colour = coloredAxes && originEdge ? axisColour[ax] : plain;
        GLBond(QString(), scene, q, axis[ax], radius, colour, colour, false, resolution);
        edgeMidpoints.push_back(q);
    };
    for (long i = long(xmin); i < long(xmax); ++i)
        for (long j = long(ymin); j < long(ymax); ++j)
            for (long k = long(zmin); k < long(zmax); ++k) {
                const bool origin = i == 0 && j == 0 && k == 0;
                // The two bits of s pick the four parallel edges of a cell; s = 0 is the one
                // starting at the cell's own corner.
                for (int s = 0; s < 4; ++s) edge(0, i, j + (s & 1), k + (s >> 1), origin && s == 0);
                for (int s = 0; s < 4; ++s) edge(1, i + (s & 1), j, k + (s >> 1), origin && s == 0);
                for (int s = 0; s < 4; ++s) edge(2, i + (s & 1), j + (s >> 1), k, origin && s == 0);
            }
    Eigen::MatrixXd black(4, 1);
    black << 0, 0, 0, 1;
    for (double Z : {zmin, zmax})
        for (double Y : {ymin, ymax})
            for (double X : {xmin, xmax})
                GLSphere(QString(), scene, X * a + Y * b + Z * c - C, radius, black, false, resolution);
}

GLCoordinates::GLCoordinates(GLScene* scene, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                             const Eigen::Vector3d& c, double radius, double coneRadius, double coneLength,
                             double scale, double, int resolution)
{
    const Eigen::Vector3d axes[3] = {a, b, c};
    // GLWidget::drawTexts compares these names to choose each label's shift.
    const char* names[3] = {"a", "b", "c"};
    const Eigen::Vector4d colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        // Dividing by the norm makes the arrows equally long whatever the cell; m / 2 is the
        // arrow's middle.
        const Eigen::Vector3d m = 2 * scale * axes[i] / axes[i].norm();
        GLSpin(QString::fromLatin1(names[i]), scene, m / 2, m, radius * scale, coneRadius * scale,
               coneLength * scale, colours[i], false, QString(), false, resolution, ArrowRole::InsetAxis);
    }
}

GLLegend::GLLegend(GLScene* scene, const QStringList& names, const std::vector<int>& sizes,
                   const std::vector<RgbaColor>& colors, double fontScale, int resolution)
{
    const size_t n = std::min({size_t(names.size()), sizes.size(), colors.size()});
    if (!scene || n == 0) return;
    // The largest radius among the entries used sets the spacing: sizes 40 and 20 give radii 1 and
    // 0.5, unit 1 and centres 2.5 apart. The return above keeps max_element from an empty range.
    const double unit = *std::max_element(sizes.begin(), sizes.begin() + long(n)) * 0.25 / 10;
    for (size_t i = 0; i < n; ++i) {
        Eigen::MatrixXd colour(4, 1);
        colour << colors[i].red / 255.0, colors[i].green / 255.0, colors[i].blue / 255.0, 1.0;
        auto* sphere = new GLSphere(names[int(i)], scene, Eigen::Vector3d(0, -2.5 * double(i) * unit, 0),
                                    sizes[i] * 0.25 / 10, colour, true, resolution);
        sphere->setTextColor(0, 0, 0, 1);
        // Offset by the common unit, not the sphere's own radius, so that the labels line up in a
        // column.
        sphere->labelOffset = Eigen::Vector3d(1.2 * unit, -0.5 * unit, 0);
        sphere->showLabel = true;
        sphere->labelFont.setWeight(50);
        const int pixels = int(fontPixelSize(sphere->labelFont) * fontScale);
        // Qt accepts only pixel sizes above 0; otherwise the font keeps its size.
        if (pixels > 0) sphere->labelFont.setPixelSize(pixels);
        GLScene::insertNext(scene->legendActors, sphere);
    }
}
