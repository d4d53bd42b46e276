#pragma once

// The phases of the LaTeX-table tests, shared with the window's LaTeX actions tests.

#include "model/magmode.h"

#include <memory>

namespace latex_fixture {

// Magnetite in Fd-3m (origin choice 2): Fe on 8a and 16d, O on 32e; 24 Fe and 32 O in the cell give
// the formula Fe3O4. The cell atoms are put in directly; only their names count for the formula.
std::unique_ptr<MagMode> magnetite();

// A little group {1, 2z} with its two one-dimensional irreps; one magnetic site whose orbit holds two
// atoms; irrep 1 occurs once, irrep 2 twice on it.
void smallAnalysis(MagMode& p);

} // namespace latex_fixture
