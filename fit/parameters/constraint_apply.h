#pragma once

// One change cycle without widgets: the layout of every phase, the constraint matrix (special positions,
// user rows, mode rows), its expansion by the refinement model's own constraint code, and the write-back
// of the result into every phase.

#include "parameters/constraint_rows.h"

namespace fitparams {

// Special-position rows, then the user rows, then the mode rows, all against the layout v.
ConstraintMatrix buildConstraintMatrix(const std::vector<MagMode*>& phases,
                                       const std::vector<std::vector<ConstraintRow>>& rows, const ParameterVector& v,
                                       const LayoutOptions& o);

// The refinement model's expansion of matrix over the full vector of v (polmat::apply_constraints), then
// the copies of the one scale, extinction and field take the first copy's value. Rows it had to skip are
// added to messages.
Eigen::VectorXd expandConstraints(const std::vector<MagMode*>& phases, const ParameterVector& v,
                                  const Eigen::MatrixXd& matrix, const LayoutOptions& o, QStringList* messages);

struct ChangeCycle
{
    ParameterVector vector; // the layout, values as read before the expansion
    ConstraintMatrix matrix;
    Eigen::VectorXd expanded;
};

// Layout, matrix, expansion, and the expanded values written into every phase. false (nothing written)
// when the phases cannot be laid out or the write-back is refused; why says so.
bool runChangeCycle(const std::vector<MagMode*>& phases, const std::vector<std::vector<ConstraintRow>>& rows,
                    const LayoutOptions& o, ChangeCycle& out, QString* why);

} // namespace fitparams
