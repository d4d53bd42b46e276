#pragma once

#include "app/map3d_source.h"

#include <Eigen/Core>
#include <QString>

class GLScene;

// The scene of a 3-D map window, without widgets: the controls a window starts with, the axis style and the
// objects one build puts into a scene (axes, corner spheres, labels and the height surface).
//
// Two styles: a unit map (both ranges one wide: the pattern editor, the density map) gets a frame of four
// edges with a sphere at each corner; any other gets arrows along a and b from the origin (and against them
// when a range reaches below 0) with a sphere at the origin.
namespace map3dscene {

struct Controls
{
    int scale = 100; // slider 1 ... 200
    bool showAxes = true, showLabels = true;
    double radius = 0.05, coneRadius = 0, coneLength = 0;
    int fontSize = 13; // pixels; a size below 1 counts as 1
    double labelPos = 4;
};

// An x label naming a reciprocal axis (a lower-case h, k or l anywhere) asks for arrows with heads.
bool namesReciprocalAxis(const QString& xLabel);
// The controls a new window starts with for its x label.
Controls defaults(const QString& xLabel);

// The map's frame in the view: the cell vectors a and b of its axes, the third reciprocal vector and the
// first cell length, as the window's view derives them from the source's cell.
struct Frame
{
    Eigen::Vector3d a = Eigen::Vector3d::UnitX(), b = Eigen::Vector3d::UnitY(), cStar = Eigen::Vector3d::UnitZ();
    double cellA = 1;
};

bool frameStyle(const QCPRange& x, const QCPRange& y);
// The centre of the box the view shows; the map's origin is drawn at minus this point.
Eigen::Vector3d centre(const Frame& frame, const QCPRange& x, const QCPRange& y);
// The surface's height scale: s/100 a in the frame style with grid coordinates, s/20 in it without, s/10
// for arrows.
double heightScale(bool frame, int slider, double cellA, bool coordinates);

// What one build made.
struct Built
{
    bool frame = false;
    int axes = 0;    // edges or arrows
    int spheres = 0;
    double height = 0; // the surface's height scale
};

// Adds the map's objects to `scene` (emptied by the caller). Objects that carry a label are registered in
// the scene, which frees them with its next emptying; the others are freed once their geometry is written.
Built build(GLScene& scene, const Frame& frame, const Map3dSource& source, const Controls& controls, bool dark);

} // namespace map3dscene
