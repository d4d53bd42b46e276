/*
 * Reads plot curves out of the refined patterns of a series and gathers several of them into one
 * table. Each curve walks the series' refined indices in the same order, so the points of all
 * curves line up by position.
 */
#include "batch_curves.h"

namespace batchfit {

namespace {
double entry(const std::vector<std::vector<double>>& lists, size_t q, size_t j)
{
    // An R factor missing from a record counts as 0.
    return q < lists.size() && j < lists[q].size() ? lists[q][j] : 0.0;
}
} // namespace

Curve curveOf(const PatternSeries& series, int row, const Eigen::VectorXi& flags, int phaseCount,
              const QString& sortVariable)
{
    std::vector<Eigen::Index> free;
    // Position in this list is the table row: flags 0,1,1 put parameter 1 on row 0 and parameter 2
    // on row 1.
    for (Eigen::Index p = 0; p < flags.size(); ++p)
        if (flags(p) == 1) free.push_back(p);
    const int nFree = int(free.size());
    Curve c;
    for (int k : series.refinedIndices()) {
        const ErrorPos& r = series.result(k).record;
        double y = 0.0, e = 0.0;
        if (row < nFree) {
            const Eigen::Index p = free[size_t(row)];
            // Values shorter than the flags leave the point at 0 instead of reading past the end.
            if (p < r.values.size()) y = r.values(p);
            if (p < r.errors.size()) e = r.errors(p);
        } else if (row == nFree) {
            y = r.reducedChiSquare;
        } else if (phaseCount > 0) {
            const int i = row - nFree - 1; // 2 × (q × P + j) + (0 "RF", 1 "RF,mag")
            // With 4 free parameters and 2 phases, row 8 gives i = 3, so q = 0, j = 1 and the odd
            // remainder picks the magnetic factor.
            const size_t q = size_t(i / 2 / phaseCount), j = size_t(i / 2 % phaseCount);
            y = i % 2 == 0 ? entry(r.RfPowder, q, j) : entry(r.RfmagPowder, q, j);
        }
        c.x << series.xValue(k, sortVariable);
        c.y << y;
        c.errors << e;
    }
    return c;
}

ParameterTable tableOf(const PatternSeries& series, const std::vector<int>& rows, const QStringList& names,
                       const Eigen::VectorXi& flags, int phaseCount, const QString& sortVariable,
                       const QString& xLabel)
{
    ParameterTable t;
    t.xLabel = xLabel.isEmpty() ? defaultXLabel(sortVariable) : xLabel;
    for (size_t g = 0; g < rows.size(); ++g) {
        const Curve c = curveOf(series, rows[g], flags, phaseCount, sortVariable);
        // Overwriting x for each curve loses nothing, as x does not depend on the row.
        t.x = c.x;
        t.y.push_back(c.y);
        t.errors.push_back(c.errors);
        t.names << (int(g) < names.size() ? names[int(g)] : QString());
    }
    if (rows.empty())
        for (int k : series.refinedIndices())
            t.x << series.xValue(k, sortVariable);
    return t;
}

} // namespace batchfit
