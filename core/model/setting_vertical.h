#pragma once

#include <Eigen/Core>

class Instrument;

// The lab vertical carried back through a setting's chi and phi (lower and upper tilt in "minimum tilt"),
// turned as the instrument turns them, and (T UB)^-1, normalised, in index coordinates; omega turns about
// the vertical itself. False when T UB or the turned matrix cannot be inverted.
bool verticalAtSetting(const Eigen::Matrix3d& TUB, const Instrument& instrument, double chi, double phi,
                       Eigen::Vector3d* v);
