#pragma once

#include "model/multipoles.h"

#include <Eigen/Core>

class GLScene;

namespace localframe {
// The Cartesian frame of a site: F = A O A^-1 with the cell vectors A (columns a, b, c) and the rotation O
// (crystal axes) that generated the site's atom. False when A is singular or F is not finite.
bool frame(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& rotation, Eigen::Matrix3d& F);
// F times the local reference: the z axis tilted to (theta, phi), then turned by chi about it (degrees).
Eigen::Matrix3d orientation(const Eigen::Matrix3d& F, double theta, double phi, double chi);
} // namespace localframe

// The local reference frame of a multipole site: three rods from the site, red along local x, green along
// y, blue along z, each `length` long. The rods are opaque temporaries; nothing is registered.
class GLLocalref
{
public:
    GLLocalref(GLScene* scene, const Eigen::Vector3d& position, const Multipoles& multipoles,
               const Eigen::Matrix3d& cell, double radius, double length, int resolution);

    Eigen::Vector3d position;
    Multipoles multipoles;
    double radius;
    double length;
    int resolution;
};
