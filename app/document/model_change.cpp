/*
 * Combines descriptions of model changes and delivers them. While a Batch is open, announcements
 * merge into one pending change, which the outermost Batch emits when it ends.
 */
#include "model_change.h"

#include <algorithm>

bool ModelChange::touchesPhase(int index) const
{
    if (has(PhaseList)) return true;
    // The binary search relies on merge keeping `phases` sorted.
    return has(PhaseContent) && std::binary_search(phases.begin(), phases.end(), index);
}

void ModelChange::merge(const ModelChange& other)
{
    parts |= other.parts;
    phases.insert(phases.end(), other.phases.begin(), other.phases.end());
    std::sort(phases.begin(), phases.end());
    phases.erase(std::unique(phases.begin(), phases.end()), phases.end());
}

ModelChange ModelChange::ofPhases(std::vector<int> indices)
{
    ModelChange c;
    // Going through merge sorts the indices and drops duplicates. Braces evaluate left to right,
    // so empty() is read before the move.
    c.merge({indices.empty() ? 0u : unsigned(PhaseContent), std::move(indices)});
    return c;
}

ModelChange ModelChange::of(unsigned parts)
{
    ModelChange c;
    c.parts = parts;
    return c;
}

void ModelNotifier::announce(const ModelChange& change)
{
    if (change.empty()) return;
    if (depth > 0) {
        pending.merge(change);
        return;
    }
    emit changed(change);
}

ModelNotifier::Batch::~Batch()
{
    if (--notifier.depth > 0 || notifier.pending.empty()) return;
    // Pending is reset before the signal, so a listener that opens a new Batch starts from an
    // empty change.
    const ModelChange change = std::move(notifier.pending);
    notifier.pending = ModelChange();
    emit notifier.changed(change);
}
