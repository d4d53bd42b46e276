/*
 * Turns stored constraint rows into the matrix a batch refinement takes. Texts are parsed row by
 * row, checked against a parameter layout built from the phases, and only then made into a matrix,
 * so the first bad row ends the work with a message. Success is set last, so every early return
 * reports failure.
 */
#include "batch_constraints.h"

namespace batchfit {

fitparams::LayoutOptions batchLayout(const std::vector<MagMode*>& phases, bool refineNuclear)
{
    fitparams::LayoutOptions o;
    o.nuclear = refineNuclear;
    o.formFactors = false;
    // An empty phase list or a null first phase gives zero data sets.
    o.dataSets = phases.empty() || !phases.front() ? 0 : int(phases.front()->scale.size());
    return o;
}

ConstraintTranslation translateConstraints(const std::vector<MagMode*>& phases,
                                           const std::vector<std::vector<QStringList>>& stored, bool refineNuclear)
{
    ConstraintTranslation out;
    // The same options build the layout and later the matrix, so both number the parameters alike.
    const fitparams::LayoutOptions o = batchLayout(phases, refineNuclear);
    out.layout = fitparams::buildParameterVector(phases, o);
    // More stored lists than phases would index past the end of rows below; fewer are fine, the
    // remaining phases have no constraints.
    if (stored.size() > phases.size()) {
        out.message = QString("Constraints are stored for %1 phases, the model has %2.")
                          .arg(stored.size())
                          .arg(phases.size());
        return out;
    }
    std::vector<std::vector<fitparams::ConstraintRow>> rows(phases.size());
    for (size_t a = 0; a < stored.size(); ++a)
        for (size_t i = 0; i < stored[a].size(); ++i) {
            fitparams::ConstraintRow row;
            QString why;
            if (!fitparams::readRow(stored[a][i], row, &why)) {
                out.message = QString("Phase %1, constraint %2: %3").arg(a + 1).arg(i + 1).arg(why);
                return out;
            }
            rows[a].push_back(row);
        }
    const fitparams::ConstraintCheck check = fitparams::checkConstraints(rows, out.layout);
    if (!check.ok) {
        out.message = QString("Phase %1, constraint %2: %3").arg(check.phase + 1).arg(check.row + 1).arg(check.message);
        return out;
    }
    const fitparams::ConstraintMatrix m = fitparams::buildConstraintMatrix(phases, rows, out.layout, o);
    out.matrix = m.rows;
    out.notes = m.messages;
    out.ok = true;
    return out;
}

} // namespace batchfit
