#pragma once

// How many atoms generating a phase's cells would make, checked before any is made: a cell grows as sites
// times operations, and a large file times a large group asks for more memory than a machine has.

#include <QString>
#include <cstddef>

class MagMode;

namespace cellbudget {

// The counts a cell generation multiplies: sites with a record and the operations applied to each, and the
// same for the magnetic sites and the magnetic operations, whose first domain is copied into every other.
struct Counts
{
    std::size_t sites = 0;
    std::size_t operations = 1;
    std::size_t magneticSites = 0;
    std::size_t magneticOperations = 1;
    std::size_t domains = 1;
};

// The most atoms (nuclear and magnetic cells together) a phase is allowed to generate, whatever the memory.
constexpr std::size_t kMaxCellAtoms = 4'000'000;

// Memory one generated atom takes while the cell is built (the record, its copy into the list, the search).
std::size_t bytesPerAtom();

// The counts of the phase as it stands (its sites, active and magnetic operations, domains).
Counts ofPhase(const MagMode& phase);

// Upper bounds of the cell atoms and of the magnetic atoms of all domains; saturate rather than wrap.
std::size_t cellAtoms(const Counts& c);
std::size_t magneticAtoms(const Counts& c);

// The atoms allowed with this much free memory (bytes; 0: not known, the fixed cap alone): three quarters
// of it, at bytesPerAtom each, and never more than the cap.
std::size_t limit(std::size_t freeBytes);

// Memory the system can give without swapping, in bytes; 0 when it cannot be told. Under a limit on this
// process's address space (`ulimit -v`) no more than the room left under it, less what is kept for the
// 3-D views (keepForViews): a model that filled it would leave the GL driver, which runs out of memory
// with no way back, nothing to draw the windows with.
std::size_t freeMemory();

// The address space this process may still map under its limit, in bytes (kept room not taken off);
// std::size_t(-1) where there is no limit.
std::size_t addressSpaceRoom();
// The room kept for the 3-D views under an address-space limit, taken off addressSpaceRoom() in
// freeMemory(); 0 (the default) where the views are off.
void keepForViews(std::size_t bytes);

// Empty when the cells fit the limit; else a message naming the counts and the limit.
QString problem(const Counts& c, std::size_t freeBytes);

// For tests: a limit in atoms that problem() takes instead of the one of the memory and the cap, so that a
// refused cell needs a few sites rather than millions of atoms; 0 restores the usual limit.
void overrideLimit(std::size_t atoms);

} // namespace cellbudget
