#pragma once

// Polarimetry measured as raw runs (scans of the incident polarisation in the yz plane) without widgets:
// the reflection labels that group the measurements, the signed angle of a polarisation from the
// vertical, the observed series of a run's history entry, and the curves the result plot draws of them.

#include "fit/datasets/rawdata.h"
#include "model/hkl.h"
#include "model/parameterstate.h"

#include <Eigen/Dense>
#include <QString>
#include <QVector>
#include <vector>

namespace fitrun {

// Angle of v from the vertical (0, 0, 1) in degrees, asin(|v x z| / |v|), negative when v points to -y;
// 0 for a zero vector.
double angleFromVertical(const Eigen::Vector3d& v);

// Label of a raw-run observation from its main indices (H, K, L) and type: "(1 0 -2)-", "(2 2 0)",
// "(1 0 1)+"; with a star of two or more vectors the suffix names the vector, "-q2".
QString rawRunLabel(const hkl& o, int starSize);
// A list-file measurement's label: the raw-run label and the sign pair of its incident and analysed
// directions ("++", "+-", "-+", "--"; plus when the components sum above 0), so the four measurements of
// one element keep apart.
QString listFileLabel(const hkl& o, int starSize);

// The observed raw-run series of an entry from the polarisation rows (they come first in `observations`):
// per set a label map (labels in order of first appearance), empty label indices and texts, and per label
// group the angles of the incident polarisation, the observed values and their errors. The groups are
// found by the entry's record label, as the recording of calculated values finds them.
void fillRawRunSeries(ParameterState& entry, const std::vector<Dataset>& polSets,
                      const std::vector<hkl>& observations, const Eigen::VectorXd& observed,
                      const Eigen::VectorXd& errors, int starSize);

} // namespace fitrun

namespace fitplot {

// One reflection of the raw-run plot: its observed points and its calculated curve (by angle).
struct RawRunCurve
{
    QString name;
    QVector<double> angle, observed, errors;
    QVector<double> calculatedAngle, calculated; // sorted by angle, for a line
};

// The curves of set `chosen` (-1: every set in order), reflections in label-index order.
std::vector<RawRunCurve> rawRunCurves(const ParameterState& entry, int chosen);

} // namespace fitplot
