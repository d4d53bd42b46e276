/*
 * Computes the intensity tables of one phase by visiting every integral (h, k, l) within the index
 * limit once per propagation vector, and writes and reads the text keys under which the values are
 * stored. The second positionKey and keyPosition are a pair: one writes the rounded position, the
 * other reads it back for drawing. addComponent builds a fresh reflection object for each value
 * and reports to the monitor after each position. Since that report may end the run, the loops
 * stop reading the phase once a stop is seen.
 */
#include "intmap_tables.h"

#include "model/hkl.h"
#include "model/magmode.h"

#include <QStringList>
#include <cmath>

namespace intmap {

namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

} // namespace

QString positionKey(int h, int k, int l)
{
    return QStringLiteral("%1 %2 %3").arg(h).arg(k).arg(l);
}

QString positionKey(const Eigen::Vector3d& p)
{
    // %g of each coordinate; -0 is written as 0 so that one position has one text.
    auto g = [](double v) { return QString::asprintf("%g", v == 0 ? 0.0 : v); };
    return QStringLiteral("%1 %2 %3").arg(g(p.x()), g(p.y()), g(p.z()));
}

bool keyPosition(const QString& key, Eigen::Vector3d* position)
{
    // Repeated blanks are skipped, and *position is written after all three numbers have parsed,
    // so a refused key leaves the caller's vector alone.
    const QStringList parts = key.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) return false;
    Eigen::Vector3d p;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        p[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(p[i])) return false;
    }
    *position = p;
    return true;
}

int componentSteps(const MagMode& phase)
{
    // With indexLimit 10 a side has 21 values, so one vector takes 9261 steps and two take 18522.
    // This must match the loops in addComponent, which count one step per position, forbidden ones
    // included.
    const int side = 2 * indexLimit + 1;
    return int(phase.propagationVectorStar.size()) * side * side * side;
}

bool addComponent(Tables& tables, PhaseView phases, int current, const Conditions& c, TableMonitor* monitor)
{
    // No usable phase counts as nothing to do: the tables stay unchanged and the result is true,
    // as only a stop gives false.
    if (current < 0 || std::size_t(current) >= phases.size() || !phases[std::size_t(current)]) return true;
    const MagMode& P = *phases[std::size_t(current)];
    // A copy, because the outer loop still walks the vectors after a stop, when P must not be
    // read.
    const std::vector<Eigen::Vector3d> star = P.propagationVectorStar;
    for (const Eigen::Vector3d& kv : star)
        tables.propagationVectors.push_back(kv);

    // The other phases are switched off through the reflections' own fractions: the phases stay as they are.
    std::vector<double> fractions(phases.size(), 0.0);
    fractions[std::size_t(current)] = P.volumeFraction;

    const Eigen::VectorXd extinction = P.extinctionTensor.transpose();
    const MagMode& first = *phases.front();
    const double scale = first.scale.empty() ? 1.0 : first.scale.front();
    const bool neutron = c.radiation == QLatin1String("neutron");
    const Eigen::Vector3d vertical(0, 0, 1);
    // The model does not change during the run: the reflections' tables are checked once.
    const hkl::SameModel sameModel;

    auto evaluate = [&](const Eigen::Vector3d& h, int type, int kIndex, bool magnetic) {
        hkl r(h.x(), h.y(), h.z(), phases, type, vertical, kIndex);
        r.fractions = fractions;
        r.radiation = c.radiation;
        r.setdata(extinction, c.wavelength, scale, false, false, true);
        r.calcFn();
        if (!magnetic) return finiteOrZero(r.nuclearIntensity);
        r.calcFm();
        return finiteOrZero(r.magneticIntensity);
    };

    const int total = componentSteps(P);
    int done = 0;
    bool stopped = false;
    for (std::size_t j = 0; j < star.size(); ++j) {
        const Eigen::Vector3d kv = star[j];
        const bool kZero = kv.x() == 0 && kv.y() == 0 && kv.z() == 0;
        // Stopped, the phase may be gone: each arm keeps its (empty) map without reading it.
        const bool minusToo = !stopped && !kZero && !P.isKequivalent(kv);
        // True during the first vector of the first component only; its table is appended at the
        // end of that pass, even when empty.
        const bool nuclear = tables.nuclearMaps.empty();
        QMap<QString, double> TN, TM;
        for (int h = -indexLimit; h <= indexLimit && !stopped; ++h)
            for (int k = -indexLimit; k <= indexLimit && !stopped; ++k)
                for (int l = -indexLimit; l <= indexLimit && !stopped; ++l) {
                    const Eigen::Vector3d H(h, k, l);
                    const bool origin = h == 0 && k == 0 && l == 0;
                    if (nuclear && !origin && !P.isForbidden(h, k, l))
                        TN.insert(positionKey(h, k, l), evaluate(H, 1, 0, false));
                    // The origin is left out for k = 0 only. For k = (0, 0, 0.5) it still gives
                    // the magnetic position "0 0 0.5", and "0 0 -0.5" when minusToo holds.
                    if (neutron && !(origin && kZero) && !P.isForbiddenDueCentering(h, k, l)) {
                        // insert replaces: a position reached twice within one table keeps its
                        // last value, not a sum.
                        TM.insert(positionKey(H + kv), evaluate(H, 2, int(j), true));
                        if (minusToo) TM.insert(positionKey(H - kv), evaluate(H, 0, int(j), true));
                    }
                    ++done;
                    if (monitor) {
                        monitor->progress(done, total);
                        stopped = monitor->stopRequested();
                    }
                }
        if (tables.nuclearMaps.empty()) tables.nuclearMaps.push_back(TN);
        // Appended after a stop too, so magneticMaps keeps one entry for each vector pushed to
        // propagationVectors at the start.
        tables.magneticMaps.push_back(TM);
    }
    return !stopped;
}

} // namespace intmap
