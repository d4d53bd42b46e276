#pragma once

// The cell finder's search: a grid of trial cells is counted, then generated one trial at a time (never
// stored whole), each trial scored by how close its reflections fall to the peaks, and the best-scoring
// trials refined with the cell fit. Duplicates and fits without finite values and errors are dropped.
//
// Calling order: fill a Grid, check it with trialCount() against kMaxTrials, then search(). Progress and
// cancel go through a callback.

#include "cell_fit.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

namespace cellfinder {

// Above this many trials the search refuses to start.
constexpr double kMaxTrials = 2.0e7;
// At most this many best trials are refined (a requested count of 0 means this many).
constexpr int kMaxFits = 1000;
// At most this many peaks enter the search (the lowest positions).
constexpr int kMaxPeaks = 25;

struct Grid
{
    double abcMin = 3.0, abcMax = 20.0, abcStep = 0.5;
    double angleMin = 70.0, angleMax = 110.0, angleStep = 5.0;
    bool triclinic = false;    // a <= b <= c, three angles
    bool monoclinic = false;   // a, b, c (a <= c), beta from the angle range (beta >= 90), alpha = gamma = 90
    bool orthorhombic = true;  // a, b, c over the length range, right angles
    bool tetragonal = false;   // a = b, c
    bool hexagonal = false;    // a = b, c, gamma 120
    bool rhombohedral = false; // a = b = c, alpha = beta = gamma from the angle range
    bool cubic = false;        // a
};

// Values min, min + step, ... up to max (inclusive, to a millionth of a step); 0 for a bad range.
std::int64_t gridSteps(double min, double max, double step);

// Number of trials the grid generates before cells without volume are skipped; +inf when a range is
// not usable. Cheap: nothing is generated.
double trialCount(const Grid& grid);

// Why a grid cannot be searched (bad range, too many trials), empty when it can.
QString checkGrid(const Grid& grid);

struct Trial
{
    Cell cell;
    CellFlags flags;
    QString latticeSystem;
    double score = 0.0;                   // 1 / figure of merit after the trial's linear fit: lower is better
    Cell fitted = Cell::Zero();           // the trial's cell after that fit, where its refinement starts
    std::vector<Eigen::Vector3i> matched; // the closest reflection of every peak
    std::int64_t order = 0;               // place in generation order
};

// Reflections of a cell up to the largest 1/d^2 a peak can need, with their positions on the axis in
// ascending order; unique under inversion (for three right angles: h, k, l >= 0).
struct Reflection
{
    double position;
    Eigen::Vector3i hkl;
};
std::vector<Reflection> reflections(const Cell& cell, const Axis& axis, double maxPosition);

// Score of a cell: sum over the peaks of (peak - closest reflection)^2; the matched reflections go to
// `matched`. False when the cell has no volume or fewer reflections than peaks.
bool score(const Cell& cell, const Axis& axis, const std::vector<double>& peaks, double& value,
           std::vector<Eigen::Vector3i>& matched);

// Calls `visit` for every trial of the grid in generation order (cells without volume skipped); stops
// when it returns false.
void forEachTrial(const Grid& grid, const std::function<bool(const Cell&, const CellFlags&, const QString&)>& visit);

// A figure of merit after de Wolff: Q_N / (2 ε̄ N_calc), with Q = 1/d², Q_N that of the last peak, ε̄ the
// mean |Q_obs - Q_calc| of the peaks against their matched reflections (never below a millionth of Q_N),
// and N_calc the number of distinct lines of the cell up to Q_N. A cell whose reflections are dense gains
// nothing from fitting the peaks by chance; 0 for a cell without volume or a peak without a match.
double figureOfMerit(const Cell& cell, const Axis& axis, const std::vector<double>& peaks,
                     const std::vector<Eigen::Vector3i>& matched);

struct SearchResult
{
    Trial trial;     // the trial that was refined
    fitresults fit;  // its refinement
    double merit = 0.0; // figureOfMerit of the refined cell and its matches
};

// Progress: phase 0 scoring (done of total trials), phase 1 fitting; false cancels that phase, which
// then keeps what it has.
typedef std::function<bool(int phase, std::int64_t done, std::int64_t total)> Progress;

// Scores every trial (its peaks matched, its metric fitted linearly to their 1/d² and the peaks matched
// again, a few rounds; then its figure of merit), refines the `fits` best (0: kMaxFits; each refined again
// with its peaks matched anew at the refined cell while that lowers chi-square) and returns the accepted
// fits by descending figure of merit to a millionth, equal ones by ascending a + b + c. False with the reason when the search cannot start (no peak, fewer peaks than the free
// parameters of a trial plus one, a grid checkGrid refuses) or no trial could be scored.
//
// Diagnostics, when `log` is given, one line a call: for each of the first five scored trials "cell: " with
// its six values and up to ten of its reflections as "h k l 2th = position", then "closest reflections: "
// with up to ten of the reflections matched to the peaks; after scoring "initial guesses count: " with the
// number of scored trials.
typedef std::function<void(const QString&)> Log;
bool search(const Grid& grid, const Axis& axis, std::vector<double> peaks, int fits, std::vector<SearchResult>& out,
            QString* why = nullptr, const Progress& progress = Progress(), const Log& log = Log());

// The parameter slider (-100 .. 100) moves the selected cell parameter from its base by up to 5 % either
// way: base (1 + position / 2000).
double sliderParameter(double base, int position);

// The pattern's points between the peaks widened by a twentieth of the pattern's range, x, y and sigma
// trimmed together (sigma only where it has one entry per point).
void trimToPeaks(QVector<double>& x, QVector<double>& y, QVector<double>& sigma, double firstPeak, double lastPeak);

} // namespace cellfinder
