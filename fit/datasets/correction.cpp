/*
 * Corrects polarimetry records for the efficiency of their 3He cells and can merge repeated
 * measurements; separately, it corrects an intensity set with the results of a fit. The
 * polarimetry path first checks and stores one efficiency and one divisor per record, then tries
 * the raw runs, picks a variant, and either edits a copy record by record or reduces each group to
 * one record. The intensity path pairs records with fit reflections by position and verifies the
 * pairing by indices. Both paths take the set as const and report through an outcome, so callers
 * must test its ok flag before using the records.
 */
#include "correction.h"

#include "model/hkl.h"
#include "rawrun_io.h"
#include "symmetry/rotmats.h"

#include <cmath>
#include <unordered_map>

namespace datasets {

// The first record not yet taken becomes the head of a new group, and later records are compared
// with that head, not with each other. With directions at 0, 0.8 and 1.6 degrees, the first two
// form a group and the third opens its own, being 1.6 from the head. Every record ends up in
// exactly one group.
std::vector<std::vector<int>> groupMatrixElements(const Dataset& set)
{
    // Candidates share h, k, l exactly; only those are compared by their directions.
    struct Key
    {
        double h, k, l;
        bool operator==(const Key& o) const { return h == o.h && k == o.k && l == o.l; }
    };
    struct Hash
    {
        size_t operator()(const Key& key) const
        {
            const std::hash<double> f;
            return f(key.h + 0.0) ^ (f(key.k + 0.0) * 31) ^ (f(key.l + 0.0) * 1009); // +0.0: -0 hashes as 0
        }
    };
    // Index lists per reflection, filled in ascending order, so the direction tests run only
    // within one h, k, l and groups keep the set's order.
    std::unordered_map<Key, std::vector<int>, Hash> same;
    for (size_t i = 0; i < set.size(); ++i)
        same[Key{set[i].h, set[i].k, set[i].l}].push_back(static_cast<int>(i));
    std::vector<std::vector<int>> groups;
    std::vector<char> taken(set.size(), 0);
    for (size_t i = 0; i < set.size(); ++i) {
        if (taken[i]) continue;
        std::vector<int> g{static_cast<int>(i)};
        taken[i] = 1;
        for (int j : same[Key{set[i].h, set[i].k, set[i].l}]) {
            const size_t u = static_cast<size_t>(j);
            // The test u > i skips the head itself, which is in its own candidate list. Both
            // directions must agree, since each pair of incident and final directions is a
            // different matrix element.
            if (u > i && !taken[u] && angleDeg(set[i].Pin, set[u].Pin) < 1.0 &&
                angleDeg(set[i].Pout, set[u].Pout) < 1.0) {
                g.push_back(j);
                taken[u] = 1;
            }
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// The order of the tests is the priority. Readable raw runs lead to a merge of counts even when
// mergeRepeated is false; that flag matters only without them.
Correction chooseCorrection(bool useEfficiencies, bool rawRunsAvailable, bool mergeRepeated)
{
    if (useEfficiencies) return Correction::Efficiencies;
    if (rawRunsAvailable) return Correction::MergeCounts;
    if (mergeRepeated) return Correction::MergeValues;
    return Correction::InPlace;
}

// Fields not copied here keep the defaults of Rawdata. The efficiency is reduced to a sign because
// its magnitude has already been divided out of P. For P = 0.8 and dP = 0.01 the ratio R is 9 and
// dR is 0.02 / 0.04 = 0.5.
Rawdata mergedRecord(const Rawdata& head, double target, double P, double dP)
{
    Rawdata m;
    m.h = head.h;
    m.k = head.k;
    m.l = head.l;
    m.numor = head.numor;
    m.measured = head.measured;
    m.Pin = head.Pin;
    m.Pout = head.Pout;
    m.temperature = head.temperature;
    m.kIndex = head.kIndex;
    m.kCode = head.kCode;
    m.pmk = head.pmk;
    m.wavelength = head.wavelength;
    m.UBmatrix = head.UBmatrix;
    m.verticalAxis = head.verticalAxis;
    m.path = head.path;
    m.source = head.source;
    m.weight = head.weight;
    m.purelyMagnetic = head.purelyMagnetic;
    m.datasetIndex = head.datasetIndex;
    m.polarization = target;
    m.cellEfficiency = sign(head.polarization);
    m.timeDependentEfficiency = true;
    m.pol = P;
    m.dpol = dP;
    // The flipping ratio of the corrected polarisation, R = (1 + P) / (1 - P), and its propagated error.
    m.R = (1 + P) / (1 - P);
    m.dR = 2 * dP / ((1 - P) * (1 - P));
    return m;
}

namespace {

QString recordName(const Rawdata& r, size_t i)
{
    return r.numor != 0 ? QStringLiteral("Record %1 (run %2)").arg(i + 1).arg(r.numor)
                        : QStringLiteral("Record %1").arg(i + 1);
}

} // namespace

CorrectionResult correctAndMerge(const Dataset& set, const std::vector<He3Cell>& cells, double target,
                                 double lambda, bool useEfficiencies, bool mergeRepeated,
                                 const RawReader& readRaw)
{
    CorrectionResult out;
    if (set.empty()) {
        out.outcome = refuse(0, QStringLiteral("The data set holds no record."));
        return out;
    }
    // Efficiency and divisor of every record first: nothing is changed unless all have one.
    std::vector<double> e(set.size()), d(set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const Rawdata& r = set[i];
        // Cell numbers count from 1, so the range is tested before the number minus 1 is used as
        // an index; 0 is refused here too.
        if (r.cellIndex < 1 || r.cellIndex > static_cast<int>(cells.size()) ||
            !cells[static_cast<size_t>(r.cellIndex - 1)].hasEfficiency()) {
            out.outcome = refuse(
                0, recordName(r, i) +
                       QStringLiteral(" has no 3He cell with a fitted decay (cell %1).").arg(r.cellIndex));
            return out;
        }
        e[i] = cells[static_cast<size_t>(r.cellIndex - 1)].efficiency(lambda, r.measured);
        // The negated comparison also catches NaN, which would pass a plain test for equality with
        // 0.
        if (!(std::fabs(e[i]) > 0) || !std::isfinite(e[i])) {
            out.outcome =
                refuse(0, recordName(r, i) + QStringLiteral(": the cell efficiency is %1.").arg(e[i]));
            return out;
        }
        // Dividing by d scales a value to the target polarisation: with e = 0.6 and a target of
        // 0.8, d is 0.75 and a measured 0.6 becomes 0.8. A zero target gives no usable divisor,
        // but the variants that use d refuse it further down.
        d[i] = e[i] / std::fabs(target);
    }
    std::vector<QByteArray> raw;
    bool rawAvailable = static_cast<bool>(readRaw);
    // Reading stops at the first failure, leaving raw incomplete. That is harmless because
    // MergeCounts, the one variant that indexes raw, is then not chosen.
    for (size_t i = 0; rawAvailable && i < set.size(); ++i) {
        QByteArray bytes;
        rawAvailable = readRaw(set[i].path, bytes);
        raw.push_back(bytes);
    }
    out.variant = chooseCorrection(useEfficiencies, rawAvailable, mergeRepeated);
    const double p01 = set.front().polarization;
    // This variant leaves the values alone and never uses the target, so it needs only a nonzero
    // p0 to divide by; the other variants need a finite, nonzero target instead.
    if (out.variant == Correction::Efficiencies) {
        if (p01 == 0) {
            out.outcome = refuse(0, QStringLiteral("The incident polarisation p0 of the set is 0."));
            return out;
        }
    } else if (!(std::fabs(target) > 0) || !std::isfinite(target)) {
        out.outcome = refuse(0, QStringLiteral("The target polarisation is %1.").arg(target));
        return out;
    }

    if (out.variant == Correction::Efficiencies || out.variant == Correction::InPlace) {
        out.records = set;
        for (size_t i = 0; i < set.size(); ++i) {
            Rawdata& r = out.records[i];
            if (out.variant == Correction::Efficiencies) {
                // The product of p0 and this field gives back the full efficiency: e = 0.72 with
                // p0 = 0.9 stores 0.8.
                r.cellEfficiency = e[i] / p01;
            } else {
                // The polarisation and its error are corrected before R and dR, which are computed
                // from the corrected values.
                r.pol /= d[i];
                r.dpol /= d[i];
                r.R = (1 + r.pol) / (1 - r.pol);
                r.dR = 2 * r.dpol / ((1 - r.pol) * (1 - r.pol));
                r.cellEfficiency = sign(p01);
            }
            r.timeDependentEfficiency = true;
        }
        out.outcome.ok = true;
        return out;
    }

    const std::vector<std::vector<int>> groups = groupMatrixElements(set);
    for (const std::vector<int>& g : groups) {
        const Rawdata& head = set[static_cast<size_t>(g.front())];
        double P = 0, dP = 0;
        if (out.variant == Correction::MergeValues) {
            // Mean weighted by inverse variance. Values 0.8 with error 0.1 and 0.9 with error 0.2
            // get weights 100 and 25, so P = 102.5 / 125 = 0.82 and dP = 1 / sqrt(125), about
            // 0.089.
            double sw = 0, swv = 0;
            for (int m : g) {
                const size_t i = static_cast<size_t>(m);
                const double v = set[i].pol / d[i], s = set[i].dpol / d[i];
                if (!(s > 0)) {
                    out.outcome =
                        refuse(0, recordName(set[i], i) +
                                      QStringLiteral(" has a zero uncertainty and cannot be weighted."));
                    return out;
                }
                sw += 1 / (s * s);
                swv += v / (s * s);
            }
            P = swv / sw;
            dP = std::sqrt(1 / sw);
        } else {
            // Corrected counts: the intensity columns divided by d, their variances by d^2.
            Eigen::VectorXd sums = Eigen::VectorXd::Zero(24), variances = Eigen::VectorXd::Zero(24);
            for (int m : g) {
                const size_t i = static_cast<size_t>(m);
                Eigen::VectorXd s;
                QString why;
                if (!rawRunSums(raw[i], s, &why)) {
                    out.outcome = refuse(0, recordName(set[i], i) + QStringLiteral(", ") + set[i].path +
                                                QStringLiteral(": ") + why);
                    return out;
                }
                // These columns are summed uncorrected, and a count serves as its own variance, as
                // in Poisson statistics.
                for (int c = 0; c < 18; ++c) {
                    sums(c) += s(c);
                    variances(c) += s(c);
                }
                // With d = 0.5 a count of 100 adds 200 to the sum and 400 to the variance. Each
                // run is scaled by its own divisor before adding, because the efficiency differs
                // between runs of a group.
                for (int c = 18; c < 24; ++c) {
                    sums(c) += s(c) / d[i];
                    variances(c) += s(c) / (d[i] * d[i]);
                }
            }
            // R and dR only satisfy the call; mergedRecord derives both again from P and dP.
            double R, dR;
            calcPolVariances(sums, variances, P, dP, R, dR);
        }
        out.records.push_back(mergedRecord(head, target, P, dP));
    }
    out.outcome.ok = true;
    return out;
}

// Only the last suffix is split off: "a/run.dat" gives "a/run_corrected.dat". A dot in a folder
// name lies before the slash and does not count, so "a.b/run" gives "a.b/run_corrected".
QString correctedFileName(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) return path + QStringLiteral("_corrected"); // no suffix, or a hidden file's dot
    return path.left(dot) + QStringLiteral("_corrected") + path.mid(dot);
}

CorrectedSet correctedIntensitySet(const Dataset& set, const std::vector<hkl>& reflections, size_t first)
{
    CorrectedSet out;
    if (set.empty()) {
        out.outcome = refuse(0, QStringLiteral("The data set holds no record."));
        return out;
    }
    // The first comparison must come first: the sizes are unsigned, and the subtraction would wrap
    // around to a huge number if first were past the end.
    if (first > reflections.size() || reflections.size() - first < set.size()) {
        out.outcome =
            refuse(0, QStringLiteral("The last fit has no reflection for every record; fit again."));
        return out;
    }
    out.records = set;
    for (size_t i = 0; i < set.size(); ++i) {
        const hkl& c = reflections[first + i];
        Rawdata& r = out.records[i];
        if (std::fabs(c.H - r.h) > 1e-6 || std::fabs(c.K - r.k) > 1e-6 || std::fabs(c.L - r.l) > 1e-6) {
            out.outcome = refuse(
                0, QStringLiteral("Record %1 (%2 %3 %4) is not the reflection of the last fit; the data "
                                  "changed since, fit again.")
                       .arg(i + 1)
                       .arg(r.h)
                       .arg(r.k)
                       .arg(r.l));
            // The copy may already hold corrected records before this one, so it is emptied rather
            // than returned half done.
            out.records.clear();
            return out;
        }
        const double A = std::exp(-c.mu * c.Tbar);
        // Both extinction factors stay 1 unless the reflection has three extinction parameters and
        // a phase index. Otherwise the nuclear and magnetic parts each get their own factor from
        // their own squared amplitude.
        double yN = 1, yM = 1;
        if (c.extinctionParameters.size() == 3 && !c.phaseIndices.empty()) {
            const Eigen::Vector3d& H = c.phaseIndices.front();
            const double F2 =
                !c.FNRaw.empty() && !c.FNRaw.front().empty() ? std::norm(c.FNRaw.front().front()) : 0.0;
            const double Q2 = !c.QMRawPerPhase.empty() && c.QMRawPerPhase.front().rows() > 0
                                  ? c.QMRawPerPhase.front().row(0).squaredNorm()
                                  : 0.0;
            yN = c.calcExtinctionCorrection(H, F2);
            yM = c.calcExtinctionCorrection(H, Q2);
        }
        const double PN = c.nuclearIntensity - c.nuclearIntensityHalf;
        const double PM = c.magneticIntensity - c.magneticIntensityHalf;
        // A part without positive primary intensity contributes nothing, which also avoids
        // dividing by its factors.
        const double UN = PN > 0 ? PN / (A * yN) : 0.0, UM = PM > 0 ? PM / (A * yM) : 0.0;
        // For PN = 80, PM = 20, A = 0.5 and no extinction, UN = 160 and UM = 40, so the factor is
        // 2. If both primary parts are 0 this is 0 / 0, and the test below refuses the record.
        const double factor = (UN + UM) / (PN + PM);
        if (!std::isfinite(factor)) {
            out.outcome =
                refuse(0, QStringLiteral("Record %1: the calculation gives it no intensity to correct with.")
                              .arg(i + 1));
            out.records.clear();
            return out;
        }
        // The half-wavelength parts are subtracted before scaling, as the factor applies to the
        // primary intensity alone: 110 with a contamination of 10 and a factor of 2 becomes 200.
        // The error is only scaled, so the contamination counts as exact.
        r.I = (r.I - c.nuclearIntensityHalf - c.magneticIntensityHalf) * factor;
        r.dI = r.dI * factor;
    }
    out.path = correctedFileName(set.front().path);
    out.outcome.ok = true;
    return out;
}

} // namespace datasets
