#pragma once

// The centring file of a diffractometer (*.dat): one centred reflection per line, h k l, one value that is
// not used, then the setting angles in the instrument's order (three for normal beam: gamma, omega, nu;
// four otherwise: theta, omega, chi, phi or gl, gu). Empty lines are skipped; text after the angles is
// ignored.

#include <Eigen/Dense>
#include <QByteArray>
#include <QString>

#include <vector>

namespace centringfile {

constexpr int kMaxPeaks = 99;
// The largest centring file read: 99 lines with room for long comments after the angles.
constexpr qint64 kFileLimit = 1LL << 20;

struct Peak
{
    Eigen::Vector3d hkl = Eigen::Vector3d::Zero();
    Eigen::Vector4d angles = Eigen::Vector4d::Zero(); // the first `anglesPerPeak` used
};

// The peaks of the file's bytes; false with the reason ("line 7: ...") for a line with too few numbers or
// a field that is no number, for more than kMaxPeaks reflections and for a file without a reflection.
// `peaks` is untouched on failure.
bool read(const QByteArray& bytes, int anglesPerPeak, std::vector<Peak>& peaks, QString* why = nullptr);

} // namespace centringfile
