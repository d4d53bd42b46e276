/*
 * Tells which optional profile inputs a peak function reads, computes the FWHM curve, and finds
 * the shape values that a change of function would put out of range. The functions here keep no
 * state and work from their arguments.
 */
#include "pattern_panel_profile.h"

#include "model/powderpattern_slots.h"

#include <cmath>
#include <limits>

namespace patternpanel {

bool timeOfFlightFunction(int row)
{
    return row == 9 || row == 10;
}

ProfileGroups profileGroups(int row)
{
    ProfileGroups g;
    switch (row) {
    case 4: g.eta = g.X = g.Y = g.S1 = true; break;
    case 5: g.eta = g.X = true; break;
    case 6: g.eta = g.X = g.Y = true; break;
    case 7: g.X = g.Y = g.SL = g.DL = true; break;
    case 8: g.eta = g.X = g.SL = g.DL = true; break;
    case 9:
    case 10: g.eta = g.X = g.Y = true; break;
    default: break;
    }
    return g;
}

QVector<double> resolutionCurve(const QVector<double>& twoTheta, double u, double v, double w, double Ig)
{
    QVector<double> out;
    out.reserve(twoTheta.size());
    for (double tth : twoTheta) {
        const double th = 0.5 * tth * M_PI / 180.0, t = std::tan(th), c = std::cos(th);
        // At 2θ = 90° the half angle is 45°, so tan² = 1, cos² = 0.5 and the argument is u + v + w
        // + 2·Ig.
        const double arg = u * t * t + v * t + w + Ig / (c * c);
        out << (arg >= 0.0 ? std::sqrt(arg) : std::numeric_limits<double>::quiet_NaN());
    }
    return out;
}

std::vector<OutsideShape> shapesOutside(double eta, double etaMag, bool constantWavelength, int function,
                                        int functionMag)
{
    std::vector<OutsideShape> out;
    const settingranges::Range r = powderslots::slotRange(11, constantWavelength, function);
    if (!r.holds(eta)) out.push_back({11, eta, r});
    // The range of etaMag is looked up with both functions, that of eta with the first alone.
    const settingranges::Range m = powderslots::slotRange(30, constantWavelength, function, functionMag);
    if (!m.holds(etaMag)) out.push_back({30, etaMag, m});
    return out;
}

} // namespace patternpanel
