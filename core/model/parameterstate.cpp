/*
 * Merges free and fixed parameters into one vector, copies the phases with their atoms, and later
 * cuts each step's flat result vector into per-set series. addData relies on a fixed layout:
 * polarimetry values first, then intensities, then powder points, with mode deciding which blocks
 * exist. Its offsets come from the sizes of the data sets and of observations, so these must be
 * filled in the same order as the vector before the first call. recordLabel and elementOf choose
 * the series a polarimetry value belongs to.
 */
#include "parameterstate.h"

#include "symmetry/rotmats.h"

ParameterState::ParameterState(Eigen::VectorXi flags, Eigen::VectorXd freeValues, Eigen::VectorXd fixedValues,
                               QString mode_, std::vector<MagMode*> phaseList)
    : fitFlags(std::move(flags)), mode(std::move(mode_))
{
    // Flags (1, 0, 1) with free values (5, 7) and fixed values (2) give (5, 2, 7). Where either
    // list is too short, the parameter stays zero.
    parameters = Eigen::VectorXd::Zero(fitFlags.size());
    Eigen::Index a = 0, b = 0;
    for (Eigen::Index i = 0; i < fitFlags.size(); ++i) {
        if (fitFlags(i) != 0) {
            if (a < freeValues.size()) parameters(i) = freeValues(a);
            ++a;
        } else {
            if (b < fixedValues.size()) parameters(i) = fixedValues(b);
            ++b;
        }
    }
    phases.reserve(phaseList.size());
    for (MagMode* p : phaseList) {
        // Null phases are skipped in all four lists alike, so an index links a phase to its atom
        // copies but may differ from the index in phaseList.
        if (!p) continue;
        phases.emplace_back(*p);
        std::vector<AtomInfo> sites, cell;
        for (const AtomInfo* s : p->sites)
            if (s) sites.push_back(*s);
        for (const AtomInfo* s : p->cellAtoms)
            if (s) cell.push_back(*s);
        std::vector<std::vector<AtomInfo>> magnetic;
        for (const auto& group : p->magneticCellAtoms) {
            // The group is added before its atoms are looked at, so one holding only null pointers
            // stays as an empty entry and later groups keep their index.
            magnetic.emplace_back();
            for (const AtomInfo* s : group)
                if (s) magnetic.back().push_back(*s);
        }
        siteCopies.push_back(std::move(sites));
        cellAtomCopies.push_back(std::move(cell));
        magneticAtomCopies.push_back(std::move(magnetic));
    }
}

QString ParameterState::recordLabel(const hkl& o)
{
    Eigen::Vector3d h(o.h, o.k, o.l);
    const MagMode* first = !o.phases.empty() ? o.phases[0] : nullptr;
    Eigen::Vector3d q = first ? first->propagationVector : Eigen::Vector3d::Zero();
    // With several vectors in the star the label names the reflection's own, as the fit run's labels do;
    // otherwise every satellite of another vector would land in group 0.
    const bool star = first && first->propagationVectorStar.size() >= 2;
    // An index outside the star leaves q at the first phase's own propagation vector.
    if (star && o.kIndex >= 0 && std::size_t(o.kIndex) < first->propagationVectorStar.size())
        q = first->propagationVectorStar[std::size_t(o.kIndex)];
    const QString arm = star ? QStringLiteral("q%1").arg(o.kIndex + 1) : QString();
    QString suffix;
    if (o.type == 0) {
        // A type 0 reflection sits at main indices minus q, so adding q recovers them: (1 0 -1.5)
        // with q = (0 0 0.5) gives "(1 0 -1)-". In a star of several vectors, kIndex 1 makes the
        // ending "-q2". Type 2 is the mirror case.
        h += q;
        suffix = QStringLiteral("-") + arm;
    } else if (o.type == 2) {
        h -= q;
        suffix = QStringLiteral("+") + arm;
    }
    return QString::asprintf("(%i %i %i)", makeInt(h.x()), makeInt(h.y()), makeInt(h.z())) + suffix;
}

namespace {

// Element of a list-file measurement: 3 * incident axis + analysed axis, -1 when it matches none.
int elementOf(const hkl& o)
{
    int in = -1;
    // The first non-zero component decides, and its sign is ignored.
    if (o.Pin.x() != 0.0)
        in = 0;
    else if (o.Pin.y() != 0.0)
        in = 1;
    else if (o.Pin.z() != 0.0)
        in = 2;
    if (in < 0) return -1;
    const Eigen::Vector3d& f = o.Pout;
    int out = -1;
    for (int axis = 0; axis < 3 && out < 0; ++axis) {
        const Eigen::Vector3d u = Eigen::Vector3d::Unit(axis);
        // The comparison is exact, so a direction even slightly off an axis yields -1. With the
        // incident axis z and Pout = (0, -1, 0) the element is 3 * 2 + 1 = 7, which is zy.
        if (f == u || f == -u) out = axis;
    }
    return out < 0 ? -1 : 3 * in + out;
}

} // namespace

void ParameterState::addData(Eigen::VectorXd& c)
{
    const Eigen::Index nc = c.size();
    // Bounds-checked read: a result vector shorter than expected leaves values out of the series
    // instead of being read past its end.
    auto value = [&](Eigen::Index i, double& v) {
        if (i < 0 || i >= nc) return false;
        v = c(i);
        return true;
    };
    const int nObs = static_cast<int>(observations.size());

    // Polarimetry.
    if (mode == QLatin1String("fli") || mode == QLatin1String("both") ||
        mode == QLatin1String("fliAndPowder") || mode == QLatin1String("fliAndIntAndPowder")) {
        int r = 0;
        if (fromListFiles) {
            std::array<SetLists, 9> lists;
            for (const auto& set : polDataSets) {
                std::array<QVector<double>, 9> L;
                for (int j = 0; j < set.size(); ++j) {
                    double v = 0.0;
                    if (r + j >= nObs || !value(r + j, v)) continue;
                    const int e = elementOf(observations[static_cast<size_t>(r + j)]);
                    if (e >= 0) L[static_cast<size_t>(e)] << v;
                }
                // Lists are appended even when empty, so position k in every element's series
                // still means data set k.
                for (int e = 0; e < 9; ++e)
                    lists[static_cast<size_t>(e)] << L[static_cast<size_t>(e)];
                // Advances by the full set size, whether or not values were skipped, so the next
                // set starts at its own first value.
                r += set.size();
            }
            for (int e = 0; e < 9; ++e)
                elementSeries[static_cast<size_t>(e)].calculated = lists[static_cast<size_t>(e)];
        } else {
            QVector<QVector<QVector<double>>> Y;
            for (int k = 0; k < polDataSets.size(); ++k) {
                const QMap<QString, int> map = k < labelMaps.size() ? labelMaps[k] : QMap<QString, int>();
                QVector<QVector<double>> Z(map.size());
                for (int j = 0; j < polDataSets[k].size(); ++j) {
                    double v = 0.0;
                    if (r + j >= nObs || !value(r + j, v)) continue;
                    // A label missing from the map falls back to group 0; with an empty map there
                    // is no group and the value is dropped.
                    const int index = map.value(recordLabel(observations[static_cast<size_t>(r + j)]), 0);
                    if (index >= 0 && index < Z.size()) Z[index] << v;
                }
                Y << Z;
                r += polDataSets[k].size();
            }
            rawCalculated = Y;
        }
    }

    // Flipping ratios and intensities.
    const bool intOnly = mode == QLatin1String("int") || mode == QLatin1String("intAndPowder");
    const bool frs = mode == QLatin1String("FRs");
    const bool withPol = mode == QLatin1String("both") || mode == QLatin1String("fliAndIntAndPowder");
    if (intOnly || frs || withPol) {
        const QVector<QVector<Rawdata*>>& sets = frs ? polDataSets : intDataSets;
        int first = 0;
        // Intensities follow the polarimetry block in the combined modes; in the others they start
        // at 0.
        if (withPol)
            for (const auto& set : polDataSets)
                first += set.size();
        SetLists lists;
        // Starts from zero in each step, so the stored maximum follows the current values and is
        // never negative.
        double largest = 0.0;
        int r = 0;
        for (const auto& set : sets) {
            QVector<double> list;
            for (int j = 0; j < set.size(); ++j) {
                double v = 0.0;
                if (value(first + r + j, v)) {
                    list << v;
                    largest = std::max(largest, v);
                }
            }
            lists << list;
            r += set.size();
        }
        calculatedValues = lists;
        maxCalculated = largest;
    }

    // Powder patterns.
    if (mode == QLatin1String("powder") || mode == QLatin1String("fliAndPowder") ||
        mode == QLatin1String("intAndPowder") || mode == QLatin1String("fliAndIntAndPowder")) {
        // Pattern points come after one value per observation, except in pure powder mode. With
        // 120 observations and patterns of 1000 and 500 points, the patterns start at 120 and
        // 1120.
        Eigen::Index first = mode == QLatin1String("powder") ? 0 : nObs;
        // Every step replaces the curves; without clearing, the appends below would pile up.
        patternCalculated.clear();
        patternDifference.clear();
        differenceBaseline.clear();
        for (int l = 0; l < patternX.size(); ++l) {
            const int n = patternX[l].size();
            const double count = l < patternPhaseCount.size() ? patternPhaseCount[l] : 0.0;
            const double lo = l < patternMinimum.size() ? patternMinimum[l] : 0.0;
            const double hi = l < patternMaximum.size() ? patternMaximum[l] : 0.0;
            // Drops the difference curve below the pattern by a share of its height that grows
            // with the phase count. For 2 phases and a range of 100 to 1100, f is 0.27 and the
            // baseline is 100 - 270 = -170.
            const double f = 0.06 * count + 0.15;
            const double base = lo - f * (hi - lo);
            QVector<double> calc, diff;
            for (int i = 0; i < n; ++i) {
                double v = 0.0;
                // Later points have higher indices and would be missing too, so the curve ends
                // here.
                if (!value(first + i, v)) break;
                calc << v;
                const double obs =
                    l < patternObserved.size() && i < patternObserved[l].size() ? patternObserved[l][i] : 0.0;
                // Shifted by the baseline, so a perfect fit draws a flat line at base; a missing
                // observed point counts as 0.
                diff << obs - v + base;
            }
            patternCalculated << calc;
            patternDifference << diff;
            differenceBaseline << base;
            first += n;
        }
    }
}
