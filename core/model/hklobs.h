#pragma once

#include "instrument.h"

#include <Eigen/Dense>
#include <QStringList>

// One single-crystal reflection as a diffractometer sees it: indices, wavelength, orientation matrix, its
// own copy of the instrument, the observed setting angles and the setting angles at which it can be
// measured. hkl0() computes the latter for the instrument's geometry; in "4 circle" geometry it checks the
// limits and, as the instrument's blind-reflection action says, tries the Friedel mate, the other chi
// quadrant, both, or an omega shift, recording every solution in `alternatives`.
//
// Angles in degrees; UB in reciprocal Angstrom without the factor 2 pi. Callers set `lambda`, `UB`,
// `instrument` (and `psi`) directly after construction. The trial flags are never reset, so a second hkl0()
// on the same object tries no alternative already tried.
class Hklobs
{
public:
    Hklobs(double h, double k, double l);

    Eigen::Vector3d hkl;
    Eigen::Vector3d scatteredBeam = Eigen::Vector3d::Zero(); // unit, instrument frame, set by hkl0()
    Eigen::VectorXd lattice;                                 // a, b, c, alpha, beta, gamma once set
    Eigen::Vector3d hklCalc;
    Eigen::Vector4d anglesObs = Eigen::Vector4d::Zero(); // internal convention, from set_angles
    double psi = 0.0;                                    // azimuth; 0 is the bisecting setting
    int angleIndex = 0;                                  // used by the orientation-matrix refinement
    double lambda = 0.0;
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d B = Eigen::Matrix3d::Zero();
    bool omegaTweakDone = false;
    bool omegaTweakAllowed = true;
    bool friedelTried = false;
    bool highChiTried = false;
    bool friedelHighChiTried = false;
    bool friedelUndoPending = true;
    bool highChiUndoPending = true;
    bool friedelHighChiUndoPending = true;
    double deltaOmega = 0.0;
    Eigen::Vector4d anglesCalc = Eigen::Vector4d::Zero();
    Eigen::MatrixXd alternatives = Eigen::MatrixXd(0, 4); // one row per solution
    QStringList alternativeNames; // "hkl", "Friedel", "hichi", "Friedelhichi", "omega tweek"
    Instrument instrument;

    // Stores the cell and computes the Busing & Levy matrix B (no 2 pi).
    void set_lattice(double a, double b, double c, double alpha, double beta, double gamma);
    // Angles as the instrument reports them ("4 circle", "Cryocradle", "minimum tilt") into `anglesObs`.
    void set_angles(double tth, double om, double chi, double phi);
    // The same for "normal beam"; the fourth observed angle is left as it was.
    void set_angles(double gamma, double om, double nu);

    // Setting angles of `hklCalc` for the instrument's geometry, stored in `anglesCalc` and returned.
    // An unreachable reflection gives (0, 0, 0, 0) and changes nothing; an unknown geometry returns the
    // unchanged `anglesCalc`.
    Eigen::VectorXd hkl0();

    void toggleAlternative();
    void applyAxisSenses(double& tth, double& om, double& chi, double& phi) const;
    void applyAngleSigns(double& gamma, double& om, double& nu) const;
    void checkLimits();
    void tryFriedel();
    void tryHighChi();
    void tryFriedelHighChi();

    // Indices (and, in the four-circle geometries, the azimuth) diffracting at the four angles as the
    // instrument reports them; for "normal beam" (gamma, omega, nu, ignored) and psi = 0. Changes nothing.
    // Zeros for an unknown geometry.
    Eigen::Vector4d anglesToQ(double a1, double a2, double a3, double a4) const;
    // UB from this reflection and `other` (Busing & Levy's two-reflection method); needs set_lattice on
    // this reflection and set_angles on both. Parallel reflections give non-numbers, as the callers check
    // their input. An unknown geometry leaves UB unchanged.
    void calc_UB(const Hklobs& other);

private:
    void omegaTweak(int side, bool (&low)[5], bool (&high)[5]);
    void applyBlindAction(int action, bool (&low)[5], bool (&high)[5], bool clearPhiBeforeTrial);
};

// The sample rotation of a setting as the instrument reports it (omega, chi, phi; omega, lower tilt gl, upper
// tilt gu for "minimum tilt"; omega alone for "normal beam"): it turns T*UB*h, the scattering vector at all
// angles zero, into the laboratory, where a reflection in diffraction lies along (k_f - k_i)/lambda with the
// incident beam along +y. The tilt cradle carries the crystal in the frame T*RotY(90)*T^-1 and tilts it by
// the upper tilt gu about x, then by gl - 90 about y, before omega turns it about the vertical.
Eigen::Matrix3d settingRotation(const Instrument& instrument, double omega, double chi, double phi);
