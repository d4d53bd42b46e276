#include "batch_run.h"

#include "batch/batch_constraints.h"
#include "model/fit_mag.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "model/polmat.h"

namespace batchfit {

namespace {
int backgroundSlotCount(const PowderPattern& p)
{
    switch (p.backgroundType) {
    case 0: return p.backgroundCounts.size();
    case 1: return 7;
    case 2: return 13;
    case 3: return 19;
    default: return 0;
    }
}

int firstScaleCount(const std::vector<MagMode*>& phases)
{
    return phases.empty() || !phases.front() ? 0 : int(phases.front()->scale.size());
}
} // namespace

BatchVector batchVector(const std::vector<MagMode*>& phases, PowderPattern& pattern, bool refineNuclear)
{
    const fitparams::ParameterVector v = fitparams::buildParameterVector(phases, batchLayout(phases, refineNuclear));
    const int nPh = int(pattern.phases.size());
    const int patternSlots = 45 * nPh + 5 + backgroundSlotCount(pattern);
    BatchVector out;
    out.patternStart = int(v.values.size());
    out.values = Eigen::VectorXd::Zero(out.patternStart + patternSlots);
    out.flags = Eigen::VectorXi::Zero(out.values.size());
    out.values.head(out.patternStart) = v.values;
    out.flags.head(out.patternStart) = v.flags;
    for (int j = 0; j < nPh; ++j)
        for (int s = 0; s < 45; ++s)
            if (size_t(j) < pattern.phaseFlags.size() && size_t(s) < pattern.phaseFlags[size_t(j)].size())
                out.flags(out.patternStart + 45 * j + s) = pattern.phaseFlags[size_t(j)][size_t(s)] ? 1 : 0;
    for (int k = 0; k < 5 + backgroundSlotCount(pattern); ++k)
        if (size_t(k) < pattern.patternFlags.size())
            out.flags(out.patternStart + 45 * nPh + k) = pattern.patternFlags[size_t(k)] ? 1 : 0;
    // The refinement model reads the pattern's own values into its slots.
    Eigen::VectorXd fixedAll = out.values;
    polmat<double> probe({}, Eigen::VectorXd(), Eigen::VectorXd(), {&pattern}, Eigen::VectorXd(), &fixedAll,
                         Eigen::VectorXi::Zero(out.values.size()), Eigen::MatrixXd(0, 5), firstScaleCount(phases),
                         refineNuclear, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
    probe.applyPatternConstraints(out.values, out.patternStart);
    return out;
}

BatchRun::BatchRun(std::vector<MagMode*> phases, BatchVector start, Eigen::MatrixXd constraints, RunSettings settings)
    : phases_(std::move(phases)), start_(std::move(start)), constraints_(std::move(constraints)),
      settings_(std::move(settings))
{
}

PatternResult BatchRun::refine(PowderPattern& pattern, const Eigen::VectorXd& start, FitMonitor* monitor) const
{
    const Eigen::VectorXi& flags = start_.flags;
    const Eigen::Index nFree = flags.sum();
    Eigen::VectorXd freeStart(nFree), fixed(flags.size() - nFree);
    for (Eigen::Index k = 0, f = 0, g = 0; k < flags.size(); ++k)
        (flags(k) ? freeStart(f++) : fixed(g++)) = start(k);
    std::vector<hkl> none;
    pattern.constrainLattice = settings_.constrainLattice;
    pattern.constrainPropagationVector = settings_.constrainPropagationVector;
    PatternResult out;
    out.fit = fit_mag<polmat<double>>(none, Eigen::VectorXd(), Eigen::VectorXd(), {&pattern}, freeStart, &fixed,
                                      flags, constraints_, firstScaleCount(phases_), settings_.refineNuclear,
                                      settings_.flippingRatios, false, Eigen::Vector2i(0, 0),
                                      Eigen::Vector3d(0, 0, 1), monitor, settings_.maxIterations,
                                      settings_.convergence, nullptr);
    out.outcome = outcomeOf(out.fit, monitor && monitor->stopRequested());
    ErrorPos& r = out.record;
    r.fileName = pattern.file;
    r.fileFormat = pattern.type;
    r.xLabel = settings_.sortVariable;
    r.iterations = out.fit.iterations;
    if (out.outcome == Outcome::Failed) return out;
    r.values = out.fit.values;
    r.errors = out.fit.errors.size() == r.values.size() ? out.fit.errors : Eigen::VectorXd::Zero(r.values.size());
    r.refined = flags;
    r.chiSquare = out.fit.chi2;
    r.reducedChiSquare = out.fit.reducedChi2;
    pattern.calcRfs();
    r.RfPowder = {pattern.Rf};
    r.RfmagPowder = {pattern.Rfmag};
    r.caldec();
    return out;
}

int BatchRun::run(PatternSeries& series, FitMonitor* monitor)
{
    Eigen::VectorXd lastGood = start_.values;
    int refined = 0;
    for (int k = 0; k < series.size(); ++k) {
        if (monitor) monitor->insertHtml(QString("<br><b>Fitting pattern %1 of %2...</b><br>").arg(k + 1).arg(series.size()));
        const Eigen::VectorXd start = settings_.chain ? lastGood : start_.values;
        series.result(k) = refine(series.pattern(k), start, monitor);
        const PatternResult& r = series.result(k);
        if (monitor) {
            if (r.outcome == Outcome::Failed)
                monitor->insertHtml("<br>Pattern not refined: the refinement refused it (see above)<br>");
            else
                monitor->insertHtml(QString("<br>Fit %1 after %2 iterations<br>")
                                        .arg(r.outcome == Outcome::Stopped ? "stopped" : "converged")
                                        .arg(r.fit.iterations));
        }
        if (!r.refined()) continue;
        ++refined;
        if (r.fit.values.size() == lastGood.size()) lastGood = r.fit.values;
        if (r.outcome == Outcome::Stopped) break;
    }
    return refined;
}

} // namespace batchfit
