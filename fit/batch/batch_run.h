#pragma once

// The batch run without widgets: the full parameter vector of a powder refinement (the phases' layout,
// then per pattern 45 slots per phase, the 5 pattern slots and the background), and the driver that
// refines one pattern after the other through fit_mag, chaining from the last good result.

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "batch/batch_series.h"
#include "model/fit_monitor.h"

class MagMode;

namespace batchfit {

struct BatchVector
{
    Eigen::VectorXi flags; // the stored ticks, which the records keep
    Eigen::VectorXd values;
    int patternStart = 0; // first pattern slot
    // Ticked positions no pattern can determine (the single-crystal scales), held at their values in every
    // refinement, and the run's warning line for each.
    std::vector<int> heldOut;
    QStringList notes;
    // The flags a refinement works with: the ticks without the held positions.
    Eigen::VectorXi workingFlags() const;
};

// Lays the phases out (structural part as refineNuclear says, form factors off) and appends the pattern
// block of `pattern` with its values and its stored flags. A ticked single-crystal scale is set aside
// (heldOut), as the fit window sets it aside without intensity data.
BatchVector batchVector(const std::vector<MagMode*>& phases, PowderPattern& pattern, bool refineNuclear);

// A refined overall displacement parameter of exactly zero is moved to 1e-5 before a fit, in the pattern
// and in the start vector (slot 6 of each phase's block), so the refinement can leave zero.
void guardOverallB(PowderPattern& pattern, Eigen::VectorXd& start, int patternStart);

// The log block after one pattern: how the run ended, chi-square, reduced chi-square and the R factors
// of every phase of the pattern.
QString summaryBlock(const fitresults& fit, const PowderPattern& pattern);

// Why a run of `v` has nothing to fit at all: no free parameter besides the held ones, with their notes
// (empty when it has some).
QString nothingFree(const BatchVector& v);
// Why pattern `index` of a series has nothing to fit with the free parameters of `v`: nothing free, no
// point outside its excluded regions, no reflection in its range, or fewer points than free parameters
// (empty when it has something), as the fit window refuses a fit.
QString nothingToFit(const BatchVector& v, const PowderPattern& pattern, int index);

struct RunSettings
{
    bool refineNuclear = false;
    bool flippingRatios = false;
    bool chain = true; // the refined values of a pattern start the next one
    int maxIterations = 50;
    double convergence = 0.01;
    QString sortVariable;
    // The refinement preferences: a pattern's cell follows its phase's crystal system, its propagation
    // vector the vector's system.
    bool constrainLattice = true, constrainPropagationVector = false;
};

class BatchRun
{
public:
    BatchRun(std::vector<MagMode*> phases, BatchVector start, Eigen::MatrixXd constraints, RunSettings settings);

    // Refines every pattern of the series in order and stores each result in its pattern's slot. A
    // refused pattern is listed as not refined and the next one starts from the last good result; a
    // stopped pattern ends the series. Returns the number of refined patterns.
    // afterPattern, when given, is told the index of each pattern once its result is stored.
    // A pattern with nothing to fit (nothingToFit) is not refined: the log says why, and the pattern and its
    // result stay as they were; with no free parameter at all nothing is refined.
    int run(PatternSeries& series, FitMonitor* monitor, const std::function<void(int)>& afterPattern = {});
    PatternResult refine(PowderPattern& pattern, const Eigen::VectorXd& start, FitMonitor* monitor) const;
    // Calculates the pattern once with the values of a stored record (nothing refined) and returns the
    // record with the new chi-square and R factors; everything else stays as stored.
    PatternResult recalculate(PowderPattern& pattern, const ErrorPos& stored, FitMonitor* monitor) const;
    // Shows stored records again: record i on pattern paired[i] (skipped when negative). Returns how many.
    int recalculate(PatternSeries& series, const std::vector<ErrorPos>& records, const std::vector<int>& paired,
                    FitMonitor* monitor) const;

private:
    PatternResult evaluate(PowderPattern& pattern, const Eigen::VectorXd& start, const Eigen::VectorXi& flags,
                           FitMonitor* monitor) const;
    std::vector<MagMode*> phases_;
    BatchVector start_;
    Eigen::MatrixXd constraints_;
    RunSettings settings_;
};

} // namespace batchfit
