/*
 * Refines a series of powder patterns one at a time and can show stored results again. batchVector
 * lays out values and flags for the phases followed by one pattern's block, and BatchRun keeps
 * that vector as its template for the whole series. Both refining and recalculating go through
 * evaluate, which splits a full vector into free and fixed parts and calls the fit; they differ in
 * the flags they pass and in what they keep of the result. Progress goes to an optional monitor as
 * HTML.
 */
#include "batch_run.h"

#include <QObject>
#include <cmath>

#include "batch/batch_constraints.h"
#include "model/fit_mag.h"
#include "fit/fit_report.h"
#include "fit/fit_run.h"
#include "model/hkl.h"
#include "model/parameterstate.h"
#include "model/magmode.h"
#include "model/polmat.h"

namespace batchfit {

namespace {
// Number of background values behind the five pattern slots: one per point for type 0, a fixed
// count for types 1 to 3, none otherwise. batchVector sizes its pattern block with it.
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

// Must agree with the dataSets count in batchLayout, since the fit model is told this number while
// the vector was laid out with that one.
int firstScaleCount(const std::vector<MagMode*>& phases)
{
    return phases.empty() || !phases.front() ? 0 : int(phases.front()->scale.size());
}
} // namespace

BatchVector batchVector(const std::vector<MagMode*>& phases, PowderPattern& pattern, bool refineNuclear)
{
    const fitparams::ParameterVector v = fitparams::buildParameterVector(phases, batchLayout(phases, refineNuclear));
    const int nPh = int(pattern.phases.size());
    // Two phases and background type 2 give 45 × 2 + 5 + 13 = 108 slots; with 60 structural
    // parameters in front, patternStart is 60 and the whole vector has 168 entries.
    const int patternSlots = 45 * nPh + 5 + backgroundSlotCount(pattern);
    BatchVector out;
    out.patternStart = int(v.values.size());
    out.values = Eigen::VectorXd::Zero(out.patternStart + patternSlots);
    out.flags = Eigen::VectorXi::Zero(out.values.size());
    out.values.head(out.patternStart) = v.values;
    out.flags.head(out.patternStart) = v.flags;
    // The pattern block as the fit window lays it out; the probe below ties the per-phase and the five
    // pattern values, but leaves the background (point counts or coefficients) as it finds it.
    std::vector<double> block;
    std::vector<int> blockFlags;
    fitrun::appendPatternBlocks({&pattern}, block, blockFlags);
    // The copy stops at the shorter of the two lengths; slots the block does not fill stay at
    // zero.
    for (int k = 0; k < patternSlots && size_t(k) < block.size(); ++k)
        out.values(out.patternStart + k) = block[size_t(k)];
    // Flags missing from a short or absent list stay 0, so such a parameter is held. Any nonzero
    // stored flag becomes exactly 1, the value the free counts test for.
    for (int j = 0; j < nPh; ++j)
        for (int s = 0; s < 45; ++s)
            if (size_t(j) < pattern.phaseFlags.size() && size_t(s) < pattern.phaseFlags[size_t(j)].size())
                out.flags(out.patternStart + 45 * j + s) = pattern.phaseFlags[size_t(j)][size_t(s)] ? 1 : 0;
    // Background flags follow the five pattern flags in the same list, so one loop covers both.
    for (int k = 0; k < 5 + backgroundSlotCount(pattern); ++k)
        if (size_t(k) < pattern.patternFlags.size())
            out.flags(out.patternStart + 45 * nPh + k) = pattern.patternFlags[size_t(k)] ? 1 : 0;
    // The refinement model reads the pattern's own values into its slots.
    Eigen::VectorXd fixedAll = out.values;
    // With all flags zero and an empty free vector, every value belongs to the fixed part. The
    // probe gets a copy of the values to point at, and only the explicit call after it works on
    // out.values.
    polmat<double> probe({}, Eigen::VectorXd(), Eigen::VectorXd(), {&pattern}, Eigen::VectorXd(), &fixedAll,
                         Eigen::VectorXi::Zero(out.values.size()), Eigen::MatrixXd(0, 5), firstScaleCount(phases),
                         refineNuclear, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
    probe.applyPatternConstraints(out.values, out.patternStart);
    // Powder patterns carry their own scales: the single-crystal one enters none of them.
    for (int i : fitrun::tickedScales(v)) {
        // The structural layout is at the front of the vector, so an index into v is also valid in
        // out.values and out.flags.
        out.heldOut.push_back(i);
        out.notes << fitrun::heldScaleNote(v.names.value(i) + (v.phaseCount > 1 && std::size_t(i) < v.phaseOf.size()
                                                                  ? QStringLiteral("_ph%1").arg(v.phaseOf[std::size_t(i)] + 1)
                                                                  : QString()),
                                           v.values(i), true);
    }
    return out;
}

Eigen::VectorXi BatchVector::workingFlags() const
{
    // Works on a copy: the ticks in flags must survive, because refine stores them in the record.
    Eigen::VectorXi out = flags;
    for (int i : heldOut)
        if (i < out.size()) out(i) = 0;
    return out;
}

namespace {
// The refinement counts flags of 1 as free.
Eigen::Index freeCount(const BatchVector& v)
{
    return (v.workingFlags().array() == 1).count();
}
} // namespace

QString nothingFree(const BatchVector& v)
{
    // Leaves the pattern list empty, so this answer holds for the whole series and run can ask it
    // once before the loop.
    return freeCount(v) > 0 ? QString() : fitrun::nothingToFit(0, 0, {}, 0, v.notes);
}

QString nothingToFit(const BatchVector& v, const PowderPattern& pattern, int index)
{
    // Passes the held-out notes along, so the message can also name the ticks that were set aside.
    return fitrun::nothingToFit(freeCount(v), 0, {&pattern}, std::size_t(index), v.notes);
}

// Takes its arguments by value and moves them in. The phases are plain pointers that this class
// does not delete, so they must outlive the run.
BatchRun::BatchRun(std::vector<MagMode*> phases, BatchVector start, Eigen::MatrixXd constraints, RunSettings settings)
    : phases_(std::move(phases)), start_(std::move(start)), constraints_(std::move(constraints)),
      settings_(std::move(settings))
{
}

void guardOverallB(PowderPattern& pattern, Eigen::VectorXd& start, int patternStart)
{
    // Position of the overall displacement parameter within a phase's 45 slots.
    constexpr int kBovSlot = 6;
    for (size_t j = 0; j < pattern.phaseFlags.size() && j < pattern.Bov.size(); ++j) {
        // Phases with a short flag list or with this parameter not ticked are left alone, so a
        // fixed zero stays zero.
        if (pattern.phaseFlags[j].size() <= size_t(kBovSlot) || pattern.phaseFlags[j][kBovSlot] != 1) continue;
        // The pattern and the start vector are tested separately, because a chained start can
        // differ from the pattern's own value. Anything within 1e-6 of zero counts as zero,
        // negative values included.
        if (std::abs(pattern.Bov[j]) < 1e-6) pattern.Bov[j] = 1e-5;
        // With patternStart 60, the second phase's slot is 60 + 45 + 6 = 111.
        const Eigen::Index slot = patternStart + 45 * Eigen::Index(j) + kBovSlot;
        if (slot < start.size() && std::abs(start(slot)) < 1e-6) start(slot) = 1e-5;
    }
}

namespace {
// The log line of a pattern the run did not refine (or calculate): refused before it ran, or failed during it,
// with the run's own reason.
QString notRefinedLine(const fitresults& fit, const QString& what)
{
    // A negative iteration count is also reported as a refusal.
    const bool refused = fit.end == FitEnd::Refused || fit.iterations < 0;
    // Escaping comes before the line breaks are inserted; the other way round the inserted tags
    // would be escaped and shown as text.
    QString why = fit.endMessage.trimmed().toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
    if (why.isEmpty()) why = QStringLiteral("see above");
    return QStringLiteral("<br>Pattern not %1: the refinement %2: %3<br>")
        .arg(what, refused ? QStringLiteral("refused it") : QStringLiteral("failed"), why);
}
} // namespace

QString summaryBlock(const fitresults& fit, const PowderPattern& pattern)
{
    fitreport::Summary s;
    s.end = fit.end;
    s.held = fit.heldAtLimit;
    s.heldAt = fit.heldAt;
    s.iterationLimit = fit.reachedIterationLimit;
    s.iterations = fit.iterations;
    s.chi2 = fit.chi2;
    s.reducedChi2 = fit.reducedChi2;
    // For a refused or failed fit the end message is the reason itself, which notRefinedLine
    // prints, so it is not given as a warning here.
    if (fit.end != FitEnd::Refused && fit.end != FitEnd::Failed) s.warning = fit.endMessage;
    // The summary takes lists over patterns; a batch fit has one pattern, hence lists of one
    // entry.
    s.RfPowder = {pattern.Rf};
    s.RfmagPowder = {pattern.Rfmag};
    s.nuclear = {pattern.nuclearContribution};
    s.magnetic = {pattern.magneticContribution};
    return fitreport::summaryText(s);
}

PatternResult BatchRun::evaluate(PowderPattern& pattern, const Eigen::VectorXd& start, const Eigen::VectorXi& flags,
                                 FitMonitor* monitor) const
{
    // Only a flag of exactly 1 is free. The loop below uses the same test, otherwise one of the
    // two vectors would be written past its end.
    const Eigen::Index nFree = (flags.array() == 1).count();
    Eigen::VectorXd freeStart(nFree), fixed(flags.size() - nFree);
    // Keeps the order within each part: flags 1,0,1 with values a,b,c give free (a,c) and fixed
    // (b). start must be at least as long as flags.
    for (Eigen::Index k = 0, f = 0, g = 0; k < flags.size(); ++k)
        (flags(k) == 1 ? freeStart(f++) : fixed(g++)) = start(k);
    std::vector<hkl> none;
    pattern.constrainLattice = settings_.constrainLattice;
    pattern.constrainPropagationVector = settings_.constrainPropagationVector;
    // The snapshot the refinement records its steps in; it is not kept once the pattern is done.
    ParameterState history(flags, freeStart, fixed, QStringLiteral("powder"), phases_);
    PatternResult out;
    out.fit = fit_mag<polmat<double>>(none, Eigen::VectorXd(), Eigen::VectorXd(), {&pattern}, freeStart, &fixed,
                                      flags, constraints_, firstScaleCount(phases_), settings_.refineNuclear,
                                      settings_.flippingRatios, false, Eigen::Vector2i(0, 0),
                                      Eigen::Vector3d(0, 0, 1), monitor, settings_.maxIterations,
                                      settings_.convergence, &history);
    // Without a monitor a run cannot have been asked to stop.
    out.outcome = outcomeOf(out.fit, monitor && monitor->stopRequested());
    return out;
}

PatternResult BatchRun::refine(PowderPattern& pattern, const Eigen::VectorXd& start, FitMonitor* monitor) const
{
    // The record keeps the ticks; the held positions stay at their values.
    const Eigen::VectorXi& flags = start_.flags;
    // The guard may change the start, so it works on a copy and the caller's vector stays as it
    // was.
    Eigen::VectorXd guarded = start;
    guardOverallB(pattern, guarded, start_.patternStart);
    PatternResult out = evaluate(pattern, guarded, start_.workingFlags(), monitor);
    ErrorPos& r = out.record;
    // Filled in before the failure check, so the record of a failed pattern still names its file
    // and its iteration count, but has no values.
    r.fileName = pattern.file;
    r.fileFormat = pattern.type;
    r.xLabel = settings_.sortVariable;
    r.iterations = out.fit.iterations;
    if (out.outcome == Outcome::Failed) return out;
    r.values = out.fit.values;
    // Uncertainties of a different length cannot be matched to the values, so all of them become
    // zero; readers may then index both alike.
    r.errors = out.fit.errors.size() == r.values.size() ? out.fit.errors : Eigen::VectorXd::Zero(r.values.size());
    r.refined = flags;
    r.covariance = out.fit.covariance;
    r.chiSquare = out.fit.chi2;
    r.reducedChiSquare = out.fit.reducedChi2;
    pattern.calcIobs();
    pattern.calcRfs();
    // Read only after calcRfs, so that the record gets the factors of the finished fit.
    r.RfPowder = {pattern.Rf};
    r.RfmagPowder = {pattern.Rfmag};
    r.caldec();
    return out;
}

PatternResult BatchRun::recalculate(PowderPattern& pattern, const ErrorPos& stored, FitMonitor* monitor) const
{
    const Eigen::VectorXi& flags = start_.flags;
    Eigen::VectorXd start = start_.values;
    // Only ticked slots come from the record, the held-out ones among them; the rest keep the
    // values of the present start vector. A shorter stored vector leaves the remaining slots at
    // their start values.
    for (Eigen::Index j = 0; j < flags.size(); ++j)
        if (flags(j) == 1 && j < stored.values.size()) start(j) = stored.values(j);
    guardOverallB(pattern, start, start_.patternStart);
    // The engine takes the values of parameters it does not refine from the pattern itself: the stored
    // values go into the pattern first.
    Eigen::VectorXd fixedAll = start;
    polmat<double> probe({}, Eigen::VectorXd(), Eigen::VectorXd(), {&pattern}, Eigen::VectorXd(), &fixedAll,
                         Eigen::VectorXi::Zero(flags.size()), Eigen::MatrixXd(0, 5), firstScaleCount(phases_),
                         settings_.refineNuclear, false, false, Eigen::Vector2i(0, 0), Eigen::Vector3d(0, 0, 1));
    int points = 0;
    // Set before the ties are applied, as evaluate would set them only afterwards.
    pattern.constrainLattice = settings_.constrainLattice;
    pattern.constrainPropagationVector = settings_.constrainPropagationVector;
    probe.setPatternParameters(start, start_.patternStart, points);
    probe.applyPatternConstraints(start, start_.patternStart); // the crystal-system ties of the run
    // All flags zero makes this a plain calculation: every value goes into the fixed part.
    PatternResult out = evaluate(pattern, start, Eigen::VectorXi::Zero(flags.size()), monitor);
    // Judged by how the fit ended. On failure the stored record is handed back unchanged.
    if (out.fit.end == FitEnd::Refused || out.fit.end == FitEnd::Failed) {
        out.outcome = Outcome::Failed;
        out.record = stored;
        return out;
    }
    out.outcome = Outcome::Converged;
    out.fit.iterations = 0; // nothing was refined: no step
    out.record = stored;
    ErrorPos& r = out.record;
    r.caldec();
    r.chiSquare = out.fit.chi2;
    r.reducedChiSquare = out.fit.reducedChi2;
    // The pass refines nothing, so its reduced chi-square counts no free parameter; the record's own
    // refinement had them, and the value shown again must be the one that run gave.
    if (out.fit.chi2 > 0.0 && out.fit.reducedChi2 > 0.0) {
        // Reduced chi-square is chi-square over observations minus free parameters, and this pass
        // has none free, so the quotient is the number of observations. Chi-square 500 and reduced
        // 0.5 give 1000; with 20 refined parameters the result is 500 / 980 = 0.510.
        const double observations = out.fit.chi2 / out.fit.reducedChi2;
        Eigen::VectorXi refined = stored.refined;
        // The record keeps the ticks of held scales, but they were not free in the fit and must
        // not lower the degrees of freedom.
        for (int i : start_.heldOut)
            if (i < refined.size()) refined(i) = 0;
        const double dof = observations - double((refined.array() == 1).count());
        // With no degrees of freedom left the value of the pass stays, which avoids a division by
        // zero or a negative result.
        if (dof > 0.0) r.reducedChiSquare = out.fit.chi2 / dof;
    }
    // The log reads the fit and the curves read the record, so both must hold the same number.
    out.fit.reducedChi2 = r.reducedChiSquare;
    r.Rf.clear();
    pattern.calcIobs();
    pattern.calcRfs();
    r.RfPowder = {pattern.Rf};
    r.RfmagPowder = {pattern.Rfmag};
    // The stored refined values and their uncertainties stand for this pattern, not the zero-flag pass.
    out.fit.values = stored.values;
    out.fit.errors = stored.errors;
    return out;
}

int BatchRun::recalculate(PatternSeries& series, const std::vector<ErrorPos>& records, const std::vector<int>& paired,
                          FitMonitor* monitor) const
{
    int shown = 0;
    for (size_t i = 0; i < records.size() && i < paired.size(); ++i) {
        const int k = paired[i];
        // Skips unpaired records and indices beyond the series; the slots of those patterns are
        // not touched.
        if (k < 0 || k >= series.size()) continue;
        if (monitor)
            monitor->insertHtml(
                QString("<br><b>Fitting pattern %1 of %2...</b><br>").arg(k + 1).arg(series.size()));
        // Replaces the whole slot; if two records are paired with one pattern, the later one
        // stays.
        series.result(k) = recalculate(series.pattern(k), records[i], monitor);
        const PatternResult& r = series.result(k);
        if (monitor) {
            if (r.outcome == Outcome::Failed)
                monitor->insertHtml(notRefinedLine(r.fit, QStringLiteral("calculated")));
            else
                monitor->insertHtml(summaryBlock(r.fit, series.pattern(k)));
        }
        if (r.refined()) ++shown;
    }
    return shown;
}

int BatchRun::run(PatternSeries& series, FitMonitor* monitor, const std::function<void(int)>& afterPattern)
{
    // Starts as the template, so chaining also has a valid start while no pattern has succeeded
    // yet.
    Eigen::VectorXd lastGood = start_.values;
    int refined = 0;
    // Asked once up front, because without free parameters every pattern would be turned down for
    // the same reason. The notes are part of this message and are printed separately only when the
    // run goes on.
    if (const QString none = nothingFree(start_); !none.isEmpty()) {
        if (monitor) monitor->insertHtml("<br>" + none.toHtmlEscaped().replace('\n', "<br>") + "<br>");
        return 0;
    }
    if (monitor)
        for (const QString& note : start_.notes)
            monitor->insertHtml("<br>" + note.toHtmlEscaped() + "<br>");
    for (int k = 0; k < series.size(); ++k) {
        if (monitor) monitor->insertHtml(QString("<br><b>Fitting pattern %1 of %2...</b><br>").arg(k + 1).arg(series.size()));
        if (const QString why = nothingToFit(start_, series.pattern(k), k); !why.isEmpty()) {
            if (monitor) monitor->insertHtml("Pattern not refined: " + why.toHtmlEscaped() + "<br>");
            // Skipped patterns are reported too, so a caller counting progress reaches the end of
            // the series.
            if (afterPattern) afterPattern(k);
            continue;
        }
        // If pattern 2 fails, pattern 3 starts from the values of pattern 1. Without chaining each
        // pattern starts from the template.
        const Eigen::VectorXd start = settings_.chain ? lastGood : start_.values;
        series.result(k) = refine(series.pattern(k), start, monitor);
        const PatternResult& r = series.result(k);
        if (monitor) {
            if (r.outcome == Outcome::Failed)
                monitor->insertHtml(notRefinedLine(r.fit, QStringLiteral("refined")));
            else
                monitor->insertHtml(summaryBlock(r.fit, series.pattern(k)));
        }
        if (afterPattern) afterPattern(k);
        if (!r.refined()) continue;
        ++refined;
        // A result of another length would not fit the flags in evaluate, so the previous start is
        // kept.
        if (r.fit.values.size() == lastGood.size()) lastGood = r.fit.values;
        // Comes after the count, so a stopped pattern that still has a refined result is included
        // in the returned number.
        if (r.outcome == Outcome::Stopped) break;
    }
    return refined;
}

} // namespace batchfit
