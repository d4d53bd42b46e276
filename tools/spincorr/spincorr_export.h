#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The spin-correlation window's stored ranges and its text exports, without widgets.
namespace spincorr {

// The nine range inputs with their settings keys (group "Quorvex") and defaults, in the order the window
// stores them when it closes.
struct RangeKey
{
    const char* input; // object name of the input
    const char* key;
    double defaultValue;
};
const std::vector<RangeKey>& rangeKeys();

enum class CurveKind { Correlation, Intensity, Mpdf };

// The text of a curve export: one header line with the two column titles, then one line per point with
// lo <= x <= hi, in the column format of the curve.
QByteArray curveText(CurveKind kind, const std::vector<double>& x, const std::vector<double>& y, double lo, double hi);

// Writes `bytes` to `path` whole or not at all (an existing file stays as it was on failure); false with
// the reason.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* why);

} // namespace spincorr
