#pragma once

// What the two result viewers of the fit window show of one run, kept together so that later edits of
// the model do not change them: the fit history (oldest first, the run's entry last), the driver's
// result, the names of the parameters as they were when the run started, and the patterns that took
// part (owned by the fit window's session; the viewers read their current reflection lists).

#include "model/fitresults.h"
#include "model/parameterstate.h"
#include "model/phase_view.h"

#include <QStringList>
#include <vector>

class MagMode;
class PowderPattern;

struct ViewerResults
{
    std::vector<ParameterState> history;
    fitresults last;
    QStringList parameterNames; // one per position of the full parameter vector
    std::vector<PowderPattern*> fittedPatterns; // not owned
};

namespace viewerresults {

// The display names of the first `count` parameter positions, as the phases and patterns name them now
// (a position no table holds gets the empty text).
QStringList snapshotNames(PhaseView phases, const std::vector<PowderPattern*>& patterns, int count);

} // namespace viewerresults
