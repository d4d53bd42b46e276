#pragma once

// Whether the calculated peaks of a pattern sit where the observed ones are. A refinement whose values that
// place the peaks (zero, cell, wavelength, difc, the shift terms, q) started several widths off can end in
// a false minimum: the scale shrinks, every esd is finite and no shift is left, yet no calculated peak lies
// on an observed one. The correlation of the observed and the calculated net pattern (background taken
// off), the calculated one moved by the shifts the refined values make, is largest where it lays the
// calculated peaks on the observed ones: at no move when they sit right. For one phase of several (or its
// magnetic reflections alone) the rest of the calculation is taken off the observed pattern first.

#include "powderpattern.h"

#include <vector>

namespace powdermatch {

// How a refined value moves the peaks: the peak at x moves by c·g(x) with
enum class Move {
    Zero,      // g = 1
    Spacing,   // a relative change of the spacings: g = 2 tan θ (in degrees of 2θ), in time of flight x
    Cos2Theta, // g = cos 2θ (constant wavelength)
    Sin2Theta, // g = sin 2θ (constant wavelength)
    SquaredSpacing, // g = d², d = (x - zero) / difc (time of flight)
};

// What the match moves: every phase's peaks, or those of one phase (its magnetic ones alone). Every phase's
// peaks can leave out the magnetic ones of some phases (satellites a refined q places on its own): their
// calculated curve is taken off the observed pattern too.
struct Part
{
    int phase = -1;
    bool magneticOnly = false;
    std::vector<int> withoutMagnetic;
};

struct PeakOffset
{
    bool off = false;        // the best match lies more than a width off, well beyond the counting noise
    double widths = 0;       // the median offset of the calculated peaks at the best match, in their FWHM
    double significance = 0; // the gain of the best match over none, in standard deviations of the noise
    // The best match: the calculated peaks lie at the observed ones' x + Σ by[i]·g_i(x) over the moves
    // tried; zeroShift and spacing are the coefficients of Zero and Spacing (0 where not tried).
    std::vector<double> by;
    double zeroShift = 0, spacing = 0;
};

// From the pattern's last calculation (yCalc, backgroundCurve, the phases' curves, the reflections'
// positions and widths), moving the part by at most two of `moves` (the first two), each as far as `reach`
// median peak widths either way.
PeakOffset peakOffset(const PowderPattern& p, const std::vector<Move>& moves, Part part = Part(),
                      int reach = 10);

// Every phase by a zero shift and a spacing change; without `zeroMoves` (or `spacingMoves`) only matches of
// no zero shift (no spacing change) are tried: the moves a refinement that holds the zero (the spacings)
// could make.
PeakOffset peakOffset(const PowderPattern& p, bool zeroMoves = true, bool spacingMoves = true,
                      int reach = 10);

// A match made by calculating the part anew at trial values (a value such as q that moves each peak its
// own way): the observed net pattern of the part at the pattern's last calculation, against which the
// part's curve at each trial is held.
class Trials
{
public:
    Trials(const PowderPattern& p, Part part);
    bool usable() const { return !points.empty(); }
    // The part's curve in `trial` (the same pattern calculated at a trial value) against the observed net
    // one, normalised: a trial that brings stronger calculated peaks into the range gains nothing by it.
    double correlation(const PowderPattern& trial) const;
    // The gain of the part's curve in `trial` over the first one, in standard deviations of the noise.
    double significance(const PowderPattern& trial) const;
    double medianWidth = 0; // the median FWHM of the part's peaks, in the first calculation

private:
    std::vector<double> curve(const PowderPattern& p) const;
    Part part;
    std::vector<int> points;
    std::vector<double> o, c, s2;
};

// The part's peaks (the reflections' position + shift, and FWHM), list by list in `p`'s lists.
struct Peak
{
    double at, fwhm;
};
std::vector<Peak> peaksOf(const PowderPattern& p, Part part);

} // namespace powdermatch
