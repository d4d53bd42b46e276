/*
 * Finds the mean beam path of one reflection by giving a local copy of the crystal the caller's
 * instrument and matrix and a list of one record, then integrating over its sample grid.
 */
#include "reflection_absorption.h"

#include "fit/datasets/rawdata.h"
#include "model/absorptioncorrection.h"
#include "model/magmode.h"

namespace reflectioncalc {

double meanAbsorptionPath(MagMode& first, const Instrument& instrument, const Eigen::Matrix3d& UB,
                          const Eigen::Vector3d& H, double psi, double lambda, QString* why)
{
    if (why) why->clear();
    if (first.absorption.planes.size() <= 3) return 0.0;
    AbsorptionCorrection crystal = first.absorption; // the phase's record keeps its grid and list
    Instrument in = instrument;
    crystal.instrument = &in;
    crystal.orientationMatrix = &UB;
    Rawdata record;
    record.h = H.x();
    record.k = H.y();
    record.l = H.z();
    record.psi = psi;
    record.wavelength = lambda;
    crystal.rawData = {&record};
    if (!crystal.prepareIntSamples(why)) return 0.0;
    // Has to run before linearAbsorption is read below, so that the sum belongs to this
    // wavelength.
    first.calcMu(lambda);
    // Written as a negated test so that a NaN volume is refused as well as zero or a negative one,
    // before the division.
    if (!(first.volume > 0.0)) {
        if (why) *why = QStringLiteral("the phase has no cell volume");
        return 0.0;
    }
    // barn over cubic Angstrom is 1/cm; the tenth gives 1/mm
    const double mu = first.linearAbsorption / first.volume / 10.0;
    const AbsorptionCorrection::MeanPath path = crystal.meanPath(record, mu);
    if (!path.ok) {
        if (why) *why = path.message;
        return 0.0;
    }
    return path.Tbar;
}

} // namespace reflectioncalc
