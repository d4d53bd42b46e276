#pragma once

// Least-squares refinement of an orientation matrix and cell against the setting angles of centred
// reflections. The matrix is never a parameter itself: each evaluation rebuilds it from the first two
// peaks (Busing & Levy's two-reflection method) with the trial cell and three trial setting angles of
// those peaks, so the nine parameters are a, b, c, alpha, beta, gamma and three orientation angles.
//
// Calling order: fill a Problem (peaks with set_angles applied, the angles as typed, start vector, flags,
// crystal system), then refine(). Only free parameters reach the minimiser; the ties of the crystal
// system move b and c with a (and beta, gamma with alpha for a rhombohedral cell), also in the errors.

#include "model/fitresults.h"
#include "model/hklobs.h"

#include <Eigen/Dense>
#include <QString>

#include <array>
#include <vector>

namespace ubrefinement {

constexpr int kParameters = 9; // a, b, c, alpha, beta, gamma, three orientation angles
// Every observed angle carries the same standard deviation, in degrees.
constexpr double kSigma = 0.1;

// Setting angles per peak: three in the normal-beam geometry (gamma, omega, nu), four otherwise.
int anglesPerPeak(const Instrument& instrument);

// The parameter each one follows in the crystal system (`SpaceGroupSymbols::getSystem`'s names), or -1.
// tetragonal, trigonal_H, hexagonal: b = a; cubic: b = c = a; trigonal_R: b = c = a, beta = gamma = alpha.
std::array<int, kParameters> ties(const QString& crystalSystem);

// The three orientation angles of the first two peaks, as set_angles stored them: normal beam omega and
// nu of the first, nu of the second; otherwise the third and fourth angle of the first, the third of the
// second. setOrientationAngles() writes them back.
Eigen::Vector3d orientationAngles(const Hklobs& first, const Hklobs& second);
void setOrientationAngles(Hklobs& first, Hklobs& second, const Eigen::Vector3d& angles);

// Into (-180, 180].
double wrapDegrees(double angle);

struct Problem
{
    std::vector<Hklobs> peaks;             // indices, wavelength, instrument, anglesObs (set_angles)
    std::vector<Eigen::Vector4d> observed; // the angles as typed, one row per peak
    Eigen::VectorXd start;                 // nine values
    Eigen::VectorXi flags;                 // nine flags, 1 = refined
    QString crystalSystem;
};

// The start vector of a cell and the peaks' stored orientation angles.
Eigen::VectorXd startVector(const Eigen::Matrix<double, 6, 1>& cell, const Hklobs& first, const Hklobs& second);

// UB of the full parameter vector; false with the reason when the first two peaks are parallel in the
// trial cell or the cell has no volume.
bool orientation(const Problem& problem, const Eigen::VectorXd& x, Eigen::Matrix3d& UB, QString* why = nullptr);

// Calculated angles of all peaks (anglesPerPeak each, table order) at x; empty when no UB exists at x.
// A four-circle peak is calculated at its own azimuth: the setting nearest its observed angles at which
// UB·h diffracts, with no residual left along the azimuth (which then counts as no observation: the
// reduced chi-square has three angles per four-circle peak). The other geometries have no free azimuth.
Eigen::VectorXd calculatedAngles(const Problem& problem, const Eigen::VectorXd& x);

// Checks the problem (two peaks or more, one row of angles per peak, nine values and flags, the first two
// peaks not parallel, more observed angles than free parameters) and refines. On refusal returns false
// with the reason and leaves result untouched. result.values holds the nine parameters with ties applied,
// result.errors the nine uncertainties (0 for a fixed one, a's for one tied to a, NaN when the data do
// not determine them; `why` then says so), result.orientation the refined UB.
bool refine(const Problem& problem, fitresults& result, QString* why = nullptr);

} // namespace ubrefinement
