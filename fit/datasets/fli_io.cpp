#include "fli_io.h"
#include "int_io.h"
#include "registry.h"

#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace datasets {

// For -0.0 in "%8.3f" the padded text "   0.000" becomes "  -0.000": the sign takes the last blank
// before the digits, so the width stays 8.
QString field(const char* format, double value)
{
    QString s = QString::asprintf(format, value);
    // The toolkit's formatting drops the sign of a negative zero, which C's keeps (a star's -k of 0).
    if (value == 0.0 && std::signbit(value) && !s.contains(QLatin1Char('-'))) {
        int digit = 0;
        while (digit < s.size() && s.at(digit) == QLatin1Char(' ')) ++digit;
        // Without a leading blank there is no column to give up, so the sign makes the text one
        // character longer.
        if (digit > 0)
            s[digit - 1] = QLatin1Char('-');
        else
            s.prepend(QLatin1Char('-'));
    }
    // Words are found by the blanks between them. 1234.567 in "%8.3f" fills all 8 columns and
    // would merge with its left neighbour, so it gets a ninth character in front.
    if (s.isEmpty() || s.at(0) != QLatin1Char(' ')) s.prepend(QLatin1Char(' '));
    return s;
}

QString field(const char* format, int value)
{
    QString s = QString::asprintf(format, value);
    if (s.isEmpty() || s.at(0) != QLatin1Char(' ')) s.prepend(QLatin1Char(' '));
    return s;
}

namespace {

// Reads exactly two digits at pos. The size is tested before the characters are touched, so a
// short word gives false instead of an access past its end; value is then left as it was.
bool twoDigits(const QString& w, int pos, int& value)
{
    if (pos + 2 > w.size() || !w.at(pos).isDigit() || !w.at(pos + 1).isDigit()) return false;
    value = w.mid(pos, 2).toInt();
    return true;
}

std::time_t convertLocal(const QDate& d, const QTime& t)
{
    return static_cast<std::time_t>(QDateTime(d, t, Qt::LocalTime).toSecsSinceEpoch());
}

// Local date and time to seconds since the epoch; false for a date or time that does not exist. The
// conversion asks the time-zone rules, which costs more than reading a line, so the start of the last
// hour is kept when no change of the offset falls inside that hour.
bool localTime(int year, int month, int day, int hour, int minute, int second, std::time_t& out)
{
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // Must come before the key is formed: an invalid date has no usable Julian day, and an hour
    // such as 24 would fall into the next day's keys.
    if (!d.isValid() || !t.isValid()) return false;
    struct Hour
    {
        // The callers pass years from 2000 on, whose keys are large and positive, so -1 matches no
        // real hour and the first call always converts.
        qint64 key = -1;
        std::time_t start = 0;
    };
    // One remembered hour per thread, so concurrent readers need no lock.
    thread_local Hour last;
    // One number per local hour: consecutive hours differ by 1, also across midnight.
    const qint64 key = d.toJulianDay() * 24 + hour;
    if (key != last.key) {
        const std::time_t start = convertLocal(d, QTime(hour, 0, 0));
        // From hh:00:00 to hh:59:59 there are 3599 seconds unless the clock is changed in between.
        // In such an hour adding minutes to the start would be wrong, so the time is converted
        // directly and the hour is not remembered.
        if (convertLocal(d, QTime(hour, 59, 59)) - start != 3599) {
            out = convertLocal(d, t);
            return true;
        }
        last.key = key;
        last.start = start;
    }
    // For 14:25:10 this adds 25 * 60 + 10 = 1510 seconds to the start of hour 14.
    out = last.start + 60 * minute + second;
    return true;
}

bool direction(const QString& w, Eigen::Vector3d& v)
{
    if (w.size() != 2) return false;
    const QChar s = w.at(0);
    if (s != QLatin1Char('+') && s != QLatin1Char('-')) return false;
    return directionOf(w, v);
}

// An empty line counts as blank too. readFli relies on this both to refuse an empty first line and
// to find the end of the data.
bool isBlank(const QString& line)
{
    for (QChar c : line)
        if (!c.isSpace()) return false;
    return true;
}

// Splits at the space character alone, so words parted by a tab count as one. Runs of spaces count
// as a single gap.
int spaceWords(const QString& line)
{
    return line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

// Takes its values by position: word 3 (from 0) is the name, 6 the cell constant, 7 the
// polarisation, 10 to 12 day, month and year, 14 the time. The other words are not looked at. cell
// is written only after all checks have passed.
Outcome cellLine(const QString& line, int index, He3Cell& cell)
{
    const QStringList w = words(line);
    // Word 14 is the last one used; further words are allowed.
    if (w.size() < 15)
        return refuse(0, QStringLiteral("a cell line needs 15 words, this one has %1").arg(w.size()));
    double constant, first;
    if (!number(w[6], constant))
        return refuse(0, QStringLiteral("cell constant \"%1\" is not a number").arg(w[6]));
    if (!number(w[7], first))
        return refuse(0, QStringLiteral("polarisation \"%1\" is not a number").arg(w[7]));
    int dd, mm, yy;
    // Only the year is range-checked here, to keep 2000 + yy within 2000-2099. Whether day and
    // month exist is decided by localTime.
    if (!integer(w[10], dd) || !integer(w[11], mm) || !integer(w[12], yy) || yy < 0 || yy > 99)
        return refuse(
            0, QStringLiteral("cell date \"%1 %2 %3\" is not day, month, year").arg(w[10], w[11], w[12]));
    int h, m;
    const QString& t = w[14];
    if (t.size() != 5 || !twoDigits(t, 0, h) || !twoDigits(t, 3, m))
        return refuse(0, QStringLiteral("cell time \"%1\" is not hh:mm").arg(t));
    std::time_t start = 0;
    if (!localTime(2000 + yy, mm, dd, h, m, 0, start))
        return refuse(0, QStringLiteral("cell date and time do not exist"));
    // Starting from a fresh cell leaves the calibration points and decay parameters empty until
    // calibrateCells fills them.
    cell = He3Cell();
    cell.number = index;
    cell.name = w[3];
    cell.cellConstant = constant;
    cell.firstPolarisation = first;
    cell.startTime = start;
    Outcome ok;
    ok.ok = true;
    return ok;
}

// The two lists run in parallel: word at[i] goes to the i-th target. They must be equally long,
// since only the first one ends the loop. Targets before a word that is not a number have already
// been written when this refuses.
Outcome numbers(const QStringList& w, const std::initializer_list<int>& at,
                const std::initializer_list<double*>& to)
{
    auto p = to.begin();
    for (int i : at) {
        if (!number(w[i], **p))
            return refuse(0, QStringLiteral("word %1 \"%2\" is not a number").arg(i + 1).arg(w[i]));
        ++p;
    }
    Outcome ok;
    ok.ok = true;
    return ok;
}

// The record may be partly filled when this refuses; readFli then drops it and ends the reading.
Outcome snpLine(const QString& line, Rawdata& r)
{
    const QStringList w = words(line);
    if (w.size() < 13)
        return refuse(0, QStringLiteral("an SNP line needs 13 words, this one has %1").arg(w.size()));
    if (!integer(w[0], r.numor))
        return refuse(0, QStringLiteral("run number \"%1\" is not an integer").arg(w[0]));
    // Words 4 and 5 (date, time) and 7 and 8 (directions) are left out here because they are not
    // plain numbers; they are read below.
    Outcome o = numbers(w, {1, 2, 3, 6, 9, 10, 11, 12},
                        {&r.h, &r.k, &r.l, &r.temperature, &r.pol, &r.dpol, &r.R, &r.dR});
    if (!o.ok) return o;
    if (!snpDateTime(w[4], w[5], r.measured))
        return refuse(0, QStringLiteral("date and time \"%1 %2\" are not dd/mm/yy hh:mm:ss").arg(w[4], w[5]));
    if (!direction(w[7], r.Pin))
        return refuse(0, QStringLiteral("incident direction \"%1\" is not one of +x ... -z").arg(w[7]));
    if (!direction(w[8], r.Pout))
        return refuse(0, QStringLiteral("analysed direction \"%1\" is not one of +x ... -z").arg(w[8]));
    // The fit divides by it: a record without a positive uncertainty cannot take part.
    if (!(r.dpol > 0))
        return refuse(0, QStringLiteral("the uncertainty %1 of the polarisation is not positive").arg(w[10]));
    Outcome ok;
    ok.ok = true;
    return ok;
}

// Undoes what writeFliFr does with an empty note, where "-" holds the place so that the word count
// stays the same.
QString note(const QString& w)
{
    return w == QLatin1String("-") ? QString() : w;
}

// Reads a flipping-ratio line. Unlike the SNP parser it wants an exact word count, because the
// count tells whether the counting time is there.
Outcome frLine(const QString& line, Rawdata& r)
{
    const QStringList w = words(line);
    // 14 words: lines of earlier writers, without the counting time.
    if (w.size() != 15 && w.size() != 14)
        return refuse(0,
                      QStringLiteral("a flipping-ratio line needs 15 words, this one has %1").arg(w.size()));
    if (!integer(w[0], r.numor))
        return refuse(0, QStringLiteral("run number \"%1\" is not an integer").arg(w[0]));
    Outcome o = numbers(w, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                        {&r.h, &r.k, &r.l, &r.omega, &r.gamma, &r.nu, &r.R, &r.dR, &r.temperature,
                         &r.auxValue1, &r.auxValue2});
    if (!o.ok) return o;
    // The negated comparison also refuses NaN, which "dR <= 0" would let through.
    if (!(r.dR > 0))
        return refuse(0, QStringLiteral("the uncertainty %1 of the flipping ratio is not positive").arg(w[8]));
    // Index of the date note: 12 in a line of 14 words. With 15 words the counting time sits at
    // 12, so the notes move to 13 and 14.
    int n = 12;
    if (w.size() == 15) {
        o = numbers(w, {12}, {&r.countingTime});
        if (!o.ok) return o;
        n = 13;
    }
    r.date = note(w[n]);
    r.time = note(w[n + 1]);
    Outcome ok;
    ok.ok = true;
    return ok;
}

} // namespace

// Expects digit pairs at positions 0, 3 and 6 of both texts: "05/11/23" and "14:25:10" give 5
// November 2023, 14:25:10 local time. out is written only when the result is true.
bool snpDateTime(const QString& date, const QString& time, std::time_t& out)
{
    int dd, mm, yy, h, m, s;
    if (date.size() != 8 || time.size() != 8) return false;
    if (!twoDigits(date, 0, dd) || !twoDigits(date, 3, mm) || !twoDigits(date, 6, yy)) return false;
    if (!twoDigits(time, 0, h) || !twoDigits(time, 3, m) || !twoDigits(time, 6, s)) return false;
    return localTime(2000 + yy, mm, dd, h, m, s, out);
}

// Stops at the first refused line. The records and cells collected so far stay in local variables
// and reach the result only at the end, so a refused file never hands over part of its data.
FliRead readFli(const QByteArray& bytes, const QString& path, const SetValues& set, const MagMode* phase)
{
    FliRead out;
    const Lines all(bytes);
    if (all.isEmpty() || isBlank(all.first())) {
        out.outcome = refuse(1, QStringLiteral("First line of fli-file is empty!"));
        return out;
    }
    const QString& first = all.first();
    const QStringList firstWords = words(first);
    const int count = spaceWords(first);
    // "New" has to be tested before the count is compared: a cell line has at least 15 words and
    // would otherwise be taken for a flipping-ratio line. A data line with 13 words means SNP,
    // more means FR, fewer is refused.
    if (firstWords.first() == QLatin1String("New") || count == 13)
        out.variant = QStringLiteral("SNP");
    else if (count > 13)
        out.variant = QStringLiteral("FR");
    else {
        out.outcome = refuse(1, QStringLiteral("Wrong file format!"));
        return out;
    }
    const bool snp = out.variant == QLatin1String("SNP");
    Dataset records;
    records.reserve(static_cast<size_t>(all.size()));
    std::vector<He3Cell> cells;
    QStringList reflections;
    QSet<QString> seen;
    // Starts again at the first line, which so far has only served to choose the variant.
    for (int i = 0; i < all.size(); ++i) {
        const QString& line = all[i];
        // A blank line ends the data; whatever follows it is not read.
        if (isBlank(line)) break;
        if (line.startsWith(QLatin1Char('!'))) continue;
        if (snp && line.startsWith(QLatin1String("New"))) {
            He3Cell c;
            // The size before the push is the 0-based place this cell is about to get.
            const Outcome o = cellLine(line, static_cast<int>(cells.size()), c);
            if (!o.ok) {
                out.outcome = refuse(i + 1, o.message);
                return out;
            }
            cells.push_back(c);
            continue;
        }
        Rawdata r;
        const Outcome o = snp ? snpLine(line, r) : frLine(line, r);
        if (!o.ok) {
            out.outcome = refuse(i + 1, o.message);
            return out;
        }
        r.path = path;
        if (snp) {
            // Number of cell lines seen so far, which is the 1-based index of the current cell; 0
            // means that no cell line came before. calibrateCells reads it as cells[cellIndex -
            // 1].
            r.cellIndex = static_cast<int>(cells.size());
            // Without a star there is nothing to check against: every record stays.
            if (!starIndices(phase, r)) {
                // A dropped record is counted for the message below and does not enter the list of
                // reflections.
                ++out.outsideStar;
                continue;
            }
            const QString text = hklText(r);
            // The set answers quickly whether the reflection is known; the list keeps the order of
            // first appearance, which a QSet does not.
            if (!seen.contains(text)) {
                seen.insert(text);
                reflections << text;
            }
        }
        records.push_back(r);
    }
    if (records.empty()) {
        out.outcome =
            refuse(0, out.outsideStar > 0
                          ? QStringLiteral("No reflection of the file lies on the propagation-vector star.")
                          : QStringLiteral("The file holds no data line."));
        return out;
    }
    applySetValues(records, set);
    // Done after the per-set values, so that 1.0 is what flipping-ratio records end up with.
    if (!snp)
        for (Rawdata& r : records)
            r.cellEfficiency = 1.0;
    out.records = std::move(records);
    out.cells = std::move(cells);
    out.reflections = reflections;
    out.outcome.ok = true;
    return out;
}

namespace {

// The comparison is exact, with no tolerance. A direction read as "-x" holds negative zeros in y
// and z, but these compare equal to 0 and still match. The texts bring their own leading blanks,
// and an empty result means no axis matched.
QString directionText(const Eigen::Vector3d& v)
{
    static const struct
    {
        Eigen::Vector3d v;
        const char* text;
    } axes[] = {{{1, 0, 0}, "  +x"},  {{-1, 0, 0}, "  -x"}, {{0, 1, 0}, "  +y"},
                {{0, -1, 0}, "  -y"}, {{0, 0, 1}, "  +z"},  {{0, 0, -1}, "  -z"}};
    for (const auto& a : axes)
        if (v == a.v) return QString::fromLatin1(a.text);
    return QString();
}

// A note must come back as exactly one word, or the word count in frLine would be off. The last
// test also refuses a word with blanks around it.
bool singleWord(const QString& s)
{
    return !s.isEmpty() && words(s).size() == 1 && words(s).first() == s;
}

Outcome fine()
{
    Outcome o;
    o.ok = true;
    return o;
}

} // namespace

// Writes no "New" line, so records read back from this text have cellIndex 0.
Outcome writeFliSnp(const Dataset& set, QByteArray& out)
{
    if (set.empty()) return refuse(0, QStringLiteral("The data set holds no record."));
    QString text;
    for (size_t i = 0; i < set.size(); ++i) {
        const Rawdata& r = set[i];
        const QString pin = directionText(r.Pin), pout = directionText(r.Pout);
        if (pin.isEmpty() || pout.isEmpty())
            return refuse(
                0, QStringLiteral("Record %1: the polarisation directions are not along +-x, +-y or +-z, "
                                  "which a .fli file cannot hold.")
                       .arg(i + 1));
        // The reader asks for a positive uncertainty of the polarisation.
        if (const int decimals = recordDecimals(r.dpol, 10, 4); !readsBackPositive(r.dpol, decimals))
            return refuseUnwritableUncertainty(i + 1, r.dpol, decimals, QStringLiteral("polarisation"));
        // Local time, because the reader takes the written date and time as local.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(r.measured), Qt::LocalTime);
        const int year = when.date().year();
        // The reader puts 20 before the two digits, so 1999 would come back as 2099.
        if (year < 2000 || year > 2099)
            return refuse(0, QStringLiteral("Record %1: the year %2 cannot be written with two digits.")
                                 .arg(i + 1)
                                 .arg(year));
        const QString date =
            QString::asprintf("%02d/%02d/%02d", when.date().day(), when.date().month(), year % 100);
        const QString time = QString::asprintf("%02d:%02d:%02d", when.time().hour(), when.time().minute(),
                                               when.time().second());
        // Thirteen words in the order snpLine expects. The count matters as well: readFli
        // recognises the variant by 13 words in the first line.
        text += field("%8i", r.numor) + field("%8.3f", r.h) + field("%8.3f", r.k) + field("%8.3f", r.l) +
                QLatin1Char(' ') + date + QLatin1Char(' ') + time + field("%11.2f", r.temperature) + pin +
                // Seven significant figures in the columns of four decimals: computed from counts.
                pout + recordField(r.pol, 11, 4) + recordField(r.dpol, 10, 4) + recordField(r.R, 10, 4) +
                recordField(r.dR, 10, 4) + QLatin1Char('\n');
    }
    out = text.toUtf8();
    return fine();
}

Outcome writeFliFr(const Dataset& set, QByteArray& out)
{
    if (set.empty()) return refuse(0, QStringLiteral("The data set holds no record."));
    QString text;
    for (size_t i = 0; i < set.size(); ++i) {
        const Rawdata& r = set[i];
        // The placeholder keeps the line at 15 words when a note is empty.
        const QString d = r.date.isEmpty() ? QStringLiteral("-") : r.date;
        const QString t = r.time.isEmpty() ? QStringLiteral("-") : r.time;
        // Checks the uncertainty with the same width and decimals as the field written below; the
        // two must stay equal for the check to mean anything.
        if (const int decimals = recordDecimals(r.dR, 10, 4); !readsBackPositive(r.dR, decimals))
            return refuseUnwritableUncertainty(i + 1, r.dR, decimals, QStringLiteral("flipping ratio"));
        // A note that is itself "-" is refused because the reader would turn it into an empty one.
        if (!singleWord(d) || !singleWord(t) || r.date == QLatin1String("-") || r.time == QLatin1String("-"))
            return refuse(0, QStringLiteral("Record %1: the notes \"%2\" and \"%3\" must be single words.")
                                 .arg(i + 1)
                                 .arg(r.date, r.time));
        // Fifteen words, in the order frLine reads them.
        text += field("%8i", r.numor) + field("%8.3f", r.h) + field("%8.3f", r.k) + field("%8.3f", r.l) +
                field("%8.2f", r.omega) + field("%8.2f", r.gamma) + field("%8.2f", r.nu) +
                recordField(r.R, 10, 4) + recordField(r.dR, 10, 4) + field("%10.2f", r.temperature) +
                field("%10.3f", r.auxValue1) + field("%8.2f", r.auxValue2) + field("%10.2f", r.countingTime) +
                QLatin1Char(' ') + d + QLatin1Char(' ') + t + QLatin1Char('\n');
    }
    out = text.toUtf8();
    return fine();
}

Outcome writeIntFr(const Dataset& set, const MagMode* phase, QByteArray& out)
{
    if (set.empty()) return refuse(0, QStringLiteral("The data set holds no record."));
    if (!phase) return refuse(0, QStringLiteral("A phase is needed for the angles to the vertical axis."));
    // The header has room for one wavelength, polarisation and UB matrix. Those of the other
    // records are not compared with it.
    const Rawdata& first = set.front();
    QString text = QStringLiteral("TITLE   Quorvex merged data file\n(3i4,2f10.6,i5,f8.5,3f8.2,a)\n"
                                  "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf\n");
    // Values follow the names in the "!" line; the one polarisation serves for both Polarp and
    // Polarm.
    text += field("%9.5f", first.wavelength) + field("%5i", 2) + field("%8i", 0) +
            field("%12.4f", first.polarization) + field("%10.4f", first.polarization) + field("%5i", 1) +
            field("%7i", 0) + field("%8i", 0) + QLatin1Char('\n');
    for (int row = 0; row < 3; ++row)
        text += field("%13.7f", first.UBmatrix(row, 0)) + field("%13.7f", first.UBmatrix(row, 1)) +
                field("%13.7f", first.UBmatrix(row, 2)) + QLatin1Char('\n');
    // All uncertainties are checked before the first reflection line is formed, so the loop below
    // has no way to fail.
    for (size_t i = 0; i < set.size(); ++i)
        if (const int decimals = recordDecimals(set[i].dR, 10, 6); !readsBackPositive(set[i].dR, decimals))
            return refuseUnwritableUncertainty(i + 1, set[i].dR, decimals, QStringLiteral("flipping ratio"));
    for (const Rawdata& r : set) {
        // calcQangle gives degrees, hence the conversion: 30 degrees gives sin 0.5 and a written
        // value of 0.25000.
        const double psi = phase->calcQangle(r.hklVector(), r.verticalAxis);
        const double s = std::sin(psi * M_PI / 180.0);
        // An angle that is not finite is written as 0, which keeps "nan" out of a numeric column.
        const double s2 = std::isfinite(s) ? s * s : 0.0;
        // Follows the format in the second title line: three i4 indices, two f10.6 values, i5,
        // f8.5 and three f8.2.
        text += field("%4i", makeInt(r.h)) + field("%4i", makeInt(r.k)) + field("%4i", makeInt(r.l)) +
                recordField(r.R, 10, 6) + recordField(r.dR, 10, 6) + field("%5i", 1) + field("%8.5f", s2) +
                field("%8.2f", 0.0) + field("%8.2f", 0.0) + field("%8.2f", 0.0) + QLatin1Char('\n');
    }
    out = text.toUtf8();
    return fine();
}

// The suffix matters only for flipping ratios; an SNP set is written as such whatever the target
// is called. The comparison is case-sensitive, so "FLI" is refused.
Outcome writePolarisationSet(const Dataset& set, bool flippingRatios, const QString& target,
                             const MagMode* phase, QByteArray& out)
{
    if (!flippingRatios) return writeFliSnp(set, out);
    if (target.endsWith(QLatin1String("fli"))) return writeFliFr(set, out);
    if (target.endsWith(QLatin1String("int"))) return writeIntFr(set, phase, out);
    return refuse(
        0, QStringLiteral("Flipping ratios are saved as .fli or .int files; \"%1\" is neither.").arg(target));
}

} // namespace datasets
