#include "parameters/constraint_apply.h"

#include "model/hkl.h"
#include "model/polmat.h"
#include "parameters/site_constraints.h"

namespace fitparams {

ConstraintMatrix buildConstraintMatrix(const std::vector<MagMode*>& phases,
                                       const std::vector<std::vector<ConstraintRow>>& rows, const ParameterVector& v,
                                       const LayoutOptions& o)
{
    ConstraintMatrix m;
    appendSiteRows(phases, v, o, m);
    appendUserRows(rows, v, m);
    // Followers last: a mode row overrides what the rows before wrote into its dependent.
    appendModeRows(phases, v, o, m);
    return m;
}

Eigen::VectorXd expandConstraints(const std::vector<MagMode*>& phases, const ParameterVector& v,
                                  const Eigen::MatrixXd& matrix, const LayoutOptions& o, QStringList* messages)
{
    if (phases.empty()) return v.values;
    // The model takes its phases from its first observation; this one is never calculated.
    std::vector<hkl> placeholder{hkl(1, 0, 0, phases, 2, Eigen::Vector3d(0, 0, 1), 0)};
    Eigen::VectorXd fixed = v.fixedValues();
    polmat<double> model(placeholder, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, v.freeValues(), &fixed,
                         v.flags, matrix, o.dataSets, o.nuclear, false, o.formFactors, Eigen::Vector2i(0, 1),
                         Eigen::Vector3d(1, 1, 1));
    // No createMaps: its per-parameter dependency scan costs a full expansion per free parameter and is
    // needed only by a refinement. Without its maps the expansion changes the full vector alone.
    Eigen::VectorXd x = v.freeValues(), full = v.values;
    model.apply_constraints(x, full);
    // The copies of the one scale, extinction and field take the first copy's value, as polmat::tieCopies.
    for (const auto& d : polmat_detail::dependentPositions(phases, o.nuclear, o.dataSets, true))
        if (d.second >= 0 && d.first < full.size() && d.second < full.size()) full(d.first) = full(d.second);
    if (messages)
        for (auto it = model.skippedConstraintRows.constBegin(); it != model.skippedConstraintRows.constEnd(); ++it)
            *messages << (it.value() == polmat<double>::ZeroModulus
                              ? QStringLiteral("Constraint row %1 rescales a moment of zero length; not applied.")
                              : QStringLiteral("Constraint row %1 ties a moment to a single value; not applied."))
                             .arg(it.key() + 1);
    return full;
}

bool runChangeCycle(const std::vector<MagMode*>& phases, const std::vector<std::vector<ConstraintRow>>& rows,
                    const LayoutOptions& o, ChangeCycle& out, QString* why)
{
    for (const MagMode* p : phases)
        if (!p) {
            if (why) *why = QStringLiteral("A phase is missing.");
            return false;
        }
    // Layout before matrix: the rows are resolved against the model as it is now.
    out.vector = buildParameterVector(phases, o);
    out.matrix = buildConstraintMatrix(phases, rows, out.vector, o);
    out.expanded = expandConstraints(phases, out.vector, out.matrix.rows, o, &out.matrix.messages);
    return writeParameterVector(phases, o, out.expanded, nullptr, why);
}

} // namespace fitparams
