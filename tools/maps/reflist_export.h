#pragma once

#include "reflist_calc.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The columns of a reflection list and its two text exports, without widgets: "full output" (header,
// column titles, every column) and "Q8 qlanex" (header without the polarisation block, then the indices of
// each reflection for the instrument's measurement list). The exports take the table as it stands (its row
// order after sorting, its cell texts after edits).
namespace reflist {

struct Column
{
    QString title;
    int decimals; // -1: integer or text
};

// The columns for the shown polarisation and angle columns in a geometry, left to right: h, k, l, q, Q,
// sin(theta)/lambda, alpha, the geometry's angles, Fn, Qm, the nine P and R.
std::vector<Column> columns(bool showPolarisation, bool showAngles, const QString& geometry);

// The cells of one row for those columns: numbers rounded half away from zero to the column's decimals
// (numbers, so that sorting is numeric), the satellite a text: " " for H, "-" or "+" and, with more than one
// propagation vector (`arms`), "q" and its number. A P or R that is no number (no scattering) is an
// empty cell, which the full output writes as "-".
std::vector<QVariant> cells(const Row& row, int arms, bool showPolarisation, bool showAngles,
                            const QString& geometry);

// What the table holds: its column titles and the cell texts of every row in table order.
struct Table
{
    QStringList titles;
    std::vector<QStringList> rows;
};

enum class Format { Full, Qlanex };

// The file's bytes (UTF-8). A cell text that is no number is written as 0.
QByteArray exportText(Format format, const QStringList& header, const Table& table);

// Writes `bytes` to `path` through a temporary file that replaces it only when complete, so a failure
// leaves an existing file as it was; false with the reason in *why.
bool writeFile(const QString& path, const QByteArray& bytes, QString* why);

} // namespace reflist
