#pragma once

#include <vector>

class PowderPattern;

// What the cell-finder window needs of the window that opened it (the pattern editor): the pattern whose
// picked peaks it indexes, moving and replacing those peaks, and the calculated bars in its plot. The
// picked peaks live in element 0 of the pattern's observed satellites, key = position on the measured axis.
class CellFinderHost
{
public:
    virtual ~CellFinderHost() = default;
    // The pattern the peaks are picked on; null when there is none.
    virtual PowderPattern* peakPattern() = 0;
    // Moves picked peak i to x (displayed axis) and redraws.
    virtual void modifyPeak(int i, double x) = 0;
    // Replaces the picked peaks by the data points at these indices and redraws.
    virtual void setPeaksAtPoints(const std::vector<int>& points) = 0;
    // Replaces the calculated bars by bars at these positions (measured axis) and redraws.
    virtual void setCalculatedPeaks(const std::vector<double>& positions) = 0;
    // The cell finder closed: the host leaves its cell-finder mode.
    virtual void cellFinderClosed() = 0;
};
