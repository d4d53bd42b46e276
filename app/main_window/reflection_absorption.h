#pragma once

// The absorption step of the single-reflection calculator, without the window.

#include "model/instrument.h"

#include <Eigen/Dense>
#include <QString>

class MagMode;

namespace reflectioncalc {

// Mean beam path (mm) through the first phase's crystal for the scattering vector H (indices) at the
// wavelength and azimuth, integrated over a working copy of the phase's crystal description; the phase's
// absorption sum is brought up to date for the wavelength on the way (MagMode::calcMu). 0 when the crystal
// has at most three face planes (no crystal model: `why` stays empty); 0 with the reason in `why` when the
// crystal gives no integration grid, the phase has no cell volume or the reflection's path is refused.
double meanAbsorptionPath(MagMode& first, const Instrument& instrument, const Eigen::Matrix3d& UB,
                          const Eigen::Vector3d& H, double psi, double lambda, QString* why = nullptr);

} // namespace reflectioncalc
