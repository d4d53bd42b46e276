#pragma once

// The phases as an edit found them, for the edits that put them back when memory runs out after they
// wrote (model_operation.cpp).
#include "app/document/project.h"

#include <memory>
#include <vector>

class MagMode;

namespace phasebackup {

// A phase without its cells: an edit that runs out of memory puts it back. The lists the phase's cells
// were held in (none: it had no cells) tell whether the edit built new cells into the phase itself.
struct PhaseBackup
{
    MagMode* phase;
    std::unique_ptr<MagMode> before;
    const void* cells = nullptr;
    const void* magneticCells = nullptr;
};

std::vector<PhaseBackup> backupsOf(const Project::Contents& m);

// Each phase still in the list gets back what it held, with the cells it has; a phase whose cells the
// edit replaced gets its own built again (should that run short too, it keeps the edit's).
void restore(Project::Contents& m, std::vector<PhaseBackup>& backups);

} // namespace phasebackup
