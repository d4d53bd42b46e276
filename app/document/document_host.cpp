/*
 * Looks up phases by id and passes edits on: a caller's change to one phase goes through
 * changeModel, pattern options go through Project::edit. The writing itself happens inside the
 * lambdas handed over.
 */
#include "document_host.h"

#include "project.h"

#include "model/magmode.h"
#include "model/powderpattern.h"

int phaseIndexOfId(PhaseView phases, unsigned long long id)
{
    // Null entries are skipped but still counted, so the result indexes the list as given.
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (phases[i] && phases[i]->id == id) return int(i);
    return -1;
}

bool DocumentEdits::changePhaseWithId(unsigned long long phaseId, const std::function<void(MagMode&)>& change,
                                      bool* missing, QString* why)
{
    *missing = false;
    // The id is resolved inside the edit, against the phases as they stand when it runs. If
    // changeModel refuses beforehand, *missing stays false, which tells a refusal from a deleted
    // phase.
    return changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            for (std::size_t i = 0; i < phases.size(); ++i)
                if (phases[i] && phases[i]->id == phaseId) {
                    change(*phases[i]);
                    changed.push_back(int(i));
                    return true;
                }
            *missing = true;
            return false;
        },
        why);
}

void storePatternOptions(Project& project, const DocumentEdits::PatternOptions& options)
{
    project.edit(
        [&options](Project::Contents& m, ModelChange&, QString*) {
            for (PowderPattern* pattern : m.powderPatterns) {
                pattern->constrainLattice = options.constrainLattice;
                pattern->constrainPropagationVector = options.constrainPropagationVector;
                pattern->peakProfileRange = options.peakProfileRange;
                pattern->calcPatternExcluded = options.calcPatternExcluded;
            }
            return true;
        },
        nullptr, Project::Mark::Keep);
}
