/*
 * Turns the text of one raw scan into polarisation settings, and table rows back into the lines of
 * a polarimetry list. readScan() walks down the header lines in file order, finds the data columns
 * by name and gathers the counts of the rows into one Pal per key; calcPol() then runs on those
 * Pals that have all six counts. Trouble is reported as text, not thrown: readScan() logs it and
 * leaves out the setting or the scan. rowOf() writes a setting as texts and fliLine() parses such
 * texts again, so the two have to agree on the form of signs, dates and numbers.
 */
#include "fli_converter_calc.h"

#include "fit/datasets/datasets_common.h"
#include "fit/datasets/fli_io.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace fliconv {

namespace {

QStringList words(const QString& line)
{
    // Runs of blanks and tabs collapse first, so a word's position does not depend on the padding;
    // readScan() matches data rows to the column header by these positions.
    return line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A count or an index as an integer, truncated toward zero; what no int holds counts as 0.
int truncated(double x)
{
    // Converting a double outside the range of int is undefined behaviour, hence the test before
    // the cast. 3.9 gives 3 and -0.5 gives 0.
    if (!std::isfinite(x) || std::fabs(x) >= 2147483647.0) return 0;
    return static_cast<int>(x);
}

// A fixed field as a number, surrounding blanks ignored; a blank field (or one beyond the end of the
// line) is 0. False for a field that holds something other than a finite number.
bool fieldNumber(const QString& line, int from, int width, double& v)
{
    const QString text = line.mid(from, width).trimmed();
    v = 0.0;
    if (text.isEmpty()) return true;
    bool ok = false;
    // The whole field has to parse: "1.5 K" is refused here, while leadingNumber() takes 1.5 from
    // it.
    const double x = text.toDouble(&ok);
    if (!ok || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// The number a field begins with; 0 for a blank field, false for one that begins with no finite number.
bool leadingNumber(const QString& line, int from, int width, double& v)
{
    // Anchored at the start and open at the end, so text after the number is tolerated: "1.52 K"
    // gives 1.52, "K 1.52" gives no match. An exponent counts only with digits behind it, so "2e"
    // gives 2.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QString text = line.mid(from, width);
    v = 0.0;
    if (text.trimmed().isEmpty()) return true;
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return false;
    const double x = m.captured(0).trimmed().toDouble();
    // An exponent too large for a double passes the pattern and is caught here.
    if (!std::isfinite(x)) return false;
    v = x;
    return true;
}

struct Lines
{
    QStringList all;
    explicit Lines(const QByteArray& bytes)
    {
        all = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        for (QString& l : all)
            if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        // Empty input splits into one empty text, which goes as well, so that find() then has no
        // line to look at and returns -1.
        if (!all.isEmpty() && all.last().isEmpty()) all.removeLast(); // the line break that ends the file
    }
    // The first line from `from` on that begins with `prefix`; -1 at the end of the file.
    int find(const QString& prefix, int from) const
    {
        // The line `from` itself is included, so a caller looking for the next match has to start
        // one line further down.
        for (int i = std::max(0, from); i < all.size(); ++i)
            if (all[i].startsWith(prefix)) return i;
        return -1;
    }
};

// The date and time the polarimetry reader takes: its own check, so a day 70 or a 25th hour is left out here
// instead of being written into a file that cannot be read back.
bool usableDate(const QString& date, const QString& time)
{
    std::time_t ignored = 0;
    return datasets::snpDateTime(date, time, ignored);
}

// A printf field set off by a blank when it fills its width, so that the words stay apart.
template <class T> QString field(const char* format, T value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    QString s = QString::fromLatin1(buffer);
    // With "%8.3f" the value 1234.5678 fills all 8 places as "1234.568" and would touch the text
    // before it; it comes out with a blank in front, 9 characters long.
    if (s.isEmpty() || s.at(0) != QLatin1Char(' ')) s.prepend(QLatin1Char(' '));
    return s;
}

} // namespace

// Only i1 decides the sign and i2 is left out on purpose of the sum: rows that differ in the side
// of i2 share one key, and so fill the Same and the Opp counts of one Pal.
QString Pal::key() const
{
    return i1 > 0 ? pIn + pOut : QStringLiteral("-") + pIn + QStringLiteral("-") + pOut;
}

// A count of 0 is a measurement, so the test is against -1 and not against zero.
bool Pal::complete() const
{
    return bg1Same != -1 && bg1Opp != -1 && peakSame != -1 && peakOpp != -1 && bg2Same != -1 && bg2Opp != -1;
}

bool Pal::calcPol()
{
    // The conversion to double comes before the addition, so two large counts cannot overflow an
    // int.
    const double bS = double(bg1Same) + bg2Same, bO = double(bg1Opp) + bg2Opp;
    const double IS = peakSame - 0.5 * bS, sS = std::sqrt(peakSame + 0.25 * bS);
    const double IO = peakOpp - 0.5 * bO, sO = std::sqrt(peakOpp + 0.25 * bO);
    // Background above the peak in both channels, or none left in the opposite one: no polarisation.
    if (!(IS + IO > 0) || IO == 0) return false;
    const double p = (IS - IO) / (IS + IO);
    const double dp = std::sqrt((sS * sS * (1 - p) * (1 - p) + sO * sO * (1 + p) * (1 + p)) / ((IS + IO) * (IS + IO)));
    const double r = IS / IO;
    const double dr = r * std::sqrt((sS / IS) * (sS / IS) + (sO / IO) * (sO / IO));
    // With IS = 0 the ratio r is 0 and the error term is not finite, which makes dr NaN: such a
    // setting is refused here. The members are assigned after this test, so a refusal leaves them
    // as they were.
    if (!std::isfinite(p) || !std::isfinite(dp) || !std::isfinite(r) || !std::isfinite(dr)) return false;
    pol = p;
    dpol = dp;
    R = r;
    dR = dr;
    return true;
}

// Exact unit vectors only: (0, 0, -1) and (0, 0, 0) both give an empty text, which readScan()
// later reports as a direction off the axes.
QString direction(int x, int y, int z)
{
    if (x == 1 && y == 0 && z == 0) return QStringLiteral("x");
    if (x == 0 && y == 1 && z == 0) return QStringLiteral("y");
    if (x == 0 && y == 0 && z == 1) return QStringLiteral("z");
    return QString();
}

QString getDate(const QString& word)
{
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Works by position and is case-sensitive: "05-Mar-21" has "Mar" at 3, index 2, and becomes
    // "05/03/21". With an unknown month the result is "05//21"; the judgement on it is left to
    // usableDate().
    const int m = months.indexOf(word.mid(3, 3));
    const QString month = m < 0 ? QString() : QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0'));
    return word.mid(0, 2) + QLatin1Char('/') + month + QLatin1Char('/') + word.mid(7, 2);
}

// An early return leaves `settings` empty, because they are filled only in the last loop, after
// every row has been read; the reason is then in the log alone. The header searches move forward
// only, so their order here has to be the order of the lines in the file.
ScanRead readScan(const QByteArray& bytes, Layout layout)
{
    ScanRead out;
    const Lines file(bytes);
    const bool tas = layout == Layout::TripleAxis;
    int numor = 0;
    // `numor` is captured by reference: messages show 0 until the FILE_ line has been read and the
    // scan's number from then on. Each text needs its %1 for that.
    auto log = [&out, &numor](const QString& text) { out.log += text.arg(numor) + QLatin1Char('\n'); };
    int i = file.find(QStringLiteral("FILE_"), 0);
    if (i < 0) {
        log(QStringLiteral("No \"FILE_\" line in scan %1!"));
        return out;
    }
    {
        const QStringList w = words(file.all[i]);
        numor = w.size() > 1 ? w[1].toInt() : 0;
    }
    // Each header line is searched for from the one found before; a file that ends first is skipped.
    auto next = [&](const char* prefix) {
        // A failed search leaves i at -1, so a caller has to return at once and not index a line
        // with it.
        i = file.find(QLatin1String(prefix), i);
        if (i < 0) log(QStringLiteral("No \"") + QLatin1String(prefix) + QStringLiteral("\" line in scan %1!"));
        return i >= 0;
    };
    if (!next("DATE_")) return out;
    QString date, time;
    {
        const QStringList w = words(file.all[i]);
        date = w.size() > 1 ? getDate(w[1]) : QString();
        time = w.size() > 2 ? w[2] : QString();
    }
    if (!next("COMND")) return out;
    int np = 0;
    {
        const QStringList w = words(file.all[i]);
        // The number is the word right after "np": "np 3" gives 3. A word that is no integer gives
        // 0, and then no count is stored below.
        const int at = w.indexOf(QStringLiteral("np"));
        if (at < 0 || at + 1 >= w.size()) {
            log(QStringLiteral("No number of points (np) in scan %1!"));
            return out;
        }
        np = w[at + 1].toInt();
    }
    if (!next("POSQE")) return out;
    const QString& posqe = file.all[i];
    // The three fields are cut by character position, not by word, so a blank one keeps its place
    // and reads as 0 without shifting its neighbours.
    const int width = tas ? 9 : 8;
    double h = 0, k = 0, l = 0;
    // A field that is no number is not taken as 0: the row would carry a reflection never measured.
    if (!fieldNumber(posqe, 10, width, h) || !fieldNumber(posqe, tas ? 24 : 23, width, k) ||
        !fieldNumber(posqe, tas ? 38 : 36, width, l)) {
        log(QStringLiteral("The POSQE line of scan %1 holds a field that is no number!"));
        return out;
    }
    double T = 0;
    // Logs first and then returns a copy of `out`, so the copy already holds the message.
    const auto noTemperature = [&]() {
        log(QStringLiteral("The temperature of scan %1 is no number!"));
        return out;
    };
    QMap<int, QString> palList;
    if (tas) {
        if (!next("PARAM: TT")) return out;
        if (!leadingNumber(file.all[i], 10, 10, T)) return noTemperature();
    } else {
        // Searched for directly instead of through next(), because a missing line has its own
        // message here.
        i = file.find(QStringLiteral("POLAN: muco"), i);
        if (i < 0) {
            log(QStringLiteral("No PALs for %1!"));
            return out;
        }
        // The unbroken run of POLAN lines is numbered from 1, the numbers the PAL column refers
        // to. Words 2 and 3 (from 0) are joined, so "-x" and "y" are kept as "-xy". The loop
        // leaves i just behind the run, where the next search starts.
        for (int n = 1; i < file.all.size() && file.all[i].startsWith(QLatin1String("POLAN")); ++i, ++n) {
            const QStringList w = words(file.all[i]);
            palList.insert(n, w.mid(2, 2).join(QString()));
        }
        if (!next("PARAM: TEM")) return out;
        if (!leadingNumber(file.all[i], 11, 8, T)) return noTemperature();
    }
    if (!next("DATA_")) return out;
    if (i + 1 >= file.all.size()) {
        log(QStringLiteral("No column header in scan %1!"));
        return out;
    }

    // Maps a column's name to its word position in the header. The flipper columns are stored as
    // I1 and I2 in both layouts, so the code below needs one name for each.
    QMap<QString, int> column;
    const QStringList header = words(file.all[i + 1]);
    for (int c = 0; c < header.size(); ++c) {
        // The flipper columns: I9/IND1 and I10/IND2 in the triple-axis layout, I1 and I2 in the other.
        static const QStringList both = {"PAL", "CNTS", "PX1", "PY1", "PZ1", "PX2", "PY2", "PZ2", "PNT"};
        const QString& word = header[c];
        QString name;
        if (both.contains(word))
            name = word;
        else if (tas && (word == QLatin1String("I9") || word == QLatin1String("IND1")))
            name = QStringLiteral("I1");
        else if (tas && (word == QLatin1String("I10") || word == QLatin1String("IND2")))
            name = QStringLiteral("I2");
        else if (!tas && (word == QLatin1String("I1") || word == QLatin1String("I2")))
            name = word;
        else
            continue;
        // The first column of a name wins if the header repeats it.
        if (!column.contains(name)) column.insert(name, c);
    }
    // The polarimetry layout needs no PX1 to PZ2, as its directions come from the POLAN lines.
    const QStringList needed = tas ? QStringList{"PX1", "PY1", "PZ1", "PX2", "PY2", "PZ2", "I1", "I2"}
                                   : QStringList{"I1", "I2"};
    for (const QString& n : needed)
        if (!column.contains(n)) {
            log(QStringLiteral("Polarization info incomplete for %1!"));
            return out;
        }
    if (!column.contains(QStringLiteral("PAL"))) {
        log(QStringLiteral("No PALs for %1!"));
        return out;
    }
    if (np != 3) log(QStringLiteral("No background correction for %1!"));

    // QMap keeps its keys sorted, which gives the settings their order; "-" sorts before the
    // letters, so "-x-y" comes before "xy".
    QMap<QString, Pal> pals;
    for (int r = i + 2; r < file.all.size() && !file.all[r].trimmed().isEmpty(); ++r) {
        // Numbers from the left up to the first word that is none, which counts as 0.
        std::vector<double> v;
        for (const QString& word : words(file.all[r])) {
            bool ok = false;
            const double x = word.toDouble(&ok);
            // An infinite flipper current or count ("inf", "nan", 1e999) is no measurement: the scan is
            // refused.
            if (datasets::nonFinite(word)) {
                log(QStringLiteral("Scan %1: line ") + QString::number(r + 1) +
                    QStringLiteral(" holds a value that is no finite number!"));
                // No setting has been added at this point, so the whole scan is dropped and not
                // just this row.
                return out;
            }
            v.push_back(ok ? x : 0.0);
            if (!ok) break;
        }
        // A row that is short, or was cut at a word that is no number, reads as 0 in the columns
        // it lacks.
        auto value = [&v, &column](const char* name) {
            const std::size_t at = std::size_t(column.value(QLatin1String(name), 0));
            return at < v.size() ? v[at] : 0.0;
        };
        const int point = truncated(value("PNT")), counts = truncated(value("CNTS"));
        Pal p;
        if (tas) {
            p.pIn = direction(truncated(value("PX1")), truncated(value("PY1")), truncated(value("PZ1")));
            p.pOut = direction(truncated(value("PX2")), truncated(value("PY2")), truncated(value("PZ2")));
            p.i1 = value("I1");
            p.i2 = value("I2");
        } else {
            // The length tells where the signs are. "xy" gives i1 = i2 = 1, the same channel of
            // key "xy"; "x-y" gives 1 and -1, the opposite channel of that key. "-xy" gives -1 and
            // -1, the same channel of "-x-y"; "-x-y" gives -1 and 1, its opposite channel.
            const QString text = palList.value(truncated(value("PAL")));
            if (text.size() == 2) {
                p.pIn = text.mid(0, 1);
                p.pOut = text.mid(1, 1);
                p.i1 = p.i2 = 1;
            } else if (text.size() == 4) {
                p.pIn = text.mid(1, 1);
                p.pOut = text.mid(3, 1);
                p.i1 = -1;
                p.i2 = 1;
            } else {
                QString bare = text;
                bare.remove(QLatin1Char('-'));
                p.pIn = bare.left(1);
                p.pOut = bare.right(1);
                p.i1 = text.startsWith(QLatin1Char('-')) ? -1 : 1;
                p.i2 = -1;
            }
        }
        p.numor = numor;
        p.h = h;
        p.k = k;
        p.l = l;
        p.T = T;
        p.date = date;
        p.time = time;
        const QString key = p.key();
        // The first row of a key supplies the record with its directions and header values; later
        // rows add only their counts.
        Pal& used = pals.contains(key) ? pals[key] : (pals[key] = p);
        const bool same = p.sameChannel(); // the row's channel, not that of the record kept
        if (np == 3) {
            // Points 1 and 3 are the backgrounds on either side of the peak at point 2. If a point
            // comes twice in one channel, the later row overwrites the earlier.
            if (point == 1) (same ? used.bg1Same : used.bg1Opp) = counts;
            if (point == 2) (same ? used.peakSame : used.peakOpp) = counts;
            if (point == 3) (same ? used.bg2Same : used.bg2Opp) = counts;
        } else if (np == 1) {
            // Backgrounds of 0 let complete() succeed and drop out of calcPol(): a peak of 100
            // then counts as 100 with an error of 10. For an np other than 1 or 3 no count is
            // stored and each setting ends up incomplete.
            used.bg1Same = used.bg1Opp = used.bg2Same = used.bg2Opp = 0;
            (same ? used.peakSame : used.peakOpp) = counts;
        }
    }
    if (pals.isEmpty()) log(QStringLiteral("Scan %1 holds no data rows!"));
    // The order of the tests matters: complete() keeps -1 out of calcPol(), and calcPol() has to
    // run before dpol and dR are looked at.
    for (auto it = pals.begin(); it != pals.end(); ++it) {
        Pal& p = it.value();
        const QString key = it.key();
        auto skip = [&log, &key](const QString& why) { log(QStringLiteral("Scan %1 ") + key + why); };
        if (!p.complete())
            skip(QStringLiteral(" incomplete!"));
        else if (p.pIn.isEmpty() || p.pOut.isEmpty())
            skip(QStringLiteral(": a polarisation direction is not along x, y or z!"));
        else if (!usableDate(p.date, p.time))
            skip(QStringLiteral(": no date and time of the form DD-Mon-YY HH:MM:SS!"));
        else if (!p.calcPol())
            skip(QStringLiteral(": the background-corrected counts give no polarisation!"));
        else if (!datasets::readsBackPositive(p.dpol, 4) || !datasets::readsBackPositive(p.dR, 4))
            // A line with an uncertainty of 0.0000 is one the polarimetry reader refuses.
            skip(QStringLiteral(": the counts give no uncertainty of the polarisation or flipping ratio!"));
        else
            out.settings.push_back(p);
    }
    return out;
}

Row rowOf(const Pal& p)
{
    auto shortest = [](double x) { return QString::number(x, 'g', 6); };
    // Rounded to 4 decimals, then cut to 6 significant digits: 0.66667 becomes "0.6667", but
    // 123.45678 becomes "123.457".
    auto four = [](double x) { return QString::number(std::round(x * 10000) / 10000, 'g', 6); };
    const QString sign = p.i1 < 0 ? QStringLiteral("-") : QStringLiteral("+");
    return {QString::number(p.numor), shortest(p.h), shortest(p.k), shortest(p.l), p.date, p.time, shortest(p.T),
            sign + p.pIn, sign + p.pOut, four(p.pol), four(p.dpol), four(p.R), four(p.dR)};
}

namespace {

// The decimals a cell's text holds ("1.0005": 4, "2.5e-5": 6), at least `least`: a typed value is
// written with every digit it has, and the column's own decimals otherwise.
int cellDecimals(const QString& text, int least)
{
    const QString t = text.trimmed();
    // Exponents have to be understood because rowOf() can write them: an h of 0.00001 is shown as
    // "1e-05", which gives 0 + 5 = 5 decimals.
    const int e = t.indexOf(QRegularExpression(QStringLiteral("[eE]")));
    const QString mantissa = e < 0 ? t : t.left(e);
    const int dot = mantissa.indexOf(QLatin1Char('.'));
    int decimals = dot < 0 ? 0 : int(mantissa.size()) - dot - 1;
    if (e >= 0) decimals -= t.mid(e + 1).toInt();
    // A positive exponent can push the count below zero ("1.5e3": 1 - 3 = -2); it is then raised
    // to `least`. The upper bound is 17.
    return std::clamp(decimals, least, 17);
}

QString cellField(int width, const QString& text, int least, double v)
{
    // Builds the format first: width 8 and 4 decimals give "%8.4f". More decimals can make the
    // field wider than `width`; field() still keeps it apart from its neighbour.
    return field(QString::asprintf("%%%d.%df", width, cellDecimals(text, least)).toLatin1().constData(), v);
}

} // namespace

bool fliLine(const Row& row, QString& line, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    bool ok = false;
    const int numor = row.numor.trimmed().toInt(&ok);
    if (!ok) return refuse(QStringLiteral("the numor \"%1\" is not an integer").arg(row.numor));
    // The order of texts, names and v is one and the same; the indices of v in the line below
    // depend on it.
    const QString* texts[] = {&row.h, &row.k, &row.l, &row.T, &row.pol, &row.dpol, &row.R, &row.dR};
    const char* names[] = {"h", "k", "l", "T", "pol", "dpol", "R", "dR"};
    double v[8];
    for (int i = 0; i < 8; ++i) {
        v[i] = texts[i]->trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return refuse(QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(names[i]), *texts[i]));
    }
    if (!usableDate(row.date, row.time))
        return refuse(QStringLiteral("the date \"%1\" and time \"%2\" are not DD/MM/YY and HH:MM:SS").arg(row.date, row.time));
    static const QRegularExpression dir(QStringLiteral("^[+-][xyz]$"));
    if (!dir.match(row.Pi).hasMatch() || !dir.match(row.Pf).hasMatch())
        return refuse(QStringLiteral("Pi \"%1\" and Pf \"%2\" need a sign and one of x, y, z").arg(row.Pi, row.Pf));
    // `line` is assigned only once every check has passed. Date, time, Pi and Pf go in as typed,
    // in the very form that was checked, with blanks of their own around them.
    line = field("%8i", numor) + cellField(8, row.h, 3, v[0]) + cellField(8, row.k, 3, v[1]) +
           cellField(8, row.l, 3, v[2]) + QLatin1Char(' ') + row.date + QLatin1Char(' ') + row.time +
           cellField(11, row.T, 2, v[3]) + QStringLiteral("  ") + row.Pi + QStringLiteral("  ") + row.Pf +
           cellField(11, row.pol, 4, v[4]) + cellField(10, row.dpol, 4, v[5]) + cellField(10, row.R, 4, v[6]) +
           cellField(10, row.dR, 4, v[7]);
    return true;
}

bool writeFli(const std::vector<Row>& rows, QByteArray& out, QString* why)
{
    QString text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QString line, reason;
        if (!fliLine(rows[r], line, &reason)) {
            // Counted from 1, as a reader counts the rows of the table.
            if (why) *why = QStringLiteral("Row %1: %2.").arg(r + 1).arg(reason);
            return false;
        }
        text += line + QLatin1Char('\n');
    }
    // Set only after the last row, so a refused row leaves `out` untouched and no partial list
    // gets out.
    out = text.toUtf8();
    return true;
}

} // namespace fliconv
