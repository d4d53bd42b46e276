#pragma once

#include "globject.h"

#include <Eigen/Core>

// A second-rank tensor of a site drawn as an ellipsoid into the opaque mesh: the displacement ellipsoid of
// an atom or the susceptibility ellipsoid of a magnetic site. The tensor T is given in the crystal axes
// (fractional: U = A T' A^T in Cartesian, A the cell vectors as columns, T' = R T^T R^T carried to the atom
// drawn); the surface is centre + s M u over the unit sphere with M = Q sqrt(L) Q^T from U = Q L Q^T, so
// that s M is the symmetric square root of s^2 U. A tensor that gives no ellipsoid (not finite, or smallest
// eigenvalue not above 1e-8 of the largest) draws a small cube of edge 0.5 instead.
class GLEllipsoid : public GLObject
{
public:
    GLEllipsoid(const QString& name, GLScene* scene, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                const Eigen::Vector3d& c, const Eigen::Vector3d& centre, const Eigen::Matrix3d& T, double s,
                const Eigen::Matrix3d& R, const Eigen::Vector4d& colour, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool) override {}
    void deleteObjectData() override {}
    void GLCode() override {}

    // Twice the largest diagonal element of M (0 when a cube was drawn).
    double size = 0.0;
    // s M, the map of the unit sphere onto the ellipsoid about the centre (zero when a cube was drawn).
    Eigen::Matrix3d map = Eigen::Matrix3d::Zero();
};
