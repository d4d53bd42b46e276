#pragma once

// The result plot of polarimetry from raw runs: per reflection its measurements against the angle of the
// incident polarisation from the vertical, with error bars, and its calculated curve.

#include "fit/fit_run_rawruns.h"

#include <vector>

class QCustomPlot;

void drawRawRunCurves(QCustomPlot* plot, const std::vector<fitplot::RawRunCurve>& curves);
