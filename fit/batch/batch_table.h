#pragma once

// The parameter table of a batch refinement without widgets: one row per refined parameter (in vector
// order), then the reduced chi-square, then "RF" and "RF,mag" per model pattern and phase; labels from the
// parameter names of the laid-out model and the value texts of one pattern's result. The row index is the
// one the parameter plot's curves use (curveOf).

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

#include "batch/batch_series.h"

namespace batchfit {

enum class RowKind { Parameter, ChiSquare, Rf, RfMag };

struct TableRow
{
    RowKind kind = RowKind::Parameter;
    QString label;      // bare name; the table frames it with one blank on each side
    int parameter = -1; // position in the full vector (Parameter rows)
    int pattern = 0, phase = 0; // 0-based (R-factor rows)
};

// names: one display name per position of the full vector (empty where none is known).
std::vector<TableRow> tableRows(const Eigen::VectorXi& flags, const QStringList& names, int phaseCount,
                                int patternCount = 1);

// Value text of every row for one pattern's result; empty texts for a pattern without a refined result.
QStringList rowValues(const std::vector<TableRow>& rows, const PatternResult& result);

// Graph number of row r among the plotted rows (-1 when r itself is not plotted).
int curveIndex(const std::vector<bool>& plotted, int row);

} // namespace batchfit
