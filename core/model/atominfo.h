#pragma once

#include <Eigen/Dense>
#include <string>
#include <type_traits>

#include "multipoles.h"

// One atom of a phase: an asymmetric-unit site or an atom generated from a site. A generated atom is a
// full copy of its site, so the element data (scattering, cross sections, form-factor coefficients) are
// copied in rather than referenced; the record refers to nothing outside itself.
class AtomInfo
{
public:
    AtomInfo(const std::string& label, const Eigen::Vector3d& position, double scatteringLengthRe,
             double scatteringLengthIm, double occupancy, double B);
    AtomInfo(const AtomInfo&) = default;
    AtomInfo(AtomInfo&&) = default;
    AtomInfo& operator=(const AtomInfo&) = default;
    AtomInfo& operator=(AtomInfo&&) = default;
    ~AtomInfo() = default;

    double scatteringLengthRe = 0.0; // fm
    double scatteringLengthIm = 0.0; // fm
    double occupancy = 0.0;
    double B = 0.0;        // isotropic displacement parameter, Å²
    double sigmaAbs = 0.0; // barn, at 1.798197 Å
    double sigmaInc = 0.0; // barn
    int occRefine = 0;
    int BRefine = 0;
    int betaConstraint = 0; // symmetry pattern code 0..18 of the second-rank tensors of the site
    bool aniso = false;
    bool hasMagneticFormFactor = false;
    Eigen::Matrix3d Baniso = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d localChi = Eigen::Matrix3d::Zero();
    Eigen::Matrix3i BanisoRefine = Eigen::Matrix3i::Zero();
    Eigen::Matrix3i localChiRefine = Eigen::Matrix3i::Zero();
    Eigen::Vector3d position = Eigen::Vector3d::Zero(); // fractional
    Eigen::Vector3i positionRefine = Eigen::Vector3i::Zero();
    Eigen::Vector3cd moment = Eigen::Vector3cd::Zero(); // along the normalised cell axes
    Eigen::MatrixXcd basisVectorTerms;                  // one row per basis vector; rows sum to the moment
    // The seven moment parameters in fit order: Rx, Ry, Rz, Ix, Iy, Iz (or coefficients C1..C6), phase.
    Eigen::Vector3d momentReal = Eigen::Vector3d::Zero();
    Eigen::Vector3d momentImag = Eigen::Vector3d::Zero();
    double phase = 0.0; // turns
    Eigen::Matrix<int, 1, 7> momentRefine = Eigen::Matrix<int, 1, 7>::Zero();
    double totalPhase = 0.0; // turns
    std::string label;       // also the key of the element entry
    std::string name;        // element symbol of that entry
    Eigen::Matrix<double, 1, 7> j0Coefficients = Eigen::Matrix<double, 1, 7>::Zero();
    Eigen::Matrix<double, 1, 7> j2Coefficients = Eigen::Matrix<double, 1, 7>::Zero();
    Eigen::Matrix<double, 1, 7> j4Coefficients = Eigen::Matrix<double, 1, 7>::Zero();
    Eigen::Matrix<double, 1, 7> j6Coefficients = Eigen::Matrix<double, 1, 7>::Zero();
    Eigen::Matrix<double, 1, 9> xrayCoefficients = Eigen::Matrix<double, 1, 9>::Zero();
    Eigen::VectorXcd anomalousDispersion; // f' + i f'' for Cr, Fe, Cu, Mo, Ag
    Multipoles multipoles;
    int siteIndex = 0;
    int cellAtomEnd = 0;
    int magneticCellAtomEnd = 0;
};

// The generating rotation of an atom is kept by its form-factor model, which orients the model's local frame
// on every generated atom. These two helpers are the one place that touches it, so that a model without
// a slot for the rotation (identity on every atom) is handled too.
namespace atominfo_detail {
template <class M> auto rotationOf(const M& model, int) -> decltype(Eigen::Matrix3d(model.rotation))
{
    return model.rotation;
}
template <class M> Eigen::Matrix3d rotationOf(const M&, long)
{
    return Eigen::Matrix3d::Identity();
}
template <class M>
auto setRotationOf(M& model, const Eigen::Matrix3d& R, int) -> decltype(void(model.rotation = R))
{
    model.rotation = R;
}
template <class M> void setRotationOf(M&, const Eigen::Matrix3d&, long) {}
} // namespace atominfo_detail

inline Eigen::Matrix3d multipoleRotation(const AtomInfo& atom)
{
    return atominfo_detail::rotationOf(atom.multipoles, 0);
}
inline void setMultipoleRotation(AtomInfo& atom, const Eigen::Matrix3d& R)
{
    atominfo_detail::setRotationOf(atom.multipoles, R, 0);
}
