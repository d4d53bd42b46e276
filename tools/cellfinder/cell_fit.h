#pragma once

// Least-squares fit of the six lattice parameters to observed powder peak positions, each peak matched to
// one reflection (h, k, l) beforehand; the matching never changes during the fit. The peak positions are
// on the pattern's axis (2theta in degrees, or time of flight) with the pattern's zero and offsets.
//
// Calling order: fill a CellFitInput, then fitCell().

#include "model/fitresults.h"

#include <Eigen/Dense>
#include <QString>

#include <array>
#include <vector>

class PowderPattern;

namespace cellfinder {

typedef Eigen::Matrix<double, 6, 1> Cell; // a, b, c (Angstrom), alpha, beta, gamma (degrees)
typedef Eigen::Matrix<int, 6, 1> CellFlags; // 1 = refined

// Where a reflection of spacing d lies on a pattern's axis: for a constant wavelength
// 2theta + delta0 + deltaX cos(2theta) + deltaY sin(2theta); for time of flight delta0 + deltaX d + deltaY d^2.
struct Axis
{
    bool constantWavelength = true;
    double lambda = 1.0;
    double delta0 = 0.0, deltaX = 0.0, deltaY = 0.0;

    static Axis of(const PowderPattern& pattern);
    // NaN where no such reflection diffracts (lambda / 2d > 1).
    double position(double d) const;
};

// The reciprocal metric G* (1/d^2 = h^T G* h, no 2 pi); false when the angles give no volume (V^2 <= 0)
// or a length is not positive.
bool reciprocalMetric(const Cell& cell, Eigen::Matrix3d& Gstar);

// The parameter each one follows in the lattice system, or -1: tetragonal, hexagonal, trigonal_H: b = a;
// cubic: b = c = a; trigonal_R (rhombohedral): b = c = a, beta = gamma = alpha.
std::array<int, 6> cellTies(const QString& latticeSystem);

struct CellFitInput
{
    std::vector<Eigen::Vector3i> indices; // the matched reflection of every peak
    std::vector<double> peaks;            // observed positions, same order
    Axis axis;
    Cell start;
    CellFlags flags = CellFlags::Zero();
    QString latticeSystem;
};

// Refines; false with the reason when the input cannot be fitted (no refined parameter, not more peaks
// than refined parameters, a start cell without volume) or the fit ends without finite values and errors.
// On success: values (six, ties applied), errors (six; 0 fixed, a's for one tied to a), freeValues,
// startValues, freeFlags, chi2 (sum of squared residuals in axis units), reducedChi2, covariance and
// correlation of the refined parameters, and one reflection per peak at its calculated position; `mode`
// holds the lattice system. result is untouched on failure.
bool fitCell(const CellFitInput& input, fitresults& result, QString* why = nullptr);

} // namespace cellfinder
