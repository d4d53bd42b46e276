// Mean beam paths of the integrated-intensity records through the crystal of the first phase, for the
// absorption correction of a run.
#include "fit_run.h"

#include "model/absorptioncorrection.h"
#include "model/magmode.h"

namespace fitrun {

bool needsBeamPaths(const std::vector<Dataset>& intSets)
{
    for (const Dataset& set : intSets)
        for (const Rawdata& r : set)
            if (r.Tbar < 1e-6) return true;
    return false;
}

bool computeBeamPaths(MagMode& first, std::vector<Dataset>& intSets, const BeamPathProgress& progress)
{
    // The absorption is a derived value of the phase: it is put back afterwards.
    const double keptAbsorption = first.linearAbsorption;
    bool cancelled = false;
    for (std::size_t s = 0; s < intSets.size() && !cancelled; ++s) {
        Dataset& set = intSets[s];
        if (set.empty()) continue;
        first.calcMu(set.front().wavelength);
        AbsorptionCorrection crystal(first.absorption);
        crystal.rawData.clear();
        for (Rawdata& r : set)
            crystal.rawData.push_back(&r);
        crystal.prepareIntSamples();
        const double mu = first.volume > 0 ? first.linearAbsorption / first.volume / 10.0 : 0.0;
        for (std::size_t l = 0; l < set.size(); ++l) {
            crystal.getAstarSpecial(int(l), mu);
            if (progress && !progress(int(s), int(l) + 1, int(set.size()))) {
                cancelled = true;
                break;
            }
        }
    }
    first.linearAbsorption = keptAbsorption;
    return !cancelled;
}

} // namespace fitrun
