#pragma once

// A synthetic fit result with known answers for the viewer tests: a cubic phase (a = 4 Å) with one
// iron atom at the origin, an intensity run of two data sets over stored reflections computed for that
// phase, and a correlation matrix with values around the marking threshold.
#include "fit/datasets/rawdata.h"
#include "fit/viewer_results.h"

#include <memory>
#include <vector>

namespace viewerfixture {

struct Synthetic
{
    std::unique_ptr<MagMode> phase;
    std::vector<std::unique_ptr<Rawdata>> records; // owned here; the history holds pointers
    std::shared_ptr<ViewerResults> results;
};

// `mode` "int" (two sets of 3 and 2 records) or "FRs" (one set of 3 flipping ratios).
Synthetic make(const QString& mode);

// The correlation part: four refined positions of six, names with markup, the matrix below.
void addCorrelations(ViewerResults& r);

} // namespace viewerfixture
