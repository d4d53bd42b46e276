#pragma once

// User constraint rows stored by parameter name, their checks, and the constraint matrix a refinement
// applies: one row per elementary relation, [dependent entry, code (0 "=", 1 ">=", 2 "<=", 3 "+=" a term
// added to what the "=" row before it set), factor, reference entry, offset], entries being positions in
// the constraint parameter list. Names are resolved
// against the layout as it is now, so a change of another phase's layout cannot move a row.

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/phase_view.h"
#include "parameters/parameter_vector.h"

namespace fitparams {

constexpr int kMaxConstraintRows = 20; // per phase

struct ConstraintRow
{
    QStringList first; // one name, or the names of a "various" row
    bool various = false;
    QString relation = QStringLiteral("=");
    double factor = 1.0;
    QString second;
    double offset = 0.0;
};

// 0 "=", 1 ">=", 2 "<=", -1 for anything else.
int relationCode(const QString& relation);

// Stored form: first, relation, factor, second, "+", offset; a various row starts with "*" and its names.
// Numbers carry 17 significant digits, so they read back unchanged.
QStringList storeRow(const ConstraintRow& row);
bool readRow(const QStringList& stored, ConstraintRow& row, QString* why);

// Kinds of a parameter name (with or without "_ph<n>").
bool isMomentName(const QString& name);  // M<m>, Mr<m>, Mi<m>
bool isModulusName(const QString& name); // |M<m>|, |Mr<m>|, |Mi<m>|

struct ConstraintCheck
{
    bool ok = true;
    int row = -1;   // 0-based, within its phase
    int phase = -1; // 0-based
    QString message;
};

// The rows of every phase against the layout and flags of v: more than kMaxConstraintRows rows, an
// unknown name or relation, mismatched kinds, a fit flag on an "="-constrained parameter, a bound without
// both flags. The first failure is reported.
ConstraintCheck checkConstraints(const std::vector<std::vector<ConstraintRow>>& rows, const ParameterVector& v);

struct ConstraintMatrix
{
    Eigen::MatrixXd rows = Eigen::MatrixXd(0, 5);
    QStringList messages; // rows that could not be resolved, mode keys dropped; nothing silently
};

// Appends one relation; entries are checked by the caller.
void appendRow(Eigen::MatrixXd& m, int dependent, int code, double factor, int reference, double offset);

// The user rows of every phase by name (v must be the layout of the model as it is now).
void appendUserRows(const std::vector<std::vector<ConstraintRow>>& rows, const ParameterVector& v,
                    ConstraintMatrix& out);

// The mode constraints of every phase (MagMode::constraintLinks: kind + following index -> (phase, item)),
// ordered so that a row whose reference is itself constrained comes after the row that sets it. Keys
// naming an item that does not exist, or following themselves in a cycle, are dropped with a message.
void appendModeRows(PhaseView phases, const ParameterVector& v, const LayoutOptions& o,
                    ConstraintMatrix& out);

} // namespace fitparams
