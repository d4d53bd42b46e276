#pragma once

// Whether the fit window may open on the main window's model: a wavelength, and in the two geometries
// that turn the crystal through the orientation matrix, a matrix.

#include <Eigen/Dense>
#include <QString>

namespace fitopening {

struct Refusal
{
    bool refused = false;
    QString title, text;
};

// A wavelength that is not a positive finite number refuses; so does an all-zero UB in the "4 circle"
// and "Cryocradle" geometries.
Refusal check(double wavelength, const QString& geometry, const Eigen::Matrix3d& orientationMatrix);

} // namespace fitopening
