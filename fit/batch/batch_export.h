#pragma once

// The exports of a batch refinement without widgets: the ASCII table of the plotted parameters (written
// whole through a save file, so a failed write keeps the old file) and the names of the per-pattern PDFs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

namespace batchfit {

// The curves of the parameter plot: one x per result, per curve its values, uncertainties and name.
struct ParameterTable
{
    QString xLabel;
    QVector<double> x;
    std::vector<QVector<double>> y, errors;
    QStringList names;
};

// Title line, header ("%15s" x label, then "%15s%15s" name and "sigma" per curve) and one line per x
// ("%15.5f" x, then "%15.5f%15.5f" value and uncertainty per curve), each ending with a line feed.
QByteArray asciiTable(const ParameterTable& t);

// Writes the table to path as chosen; false with the reason when it cannot be written (the old file stays).
bool writeAsciiTable(const QString& path, const ParameterTable& t, QString* why);

// PDF name of pattern index (0-based) for the chosen name: a final ".pdf" becomes "_<index+1>.pdf", any
// other name gets "_<index+1>.pdf" appended. Only the suffix is touched, never a folder name.
QString patternPdfName(const QString& chosen, int index);

// The names of count patterns that exist already (the caller asks once before replacing them).
QStringList existingPatternPdfs(const QString& chosen, int count);

} // namespace batchfit
