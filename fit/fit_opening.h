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

// The main window's wavelength box as Tools > Fit reads it (`text` what it shows, `value` its number):
// only a positive finite wavelength goes into the model. An empty box, or one that is not positive,
// refuses with the box named; the model keeps its wavelength (`modelWavelength`, said when it has one).
Refusal checkBox(const QString& text, double value, double modelWavelength);

} // namespace fitopening
