/*
 * Computes for the pattern editor in free functions that keep no state: whatever they work on
 * arrives as an argument, and results go back by value or through a pointer. An expression passes
 * from parseCombination to combinePatterns, which checks the row numbers again. Peaks live in the
 * caller's map, keyed by peakKey and given their counts through dataIndex. For the temperature
 * map, mapRows picks and orders the rows, and buildMap lays them on the x window of the first one
 * with xWindow and ascendingDisplayed. Failures that carry a reason report it through say.
 */
#include "patterneditor_calc.h"
#include "files/filewrite.h"

#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace patternedit {

namespace {

void say(QString* why, const QString& text)
{
    // Callers may pass null when they don't want the reason.
    if (why) *why = text;
}

// A factor as C reads it: the whole text must be the number.
bool readFactor(const QString& text, double* value)
{
    const QByteArray bytes = text.toLatin1();
    // Without this test an empty text would pass as 0, since strtod then stops at the start, which
    // is also the end.
    if (bytes.isEmpty()) return false;
    char* end = nullptr;
    *value = std::strtod(bytes.constData(), &end);
    // "2x" is refused because strtod stops at the x; "inf", "nan" and an overflowing "1e999" fail
    // the finite test.
    return end == bytes.constData() + bytes.size() && std::isfinite(*value);
}

// The terms of an expression without blanks: a new term before every sign but a leading one.
QStringList terms(const QString& text)
{
    QStringList out;
    int start = 0;
    // Starting at 1 keeps a leading sign with its term: "2*p3-1*p1" gives "2*p3" and "-1*p1". Two
    // signs in a row leave a lone sign as a term, which parseCombination refuses.
    for (int i = 1; i < text.size(); ++i)
        if (text[i] == '+' || text[i] == '-') {
            out << text.mid(start, i - start);
            start = i;
        }
    out << text.mid(start);
    return out;
}

bool sameGrid(const PowderPattern& a, const PowderPattern& b)
{
    if (a.x.size() != b.x.size()) return false;
    // The tolerance grows with x: 1e-6 at 0, 1e-4 at 99.
    for (int j = 0; j < a.x.size(); ++j)
        if (std::fabs(a.x[j] - b.x[j]) > 1e-6 * (1.0 + std::fabs(a.x[j]))) return false;
    return true;
}

// Places each index before the first placed key that is strictly beyond its own, so equal keys
// stay in order. Keys 3, 1, 3, 2 ascending give 1, 3, 0, 2. A NaN compares false and goes behind
// those already placed, where std::sort would need a valid ordering.
template <class Key> std::vector<int> insertion(const std::vector<Key>& keys, bool ascending)
{
    std::vector<int> order;
    for (int i = 0; i < int(keys.size()); ++i) {
        auto at = std::find_if(order.begin(), order.end(), [&](int placed) {
            return ascending ? keys[std::size_t(placed)] > keys[std::size_t(i)]
                             : keys[std::size_t(placed)] < keys[std::size_t(i)];
        });
        order.insert(at, i);
    }
    return order;
}

} // namespace

bool parseCombination(const QString& text, int rowCount, Combination* out, QString* why)
{
    QString compact = text;
    compact.remove(' ');
    if (compact.isEmpty()) {
        say(why, QStringLiteral("the expression is empty"));
        return false;
    }
    Combination c;
    for (const QString& term : terms(compact)) {
        // The search starts at 1 so that at least one character is left for the factor; "*p3" is
        // refused here.
        const int star = term.indexOf('*', 1);
        if (star < 0) {
            say(why, QStringLiteral("\"%1\" has no factor*row").arg(term));
            return false;
        }
        double factor = 0.0;
        if (!readFactor(term.left(star), &factor)) {
            say(why, QStringLiteral("\"%1\" is no factor").arg(term.left(star)));
            return false;
        }
        // Skips the star and the optional p, so "2*p3" and "2*3" both name row 3.
        int i = star;
        while (i < term.size() && (term[i] == '*' || term[i] == 'p'))
            ++i;
        const QString rowText = term.mid(i);
        bool ok = !rowText.isEmpty();
        // isDigit also accepts digits of other scripts, hence the ASCII limit. A number too large
        // for int is caught by toInt below.
        for (const QChar ch : rowText)
            ok = ok && ch.isDigit() && ch.unicode() < 128;
        const int row = ok ? rowText.toInt(&ok) : 0;
        if (!ok) {
            say(why, QStringLiteral("\"%1\" names no row").arg(term));
            return false;
        }
        if (row < 1 || row > rowCount) {
            say(why, QStringLiteral("there is no row %1").arg(row));
            return false;
        }
        // "2*p3-0.5*p1" ends as factors 2, -0.5 and rows 2, 0.
        c.factors.push_back(factor);
        c.rows.push_back(row - 1);
    }
    if (out) *out = c;
    return true;
}

bool combinePatterns(const std::vector<const PowderPattern*>& patterns, const Combination& terms,
                     PowderPattern* out, QString* why)
{
    if (terms.rows.empty() || terms.rows.size() != terms.factors.size()) {
        say(why, QStringLiteral("the expression has no terms"));
        return false;
    }
    // Must come before any pattern is dereferenced; a null entry counts as a missing row.
    for (int r : terms.rows)
        if (r < 0 || r >= int(patterns.size()) || !patterns[std::size_t(r)]) {
            say(why, QStringLiteral("there is no row %1").arg(r + 1));
            return false;
        }
    const PowderPattern& first = *patterns[std::size_t(terms.rows.front())];
    for (int r : terms.rows)
        if (!sameGrid(first, *patterns[std::size_t(r)])) {
            say(why,
                QStringLiteral("row %1 does not lie on the x values of row %2; only patterns measured at the "
                               "same points can be combined")
                    .arg(r + 1)
                    .arg(terms.rows.front() + 1));
            return false;
        }
    // The sum is built in a copy and moved out at the end, so `out` may be one of the patterns
    // being read.
    PowderPattern result(first);
    const int n = first.x.size();
    for (int j = 0; j < n; ++j) {
        // The sign of a factor drops out of the variance: counts 100 and 40 with sigmas 3 and 4,
        // subtracted, give 60 with sigma 5. Each pattern needs as many y and sigma values as x
        // values.
        double sum = 0.0, variance = 0.0;
        for (std::size_t k = 0; k < terms.rows.size(); ++k) {
            const PowderPattern& p = *patterns[std::size_t(terms.rows[k])];
            const double f = terms.factors[k];
            sum += f * p.y[j];
            variance += (f * p.sigma[j]) * (f * p.sigma[j]);
        }
        result.y[j] = sum;
        result.sigma[j] = std::sqrt(variance);
    }
    *out = std::move(result);
    return true;
}

QString fileNamePart(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so this returns the whole path and directoryPart an
    // empty string.
    return path.mid(path.lastIndexOf('/') + 1);
}

QString directoryPart(const QString& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

QString savePath(const QString& patternFile, const QString& rowName)
{
    // Only the last extension goes: "a.b.xy" becomes "a.b.qvx". Rows "scan.xy" and "scan.dat"
    // therefore share one save path.
    const int dot = rowName.lastIndexOf('.');
    return directoryPart(patternFile) + (dot < 0 ? rowName : rowName.left(dot)) + QStringLiteral(".qvx");
}

QString combinationName(const QString& first, const QString& dir, const QStringList& takenSavePaths)
{
    const int dot = first.lastIndexOf('.');
    const QString stem = dot < 0 ? first : first.left(dot), extension = dot < 0 ? QString() : first.mid(dot);
    for (int n = 1;; ++n) {
        const QString name =
            stem + QStringLiteral("_comb") + (n > 1 ? QString::number(n) : QString()) + extension;
        // savePath cuts `dir` after its last slash, so `dir` must end in one. For "scan.xy" the
        // names tried are "scan_comb.xy", "scan_comb2.xy" and so on.
        if (!takenSavePaths.contains(savePath(dir, name))) return name;
    }
}

std::vector<std::pair<int, int>> clashingSavePaths(const QStringList& savePaths)
{
    std::vector<std::pair<int, int>> out;
    // Three rows with the same path give three pairs: (0,1), (0,2) and (1,2).
    for (int i = 0; i < savePaths.size(); ++i)
        for (int j = i + 1; j < savePaths.size(); ++j)
            if (savePaths[i] == savePaths[j]) out.emplace_back(i, j);
    return out;
}

bool writeTextFile(const QString& path, const QString& text, QString* why)
{
    QString reason;
    if (filewrite::replace(path, text.toUtf8(), &reason, filewrite::LineEnds::Text)) return true;
    say(why, QStringLiteral("%1 was not written: %2").arg(path, reason));
    return false;
}

std::vector<int> insertionOrder(const std::vector<double>& keys, bool ascending)
{
    return insertion(keys, ascending);
}

std::vector<int> insertionOrder(const QStringList& keys, bool ascending)
{
    // QString compares by character code, so "a10" sorts before "a2" and capitals before small
    // letters.
    return insertion(std::vector<QString>(keys.begin(), keys.end()), ascending);
}

double gradientValue(double a, double b, int k, int n)
{
    // Fewer than two rows would divide by zero. From 10 to 20 over 5 rows, k = 2 gives 15.
    return n < 2 ? a : a + k * (b - a) / (n - 1);
}

int gradientChannel(int a, int b, int k, int n)
{
    // Adding 0.5 before the cut to int rounds: halfway from 0 to 255 is 127.5 and gives 128.
    return std::clamp(int(gradientValue(a, b, k, n) + 0.5), 0, 255);
}

QString temperatureLegend(double t)
{
    return QString::number(t, 'g', 6) + QStringLiteral(" K");
}

int dataIndex(const PowderPattern& p, double t)
{
    const int n = p.x.size();
    if (n == 0) return 0;
    int index = 0;
    if (p.constantStep && p.stepSize > 0.0) {
        // Rounds to the nearest point: from 10 in steps of 0.02, t = 10.045 gives 2.75 and so
        // index 2. The clamp comes before the cast because converting a double outside the int
        // range is undefined.
        const double at = (t - p.x[0]) / p.stepSize + 0.5;
        index = std::isfinite(at) ? int(std::clamp(at, 0.0, double(n - 1))) : 0;
    } else {
        // At least 1, as the width is a divisor. With width 100, t = 1234.5 falls into window 12.
        const int width = std::max(1, p.stepWindow);
        // The window number as the step analysis counts it: both divisions toward zero.
        const double w = std::trunc(std::trunc(t) / width);
        int start = 0;
        if (std::isfinite(w) && std::fabs(w) < 1e9) start = p.stepWindowStart.value(int(w), 0);
        start = std::clamp(start, 0, n - 1);
        // The table only supplies a starting point; the two walks settle on the first point not
        // below t, or on the last point if all are below.
        index = start;
        while (index < n - 1 && p.x[index] < t)
            ++index;
        // Behind a start too far on: step back to the first point not below t.
        while (index > 0 && p.x[index - 1] >= t)
            --index;
    }
    return std::clamp(index, 0, n - 1);
}

double peakKey(double t)
{
    return std::round(t * 1000000.0) / 1000000.0;
}

double addPeak(QMap<double, double>& peaks, const PowderPattern& p, double t)
{
    const double key = peakKey(t);
    // insert replaces the counts of an existing key. They are looked up at t itself, not at the
    // rounded key.
    peaks.insert(key, p.y.isEmpty() ? 0.0 : p.y[dataIndex(p, t)]);
    return key;
}

int modifyPeak(QMap<double, double>& peaks, const PowderPattern& p, int n, double t, double* newKey)
{
    if (n < 0 || n >= peaks.size()) return -1;
    auto it = peaks.begin() + n;
    // Read before erase, which invalidates the iterator. Erasing first also keeps the peak's own
    // old key from counting as taken.
    const double old = it.key();
    peaks.erase(it);
    double k = peakKey(t);
    // Moving from 10 to a taken 12 gives 12.000001; moving from 12 to a taken 10 gives 9.999999.
    while (peaks.contains(k))
        k += k > old ? 1e-6 : -1e-6;
    peaks.insert(k, p.y.isEmpty() ? 0.0 : p.y[dataIndex(p, t)]);
    if (newKey) *newKey = k;
    // Keys are sorted, so a peak moved past a neighbour has a new position.
    return int(std::distance(peaks.begin(), peaks.find(k)));
}

bool removePeak(QMap<double, double>& peaks, int n)
{
    if (n < 0 || n >= peaks.size()) return false;
    peaks.erase(peaks.begin() + n);
    return true;
}

std::vector<int> mapRows(const std::vector<double>& temperatures, const std::vector<bool>& shown, double lo,
                         double hi)
{
    std::vector<int> rows;
    for (int i = 0; i < int(temperatures.size()); ++i) {
        const double t = temperatures[std::size_t(i)];
        // A row without a flag counts as hidden, and a NaN temperature fails both comparisons,
        // which keeps the sort below well defined.
        if (std::size_t(i) < shown.size() && shown[std::size_t(i)] && t >= lo && t <= hi) rows.push_back(i);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        return temperatures[std::size_t(a)] < temperatures[std::size_t(b)];
    });
    return rows;
}

QVector<double> mapRowTemperatures(double t0, double tLast, int n)
{
    QVector<double> out;
    // One row is handled apart because n - 1 would be a zero divisor.
    for (int k = 0; k < n; ++k)
        out << (n == 1 ? t0 : t0 + k * (tLast - t0) / (n - 1));
    return out;
}

XWindow xWindow(const QVector<double>& ascending, double min, double max)
{
    XWindow w;
    const int n = ascending.size();
    int first = 0;
    while (first < n && !(std::isfinite(ascending[first]) && ascending[first] >= min))
        ++first;
    int end = first;
    while (end < n && std::isfinite(ascending[end]) && ascending[end] <= max)
        ++end;
    // Values 1, 2, 3, 4 with limits 1.5 and 3 give [1, 3), lo 2 and hi 3.
    if (end <= first) return w;
    w.first = first;
    w.end = end;
    w.lo = ascending[first];
    w.hi = ascending[end - 1];
    return w;
}

void ascendingDisplayed(const PowderPattern& p, QVector<double>* x, QVector<double>* counts)
{
    *x = p.convertPattern(p.x, QStringLiteral("toX"));
    *counts = p.y;
    // d (and Q of a time-of-flight pattern) runs against the measured axis.
    if (x->size() > 1 && x->first() > x->last()) {
        // Only the two ends were compared, so x has to run in one direction. Both vectors are
        // turned together to keep each count with its x.
        std::reverse(x->begin(), x->end());
        std::reverse(counts->begin(), counts->end());
    }
}

MapGrid buildMap(const std::vector<const PowderPattern*>& rows, const std::vector<double>& temperatures,
                 double xmin, double xmax)
{
    MapGrid g;
    if (rows.empty() || rows.size() != temperatures.size()) return g;
    QVector<double> x0, y0;
    ascendingDisplayed(*rows.front(), &x0, &y0);
    const XWindow w = xWindow(x0, xmin, xmax);
    if (w.empty()) return g;
    const bool single = rows.size() == 1;
    // One pattern fills two equal lines, half a kelvin to either side of its temperature.
    const int lines = single ? 2 : int(rows.size());
    g.nx = w.size();
    g.ny = lines;
    g.xlo = w.lo;
    g.xhi = w.hi;
    g.rowTemperatures = single ? QVector<double>{temperatures.front() - 0.5, temperatures.front() + 0.5}
                               : mapRowTemperatures(temperatures.front(), temperatures.back(), lines);
    g.tlo = g.rowTemperatures.front();
    g.thi = g.rowTemperatures.back();
    g.cells.fill(0.0, g.nx * g.ny);
    for (int line = 0; line < lines; ++line) {
        QVector<double> x, y;
        ascendingDisplayed(*rows[std::size_t(single ? 0 : line)], &x, &y);
        // The cell of a point by the colour map's own rounding.
        for (int e = w.first; e < w.end && e < x.size(); ++e) {
            if (!std::isfinite(x[e])) continue;
            // xlo and xhi are the centres of the outer columns, hence nx - 1: from 10 to 20 with
            // 11 columns, x = 13.4 gives 3.9 and column 3. A single column has no width to divide
            // by and takes only its exact x. Of two points in one cell the later one stays.
            const int cell = g.nx == 1 ? (x[e] == g.xlo ? 0 : -1)
                                       : int(std::floor((x[e] - g.xlo) / (g.xhi - g.xlo) * (g.nx - 1) + 0.5));
            if (cell >= 0 && cell < g.nx) g.cells[line * g.nx + cell] = y[e];
        }
    }
    return g;
}

} // namespace patternedit
