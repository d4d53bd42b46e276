#pragma once

// The layout of a powder pattern's block in the refinement vector: the 45 per-phase slots in the order
// the refinement model reads them, then the pattern's own five values and its background.

#include "powderpattern.h"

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

} // namespace powderslots
