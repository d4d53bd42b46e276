/*
 * Turns structure-factor lists, two-dimensional map grids and volumetric grids into bytes and
 * back; no file is opened here. Each reader cuts its bytes with lines() and fields() and converts
 * its real numbers with number(), so line ends, blanks and non-finite values are treated alike in
 * the three formats. A reader stops at the first fault with a message, and sets ok only as its
 * last step. The writers keep the value order that the matching reader expects.
 */
#include "magdensity_files.h"

#include "fit/datasets/int_io.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace magdensityfiles {

namespace {
// Declared ahead because readFactors calls it before its body, which stands in a second unnamed
// namespace further down.
FactorRead readFactorLines(const QByteArray& bytes);

// printf-style text of the C locale.
QByteArray printed(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    // The measuring pass below uses up args, so the writing pass needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    QByteArray out(n > 0 ? n : 0, '\0');
    // Writes n + 1 bytes: the closing null lands on the terminator that QByteArray keeps behind
    // its size. A negative n, meaning a formatting error, leaves the result empty.
    if (n > 0) std::vsnprintf(out.data(), std::size_t(n) + 1, pattern, again);
    va_end(again);
    return out;
}

// The line number counts from 1, so callers pass their index plus one. The text is inserted last,
// so a percent sign quoted from the file is not taken for a placeholder.
QString lineError(int line, const QString& text)
{
    return QObject::tr("line %1: %2").arg(line).arg(text);
}

// Tabs and runs of blanks count as one separator. Splitting an empty line gives one empty piece,
// which the test drops, so a blank line has no fields.
QList<QByteArray> fields(const QByteArray& line)
{
    QList<QByteArray> out;
    for (const QByteArray& f : line.simplified().split(' '))
        if (!f.isEmpty()) out << f;
    return out;
}

bool number(const QByteArray& field, double& v)
{
    bool ok = false;
    v = field.toDouble(&ok);
    return ok && std::isfinite(v);
}

// Bytes that end in a line feed give an empty last element, and empty input gives one empty line,
// so callers must allow for both.
QList<QByteArray> lines(const QByteArray& bytes)
{
    QList<QByteArray> out = bytes.split('\n');
    for (QByteArray& l : out)
        if (l.endsWith('\r')) l.chop(1);
    return out;
}

QByteArray format(const char* pattern, double v)
{
    return printed(pattern, v);
}

} // namespace

// Drops the records gathered before the bad line, so that a refused list is never used in part.
FactorRead readFactors(const QByteArray& bytes)
{
    FactorRead r = readFactorLines(bytes);
    if (!r.ok) r.records.clear();
    return r;
}

namespace {

FactorRead readFactorLines(const QByteArray& bytes)
{
    FactorRead r;
    const QList<QByteArray> all = lines(bytes);
    for (int i = 0; i < all.size(); ++i) {
        const QByteArray& line = all[i];
        if (i == 0 && line.contains("TITLE")) continue;
        if (line.startsWith('!') || line.startsWith('#') || line.trimmed().isEmpty()) continue;
        const QList<QByteArray> f = fields(line);
        // Fields after the fifth are ignored, so a line may carry trailing text.
        if (f.size() < 5) {
            r.message = lineError(i + 1, QObject::tr("%1 fields where h, k, l, the value and its uncertainty are needed")
                                             .arg(f.size()));
            return r;
        }
        FactorRecord rec;
        double* targets[] = {&rec.h, &rec.k, &rec.l, &rec.value, &rec.sigma};
        for (int c = 0; c < 5; ++c)
            if (!number(f[c], *targets[c])) {
                r.message = lineError(i + 1, QObject::tr("field %1 (\"%2\") is not a number")
                                                 .arg(c + 1)
                                                 .arg(QString::fromUtf8(f[c].left(20))));
                return r;
            }
        // 999 and -999 pass; 1000 and 0.5 are refused. What passes goes through the rounding in
        // writeFactors unchanged.
        for (int c = 0; c < 3; ++c)
            if (std::abs(*targets[c]) > 999 || std::floor(*targets[c]) != *targets[c]) {
                r.message = lineError(i + 1, QObject::tr("index %1 is not a whole number below 1000").arg(f[c].constData()));
                return r;
            }
        // No uncertainty is below zero. Zero stays: the window's own export of calculated factors writes
        // it, and those lists are read back.
        if (rec.sigma < 0) {
            r.message = lineError(i + 1, QObject::tr("the uncertainty %1 is below 0").arg(rec.sigma));
            return r;
        }
        r.records.push_back(rec);
    }
    if (r.records.empty()) {
        r.message = QObject::tr("The file holds no structure factor.");
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace

// Indices are rounded to the nearest integer. The blanks in the pattern keep wide indices apart: h
// = 1, k = -100 gives "   1 -100", where two plain four-character columns would give "   1-100".
QByteArray writeFactors(const std::vector<FactorRecord>& records)
{
    QByteArray out;
    for (const FactorRecord& r : records)
        // The same columns as ever, never run together, with seven significant figures: calculated
        // factors far below 1 kept two figures or none in four decimals.
        out += printed("%4i %3i %3i", int(std::lround(r.h)), int(std::lround(r.k)), int(std::lround(r.l))) +
               datasets::recordField(r.value, 14, 4).toLatin1() + datasets::recordField(r.sigma, 14, 4).toLatin1() +
               '\n';
    return out;
}

// The header must be a single line, because readMap takes the second line as the key fractions.
// Three key points give 0, 0.5 and 1; a single point gets 0 instead of a division by zero. Value
// fractions form the outer loop, so each line holds one j and runs over i.
QByteArray writeMap(const QString& header, const Grid2d& grid)
{
    QByteArray out = header.toUtf8() + '\n';
    out += "      ";
    for (int i = 0; i < grid.nKey; ++i)
        out += format("%.6g ", grid.nKey > 1 ? double(i) / (grid.nKey - 1) : 0.0);
    out += '\n';
    for (int j = 0; j < grid.nValue; ++j) {
        out += format("%.6g ", grid.nValue > 1 ? double(j) / (grid.nValue - 1) : 0.0);
        for (int i = 0; i < grid.nKey; ++i)
            out += format("%.6g ", grid.value(i, j));
        out += '\n';
    }
    return out;
}

MapRead readMap(const QByteArray& bytes)
{
    MapRead r;
    QList<QByteArray> all = lines(bytes);
    // Only blank lines at the end are forgiven; one between the rows has no fields and is refused
    // by the count below.
    while (!all.isEmpty() && all.back().trimmed().isEmpty())
        all.removeLast();
    if (all.size() < 2) {
        r.message = QObject::tr("The file holds no map.");
        return r;
    }
    r.header = QString::fromUtf8(all[0]);
    // The corner above the row fractions is written as blanks, so this line has one field fewer
    // than the rows.
    for (const QByteArray& f : fields(all[1])) {
        double v = 0;
        if (!number(f, v)) {
            r.message = lineError(2, QObject::tr("a key fraction is not a number"));
            return r;
        }
        r.keys.push_back(v);
    }
    for (int i = 2; i < all.size(); ++i) {
        const QList<QByteArray> f = fields(all[i]);
        if (f.size() != int(r.keys.size()) + 1) {
            r.message = lineError(i + 1, QObject::tr("%1 fields where %2 are needed").arg(f.size()).arg(r.keys.size() + 1));
            return r;
        }
        for (int c = 0; c < f.size(); ++c) {
            double v = 0;
            if (!number(f[c], v)) {
                r.message = lineError(i + 1, QObject::tr("field %1 is not a number").arg(c + 1));
                return r;
            }
            (c == 0 ? r.rows : r.values).push_back(v);
        }
    }
    r.ok = true;
    return r;
}

// ok must point to a bool, while why may be null here but is handed to the callback as it is. The
// layers are requested in ascending order, and a failure returns empty bytes rather than the
// layers already written.
QByteArray writeVolume(const VolumeHeader& h,
                       const std::function<bool(int z, std::vector<double>& values, QString* why)>& layer,
                       bool* ok, QString* why)
{
    *ok = false;
    QByteArray out = "Magnetization density generated by Quorvex\n";
    out += printed("%8.5f %8.5f %8.5f %8.4f %8.4f %8.4f\n", h.a, h.b, h.c, h.alpha, h.beta, h.gamma);
    out += printed("%5i %5i %5i\n", h.layers, h.nb, h.nc);
    std::vector<double> values;
    for (int z = 0; z < h.layers; ++z) {
        // The same buffer serves each layer, so it is emptied before the callback fills it.
        values.clear();
        if (!layer(z, values, why)) return {};
        if (values.size() != std::size_t(h.nb) * std::size_t(h.nc)) {
            if (why) *why = QObject::tr("Layer %1 holds %2 values instead of %3.").arg(z).arg(values.size()).arg(h.nb * h.nc);
            return {};
        }
        for (int i = 0; i < h.nb; ++i)
            for (int j = 0; j < h.nc; ++j) {
                const int column = j % 6;
                out += printed(column == 0 ? " %13.6E" : "  %13.6E",
                                            values[std::size_t(i) * std::size_t(h.nc) + std::size_t(j)]);
                // With nc = 7 a run takes a line of six values and a line of one. With nc = 6 both
                // conditions hold at j = 5, and still just one line break is written.
                if (column == 5 || j == h.nc - 1) out += '\n';
            }
    }
    *ok = true;
    return out;
}

// A refused read can leave part of the header and values filled in, so ok has to be tested before
// they are used.
VolumeRead readVolume(const QByteArray& bytes)
{
    VolumeRead r;
    const QList<QByteArray> all = lines(bytes);
    if (all.size() < 3) {
        r.message = QObject::tr("The file ends before its grid size.");
        return r;
    }
    const QList<QByteArray> cell = fields(all[1]), size = fields(all[2]);
    double* targets[] = {&r.header.a, &r.header.b, &r.header.c, &r.header.alpha, &r.header.beta, &r.header.gamma};
    if (cell.size() != 6) {
        r.message = lineError(2, QObject::tr("six cell constants are needed"));
        return r;
    }
    for (int c = 0; c < 6; ++c)
        if (!number(cell[c], *targets[c])) {
            r.message = lineError(2, QObject::tr("a cell constant is not a number"));
            return r;
        }
    bool a = false, b = false, c = false;
    if (size.size() == 3) {
        r.header.layers = size[0].toInt(&a);
        r.header.nb = size[1].toInt(&b);
        r.header.nc = size[2].toInt(&c);
    }
    if (!a || !b || !c || r.header.layers < 0 || r.header.nb < 0 || r.header.nc < 0) {
        r.message = lineError(3, QObject::tr("three grid counts are needed"));
        return r;
    }
    // Line breaks carry no meaning here: values are taken in sequence, and only their total is
    // checked against the header.
    for (int i = 3; i < all.size(); ++i)
        for (const QByteArray& f : fields(all[i])) {
            double v = 0;
            if (!number(f, v)) {
                r.message = lineError(i + 1, QObject::tr("a value is not a number"));
                return r;
            }
            r.values.push_back(v);
        }
    // Multiplied as double, since the product of three int counts from a file can overflow int.
    const double expected = double(r.header.layers) * r.header.nb * r.header.nc;
    if (double(r.values.size()) != expected) {
        r.message = QObject::tr("The file holds %1 values where its header announces %2.").arg(r.values.size()).arg(expected);
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace magdensityfiles
