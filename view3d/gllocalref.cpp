/*
 * Draws a site's local axes as three rods by chaining two steps: the cell and site rotation give a
 * Cartesian frame, and the multipole angles then turn the reference within it. A singular cell or
 * undrawable position leaves the scene untouched.
 */
#include "gllocalref.h"

#include "glbond.h"
#include "scenewriter.h"
#include "symmetry/rotmats.h"

#include <Eigen/LU>
#include <cmath>

namespace localframe {

bool frame(const Eigen::Matrix3d& cell, const Eigen::Matrix3d& rotation, Eigen::Matrix3d& F)
{
    if (!cell.allFinite() || !rotation.allFinite()) return false;
    Eigen::FullPivLU<Eigen::Matrix3d> lu(cell);
    if (!lu.isInvertible()) return false;
    F = cell * rotation * lu.inverse();
    return F.allFinite();
}

Eigen::Matrix3d orientation(const Eigen::Matrix3d& F, double theta, double phi, double chi)
{
    const Eigen::Matrix3d tilt = RotZ(phi) * RotY(theta);
    const Eigen::Vector3d n = tilt * Eigen::Vector3d::UnitZ();
    // The chi turn is about the already tilted z axis, so it spins local x and y without moving z.
    return F * Random(n, chi) * tilt;
}

} // namespace localframe

GLLocalref::GLLocalref(GLScene* scene, const Eigen::Vector3d& position, const Multipoles& multipoles,
                       const Eigen::Matrix3d& cell, double radius, double length, int resolution)
    : position(position), multipoles(multipoles), radius(radius), length(length), resolution(resolution)
{
    Eigen::Matrix3d F;
    if (!scene || !scenewriter::drawable(position) || !localframe::frame(cell, multipoles.rotation, F)) return;
    const Eigen::Matrix3d R = localframe::orientation(F, multipoles.theta, multipoles.phi, multipoles.chi);
    const Eigen::Vector4d colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        const Eigen::Vector3d v = length * R.col(i);
        // A bond is centred on its point, so the half-length shift starts the rod at the site. The
        // temporary dies here, but its instance record stays in the scene.
        GLBond(QString(), scene, position + v / 2, v, radius, colours[i], colours[i], false, resolution);
    }
}
