#pragma once

// The crystal model of the crystal-faces window without widgets: faces drawn along crystal edges on the
// photographs, their vertices and edges, picking the face under the pointer, the faces table's values and
// the view matrix between the instrument's axes and the photographs.
//
// Frames: model coordinates are those of the faces (the planes' frame of the phase's absorption record,
// scaled by modelScale scene units per mm); the scene has x to the right, y down and z along the line of
// sight, and shows a model point m at RotX(angleX)·m.

#include "model/plane.h"

#include <Eigen/Dense>
#include <QPoint>
#include <QString>

#include <vector>

namespace facesmodel {

constexpr double kMinZoom = 0.05; // the zoom box's minimum: modelScale = zoom / 5 never reaches 0

struct Line
{
    Eigen::Vector3d start = Eigen::Vector3d::Zero();
    Eigen::Vector3d end = Eigen::Vector3d::Zero();
    int planeIndex = -1;
};

// Whole number nearest to 100·x (halves away from zero) over 100: the table's two decimals.
double r2(double x);

// Scene point of a pixel of a view w × h whose half width is `aspect` scene units (z = 0).
Eigen::Vector3d sceneOf(const QPoint& pixel, int w, int h, double aspect);

// The normal of the face with Miller-index direction hkl in the model frame, viewMatrix⁻¹·labUB·hkl
// normalised. False for zero indices or singular matrices.
bool normalOf(const Eigen::Vector3d& hkl, const Eigen::Matrix3d& labUB, const Eigen::Matrix3d& viewMatrix,
              Eigen::Vector3d& normal);

// The face through the line p-q drawn on the frame at currentAngle that contains the frame's line of
// sight, with its Miller-index direction labUB⁻¹·viewMatrix·normal (unit). False when the line is shorter
// than 1e-5 (a click) or the matrices are singular.
bool faceFromDrag(const Eigen::Vector3d& p, const Eigen::Vector3d& q, int currentAngle, int rotationSense,
                  const Eigen::Matrix3d& labUB, const Eigen::Matrix3d& viewMatrix, Plane& face);

// A stored face (h, k, l, distance in mm, frame angle) as a model face at distance·modelScale.
bool faceFromRow(const Eigen::Vector3d& hkl, double distance, int frameAngle, double modelScale,
                 const Eigen::Matrix3d& labUB, const Eigen::Matrix3d& viewMatrix, Plane& face);

// Turns the face about the crystal centre to the normal of hkl, keeping its distance; false (face kept)
// when the normal cannot be formed.
bool turnFace(Plane& face, const Eigen::Vector3d& hkl, const Eigen::Matrix3d& labUB,
              const Eigen::Matrix3d& viewMatrix);
// Moves the face along its normal to `distance` scene units from the centre.
void moveFace(Plane& face, double distance);

struct Intersections
{
    std::vector<Line> edges;  // one segment per outline edge of every closed face
    std::vector<bool> closed; // per face: closed by its neighbours (the table's "used" = "yes")
};

// Vertices, outlines and edges of the faces. Each face gets its position as `index` and the corners
// (triple points inside every face within 0.001, none closer than 0.001 to another) as `points`, ordered
// into `vertices` when it has three or more. With fewer than three faces of three orientations no face is
// closed: every face's points are emptied, so nothing left over from an earlier model is drawn.
Intersections calcIntersections(std::vector<Plane>& faces);

// The closed face under the pointer (scene points of press and release, the view turned by angleX): the
// one nearest the viewer, or -1.
int pickFace(const std::vector<Plane>& faces, const Eigen::Vector3d& press, const Eigen::Vector3d& release,
             int angleX);

// The value the parameter slider gives at position v (-50..50) for the table column (0-2 an index, 3 the
// distance) of a face whose cell held `selected`: an index within ±0.5 of it, a distance (scene units)
// from 0 to twice it.
double sliderValue(int column, double selected, double modelScale, int v);

// A d cell after the zoom changed the scale from oldScale to newScale (the faces stay where they are).
double rescaledDistance(double d, double oldScale, double newScale);

// The view matrix of the axis choices ("+x" … "-z") and the crystal chi of the series (degrees), and the
// sense in which frame angles turn the view. False for texts that name no axis or the same axis.
bool viewMatrixFor(const QString& right, const QString& up, int chi, int chiSense, Eigen::Matrix3d& view);
int rotationSenseFor(const Eigen::Matrix3d& axisTransformation, const Eigen::Matrix3d& view, int phiSense);

// Playback period of the speed box's index (0.25x … 4x), in milliseconds.
int playbackPeriod(int speedIndex);

} // namespace facesmodel
