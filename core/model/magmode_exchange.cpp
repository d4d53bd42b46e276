/*
 * Prepares a changed phase aside and puts it in place by trading members. The copy is made while
 * the phase's two cell lists are parked in local variables, so only the remaining data is
 * duplicated. The exchange then goes member by member between two phases, and a last step gives
 * the site objects back to their first owners and redirects the pointers the analysis borrows.
 * That step relies on the site lists and the analysis having been exchanged before it.
 */
#include "magmode_exchange.h"

#include "magmode.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace phaseexchange {

// The phase is not const because its lists are empty while the copy runs; nothing may read its
// cells in that time. The copy starts with no cell atoms, which gencell() fills in either of its
// modes.
std::unique_ptr<MagMode> copyWithoutCells(MagMode& phase)
{
    std::vector<AtomInfo*> cell;
    std::vector<std::vector<AtomInfo*>> magnetic;
    cell.swap(phase.cellAtoms);
    magnetic.swap(phase.magneticCellAtoms);
    // Swapping a second time restores both lists. Only the vectors' buffers change hands, so no
    // atom is copied and the step cannot fail inside the handler.
    const auto putBack = [&] {
        cell.swap(phase.cellAtoms);
        magnetic.swap(phase.magneticCellAtoms);
    };
    try {
        auto copy = std::make_unique<MagMode>(phase);
        putBack();
        return copy;
    } catch (...) {
        // The lists hold raw pointers: leaving without this would destroy the local vectors, lose
        // the atoms and leave the phase without cells.
        putBack();
        throw;
    }
}

namespace {

// After the exchange: where both phases hold a site record in a row, each keeps its own object and takes
// the other's values, and the analysis borrows its own phase's objects again.
void keepSiteObjects(MagMode& a, MagMode& b)
{
    // Maps each paired object to the one that took its row. Say a held P with values p and b held
    // Q with values q: after the list exchange a holds Q, the value swap puts q into P, and the
    // pointer swap returns P to a.
    std::unordered_map<AtomInfo*, AtomInfo*> counterpart;
    const std::size_t rows = std::min(a.sites.size(), b.sites.size());
    for (std::size_t i = 0; i < rows; ++i) {
        AtomInfo*& x = a.sites[i];
        AtomInfo*& y = b.sites[i];
        // A row that only one phase fills has no partner, so its object moves to the other phase
        // together with the list.
        if (!x || !y) continue;
        std::swap(*x, *y);
        std::swap(x, y);
        counterpart[x] = y;
        counterpart[y] = x;
    }
    if (counterpart.empty()) return;
    for (MagMode* phase : {&a, &b})
        for (AtomInfo*& borrowed : phase->irreps.sites) {
            // Pointers without an entry stay as they are: their objects changed phase along with
            // the analysis that borrows them.
            const auto it = counterpart.find(borrowed);
            if (it != counterpart.end()) borrowed = it->second;
        }
}

} // namespace

void swapDescription(MagMode& a, MagMode& b)
{
    using std::swap;
    swap(a.spaceGroup, b.spaceGroup);
    swap(a.crystalSystem, b.crystalSystem);
    swap(a.propagationVectorSystem, b.propagationVectorSystem);
    swap(a.centringLetter, b.centringLetter);
    // These tables and the phases below are read row by row as one operator, so they must change
    // phase together.
    swap(a.operatorRotations, b.operatorRotations);
    swap(a.operatorMomentMatrices, b.operatorMomentMatrices);
    swap(a.operatorTranslations, b.operatorTranslations);
    swap(a.operators, b.operators);
    swap(a.sgTransformation, b.sgTransformation);
    swap(a.operatorPhases, b.operatorPhases);
    swap(a.volumeFraction, b.volumeFraction);
    swap(a.twinTolerance, b.twinTolerance);
    swap(a.overallB, b.overallB);
    swap(a.linearAbsorption, b.linearAbsorption);
    swap(a.propagationVector, b.propagationVector);
    swap(a.appliedField, b.appliedField);
    swap(a.propagationVectorStar, b.propagationVectorStar);
    swap(a.magneticDomains, b.magneticDomains);
    swap(a.twins, b.twins);
    swap(a.numberOfIrreps, b.numberOfIrreps);
    swap(a.numberOfOperators, b.numberOfOperators);
    swap(a.volumeFractionRefine, b.volumeFractionRefine);
    swap(a.appliedFieldRefine, b.appliedFieldRefine);
    swap(a.irrepOfComponent, b.irrepOfComponent);
    swap(a.inBrillouinZone, b.inBrillouinZone);
    swap(a.useBasisVectors, b.useBasisVectors);
    swap(a.useIrrepsBasisVectors, b.useIrrepsBasisVectors);
    swap(a.useMSG, b.useMSG);
    swap(a.useMSSG, b.useMSSG);
    swap(a.sites, b.sites);
    swap(a.cellAtoms, b.cellAtoms);
    swap(a.magneticCellAtoms, b.magneticCellAtoms);
    // These are indices into the site list and mean nothing without the list exchanged above.
    swap(a.magneticSites, b.magneticSites);
    swap(a.basisVectors, b.basisVectors);
    swap(a.msgBasisVectors, b.msgBasisVectors);
    swap(a.scale, b.scale);
    swap(a.lambdaHalf, b.lambdaHalf);
    swap(a.scaleRefine, b.scaleRefine);
    swap(a.lambdaHalfRefine, b.lambdaHalfRefine);
    swap(a.useBeckerCoppens, b.useBeckerCoppens);
    swap(a.distribution, b.distribution);
    swap(a.shelXtype, b.shelXtype);
    swap(a.extinctionX, b.extinctionX);
    swap(a.extinctionXRefine, b.extinctionXRefine);
    swap(a.extinctionTensor, b.extinctionTensor);
    swap(a.extinctionTensorRefine, b.extinctionTensorRefine);
    swap(a.domainRadius, b.domainRadius);
    swap(a.mosaicSpread, b.mosaicSpread);
    swap(a.domainRadiusRefine, b.domainRadiusRefine);
    swap(a.mosaicSpreadRefine, b.mosaicSpreadRefine);
    swap(a.rebuildCell, b.rebuildCell);
    swap(a.sphericalCoordinates, b.sphericalCoordinates);
    swap(a.localSusceptibility, b.localSusceptibility);
    swap(a.irreps, b.irreps);
    swap(a.magneticSpaceGroup, b.magneticSpaceGroup);
    swap(a.msgTransformation, b.msgTransformation);
    swap(a.magneticSuperSpaceGroup, b.magneticSuperSpaceGroup);
    swap(a.mssgTransformation, b.mssgTransformation);
    // Cell constants, volumes and reciprocal values cross as stored; nothing is recomputed here.
    swap(a.a, b.a);
    swap(a.b, b.b);
    swap(a.c, b.c);
    swap(a.alpha, b.alpha);
    swap(a.beta, b.beta);
    swap(a.gamma, b.gamma);
    swap(a.volume, b.volume);
    swap(a.aStar, b.aStar);
    swap(a.bStar, b.bStar);
    swap(a.cStar, b.cStar);
    swap(a.alphaStar, b.alphaStar);
    swap(a.betaStar, b.betaStar);
    swap(a.gammaStar, b.gammaStar);
    swap(a.volumeStar, b.volumeStar);
    swap(a.realBasisVectors, b.realBasisVectors);
    swap(a.reciprocalBasisVectors, b.reciprocalBasisVectors);
    swap(a.plotControls, b.plotControls);
    swap(a.constraintLinks, b.constraintLinks);
    swap(a.positionConstraints, b.positionConstraints);
    swap(a.absorption, b.absorption);
    // Must stay last, since it undoes part of the exchange of sites and irreps.
    keepSiteObjects(a, b);
}

} // namespace phaseexchange
