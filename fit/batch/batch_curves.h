#pragma once

// The curves of the parameter plot without widgets: per table row (the refined parameters in vector
// order, then chi-square, then "RF" and "RF,mag" per model pattern and phase) the values over the refined
// patterns of the series, against the series variable. Patterns without a refined result are left out,
// so no row reads past a result.

#include <QVector>

#include "batch/batch_export.h"
#include "batch/batch_series.h"

namespace batchfit {

struct Curve
{
    QVector<double> x, y, errors;
};

// Row r of the table for flags (1 = refined) and phaseCount phases of one model pattern.
Curve curveOf(const PatternSeries& series, int row, const Eigen::VectorXi& flags, int phaseCount,
              const QString& sortVariable);

// The ASCII table of the given rows, with their names.
ParameterTable tableOf(const PatternSeries& series, const std::vector<int>& rows, const QStringList& names,
                       const Eigen::VectorXi& flags, int phaseCount, const QString& sortVariable,
                       const QString& xLabel);

} // namespace batchfit
