#pragma once

// The model as it was when a batch window opened, and its restoration at closing: the whole parameter
// vector the batch can change (every refinable value and flag of every phase, λ/2 ratios and all
// extinction models included), then the unit-cell and magnetic-cell atoms the fits rewrote. Nothing is
// written beyond what still exists; the stored constraints are not touched.

#include <QString>
#include <vector>

#include "batch/batch_constraints.h"

namespace batchfit {

class ModelSnapshot
{
public:
    ModelSnapshot(const std::vector<MagMode*>& phases, bool refineNuclear);

    // Puts the saved values back. The vector is written when the model still has the layout it had;
    // otherwise the sites, cell atoms, populations, volume fractions, extinction tensors and scales are
    // put back phase by phase for the entries that still exist. why names what could not be restored.
    void restore(const std::vector<MagMode*>& phases, QString* why) const;

private:
    fitparams::LayoutOptions layout_;
    fitparams::ParameterVector vector_;
    std::vector<MagMode> saved_;
};

} // namespace batchfit
