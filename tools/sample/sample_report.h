#pragma once

#include <QString>
#include <vector>

class ErrorPos;

// The opening of the fit-results report as HTML: how the fit converged, its chi-square figures and its R
// factors, per single-crystal data set and per powder pattern and phase.
namespace samplereport {

// What the report reads of one powder pattern of the fit: per phase whether it adds nuclear and magnetic
// intensity.
struct PatternContributions
{
    std::vector<bool> nuclear, magnetic;
};

// The summary lines of `fit`; `patterns` in the order of the fit's powder R factors. A pattern or phase the
// R factors name but `patterns` does not describe ends the lines with a note instead of being read.
QString fitSummary(const ErrorPos& fit, const std::vector<PatternContributions>& patterns);

} // namespace samplereport
