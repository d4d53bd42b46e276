#pragma once

#include "model/powderpattern.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

// What the pattern editor computes, without widgets: the create expression and the combination of
// patterns, the program's own pattern file, the order of a sort, the data index and the picked peaks of
// the first pattern, and the rows of the temperature map. The window reads its form, calls these and
// writes the form back.
namespace patternedit {

// ---- create expression: "f1*p3 + f2*p1 - ...", a factor and a 1-based row per term

struct Combination
{
    std::vector<double> factors;
    std::vector<int> rows; // 0-based
};

// Reads `text` against a table of `rowCount` rows; false with the reason when a term cannot be read or
// names no row (an empty table accepts nothing).
bool parseCombination(const QString& text, int rowCount, Combination* out, QString* why = nullptr);

// The sum of the terms point by point: counts Σ f·y, sigmas sqrt(Σ (f·σ)²); everything else is the first
// term's. False, leaving `out` alone, when a row is out of range or a term's pattern does not lie on the
// first term's x grid (same number of points, same x values).
bool combinePatterns(const std::vector<const PowderPattern*>& patterns, const Combination& terms,
                     PowderPattern* out, QString* why = nullptr);

// ---- names and files

// The part of a path after the last "/" and the part up to and including it.
QString fileNamePart(const QString& path);
QString directoryPart(const QString& path);
// The file "Save" writes for a row: the pattern's directory + the row's name without its last
// extension + ".qvx".
QString savePath(const QString& patternFile, const QString& rowName);
// A name for a pattern made from the pattern named `first`: its stem + "_comb" (+ a number from 2 on)
// + its extension, chosen so that its save path is none of `takenSavePaths` (in directory `dir`).
QString combinationName(const QString& first, const QString& dir, const QStringList& takenSavePaths);
// Rows whose save paths coincide (each pair once, 0-based, the earlier row first).
std::vector<std::pair<int, int>> clashingSavePaths(const QStringList& savePaths);

// Writes `text` to `path` as a whole or not at all; false with the reason.
bool writeTextFile(const QString& path, const QString& text, QString* why = nullptr);

// ---- sorting: the new order of the rows (indices into `keys`) by insertion, equal keys keeping their
// order; ascending inserts before the first strictly greater key, descending before the first smaller.
std::vector<int> insertionOrder(const std::vector<double>& keys, bool ascending);
std::vector<int> insertionOrder(const QStringList& keys, bool ascending);

// The value a "Set gradient" gives the k-th of n shown rows (n >= 2), from a to b.
double gradientValue(double a, double b, int k, int n);
// The same for a colour channel, rounded and kept within 0 to 255.
int gradientChannel(int a, int b, int k, int n);
// "Set T": the temperature in the 'g' format with 6 digits and " K".
QString temperatureLegend(double t);

// ---- peaks of the first pattern (positions on the measured axis)

// The index of the data point at measured position t, always within the pattern's points (0 for a
// pattern without points).
int dataIndex(const PowderPattern& p, double t);
// A peak key: t rounded to 6 decimals.
double peakKey(double t);
// Adds (or replaces) the peak at t with the counts of its data point; returns its key.
double addPeak(QMap<double, double>& peaks, const PowderPattern& p, double t);
// Moves peak n to t; a key already taken moves on by 1e-6 away from the old one. Returns the new key's
// 0-based position among the keys, or -1 (nothing changed) when n names no peak. `newKey` gets the key.
int modifyPeak(QMap<double, double>& peaks, const PowderPattern& p, int n, double t,
               double* newKey = nullptr);
// Removes peak n; false when n names none.
bool removePeak(QMap<double, double>& peaks, int n);

// ---- temperature map

// The rows that make the map: shown ones whose temperature lies in [lo, hi], in ascending temperature
// with equal ones in row order.
std::vector<int> mapRows(const std::vector<double>& temperatures, const std::vector<bool>& shown, double lo,
                         double hi);
// The temperature of each of n map rows, spread evenly from t0 to tLast (one row: t0).
QVector<double> mapRowTemperatures(double t0, double tLast, int n);

// The x window of a row of values in ascending order: the points from the first not below `min` to
// the last not above `max`. Non-finite values before the window are skipped, one inside ends it.
struct XWindow
{
    int first = -1, end = -1; // [first, end) into the values; first = end = -1 when nothing lies inside
    double lo = 0.0, hi = 0.0;
    int size() const { return end - first; }
    bool empty() const { return first < 0 || end <= first; }
};
XWindow xWindow(const QVector<double>& ascending, double min, double max);

// The displayed x values of a pattern in ascending order, with the counts in the same order.
void ascendingDisplayed(const PowderPattern& p, QVector<double>* x, QVector<double>* counts);

// The map as cells: nx columns over the x window of the first row, one line per map row; each row
// fills the cells its own points fall into (a row with fewer points fills fewer cells; cells no point
// reaches stay 0).
struct MapGrid
{
    int nx = 0, ny = 0;
    double xlo = 0.0, xhi = 0.0, tlo = 0.0, thi = 0.0;
    QVector<double> cells; // ny lines of nx values
    QVector<double> rowTemperatures;
    bool empty() const { return nx <= 0 || ny <= 0; }
};
// `rows` are the map's patterns in map order with their temperatures; [xmin, xmax] the x window in the
// displayed unit. No row or an empty window gives an empty grid. A single row is drawn as a band from
// T − 0.5 to T + 0.5 (two equal lines), the map needing two lines to span a temperature range.
MapGrid buildMap(const std::vector<const PowderPattern*>& rows, const std::vector<double>& temperatures,
                 double xmin, double xmax);

} // namespace patternedit
