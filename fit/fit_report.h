#pragma once

// The HTML report of a finished refinement without widgets: the summary (how the run ended, chi-squared,
// R factors) and every parameter of the model with its value and, where refined, its uncertainty, by
// phase and by powder pattern, then warnings about values that are not physical. Values come from the
// full refined vector (free and fixed), always formatted through ErrorPos.

#include "model/errorpos.h"
#include "model/fitresults.h"
#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <vector>

class MagMode;
class PowderPattern;

namespace fitreport {

// values := the full refined vector, errors, refined := the run's flags; caldec; the run's numbers.
ErrorPos recordOf(const fitresults& r);

// R_F in percent of each intensity set: 100 sum|sqrt(Iobs) - sqrt(Ical)| / sum|sqrt(Iobs)|, the sets
// being consecutive rows from `first` of the observed and calculated vectors.
std::vector<double> intensityRFactors(const Eigen::VectorXd& observed, const Eigen::VectorXd& calculated,
                                      int first, const std::vector<int>& setSizes);

struct Summary
{
    FitEnd end = FitEnd::Converged;
    int iterations = 0;
    double chi2 = 0, reducedChi2 = 0;
    std::vector<double> Rf;
    // Per pattern and phase: R factors and whether the nuclear and magnetic parts contribute.
    std::vector<std::vector<double>> RfPowder, RfmagPowder;
    std::vector<std::vector<bool>> nuclear, magnetic;
    QStringList held;            // refined values held at an end of their range
    QStringList heldAt;          // the value each is held at, as written (fitresults::heldAt)
    bool iterationLimit = false; // a held run that also reached its iteration limit
    QString warning;  // a line about the result (chi-squared far above its distribution), plain text
};

// "Fit converged after n iterations" names how the run ended: converged, iteration limit, stopped, or with
// the `held` values at an end of their range (at `heldAt`, and whether at the iteration limit too).
QString endLine(FitEnd end, int iterations, const QStringList& held = {}, const QStringList& heldAt = {},
                bool iterationLimit = false);
QString summaryText(const Summary& s);

// The log's entry for an undone run: that fit `fit` (counted from 1) was undone, and each refined
// parameter (flags != 0) back at the value the run started from (`start`, the full vector; names by
// position, "parameter k" where one is missing). `remaining` fits are left; with none, it says that no
// results are left to export. Only the parameters marked in `cameBack` are listed as back; the phases in
// `leftPhases` (counted from 0) were not written back, their sites having changed since the run. An
// `accepted` fit is undone in the window only: the text says that the model keeps its values.
QString undoneText(int fit, const Eigen::VectorXi& flags, const Eigen::VectorXd& start,
                   const QStringList& names, int remaining, const std::vector<bool>& cameBack,
                   const std::vector<int>& leftPhases, bool accepted);

// Names of the full vector: the phases' (MagMode::parameterNames), then the patterns'.
QStringList parameterNames(PhaseView phases, const std::vector<PowderPattern*>& patterns, int size);

// Volume of phase `q` of a pattern with its uncertainty, its six lattice entries read from `first` on
// (that phase's block in this pattern); empty when they lie outside e.
QString patternVolume(const PowderPattern& pattern, int q, const ErrorPos& e, int first);

// What the full report reads besides the phases' and patterns' own members.
struct ReportInput
{
    ErrorPos record;                      // caldec done; values are the full refined vector
    std::vector<MagMode*> phases;         // laid out as for the run (counts and first positions)
    std::vector<PowderPattern*> patterns; // the patterns of the powder section
    bool powder = false;                  // the powder weight took part: the section is written
    int phaseParameters = 0;              // where the pattern section starts
    bool refineNuclear = false;
    bool formFactors = false;
    int dataSets = 0;          // scale and lambda/2 pairs of each phase's structural block
    int intensitySets = 0;     // integrated-intensity sets (one scale line each)
    int polarisationCount = 0; // observations of the run, by kind
    int intensityCount = 0;
};

// The phase sections, the powder section and the warnings, walking the record with one cursor in the
// layout's order.
QString fullReport(const ReportInput& in);

// A number the report computes itself: rounded to `decimals`, shortest form of at most six digits.
QString roundedNumber(double x, int decimals);
QString computedNumber(double x); // three decimals
// 4/3 sum_jk B_jk (a_j . a_k) with the direct cell vectors a_j.
double equivalentB(const Eigen::Matrix3d& B, const std::array<Eigen::Vector3d, 3>& cell);

} // namespace fitreport

namespace fitplot {

// What the result plot shows: a set index (-1 all) of each single-crystal kind, the pattern, the type
// (0 observed against calculated, 1 obs/cal against sin(theta)/lambda, 2 obs/cal against peak number).
struct Choice
{
    int polarisationSet = -1, intensitySet = -1, pattern = 0, type = 0;
};
bool shows(int chosen, int set);

struct Series
{
    QVector<double> x, y, e;
};
// One set's points for a plot type; ratio types leave out points whose calculation is zero.
Series intensitySeries(const QVector<double>& observed, const QVector<double>& calculated,
                       const QVector<double>& errors, const QVector<double>& sinThetaOverLambda, int type);

// An off-diagonal correlation beyond `threshold` (a fraction) in magnitude.
bool strongCorrelation(const Eigen::MatrixXd& correlation, double threshold);

} // namespace fitplot
