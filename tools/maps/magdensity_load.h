#pragma once

// Measured data for the observed and difference maps: a flipping-ratio list (.int or the flipping-ratio
// variant of .fli, read by the fit's data-set readers) or a magnetic structure-factor list (.msf). The
// extension chooses the reader; .sf and .mng lists hold other quantities and are refused.

#include "magdensity_calc.h"

#include <QByteArray>
#include <QString>

namespace magdensity {

struct MeasuredLoad
{
    bool ok = false;
    QString message; // the reader's reason, naming the line
    std::vector<MeasuredRecord> records;
};

// `wavelength`, `verticalAxis`, `orientation` (all zero: none) and `phase` are the main window's; the
// ratios take the beam polarisation of their file (1 where it gives none).
MeasuredLoad readMeasured(const QString& path, const QByteArray& bytes, double wavelength,
                          const Eigen::Vector3d& verticalAxis, const Eigen::Matrix3d& orientation,
                          const MagMode* phase);

} // namespace magdensity
