#pragma once

// Changing a phase all at once: build the change on a copy, then exchange the copy's description with the
// phase, which keeps its address and identity (the patterns and the open windows point at it). Should the
// build run out of memory, the phase has not been touched.

#include <memory>

class MagMode;

namespace phaseexchange {

// A copy of the phase without its nuclear and magnetic cells (the cells a commit rebuilds anyway): the copy
// of a large phase need not double its atoms. The phase is as it was afterwards, also when the copy throws.
std::unique_ptr<MagMode> copyWithoutCells(MagMode& phase);

// Exchanges everything the copy constructor carries (sites, cells, symmetry, cell, analysis, view and
// crystal shape); the identities and the fit bookkeeping (parameter counts and names) stay where they are,
// and so do the site records' objects in the rows where both phases hold one (windows point at them):
// those exchange their values.
void swapDescription(MagMode& a, MagMode& b);

} // namespace phaseexchange
