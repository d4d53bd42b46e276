#pragma once

// The scene of the data-reduction window's geometry view: the crystal's edges in the orientation M, the
// laboratory axes and, in the final frame (M = R), the integration points, the two beams and the two paths
// from the centre to the surface. Lengths follow the crystal's extent S (mm): axes 1.5·S long, beams 2·S.

#include "reflection_geometry.h"

#include "model/plane.h"

#include <Eigen/Dense>
#include <vector>

class GLScene;

namespace geometryscene {

// The frame shows the final orientation: ‖R − M‖ below 1e-6.
bool isFinal(const Eigen::Matrix3d& R, const Eigen::Matrix3d& M);

// Empties `scene` and draws the frame. `planes` and `points` are in the planes' frame (see
// reflection_geometry.h); the edges of the faces the beams cross are orange, the others blue.
void build(GLScene& scene, const datared::ReflectionGeometry& g, const std::vector<Plane>& planes,
           const std::vector<Eigen::Vector3d>& points, double extent, const Eigen::Matrix3d& M, bool showGrid,
           bool dark);

} // namespace geometryscene
