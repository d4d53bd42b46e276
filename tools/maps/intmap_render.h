#pragma once

#include "tools/maps/intmap_tables.h"

#include <Eigen/Dense>
#include <QString>
#include <memory>
#include <qcustomplot.h>

// The intensity map's drawing, without a form: a plane of reciprocal space spanned by two integer index
// vectors, a layer along their normal, and every tabulated intensity (intmap_tables.h) spread as a
// Gaussian peak over a grid of 0.01 index units. Two grids are filled: the shown map, and a second one
// whose peaks follow the plane's true metric, for a 3-D view of the map.
//
// Calling order: makePlane (refuses bad planes), a View with that plane, checkView, render.
namespace intmap {

struct Plane
{
    Eigen::Vector3i q1{1, 0, 0}, q2{0, 1, 0};
    Eigen::Vector3i normal{0, 0, 1}; // q1 x q2, reduced: layers are its multiples
};

// v divided by the largest n from `largestDivisor` down to 2 that divides all its components.
Eigen::Vector3i reduced(const Eigen::Vector3i& v, int largestDivisor = 9);
// The plane of q1 and q2 (each reduced); false with the reason when q1 is zero or q2 is zero or parallel
// to q1 (then *plane is untouched).
bool makePlane(const Eigen::Vector3i& q1, const Eigen::Vector3i& q2, Plane* plane, QString* why = nullptr);
// Axis title of an index vector: "[h 0 0]", "[h -h 0]", "[-2k k 0]" (the smallest non-zero component runs).
QString axisLabel(const Eigen::Vector3i& v);
// Where a position (indices) lies: x along q1, y along q2, z in units of the normal.
Eigen::Vector3d planeCoordinates(const Plane& plane, const Eigen::Vector3d& position);

// The peak widths are full widths at half maximum in index units, at least this.
constexpr double minimumWidth = 0.01;

struct View
{
    Plane plane;
    int xmin = -5, xmax = 5, ymin = -5, ymax = 5; // boundaries along q1 and q2
    double hres = 0.1, kres = 0.1, lres = 0.1;    // widths along q1, q2 and across the layer
    double layer = 0.0;                           // in units of the normal
    bool logScale = false, hideNuclear = false;
    bool neutron = true; // magnetic peaks only for neutrons
    // Columns a*, b*, c* of the cell (no factor 2 pi), for the 3-D grid's metric.
    Eigen::Matrix3d reciprocalBasis = Eigen::Matrix3d::Identity();
};

// False with the reason for a width below minimumWidth or not finite.
bool checkView(const View& view, QString* why = nullptr);

// Key size 100 (xmax - xmin) + 1 over xmin ... xmax, value size likewise, all cells 0; no cells when a
// lower boundary is above the upper one.
void shapeGrid(QCPColorMapData& grid, const View& view);

// Fills `map` and `grid3d` (both shaped here) from the tables; returns the range of the 3-D grid's
// values, starting from (0, 0). Each tabulated position is drawn once, at its own plane coordinates, when
// it lies within three widths of the layer: peak(I) = exp(-4 ln2 (dx^2/hres^2 + dy^2/kres^2)) I'/s G with
// I' = I sqrt(ln2/pi), s = sqrt(hres^2 + kres^2) and the layer weight
// G = sqrt(ln2/pi)/lres exp(-4 ln2 delta^2/lres^2), cut at three widths. With the log scale, each cell
// shows log10 of its sum (0 below 1).
QCPRange render(const Tables& tables, const View& view, QCPColorMapData& map, QCPColorMapData& grid3d);

// What a 3-D view of the map needs: the lengths (angstrom, 25 times the Cartesian plane vectors and the
// normal) and angles (degrees: alpha between q2 and the normal, beta between q1 and the normal, gamma
// between q1 and q2) of the box, its own copy of the 3-D grid, the grid's value range, the axis titles and
// the key and value ranges.
struct Map3dRequest
{
    double lengths[3] = {0, 0, 0};
    double angles[3] = {90, 90, 90};
    std::shared_ptr<QCPColorMapData> grid;
    QCPRange dataRange;
    QString xLabel, yLabel;
    QCPRange xRange, yRange;
};
Map3dRequest map3dRequest(const View& view, const QCPColorMapData& grid3d, const QCPRange& range3d);

} // namespace intmap
