#pragma once

#include "globject.h"
#include "model/multipoles.h"

#include <Eigen/Core>

// The angular shape of a site's form-factor model as a closed surface around the site, in the opaque
// mesh: one real spherical harmonic (signed "amplitude", or its "square" with the negative lobes in a
// lighter colour), the weighted sum of the model's multipoles ("wsum") or the squared modulus of its orbital
// expansion ("orbitalwsum"). The radius in each direction is that value (a negative one lies opposite),
// oriented by the site's local reference: the frame F = A O A^-1 of the generating rotation O and the
// cell vectors A (columns), then theta, phi, chi. Normals point into the body also in negative lobes.
class GLSphs : public GLObject
{
public:
    GLSphs(const QString& name, GLScene* scene, const Eigen::Vector3d& position, const Multipoles& model,
           const Eigen::Matrix3d& cell, int l, int m, const Eigen::Vector4d& colour, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}

    // The value whose size is the radius in direction (theta, phi), radians, before the factor 20.
    double angularValue(double theta, double phi);

    static Eigen::Vector3d calcNormal(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2);

    Multipoles model;
    int l;
    int m;
    Eigen::Vector4d negativeColor;

private:
    // Y_lm as the "square" mode reads its sign.
    double signedValue(double theta, double phi) const;

    Multipoles signedModel_; // the model with signed harmonics, for the sums
};
