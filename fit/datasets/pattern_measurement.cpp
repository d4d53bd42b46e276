/*
 * Copies, member by member, what belongs to the measured data from a fresh reading into an
 * existing pattern. Members not named here keep their values, so a new measured or derived member
 * has to be added to the list by hand.
 */
#include "pattern_measurement.h"

#include "model/powderpattern.h"

namespace datasets {

void takeMeasurement(PowderPattern& kept, const PowderPattern& reading)
{
    kept.file = reading.file;
    kept.type = reading.type;
    kept.title = reading.title;
    kept.constantWavelength = reading.constantWavelength;
    kept.x = reading.x;
    kept.y = reading.y;
    kept.sigma = reading.sigma;
    kept.xDataSets = reading.xDataSets;
    kept.countsDataSets = reading.countsDataSets;
    kept.sigmaDataSets = reading.sigmaDataSets;
    // These arrays have to change together with those above, or the pattern would mix points of
    // two files.
    kept.xVec = reading.xVec;
    kept.yVec = reading.yVec;
    kept.sigmaVec = reading.sigmaVec;
    // The split at the excluded regions starts from the whole new pattern; the caller applies the regions.
    kept.includedX = reading.includedX;
    kept.includedY = reading.includedY;
    kept.includedSigma = reading.includedSigma;
    kept.includedRanges = reading.includedRanges;
    kept.excludedX = reading.excludedX;
    kept.excludedY = reading.excludedY;
    kept.excludedSigma = reading.excludedSigma;
    // Old values here would belong to the points of the previous file.
    kept.weightedResiduals = reading.weightedResiduals;
    kept.yCalcIncluded = reading.yCalcIncluded;
    kept.sigmaIncluded = reading.sigmaIncluded;
    kept.constantStep = reading.constantStep;
    kept.stepSize = reading.stepSize;
    kept.stepWindowStart = reading.stepWindowStart;
    kept.stepWindowSize = reading.stepWindowSize;
    kept.plotXRange = reading.plotXRange;
    kept.plotYRange = reading.plotYRange;
    kept.fullXRange = reading.fullXRange;
    kept.fullYRange = reading.fullYRange;
    // The reading succeeded by precondition, so an error left from an earlier file is cleared.
    kept.fileError = false;
}

} // namespace datasets
