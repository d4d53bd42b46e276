/*
 * Works out which sites the models window has to write and which of them collide with a change
 * made elsewhere. Both functions only compare the values given to them and change none of their
 * arguments.
 */
#include "multipole_edits.h"

namespace mpedits {

bool sameModel(const Multipoles& a, const Multipoles& b)
{
    return a.expansionType == b.expansionType && a.orbitalType == b.orbitalType &&
           a.radialType == b.radialType && a.radialWeights == b.radialWeights &&
           a.radialWeightFlags == b.radialWeightFlags && a.monopoles == b.monopoles &&
           a.dipoles == b.dipoles && a.quadrupoles == b.quadrupoles && a.octupoles == b.octupoles &&
           a.hexadecapoles == b.hexadecapoles && a.CsFlags == b.CsFlags && a.theta == b.theta &&
           a.phi == b.phi && a.chi == b.chi && a.n == b.n && a.Z == b.Z && a.ZFlags == b.ZFlags &&
           a.orbitalCoefficients == b.orbitalCoefficients && a.orbitalPhases == b.orbitalPhases &&
           a.orbitalN == b.orbitalN && a.orbitalZ == b.orbitalZ && a.orbitalZFlags == b.orbitalZFlags &&
           a.orbitalCoefficientFlags == b.orbitalCoefficientFlags &&
           a.orbitalPhaseFlags == b.orbitalPhaseFlags && a.displayMode == b.displayMode &&
           a.plotResolution == b.plotResolution;
}

Writes writes(const std::vector<Multipoles>& opened, const std::vector<Multipoles>& shown,
              const std::vector<Multipoles>& edited, const std::vector<Multipoles>& now,
              const QStringList& labels)
{
    Writes w;
    for (std::size_t i = 0; i < edited.size() && i < shown.size(); ++i) {
        // The comparison is with the form's own read-back, so rounding by a field does not count
        // as an edit.
        if (sameModel(edited[i], shown[i])) continue;
        w.sites.push_back(int(i));
        // A clash needs three different states: opened A, edited B, now C. If the phase already
        // holds B, both sides agree and nothing is reported.
        if (i < opened.size() && i < now.size() && !sameModel(now[i], opened[i]) &&
            !sameModel(now[i], edited[i]))
            w.clashes << (int(i) < labels.size() ? labels[int(i)] : QString::number(i + 1));
    }
    return w;
}

} // namespace mpedits
