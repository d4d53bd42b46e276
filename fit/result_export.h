#pragma once

// The "Save dat-file..." table of the last fit, without widgets: per polarisation set the matrix elements
// (or flipping ratios) observed and calculated, per intensity set the intensities, per powder pattern and
// phase the joined reflection list. Sections follow the entry's data mode.

#include <QByteArray>
#include <QString>
#include <vector>

class ParameterState;
class PowderPattern;

namespace resulttables {

// The text of the file for history entry `E`. `patterns` are the patterns that took part in the fit,
// their reflection lists already joined (none when the powder weight was below 0.001).
QByteArray exportText(const ParameterState& E, const std::vector<const PowderPattern*>& patterns);

// What Export results waits for while the window keeps `fits` runs: empty when it has one to export.
QString exportWaitsFor(int fits);

} // namespace resulttables
