/*
 * Turns a colour map into a triangulated height surface in the opaque mesh. It works in two
 * passes: the first computes a position and colour for each grid point, the second emits two
 * triangles per grid cell with a normal computed from their corners. Size and range checks come
 * first, so a rejected map adds nothing.
 */
#include "glmap3d.h"

#include "glscene.h"
#include "scenewriter.h"

#include <Eigen/Geometry>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace {

// (w - lo) / (hi - lo), 0 over an empty range or for a value that is not a number; held within 1e6 of the
// range so the surface stays inside what the arrays can hold.
double fraction(double w, double lo, double hi)
{
    // An empty range divides by zero, and the result, infinite or NaN, becomes 0 below.
    const double f = (w - lo) / (hi - lo);
    return std::isfinite(f) ? std::max(-1e6, std::min(1e6, f)) : 0.0;
}

} // namespace

GLMap3d::GLMap3d(const QString& name, GLScene* scene, const Eigen::Vector3d& origin, const QCPColorMapData& data,
                 const QCPRange& range, const QCPColorGradient& gradient, const Eigen::Vector3d& u,
                 const Eigen::Vector3d& v, double height, const std::vector<double>& x, const std::vector<double>& y,
                 int)
    : GLObject(name, origin, 100)
{
    this->scene = scene;
    // The plotting library reads cells and colours through non-const calls.
    QCPColorMapData grid(data);
    QCPColorGradient scale(gradient);
    const int nk = grid.keySize(), nv = grid.valueSize();
    const Eigen::Vector3d n = u.cross(v).normalized();
    // The factor 1e6 matches the limit in fraction, so even the farthest clamped point is tested
    // for being drawable.
    if (!scene || nk < 2 || nv < 2 || !scenewriter::drawable(origin) || !scenewriter::drawable(Eigen::Vector3d(u * 1e6)) ||
        !scenewriter::drawable(Eigen::Vector3d(v * 1e6)) || !n.allFinite() || !scenewriter::drawable(height * 1e6))
        return;
    const size_t cells = size_t(nk - 1) * size_t(nv - 1);
    // Each cell needs six vertices, and the vertex counter is advanced by an int, so the total
    // must fit one.
    if (cells > size_t(std::numeric_limits<int>::max() / 6) || !scene->hasRoom(GLScene::Opaque, 6 * cells)) return;
    // For a range of -5 to 2, hi is 5. Without x and y, lo is 0, so heights are signed about the
    // base plane and -5 maps to -1. With either given, lo is -5, so -5 maps to 0 and 5 to 1.
    const double hi = std::max(range.upper, std::abs(range.lower));
    const double lo = x.empty() && y.empty() ? 0.0 : range.lower;
    // A coordinate list shorter than the grid is ignored, and the grid's own coordinates are used
    // for that direction.
    const bool useX = x.size() >= size_t(nk), useY = y.size() >= size_t(nv);
    const QCPRange keys = grid.keyRange(), values = grid.valueRange();
    // The gradient divides by the colour range: an empty or undefined one colours with a unit range.
    QCPRange colours = range;
    if (!std::isfinite(colours.lower) || !std::isfinite(colours.upper) || !(colours.size() != 0))
        colours = QCPRange(std::isfinite(range.lower) ? range.lower : 0.0, (std::isfinite(range.lower) ? range.lower : 0.0) + 1);

    std::vector<Eigen::Vector3d> P(size_t(nk) * size_t(nv));
    std::vector<SceneColor> colour(P.size());
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < nv; ++j) {
            double key = 0, value = 0;
            grid.cellToCoord(i, j, &key, &value);
            const double kx = fraction(useX ? x[size_t(i)] : key, keys.lower, keys.upper);
            const double ky = fraction(useY ? y[size_t(j)] : value, values.lower, values.upper);
            const double w = grid.cell(i, j);
            const size_t at = size_t(i) * size_t(nv) + size_t(j);
            P[at] = origin + kx * u + ky * v + fraction(w, lo, hi) * height * n;
            // A cell that is not finite takes the colour of the range's lower end, and fraction
            // puts it at height 0.
            const QColor c = QColor::fromRgb(scale.color(std::isfinite(w) ? w : colours.lower, colours, false));
            colour[at] = {{float(c.red() / 255.0), float(c.green() / 255.0), float(c.blue() / 255.0), 1.f}};
        }
    GLScene::Mesh mesh = scene->mesh(GLScene::Opaque);
    uint32_t V = uint32_t(mesh.vertexCount);
    scenewriter::reserveMore(mesh.vertices, 6 * cells * 11);
    // Must match the layout used to fill P and colour: the value index runs fastest.
    auto corner = [&](int i, int j) { return size_t(i) * size_t(nv) + size_t(j); };
    auto flatNormal = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                         const Eigen::Vector3d& fallback) {
        const Eigen::Vector3d q = -(a - c).cross(b - c).normalized();
        return q.allFinite() ? q : fallback;
    };
    for (int i = 0; i + 1 < nk; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            const size_t A = corner(i, j), B = corner(i, j + 1), C = corner(i + 1, j), D = corner(i + 1, j + 1);
            // The corner order makes both normals come out as -n on a flat map, the same as the
            // fallback and opposite to the winding.
            const Eigen::Vector3d n1 = flatNormal(P[D], P[A], P[C], -n), n2 = flatNormal(P[A], P[D], P[B], -n);
            for (size_t k : {C, D, A})
                scenewriter::putVertex(mesh.vertices, P[k], n1, colour[k]);
            for (size_t k : {D, B, A})
                scenewriter::putVertex(mesh.vertices, P[k], n2, colour[k]);
            // No vertex is shared, so the indices simply count up, and V moves on by six per cell.
            for (uint32_t k = 0; k < 6; ++k)
                mesh.indices.push_back(V + k);
            V += 6;
        }
    mesh.vertexCount += int(6 * cells);
}
