#pragma once

#include <QString>
#include <vector>

class ErrorPos;
class MagMode;
class PowderPattern;

// The fit-results report of the sample summary as HTML: how the last accepted fit converged, its chi-square
// figures and R factors, then phase by phase every refined quantity (atoms, scales, extinction, twins,
// moments, domains, volume, form factors), the powder parameters of each pattern, and the warnings about
// values that are not physical. Reads the model and the fit; changes nothing.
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

// Where one phase's block lies in the stored fit's vector and how long it and its structural part are, as
// the fit laid it out.
struct Block
{
    int first = 0, total = 0, nuclear = 0;
};

// The options of the accepted fit and its layout, one block per phase (empty: the layout is not known, the
// phases' own counts stand for it).
struct FitOptions
{
    bool refineNuclear = false, refineFlippingRatios = false, useMultipoles = false, useMultipolesWithInts = false;
    std::vector<Block> layout;
};

// The whole report of `fit` for the phases and patterns as they are now. Where the stored fit was laid out
// for another model (a phase's block no longer matches it, or the walk would read past the fit's values)
// the report stops there with a note and ends with the warnings found so far.
QString fitReport(const ErrorPos& fit, const std::vector<const MagMode*>& phases,
                  const std::vector<const PowderPattern*>& patterns, const FitOptions& options);

// Parameter slots of a phase's block as the report walks it (nuclear part only with `nuclear`).
int phaseSlots(const MagMode& phase, bool nuclear, bool formFactors, int scalePairs);

// The cell volume with its uncertainty of phase `j` whose lattice values lie at `first` ... `first` + 5 of
// the fit (a pattern's own block), as the value texts show it; empty when the fit has no such entries.
QString volumeText(const PowderPattern& pattern, int j, const ErrorPos& fit, int first);

} // namespace samplereport
