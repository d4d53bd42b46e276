#pragma once

// The texts under which the operator table shows a stored operation, and whether its choice lists can
// show them at all: the table's operations are read back through the operation parser, so a row text the
// parser does not read as the stored operation would turn it into another one at the next apply.

#include <Eigen/Dense>
#include <QString>
#include <QStringList>

namespace operatortexts {

// Row texts of R, t in the letters "xyz" (with the translation) or "uvw" (without): the parser's own forms
// where one exists ("x", "y-x", "-z+1/3"), otherwise a plain linear form ("x-y+1/2", "2x", "z+1/6").
// Entries within 1e-6 of an integer count as that integer, translations within 1e-6 of a tabulated fraction
// as that fraction.
QStringList rowTexts(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const QString& letters);

// The parser reads `texts` back as R and, with "xyz", t: each entry as it is, or within 1e-6 as an integer
// (rotation) or a multiple of 1/24 (translation) that the texts name (no reduction modulo 1, which would
// change the phase an operation gives a moment). A number the texts give to six digits does not stand for
// a stored one of more: the row keeps the stored operation.
bool readsBack(const QStringList& texts, const Eigen::Matrix3d& R, const Eigen::Vector3d& t,
               const QString& letters);

// The three texts as one operation, "x-y+1/2, y, z".
QString joined(const QStringList& texts);

} // namespace operatortexts
