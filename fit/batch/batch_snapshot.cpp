/*
 * Keeps a copy of the model's phases and their parameter vector, and writes both back on request.
 * The constructor fixes the layout first, then copies the phases, then builds the vector from
 * further copies. restore tries the vector first, falls back to single fields when the model no
 * longer fits it, and in both cases finishes with the shared values, constraint links and cell
 * atoms from the saved phases.
 */
#include "batch_snapshot.h"

#include <algorithm>

#include "model/atominfo.h"

namespace batchfit {

ModelSnapshot::ModelSnapshot(const std::vector<MagMode*>& phases, bool refineNuclear)
    : layout_(batchLayout(phases, refineNuclear))
{
    // The phases are dereferenced without a test, so the caller must pass no null pointer here;
    // restore does skip null phases in its loop.
    for (MagMode* p : phases)
        saved_.emplace_back(*p);
    // Layout of copies, so taking the snapshot leaves the model's own bookkeeping alone.
    std::vector<MagMode> copies(saved_);
    // These pointers reach into copies, which must not grow while they are in use. Both lists end
    // with the constructor; only the vector built from them is kept.
    std::vector<MagMode*> raw;
    for (MagMode& c : copies)
        raw.push_back(&c);
    vector_ = fitparams::buildParameterVector(raw, layout_);
}

namespace {
// Copies the atoms' values and not the pointers, so each phase keeps its own atom objects. Surplus
// entries of the longer list and null entries are left alone.
void assignAtoms(const std::vector<AtomInfo*>& from, std::vector<AtomInfo*>& to)
{
    for (size_t j = 0; j < std::min(from.size(), to.size()); ++j)
        if (from[j] && to[j]) *to[j] = *from[j];
}

// Only the population and its flag are put back; the other fields of a domain or twin stay as they
// are now.
template <class List> void assignPopulations(const List& from, List& to)
{
    for (size_t j = 0; j < std::min(from.size(), to.size()); ++j) {
        to[j].population = from[j].population;
        to[j].refinePopulation = from[j].refinePopulation;
    }
}

// Field-wise restoration of one phase, for a model whose layout changed meanwhile.
void restorePhase(const MagMode& from, MagMode& to)
{
    assignAtoms(from.sites, to.sites);
    assignPopulations(from.magneticDomains, to.magneticDomains);
    assignPopulations(from.twins, to.twins);
    to.volumeFraction = from.volumeFraction;
    to.volumeFractionRefine = from.volumeFractionRefine;
    to.extinctionTensor = from.extinctionTensor;
    to.extinctionTensorRefine = from.extinctionTensorRefine;
    to.scale = from.scale;
    to.scaleRefine = from.scaleRefine;
    to.lambdaHalf = from.lambdaHalf;
    to.lambdaHalfRefine = from.lambdaHalfRefine;
}

// Values every phase keeps a copy of, though the refinement reads only the first phase's: the vector
// holds the copies as held entries, so they are put back from the saved phase itself.
void restoreSharedCopies(const MagMode& from, MagMode& to)
{
    to.scale = from.scale;
    to.scaleRefine = from.scaleRefine;
    to.lambdaHalf = from.lambdaHalf;
    to.lambdaHalfRefine = from.lambdaHalfRefine;
    to.extinctionX = from.extinctionX;
    to.extinctionXRefine = from.extinctionXRefine;
    to.extinctionTensor = from.extinctionTensor;
    to.extinctionTensorRefine = from.extinctionTensorRefine;
    to.domainRadius = from.domainRadius;
    to.domainRadiusRefine = from.domainRadiusRefine;
    to.mosaicSpread = from.mosaicSpread;
    to.mosaicSpreadRefine = from.mosaicSpreadRefine;
}
} // namespace

void ModelSnapshot::restore(const std::vector<MagMode*>& phases, QString* why) const
{
    QString vectorWhy;
    // The phase count is compared first, so the vector is not written to a different number of
    // phases. In that case vectorWhy stays empty and the message below says "the phases differ".
    const bool sameModel = phases.size() == saved_.size() &&
                           fitparams::writeParameterVector(phases, layout_, vector_.values, &vector_.flags, &vectorWhy);
    const size_t n = std::min(phases.size(), saved_.size());
    for (size_t i = 0; i < n; ++i) {
        if (!phases[i]) continue;
        if (!sameModel) restorePhase(saved_[i], *phases[i]);
        // Has to follow the vector, because it sets the per-phase copies which the vector carries
        // only as held entries.
        restoreSharedCopies(saved_[i], *phases[i]);
        phases[i]->constraintLinks = saved_[i].constraintLinks;
        assignAtoms(saved_[i].cellAtoms, phases[i]->cellAtoms);
        for (size_t m = 0; m < std::min(saved_[i].magneticCellAtoms.size(), phases[i]->magneticCellAtoms.size()); ++m)
            assignAtoms(saved_[i].magneticCellAtoms[m], phases[i]->magneticCellAtoms[m]);
    }
    if (why) *why = sameModel ? QString() : QString("The model changed while the batch window was open: %1")
                                                .arg(vectorWhy.isEmpty() ? QString("the phases differ") : vectorWhy);
}

} // namespace batchfit
