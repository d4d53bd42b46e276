#pragma once

#include <Eigen/Dense>
#include <array>
#include <optional>

// The arithmetic behind the 3-D view controls (cell range, view along an axis) of the main window and the
// detached windows, kept free of widgets so it can be checked without a view.
namespace viewcontrols {

// Cell range shown along a, b and c: amin, amax, bmin, bmax, cmin, cmax (in cells).
using CellRange = std::array<double, 6>;

struct ViewBox
{
    double xmin, xmax, ymin, ymax, zmin, zmax;
};

// The orthographic box that shows the cell range on a view of w x h pixels: M = the largest extent
// (range size times cell length) along a, b, c; the shorter side of the view spans -M to M, the longer
// one as much more as the aspect gives (x to M w/h on a wide view, y to M h/w on a tall one), z from -100
// to 100. No box (the caller keeps its last one) while the view has no size yet or the extents are zero, as
// for a new phase whose cell is not set.
std::optional<ViewBox> cellRangeBox(const CellRange& range, double a, double b, double c, int w, int h);

// The rotation that turns the view to look along `direction`: the shortest arc that carries `cStar` (the
// unrotated view's line of sight) onto `direction`, orthonormalised and inverted, so that it carries
// `direction` onto `cStar`. Neither vector needs unit length; none for a zero vector.
std::optional<Eigen::Matrix3d> viewAlongRotation(const Eigen::Vector3d& direction,
                                                 const Eigen::Vector3d& cStar);

// Scene coordinates of a fractional position, for cell vectors a, b, c: the scene's origin is the middle of
// the displayed cell range, m = ((amin + amax) a + (bmin + bmax) b + (cmin + cmax) c) / 2.
Eigen::Vector3d scenePosition(const Eigen::Vector3d& fractional, const Eigen::Vector3d& a,
                              const Eigen::Vector3d& b, const Eigen::Vector3d& c, const CellRange& range);

} // namespace viewcontrols
