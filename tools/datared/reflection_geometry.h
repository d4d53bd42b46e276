#pragma once

// What the geometry view of the data-reduction window shows for one reflection of a crystal bounded by
// faces, without widgets: its setting angles, the rotations that bring the crystal from its zero position
// into the diffraction position (and the frames of the axis-by-axis motion there), the two beams and the
// paths from the crystal centre to the surface along them, and the transmission with the incident and
// diffracted parts of the mean path.
//
// Frames: the crystal's planes and grid points are in the planes' frame; V (the crystal's view matrix)
// takes them to the instrument frame at zero angles; a sample rotation R then takes that to the laboratory,
// where the beam travels along +y. The view draws a planes'-frame vector v at M·v, M = R·V.
//
// Calling order: the correction run prepares the crystal (facedTransmissions); each click calls
// reflectionGeometry() on that crystal, then animationFrames() when the motion is animated.

#include "model/absorptioncorrection.h"
#include "model/instrument.h"
#include "model/rawdata.h"

#include <Eigen/Dense>
#include <QString>

#include <vector>

namespace datared {

struct ReflectionGeometry
{
    bool ok = false;
    QString message; // why not
    QString anglesText;
    bool measured = false;  // the record carries its own angles (gamma != 0)
    bool omegaOnly = false; // computed angles of a normal-beam instrument: only omega turns the sample
    // Target angles of the three sample axes (degrees, before the senses), as the animation reaches them.
    double omega = 0, chi = 0, phi = 0;
    Eigen::Vector3i senses = Eigen::Vector3i::Ones(); // omega, chi, phi
    // The geometry and axes the sample turns by ("minimum tilt": chi is the lower tilt less 90, phi the upper);
    // its senses are taken from `senses`.
    Instrument axes;
    Eigen::Matrix3d V = Eigen::Matrix3d::Identity();  // planes' frame -> instrument frame
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();  // final orientation, V included
    Eigen::Vector3d kf = Eigen::Vector3d::Zero();     // diffracted beam, laboratory, unit
    double transmission = 1, pathIn = 0, pathOut = 0; // A and the two parts of the mean path (mm)
    int faceIn = -1, faceOut = -1;                    // positions in the crystal's planes, -1 none
    Eigen::Vector3d entry = Eigen::Vector3d::Zero();  // where the incident beam through the centre enters, lab
    Eigen::Vector3d exit = Eigen::Vector3d::Zero();   // where the diffracted beam from the centre leaves, lab
};

// The geometry of `record` through `crystal` (planes and integration grid prepared) on `instrument` with
// the orientation matrix UB, at wavelength lambda (Å) and absorption mu (1/mm). Not ok with the reason
// when the crystal has no grid or the reflection cannot be set.
ReflectionGeometry reflectionGeometry(AbsorptionCorrection crystal, Instrument instrument,
                                      const Eigen::Matrix3d& UB, double lambda, double mu, Rawdata record);

// The angles as the label shows them: five stored angles (γ ω χ φ ν), or the computed ones of the
// instrument's geometry ("normal beam": γ ω ν; "minimum tilt": 2θ ω gl gu; others: 2θ ω χ φ); every value
// rounded to two decimals.
QString anglesText(bool measured, const QString& geometry, const std::vector<double>& angles);

// v rounded to `decimals` (halves away from zero) in the shortest form of at most six digits; no -0.
QString roundedText(double v, int decimals);

// The steps of one axis moving from 0 to `target`: sign(target)·x for x = 0, 1, 2, ... up to |target|,
// then the target itself (so -3.5 gives 0, -1, -2, -3, -3.5 and 0 gives 0, 0).
std::vector<double> stepAngles(double target);

// The orientations M of the animation, in order: φ, then χ, then ω stepping towards their targets (only ω
// for omegaOnly), each axis ending at its target; the final frame R is not among them.
std::vector<Eigen::Matrix3d> animationFrames(const ReflectionGeometry& g);

} // namespace datared
