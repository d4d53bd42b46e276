/*
 * Groups raw polarisation scans by reflection for a run's history entry, and later turns such an
 * entry into plot curves. The filling step numbers a set's labels in a map and appends angles,
 * observed values and errors, indexed by set and then by label number. The curve step inverts that
 * map to recover the names and pairs the points with calculated values already held in the entry.
 * The pairing relies on the points of a group staying in measurement order.
 */
#include "fit_run_rawruns.h"

#include "fit/fit_report.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <QMap>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace fitrun {

double angleFromVertical(const Eigen::Vector3d& v)
{
    const double n = v.norm();
    if (!(n > 0)) return 0.0;
    // Rounding can push the ratio just above 1, where asin would return NaN. (0, -1, 1) gives
    // 1/1.414, so 45 degrees, and its negative y makes that -45.
    const double s = std::min(1.0, v.cross(Eigen::Vector3d::UnitZ()).norm() / n);
    const double a = std::asin(s) * 180.0 / M_PI;
    return v.y() < 0 ? -a : a;
}

QString rawRunLabel(const hkl& o, int starSize)
{
    QString suffix;
    // Other types get no suffix, even with a larger star. kIndex counts from 0: type 2 with kIndex
    // 1 in a star of two ends in "+q2".
    if (o.type == 0 || o.type == 2) {
        suffix = QLatin1String(o.type == 0 ? "-" : "+");
        if (starSize >= 2) suffix += QStringLiteral("q%1").arg(o.kIndex + 1);
    }
    return QString::asprintf("(%i %i %i)", makeInt(o.H), makeInt(o.K), makeInt(o.L)) + suffix;
}

QString listFileLabel(const hkl& o, int starSize)
{
    const auto sign = [](const Eigen::Vector3d& v) { return QLatin1Char(v.sum() > 0 ? '+' : '-'); };
    return rawRunLabel(o, starSize) + sign(o.Pin) + sign(o.Pout);
}

void fillRawRunSeries(ParameterState& entry, const std::vector<Dataset>& polSets,
                      const std::vector<hkl>& observations, const Eigen::VectorXd& observed,
                      const Eigen::VectorXd& errors, int starSize)
{
    const std::size_t rows = std::min<std::size_t>(observations.size(), std::size_t(observed.size()));
    std::size_t start = 0;
    for (const Dataset& set : polSets) {
        // If the rows run out early, the later sets still append empty groups, so list positions
        // keep matching set numbers.
        const std::size_t end = std::min(rows, start + set.size());
        QMap<QString, int> labels;
        for (std::size_t r = start; r < end; ++r) {
            const QString label = rawRunLabel(observations[r], starSize);
            if (!labels.contains(label)) labels.insert(label, labels.size());
        }
        QVector<QVector<double>> angles(labels.size()), values(labels.size()), sigmas(labels.size());
        for (std::size_t r = start; r < end; ++r) {
            const hkl& o = observations[r];
            const int g = labels.value(ParameterState::recordLabel(o), 0);
            if (g < 0 || g >= angles.size()) continue;
            angles[g] << angleFromVertical(o.Pin);
            values[g] << observed(Eigen::Index(r));
            // A missing error is stored as 0, which keeps the three lists of a group equally long.
            sigmas[g] << (Eigen::Index(r) < errors.size() ? errors(Eigen::Index(r)) : 0.0);
        }
        entry.labelMaps << labels;
        entry.labelIndices << QVector<double>();
        entry.labelTexts << QStringList();
        entry.rawAngles << angles;
        entry.rawObserved << values;
        entry.rawErrors << sigmas;
        start += set.size();
    }
}

} // namespace fitrun

namespace fitplot {

std::vector<RawRunCurve> rawRunCurves(const ParameterState& s, int chosen)
{
    std::vector<RawRunCurve> out;
    for (int set = 0; set < s.rawAngles.size(); ++set) {
        if (!shows(chosen, set)) continue;
        QVector<QString> names(s.rawAngles[set].size());
        if (set < s.labelMaps.size())
            for (auto it = s.labelMaps[set].cbegin(); it != s.labelMaps[set].cend(); ++it)
                if (it.value() >= 0 && it.value() < names.size()) names[it.value()] = it.key();
        for (int g = 0; g < s.rawAngles[set].size(); ++g) {
            RawRunCurve c;
            c.name = names[g];
            c.angle = s.rawAngles[set][g];
            // value() returns an empty list for a missing set or group, so an incomplete entry
            // still yields a curve.
            c.observed = s.rawObserved.value(set).value(g);
            c.errors = s.rawErrors.value(set).value(g);
            const QVector<double> calc = s.rawCalculated.value(set).value(g);
            // The calculated values follow the measurements one to one; a line needs them by angle.
            if (calc.size() == c.angle.size()) {
                std::vector<int> order(std::size_t(calc.size()));
                std::iota(order.begin(), order.end(), 0);
                // Sorts positions, not values, so observed points keep their order: angles 30,
                // -10, 10 give the order 1, 2, 0. Equal angles stay in measurement order.
                std::stable_sort(order.begin(), order.end(),
                                 [&](int a, int b) { return c.angle[a] < c.angle[b]; });
                for (int i : order) {
                    c.calculatedAngle << c.angle[i];
                    c.calculated << calc[i];
                }
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

} // namespace fitplot
