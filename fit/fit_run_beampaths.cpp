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

bool computeBeamPaths(MagMode& first, std::vector<Dataset>& intSets, const BeamPathProgress& progress, QString* why)
{
    // The absorption is a derived value of the phase: it is put back afterwards.
    const double keptAbsorption = first.linearAbsorption;
    bool stopped = false;
    for (std::size_t s = 0; s < intSets.size() && !stopped; ++s) {
        Dataset& set = intSets[s];
        if (set.empty()) continue;
        first.calcMu(set.front().wavelength);
        AbsorptionCorrection crystal(first.absorption);
        crystal.rawData.clear();
        for (Rawdata& r : set)
            crystal.rawData.push_back(&r);
        if (!crystal.prepareIntSamples(why)) {
            stopped = true;
            break;
        }
        const double mu = first.volume > 0 ? first.linearAbsorption / first.volume / 10.0 : 0.0;
        for (std::size_t l = 0; l < set.size(); ++l) {
            // A path that cannot be computed stops the run: a record left at 0 would be corrected as if the
            // beam crossed no crystal.
            const AbsorptionCorrection::MeanPath path = crystal.meanPath(set[l], mu);
            if (!path.ok) {
                if (why)
                    *why = QStringLiteral("Reflection (%1 %2 %3): %4")
                               .arg(set[l].h)
                               .arg(set[l].k)
                               .arg(set[l].l)
                               .arg(path.message);
                stopped = true;
                break;
            }
            set[l].Tbar = path.Tbar;
            if (progress && !progress(int(s), int(l) + 1, int(set.size()))) {
                stopped = true;
                break;
            }
        }
    }
    first.linearAbsorption = keptAbsorption;
    return !stopped;
}

} // namespace fitrun
