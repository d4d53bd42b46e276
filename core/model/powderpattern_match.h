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
    // The best match: the calculated peaks lie at the observed ones' x + zeroShift + spacing·g(x), where
    // g(x) = 2 tan θ (in degrees of 2θ) at a constant wavelength and x in time of flight.
    double zeroShift = 0, spacing = 0;
};

// From the pattern's last calculation (yCalc, backgroundCurve, the reflections' positions and widths).
// Moves reach `reach` median peak widths either way. Without `zeroMoves` (or `spacingMoves`) only matches
// of no zero shift (no spacing change) are tried: the moves a refinement that holds the zero (the
// spacings) could make.
PeakOffset peakOffset(const PowderPattern& p, bool zeroMoves = true, bool spacingMoves = true,
                      int reach = 10);

} // namespace powdermatch
