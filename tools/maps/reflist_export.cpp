/*
 * Turns reflection rows into table columns, table cells and the text of the two exports, and
 * writes that text to disk. columns() and cells() build the same left-to-right sequence from the
 * same flags and geometry, so they must be called with equal arguments and changed together.
 * exportText() starts from titles and cell texts instead of rows and relies on that order: indices
 * first, satellite fourth, numbers from the fifth on.
 */
#include "reflist_export.h"
#include "files/filewrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace reflist {

namespace {

// The titles pair off with angleIndices() entry by entry. A geometry unknown to both gives an
// empty list in each, so titles and cells still agree.
QStringList angleTitles(const QString& geometry)
{
    if (geometry == QLatin1String("normal beam")) return {"\u03b3", "\u03c9", "\u03bd"};
    if (geometry == QLatin1String("4 circle")) return {"2\u03b8", "\u03c9", "\u03c7", "\u03c6"};
    if (geometry == QLatin1String("minimum tilt")) return {"2\u03b8", "\u03c9", "gl", "gu"};
    if (geometry == QLatin1String("Cryocradle")) return {"2\u03b8", "\u03c7", "\u03c6"};
    return {};
}

// Which of the four setting angles each angle column shows.
std::vector<int> angleIndices(const QString& geometry)
{
    if (geometry == QLatin1String("normal beam")) return {0, 1, 2};
    if (geometry == QLatin1String("4 circle") || geometry == QLatin1String("minimum tilt")) return {0, 1, 2, 3};
    // Slot 1 holds omega, which has no column in this geometry, so chi and phi come from slots 2
    // and 3.
    if (geometry == QLatin1String("Cryocradle")) return {0, 2, 3};
    return {};
}

double rounded(double v, int decimals)
{
    // With two decimals 0.125 becomes 12.5, then 13, then 0.13, and -0.125 becomes -0.13.
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f; // std::round rounds halves away from zero
}

// printf's "%Ns" counts bytes, so UTF-8 titles with Greek letters take their byte width.
QByteArray padded(const QByteArray& text, int width)
{
    return text.size() >= width ? text : QByteArray(width - text.size(), ' ') + text;
}

QByteArray indices(int h, int k, int l)
{
    char buffer[64];
    // The width of four is a minimum: 1, -2, 3 give 12 characters, while an index of five
    // characters widens the line instead of being cut.
    const int n = std::snprintf(buffer, sizeof buffer, "%4i%4i%4i", h, k, l);
    return QByteArray(buffer, n);
}

// An empty cell (no scattering, so no number) is written as a dash in its column.
QByteArray fixed(const QString& cell, int decimals)
{
    if (cell.isEmpty()) return padded("-", 8);
    const double v = cell.toDouble();
    char buffer[512];
    // snprintf returns the length the whole text needs, even when the buffer is shorter, so the
    // length is capped before the bytes are copied.
    const int n = std::snprintf(buffer, sizeof buffer, "%8.*f", decimals, v);
    return QByteArray(buffer, std::min<int>(n, int(sizeof buffer) - 1));
}

} // namespace

std::vector<Column> columns(bool showPolarisation, bool showAngles, const QString& geometry)
{
    std::vector<Column> out = {{"h", -1}, {"k", -1}, {"l", -1}, {"q", -1},
                               {"Q", 2},  {"sin\u03b8/\u03bb", 2}, {"\u03b1", 2}};
    if (showAngles)
        for (const QString& t : angleTitles(geometry))
            out.push_back({t, 2});
    out.push_back({"Fn", 2});
    out.push_back({"Qm", 2});
    if (showPolarisation)
        for (const char* t : {"Pxx", "Pxy", "Pxz", "Pyx", "Pyy", "Pyz", "Pzx", "Pzy", "Pzz"})
            out.push_back({QString::fromLatin1(t), 3});
    out.push_back({"R", 3});
    return out;
}

std::vector<QVariant> cells(const Row& row, int arms, bool showPolarisation, bool showAngles,
                            const QString& geometry)
{
    QString satellite = QStringLiteral(" ");
    if (row.type != 1) {
        // With two propagation vectors, type 2 and kIndex 0 give "+q1"; with a single one the text
        // is just "+".
        satellite = row.type == 0 ? QStringLiteral("-") : QStringLiteral("+");
        if (arms > 1) satellite += QStringLiteral("q%1").arg(row.kIndex + 1);
    }
    std::vector<QVariant> out = {row.h, row.k, row.l, satellite, rounded(row.Q, 2), rounded(row.sintl, 2),
                                 rounded(row.alpha, 2)};
    if (showAngles)
        for (int i : angleIndices(geometry))
            out.push_back(rounded(row.angles[i], 2));
    out.push_back(rounded(row.Fn, 2));
    out.push_back(rounded(row.Qm, 2));
    // No number where the reflection scatters nothing: an empty cell, not a made-up 0 or 1.
    auto value = [](double v) { return std::isnan(v) ? QVariant() : QVariant(rounded(v, 3)); };
    if (showPolarisation)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out.push_back(value(row.P(i, j)));
    out.push_back(value(row.R));
    return out;
}

QByteArray exportText(Format format, const QStringList& header, const Table& table)
{
    QByteArray out;
    // The polarisation block is one list entry, so finding "Pxx" in it drops all its lines at
    // once. The entries carry their own line feeds.
    for (const QString& line : header)
        if (format == Format::Full || !line.contains(QLatin1String("Pxx"))) out += line.toUtf8();
    auto cell = [](const QStringList& row, int i) { return i < row.size() ? row[i] : QString(); };
    if (format == Format::Qlanex) {
        for (const QStringList& row : table.rows)
            out += "qlanex " + indices(cell(row, 0).toInt(), cell(row, 1).toInt(), cell(row, 2).toInt()) + "\n";
        return out;
    }
    out += "!  h   k   l     q";
    for (int i = 4; i < table.titles.size(); ++i) {
        out += " " + padded(table.titles[i].toUtf8(), 6) + " ";
        // The alpha title that follows is one character but two bytes, so padded() leaves it one
        // character short; this space makes up for it.
        if (i == 5) out += " ";
    }
    out += "\n";
    const int last = table.titles.size() - 1;
    for (const QStringList& row : table.rows) {
        out += indices(cell(row, 0).toInt(), cell(row, 1).toInt(), cell(row, 2).toInt());
        out += " ! " + padded(cell(row, 3).toUtf8(), 3);
        for (int i = 4; i < last; ++i)
            out += fixed(cell(row, i), table.titles[i].startsWith('P') ? 3 : 2);
        if (last >= 4) out += fixed(cell(row, last), 2);
        out += "\n";
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* why)
{
    QString reason;
    if (filewrite::replace(path, bytes, &reason)) return true;
    if (why) *why = QStringLiteral("%1 cannot be written: %2").arg(path, reason);
    return false;
}

} // namespace reflist
