#pragma once

#include <Eigen/Dense>
#include <string>
#include <QString>

#include "multipoles.h"
#include "shared_value.h"

// One atom of a phase: an asymmetric-unit site or an atom generated from a site. A generated atom is a
// copy of its site. The large records every copy of a site holds alike (form-factor coefficients, the
// anomalous dispersion, the multipole model) are shared between the copies and copied only when one atom's
// record is edited, so a large cell costs little more than its positions; the record refers to nothing
// outside itself and its copies.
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

    double scatteringLengthRe = 0.0; // 10^-12 cm, as in the element table
    double scatteringLengthIm = 0.0; // 10^-12 cm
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
    std::string siteLabel;   // the site's own name ("La1", from its file); empty when it has none
    std::string typeSymbol;  // its file's own type symbol and charge ("Te1+", "Gd"); empty when none
    Shared<Eigen::Matrix<double, 1, 7>> j0Coefficients{Eigen::Matrix<double, 1, 7>::Zero()};
    Shared<Eigen::Matrix<double, 1, 7>> j2Coefficients{Eigen::Matrix<double, 1, 7>::Zero()};
    Shared<Eigen::Matrix<double, 1, 7>> j4Coefficients{Eigen::Matrix<double, 1, 7>::Zero()};
    Shared<Eigen::Matrix<double, 1, 7>> j6Coefficients{Eigen::Matrix<double, 1, 7>::Zero()};
    Shared<Eigen::Matrix<double, 1, 9>> xrayCoefficients{Eigen::Matrix<double, 1, 9>::Zero()};
    Shared<Eigen::VectorXcd> anomalousDispersion{Eigen::VectorXcd()}; // f' + i f'' for Cr, Fe, Cu, Mo, Ag
    Shared<Multipoles> multipoles; // its rotation is not read: the atom's own is below
    // Rotation that generated this atom from its site (identity on a site); orients the model's local frame.
    Eigen::Matrix3d multipoleFrame = Eigen::Matrix3d::Identity();
    int siteIndex = 0;
    int cellAtomEnd = 0;
    int magneticCellAtomEnd = 0;
    // Wyckoff position of a site, from its site symmetry: multiplicity and letter ("4a"), the representative
    // coordinates, and the indices of the position, of the orbit member and of the centring translation
    // that matched (-1 when none did).
    QString wyckoffSymbol;
    QString wyckoffCoordinates;
    int wyckoffIndex = -1;
    int wyckoffOrbitIndex = -1;
    int wyckoffCentringIndex = -1;
};

// The generating rotation of an atom, which orients its form-factor model's local frame.
inline Eigen::Matrix3d multipoleRotation(const AtomInfo& atom)
{
    return atom.multipoleFrame;
}
inline void setMultipoleRotation(AtomInfo& atom, const Eigen::Matrix3d& R)
{
    atom.multipoleFrame = R;
}
// The atom's form-factor model as a value of its own, its local frame oriented by the atom's rotation.
inline Multipoles multipoleModel(const AtomInfo& atom)
{
    Multipoles m = *atom.multipoles;
    m.rotation = atom.multipoleFrame;
    return m;
}
