/*
 * Holds the table that ties the range inputs to their settings and turns curves into text for
 * saving. curveText builds the bytes in memory and saveWhole writes them, so formatting is
 * finished before the target file is touched.
 */
#include "spincorr_export.h"
#include "files/filewrite.h"


#include <cstdio>

namespace spincorr {

const std::vector<RangeKey>& rangeKeys()
{
    static const std::vector<RangeKey> keys = {
        {"rmin_2", "spinCorrWindow/scfRmin", 0.0},  {"rmax_2", "spinCorrWindow/scfRmax", 18.0},
        {"rmin", "spinCorrWindow/mpdfRmin", 0.0},   {"rmax", "spinCorrWindow/mpdfRmax", 18.0},
        {"dr", "spinCorrWindow/mpdfDR", 0.1},       {"fwhm", "spinCorrWindow/mpdfFWHM", 1.0},
        {"qmin", "spinCorrWindow/iofqQmin", 0.3},   {"qmax", "spinCorrWindow/iofqQmax", 7.0},
        {"dq", "spinCorrWindow/iofqDQ", 0.1},
    };
    return keys;
}

QByteArray curveText(CurveKind kind, const std::vector<double>& x, const std::vector<double>& y, double lo, double hi)
{
    struct Format { const char* first; const char* second; const char* line; };
    static const Format formats[] = {
        {" R (A) ", " <S>(R) ", " %6.5f   %6.5f \n"},
        {" Q (A^-1) ", "  I(Q) ", "  %6.5f    %6.5f \n"},
        {"  R (A) ", " mPDF ", " %6.5f   %6.5f \n"},
    };
    // The enum value is the index, so the rows of formats must stay in the order of CurveKind.
    const Format& f = formats[int(kind)];
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, " %s   %s  \n", f.first, f.second);
    QByteArray out(buffer);
    // Stops at the shorter of the two vectors, so a length mismatch cannot read past an end.
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (x[i] < lo || x[i] > hi) continue;
        std::snprintf(buffer, sizeof buffer, f.line, x[i], y[i]);
        out += buffer;
    }
    return out;
}

bool saveWhole(const QString& path, const QByteArray& bytes, QString* why)
{
    QString reason;
    // The reason is collected locally because the caller may pass no why.
    if (filewrite::replace(path, bytes, &reason)) return true;
    if (why) *why = QStringLiteral("Could not write %1: %2").arg(path, reason);
    return false;
}

} // namespace spincorr
