#pragma once

// Row texts of an operation ("-x+y", "x-y+1/2", "2z+1/3") read as whole affine expressions, as
// Symmetry_operator(QStringList, letters) reads them; outside input goes through readRows, which refuses a
// text that is no such expression instead of leaving a zero row.

#include <Eigen/Core>
#include <QString>
#include <QStringList>

namespace rowtexts {

// One row text: signed terms of a letter with an optional coefficient ("2x", "1/2*y", "-0.5z") and of
// numbers ("1/2", "0.25"), in any order, blanks and case ignored; the first of `letters` is column 1, the
// second column 2, the last column 3. false, `row` and `shift` untouched, for anything else (an empty text,
// another letter, a sign without a term, 1/0).
bool readRow(const QString& text, const QString& letters, Eigen::RowVector3d& row, double& shift);

// The three row texts as readRow reads them; false, with the reason in *why and nothing written, when one
// cannot be read or fewer than three are given.
bool readRows(const QStringList& rows, const QString& letters, Eigen::Matrix3d& rotation,
              Eigen::Vector3d& translation, QString* why = nullptr);

} // namespace rowtexts
