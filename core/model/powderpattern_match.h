#pragma once

// Whether the calculated peaks of a pattern sit where the observed ones are. A refinement whose values that
// place the peaks (zero, cell, wavelength, difc) started several widths off can end in a false minimum: the
// scale shrinks, every esd is finite and no shift is left, yet no calculated peak lies on an observed one.
// The correlation of the observed and the calculated net pattern (background taken off), the calculated one
// moved by a zero shift and a relative change of the spacings, is largest where it lays the calculated peaks
// on the observed ones: at no move when they sit right.

#include "powderpattern.h"

namespace powdermatch {

struct PeakOffset
{
    bool off = false;        // the best match lies more than a width off, well beyond the counting noise
    double widths = 0;       // the median offset of the calculated peaks at the best match, in their FWHM
    double significance = 0; // the gain of the best match over none, in standard deviations of the noise
};

// From the pattern's last calculation (yCalc, backgroundCurve, the reflections' positions and widths).
PeakOffset peakOffset(const PowderPattern& p);

} // namespace powdermatch
