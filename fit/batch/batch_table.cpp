/*
 * Lays out the rows of the result table and fills them for one pattern. tableRows decides the
 * order and labels once from the flags, and rowValues follows that list to pick each text from the
 * pattern's record, so the two always agree in length. curveIndex turns a table row into the
 * number of its curve.
 */
#include "batch_table.h"

#include <cmath>

namespace batchfit {

// Flags 1, 0, 1 with two phases and one pattern give seven rows: parameters 0 and 2, chi-square,
// then RF and RF,mag for ph1 and the same for ph2.
std::vector<TableRow> tableRows(const Eigen::VectorXi& flags, const QStringList& names, int phaseCount,
                                int patternCount)
{
    std::vector<TableRow> rows;
    for (Eigen::Index p = 0; p < flags.size(); ++p)
        if (flags(p) == 1) {
            TableRow r;
            // The position in the full vector is stored, not the row number, because unrefined
            // parameters have no row but still take a place in the value texts.
            r.parameter = int(p);
            r.label = p < names.size() ? names[int(p)] : QString();
            rows.push_back(r);
        }
    TableRow chi;
    chi.kind = RowKind::ChiSquare;
    chi.label = QString(QChar(0x03C7)) + QLatin1Char('2');
    rows.push_back(chi);
    for (int q = 0; q < patternCount; ++q)
        for (int j = 0; j < phaseCount; ++j)
            for (RowKind kind : {RowKind::Rf, RowKind::RfMag}) {
                TableRow r;
                r.kind = kind;
                r.pattern = q;
                r.phase = j;
                r.label = kind == RowKind::Rf ? QStringLiteral("RF") : QStringLiteral("RF,mag");
                // Suffixes count from 1 and appear only where there is more than one to tell
                // apart.
                if (phaseCount > 1) r.label += QStringLiteral(" ph%1").arg(j + 1);
                if (patternCount > 1) r.label += QStringLiteral(" patt%1").arg(q + 1);
                rows.push_back(r);
            }
    return rows;
}

namespace {
// A factor the pattern has no part for (no magnetic contribution) is not a number: shown empty.
QString general(double v)
{
    return std::isfinite(v) ? QString::number(v, 'g', 6) : QString();
}

QString listEntry(const std::vector<std::vector<double>>& lists, int q, int j)
{
    // A record may hold fewer patterns or phases than the table has rows for; such a cell stays
    // empty.
    if (q < 0 || size_t(q) >= lists.size() || j < 0 || size_t(j) >= lists[size_t(q)].size()) return QString();
    return general(lists[size_t(q)][size_t(j)]);
}
} // namespace

QStringList rowValues(const std::vector<TableRow>& rows, const PatternResult& result)
{
    QStringList out;
    // One empty text per row is returned, not an empty list, so callers can index by row either
    // way.
    if (!result.refined()) {
        for (size_t i = 0; i < rows.size(); ++i)
            out << QString();
        return out;
    }
    const ErrorPos& e = result.record;
    const QStringList texts = e.makeQStrings(3);
    for (const TableRow& r : rows) {
        switch (r.kind) {
        case RowKind::Parameter: out << (r.parameter < texts.size() ? texts[r.parameter] : QString()); break;
        case RowKind::ChiSquare: out << general(e.reducedChiSquare); break;
        case RowKind::Rf: out << listEntry(e.RfPowder, r.pattern, r.phase); break;
        case RowKind::RfMag: out << listEntry(e.RfmagPowder, r.pattern, r.phase); break;
        }
    }
    return out;
}

// Counts the plotted rows before this one: with plotted = true, false, true, row 2 is curve 1 and
// row 1 gives -1.
int curveIndex(const std::vector<bool>& plotted, int row)
{
    if (row < 0 || size_t(row) >= plotted.size() || !plotted[size_t(row)]) return -1;
    int g = 0;
    for (int r = 0; r < row; ++r)
        g += plotted[size_t(r)] ? 1 : 0;
    return g;
}

} // namespace batchfit
