#pragma once

// Special-position rows of every phase, derived from the site operations: the coordinates a site
// symmetry fixes or links, and the components of the displacement and local susceptibility tensors it
// forces to vanish or to follow others (the core's TensorRestriction of the site).

#include "model/phase_view.h"
#include "parameters/constraint_rows.h"

namespace fitparams {

// Appends, phase by phase, the position and displacement rows (only when the structural part is refined)
// and the susceptibility-tensor rows (phases with local susceptibility tensors). A component that would
// follow a combination of several free ones cannot be one row: a coordinate or displacement component
// is reported and left free; a tensor component is tied by the refinement model from the site's restriction.
void appendSiteRows(PhaseView phases, const ParameterVector& v, const LayoutOptions& o,
                    ConstraintMatrix& out);

} // namespace fitparams
