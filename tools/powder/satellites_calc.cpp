/*
 * Turns a search result into what the window shows: q as text, the counts under a calculated
 * position, and the satellite positions at a q the user tries. bindReflections rebuilds the
 * reflection list of the search's working copy at the result's q and notes list indices;
 * positionsAt then only recalculates positions in that same list. Both write q into the shared
 * working copy, so bindReflections must run for a result before positionsAt is asked about it.
 */
#include "satellites_calc.h"

#include "model/errorpos.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace satellites {

QString resultText(const fitresults& r)
{
    if (r.values.size() != 3) return QString();
    ErrorPos e;
    e.values = r.values;
    // Errors or flags that are not three long become zeros, so caldec gets three entries of each
    // kind.
    e.errors = r.errors.size() == 3 ? r.errors : Eigen::VectorXd::Zero(3);
    e.refined = r.freeFlags.size() == 3 ? r.freeFlags : Eigen::VectorXi::Zero(3);
    e.caldec();
    const QStringList t = e.makeQStrings(3);
    if (t.size() != 3) return QString();
    return QStringLiteral("   (%1 %2 %3)   ").arg(t[0], t[1], t[2]);
}

QString hklText(const QString& label)
{
    const int at = label.indexOf(QLatin1Char('('));
    return at < 0 ? label : label.mid(at);
}

double countsAt(const PowderPattern& p, double x)
{
    const int n = std::min(p.x.size(), p.y.size());
    if (n == 0 || !std::isfinite(x)) return 0;
    const auto begin = p.x.constBegin(), end = begin + n;
    // The x values must ascend. lower_bound gives the first point not below x, and the point
    // before it wins when it is at least as near: with points 10.0 and 10.1, x = 10.04 finds index
    // 1 and steps back to 0.
    int i = int(std::lower_bound(begin, end, x) - begin);
    if (i >= n) i = n - 1;
    if (i > 0 && std::abs(p.x[i - 1] - x) <= std::abs(p.x[i] - x)) --i;
    return p.y[i];
}

Eigen::Vector3d tiedTo(Eigen::Vector3d q, const QString& type, int active)
{
    if (active < 0 || active > 2) return q;
    const double v = q[active];
    // Setting the third component leaves an "aa0" pair alone; setting q[0] of (0.2 0.2 0) to 0.3
    // gives (0.3 0.3 0).
    if (type == QLatin1String("aa0") && active < 2) q[0] = q[1] = v;
    if (type == QLatin1String("aaa")) q.setConstant(v);
    return q;
}

std::vector<int> bindReflections(qvecsearch::Search& s, const fitresults& r)
{
    std::vector<int> bound(r.reflections.size(), -1);
    if (!s.pattern || r.values.size() != 3) return bound;
    PowderPattern& p = *s.pattern;
    const std::size_t j = std::size_t(s.phase);
    // q goes in before the list is built, because the list depends on it.
    p.qx[j] = r.values[0], p.qy[j] = r.values[1], p.qz[j] = r.values[2];
    p.initReflections();
    if (j >= p.magneticReflections.size()) return bound;
    const std::vector<PowderPattern::Reflection>& list = p.magneticReflections[j];
    for (std::size_t i = 0; i < r.reflections.size(); ++i) {
        const PowderPattern::Reflection& want = r.reflections[i];
        for (std::size_t k = 0; k < list.size(); ++k)
            if (list[k].h == want.h && list[k].k == want.k && list[k].l == want.l && list[k].suffix == want.suffix) {
                bound[i] = int(k);
                break;
            }
    }
    return bound;
}

std::vector<double> positionsAt(qvecsearch::Search& s, const std::vector<int>& bound, const Eigen::Vector3d& q)
{
    std::vector<double> out(bound.size(), std::numeric_limits<double>::quiet_NaN());
    if (!s.pattern) return out;
    PowderPattern& p = *s.pattern;
    const std::size_t j = std::size_t(s.phase);
    p.qx[j] = q[0], p.qy[j] = q[1], p.qz[j] = q[2];
    // Positions only: the list stays that of the result.
    p.calcReflections();
    if (j >= p.magneticReflections.size()) return out;
    const std::vector<PowderPattern::Reflection>& list = p.magneticReflections[j];
    for (std::size_t i = 0; i < bound.size(); ++i)
        if (bound[i] >= 0 && std::size_t(bound[i]) < list.size())
            out[i] = qvecsearch::calculatedPosition(p, list[std::size_t(bound[i])]);
    return out;
}

QMap<double, double> calculatedSatellites(const PowderPattern& measured, const std::vector<double>& positions)
{
    // Keyed by position, so satellites at exactly the same x become one entry.
    QMap<double, double> out;
    for (double x : positions)
        if (std::isfinite(x)) out.insert(x, countsAt(measured, x));
    return out;
}

} // namespace satellites
