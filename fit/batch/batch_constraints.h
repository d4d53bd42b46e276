#pragma once

// The stored user constraints of every phase turned into the constraint matrix of one batch refinement,
// against the engine's own layout of the model as it is at that moment (one snapshot for the names, the
// rows and the matrix). Rows naming an unknown parameter are refused, not guessed.

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

#include "parameters/constraint_apply.h"

namespace batchfit {

// The layout a batch refinement passes to the engine: the structural part as the stored setup says,
// form factors off (the batch refines with the multipole switch off), one scale per entry of the first
// phase's scale list.
fitparams::LayoutOptions batchLayout(const std::vector<MagMode*>& phases, bool refineNuclear);

struct ConstraintTranslation
{
    bool ok = false;
    QString message;                 // why the rows were refused
    fitparams::ParameterVector layout; // the snapshot the matrix indexes
    Eigen::MatrixXd matrix = Eigen::MatrixXd(0, 5);
    QStringList notes;               // rows the matrix builder had to leave out
};

// stored: per phase the rows as MainWindow::fitConstraints holds them.
ConstraintTranslation translateConstraints(const std::vector<MagMode*>& phases,
                                           const std::vector<std::vector<QStringList>>& stored, bool refineNuclear);

} // namespace batchfit
