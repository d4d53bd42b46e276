#pragma once

// The displacement-ellipsoid preview of the two beta dialogs: the ellipsoid of a beta tensor at the
// origin with the three cell axes as red, green and blue arrows, in a view box that fits it.

#include <Eigen/Dense>

class GLWidget;
class MagMode;

namespace betapreview {

// The Cartesian cell vectors a, b, c of the phase as columns (zero for a phase without a cell).
Eigen::Matrix3d cellVectors(const MagMode& phase);

// The ellipsoid of `beta` (site `site` of `phase` gives the colour) and the axes; a degenerate tensor
// draws a cube and resets the view box.
void draw(GLWidget& view, const Eigen::Matrix3d& beta, const MagMode& phase, int site, bool dark);

// The first view: the rotation of `rotation` (the main structure view's), the preview, a reset box.
void initialize(GLWidget& view, const Eigen::Matrix3d& rotation, const Eigen::Matrix3d& beta,
                const MagMode& phase, int site, bool dark);

} // namespace betapreview
