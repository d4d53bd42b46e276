#pragma once

#include <Eigen/Dense>
#include <cstring>
#include <string>
#include <vector>
#include <QString>

#include "multipoles.h"
#include "shared_value.h"

// One atom of a phase: an asymmetric-unit site or an atom generated from a site. A generated atom is a
// copy of its site. The large records every copy of a site holds alike (form-factor coefficients, the
// anomalous dispersion, the multipole model, the displacement and susceptibility tensors) are shared between
// the copies and copied only when one atom's record is edited, so a large cell costs little more than its
// positions; the record refers to nothing outside itself and its copies.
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
    // The site's tensors as it holds them, shared by its copies: the readers turn them by the generating
    // rotation (a local-susceptibility magnetic cell gives an atom its turned tensor of its own).
    Shared<Eigen::Matrix3d> Baniso{Eigen::Matrix3d::Zero()};
    Shared<Eigen::Matrix3d> localChi{Eigen::Matrix3d::Zero()};
    // Flags stay in the atom: the fit keeps pointers to them.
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
    // The atoms a cell generator makes with one operation share one record.
    Shared<Eigen::Matrix3d> multipoleFrame{Eigen::Matrix3d::Identity()};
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
    // The same rotation, bit for bit, keeps the record it shares.
    if (std::memcmp(atom.multipoleFrame->data(), R.data(), sizeof(double) * 9) == 0) return;
    atom.multipoleFrame = R;
}
// The generating rotations a cell generator gives, one record per operation: the images an operation makes
// of sites with the same rotation share it.
class FrameRecords
{
public:
    explicit FrameRecords(size_t operations)
        : frames_(operations, Shared<Eigen::Matrix3d>(Eigen::Matrix3d::Identity()))
    {
    }
    void give(AtomInfo& atom, size_t operation, const Eigen::Matrix3d& R)
    {
        if (operation >= frames_.size()) return setMultipoleRotation(atom, R);
        Shared<Eigen::Matrix3d>& f = frames_[operation];
        if (std::memcmp(f->data(), R.data(), sizeof(double) * 9) != 0) f = R;
        atom.multipoleFrame = f;
    }

private:
    std::vector<Shared<Eigen::Matrix3d>> frames_;
};

// The atom's form-factor model as a value of its own, its local frame oriented by the atom's rotation.
inline Multipoles multipoleModel(const AtomInfo& atom)
{
    Multipoles m = *atom.multipoles;
    m.rotation = atom.multipoleFrame;
    return m;
}
