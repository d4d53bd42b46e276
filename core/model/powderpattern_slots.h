#pragma once

// The layout of a powder pattern's block in the refinement vector: the 45 per-phase slots in the order
// the refinement model reads them, then the pattern's own five values and its background.

#include "powderpattern.h"
#include "setting_ranges.h"

#include <vector>

namespace powderslots {

typedef std::vector<double> PowderPattern::*PerPhase;

constexpr int kPerPhase = 45;

inline const PerPhase kSlots[kPerPhase] = {
    &PowderPattern::a,      &PowderPattern::b,     &PowderPattern::c,      &PowderPattern::alpha,
    &PowderPattern::beta,   &PowderPattern::gamma, &PowderPattern::Bov,    &PowderPattern::u,
    &PowderPattern::v,      &PowderPattern::w,     &PowderPattern::Ig,     &PowderPattern::eta,
    &PowderPattern::X,      &PowderPattern::Y,     &PowderPattern::S1,     &PowderPattern::A1,
    &PowderPattern::A2,     &PowderPattern::A3,    &PowderPattern::A4,     &PowderPattern::S_L,
    &PowderPattern::D_L,    &PowderPattern::P1,    &PowderPattern::P2,     &PowderPattern::qx,
    &PowderPattern::qy,     &PowderPattern::qz,    &PowderPattern::deltaU, &PowderPattern::deltaV,
    &PowderPattern::deltaW, &PowderPattern::IgMag, &PowderPattern::etaMag, &PowderPattern::Xmag,
    &PowderPattern::Ymag,   &PowderPattern::S1mag, &PowderPattern::A1mag,  &PowderPattern::A2mag,
    &PowderPattern::A3mag,  &PowderPattern::A4mag, &PowderPattern::S_Lmag, &PowderPattern::D_Lmag,
    &PowderPattern::P1mag,  &PowderPattern::P2mag, &PowderPattern::abs1,   &PowderPattern::abs2,
    &PowderPattern::ext};

// Background entries of the block: the counts of a point background, else the coefficients of the model.
inline int backgroundSlots(const PowderPattern& p)
{
    switch (p.backgroundType) {
    case 0:
        return int(p.backgroundCounts.size());
    case 1:
        return 7;
    case 2:
        return 13;
    case 3:
        return 19;
    default:
        return 0;
    }
}

// The range of per-phase slot s, as the fit window's box of it holds it; eta holds the exponent of a
// Pearson VII peak function (6). etaMag is the magnetic peaks' increment of eta: where either peak function
// is Pearson VII it takes the magnetic value (exponent or mixing) from any nuclear one of eta's range.
inline settingranges::Range slotRange(int s, bool constantWavelength, int peakFunction = -1,
                                      int peakFunctionMag = -1)
{
    using namespace settingranges;
    if (s == 11 && peakFunction == 6) return pearsonExponent;
    if (s == 30 && (peakFunction == 6 || peakFunctionMag == 6)) {
        const Range nuclear = peakFunction == 6 ? pearsonExponent : patternMixing;
        const Range magnetic = peakFunctionMag == 6 ? pearsonExponent : patternMixing;
        return {magnetic.lo - nuclear.hi, magnetic.hi - nuclear.lo};
    }
    if (s >= 0 && s <= 2) return cellLength;
    if (s >= 3 && s <= 5) return cellAngle;
    if (s >= 23 && s <= 25) return propagation;
    if (s == 11 || s == 30) return patternMixing;
    if (s == 42 || s == 43) return patternAbsorption;
    const bool width =
        (s >= 7 && s <= 10) || s == 12 || s == 13 || (s >= 26 && s <= 29) || s == 31 || s == 32;
    if (width) return constantWavelength ? patternProfile : patternProfileTof;
    return patternTerm;
}

// The range of the pattern's own value k (lambda, zero, deltaX, deltaY, scale), then of its background.
inline settingranges::Range ownRange(int k, bool constantWavelength)
{
    using namespace settingranges;
    if (k == 0) return wavelength;
    if (k >= 1 && k <= 3) return constantWavelength ? patternOffset : patternOffsetTof;
    if (k == 4) return patternScale;
    return patternBackground;
}

inline const char* const kSlotNames[kPerPhase] = {
    "a",     "b",     "c",     "alpha", "beta",  "gamma", "Bov",   "U",     "V",      "W",      "Ig",    "eta",
    "X",     "Y",     "S1",    "A1",    "A2",    "A3",    "A4",    "S_L",   "D_L",    "P1",     "P2",    "qx",
    "qy",    "qz",    "dU",    "dV",    "dW",    "IgMag", "etaMag", "Xmag", "Ymag",   "S1mag",  "A1mag", "A2mag",
    "A3mag", "A4mag", "S_Lmag", "D_Lmag", "P1mag", "P2mag", "abs1", "abs2", "ext"};
inline const char* const kOwnNames[5] = {"lambda", "zero", "deltaX", "deltaY", "scale"};

// The layout's own name of a position in the pattern section (which starts at phaseEnd): the slot's name,
// with "(ph2)" in a pattern of several phases, "lambda" ... "scale", "bgr1" ...; empty outside the section.
// For display only: the refinement tells phase from pattern quantities by the name tables, not by these.
inline QString slotName(int phaseEnd, const std::vector<PowderPattern*>& patterns, int position)
{
    int q = phaseEnd;
    for (const PowderPattern* p : patterns) {
        if (!p) continue;
        const int phases = int(p->phases.size());
        if (position < q + kPerPhase * phases) {
            const int k = position - q;
            if (k < 0) return QString();
            return QLatin1String(kSlotNames[k % kPerPhase]) +
                   (phases > 1 ? QStringLiteral("(ph%1)").arg(k / kPerPhase + 1) : QString());
        }
        q += kPerPhase * phases;
        const int own = 5 + backgroundSlots(*p);
        if (position < q + own) {
            const int k = position - q;
            return k < 5 ? QLatin1String(kOwnNames[k]) : QStringLiteral("bgr%1").arg(k - 4);
        }
        q += own;
    }
    return QString();
}

} // namespace powderslots
