#pragma once

// The peak-profile side of the powder panel without widgets: which optional inputs a peak function
// uses, and the instrument resolution curve drawn by the quick FWHM plot.

#include "model/setting_ranges.h"

#include <QVector>
#include <vector>

namespace patternpanel {

// Peak-function rows of the profile combos: 0-8 constant wavelength, 9 and 10 time of flight.
constexpr int kPeakFunctionCount = 11;
bool timeOfFlightFunction(int row);

// The optional profile groups a peak function reads: η (or m, or I_G), X, Y, S1, S/L, D/L. The
// widths u, v, w, I_G and the four asymmetry terms are read by every function.
struct ProfileGroups
{
    bool eta = false, X = false, Y = false, S1 = false, SL = false, DL = false;
};
// Rows outside 0-10 use none of them.
ProfileGroups profileGroups(int row);

// FWHM (deg) at every 2θ of `twoTheta` (deg): √(u·tan²θ + v·tanθ + w + Ig/cos²θ). A negative argument
// gives NaN at that point, so a bad width set shows as a gap rather than a made-up value.
QVector<double> resolutionCurve(const QVector<double>& twoTheta, double u, double v, double w, double Ig);

// A shape value that a change of peak functions would leave outside its box: slot 11 (eta, a mixing or
// the Pearson VII exponent) or 30 (etaMag, the magnetic peaks' increment of it), its value and the range
// the new functions give it.
struct OutsideShape
{
    int slot;
    double value;
    settingranges::Range range;
};
// Those of eta and etaMag under the functions `function` and `functionMag`.
std::vector<OutsideShape> shapesOutside(double eta, double etaMag, bool constantWavelength, int function,
                                        int functionMag);

} // namespace patternpanel
