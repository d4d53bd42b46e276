#pragma once

// The HTML report of a finished refinement without widgets: the summary (how the run ended, chi-squared,
// R factors) and every parameter of the model with its value and, where refined, its uncertainty, by
// phase and by powder pattern, then warnings about values that are not physical. Values come from the
// full refined vector (free and fixed), always formatted through ErrorPos.

#include "model/errorpos.h"
#include "model/fitresults.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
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
};

// "Fit converged after n iterations" names how the run ended: converged, iteration limit, stopped.
QString endLine(FitEnd end, int iterations);
QString summaryText(const Summary& s);

// Names of the full vector: the phases' (MagMode::parameterNames), then the patterns'.
QStringList parameterNames(const std::vector<MagMode*>& phases, const std::vector<PowderPattern*>& patterns,
                           int size);

// The parameter sections and warnings. `phaseParameters` is where the pattern section starts.
QString parameterReport(const ErrorPos& e, const QStringList& names, const std::vector<MagMode*>& phases,
                        const std::vector<PowderPattern*>& patterns, int phaseParameters);

// Volume of phase `p` of pattern `q` with its uncertainty, `start` being where that pattern's block
// begins in e (the core's calculation assumes the pattern follows the phases directly).
QString patternVolume(const PowderPattern& pattern, int p, const ErrorPos& e, int phaseParameters, int start);

} // namespace fitreport
