// Readers of the pattern-file formats. Every reader collects into locals and changes the pattern only on
// success, so a damaged file leaves the pattern exactly as it was.

#include "powderpattern.h"

#include "regularfile.h"

#include <QByteArray>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Line access: a line runs up to a line feed, which is not part of it, and neither is a carriage return
// before the line feed (or before the end of the file), so that a file with CRLF line ends reads like one
// with LF ends. `ended` tells that the line was not closed by a line feed, that is, reading it reached the
// end of the file.
class LineReader
{
public:
    bool open(const QString& name, QString* why)
    {
        return regularfile::readRegularFile(name, regularfile::kPatternLimit, data_, why);
    }
    QString next(bool& ended)
    {
        if (pos_ >= data_.size()) {
            ended = true;
            return QString();
        }
        const int lf = data_.indexOf('\n', pos_);
        QByteArray raw;
        if (lf < 0) {
            raw = data_.mid(pos_);
            pos_ = data_.size();
            ended = true;
        } else {
            raw = data_.mid(pos_, lf - pos_);
            pos_ = lf + 1;
            ended = false;
        }
        if (raw.endsWith('\r')) raw.chop(1);
        return QString::fromUtf8(raw);
    }
    QString next()
    {
        bool ended;
        return next(ended);
    }
    bool atEnd() const { return pos_ >= data_.size(); }
    // Whether nothing but white space follows the lines read so far.
    bool restIsBlank() const
    {
        for (int i = pos_; i < data_.size(); ++i)
            if (!QChar::isSpace(uchar(data_.at(i)))) return false;
        return true;
    }

private:
    QByteArray data_;
    int pos_ = 0;
};

// Characters a to b (counted from 1) of a line; cut at the line's end.
QString field(const QString& line, int a, int b)
{
    if (a > line.size()) return QString();
    return line.mid(a - 1, b - a + 1);
}

bool toNumber(const QString& text, double& v)
{
    bool ok = false;
    const double r = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(r)) return false;
    v = r;
    return true;
}

// A header line of the own format: its labelled form (capturing its values in order), and the columns of
// each value and the least length in the layout of older files.
struct HeaderLine
{
    QRegularExpression labelled;
    std::vector<std::pair<int, int>> columns; // first and last, counted from 1
    int leastLength;
};

// The values of a header line, each the word after its label: a value with more digits than its columns
// moves the ones after it. A line without those labels is read by its columns, as older files were
// written. False, with the reason, when such a line is shorter than its columns or a value is no number.
bool headerValues(const QString& line, int lineNo, const HeaderLine& layout, std::vector<double*> values,
                  QString* why)
{
    const QRegularExpressionMatch m = layout.labelled.match(line);
    if (!m.hasMatch() && line.size() < layout.leastLength) {
        *why = QStringLiteral("line %1: the %2 line has neither its labels nor its %3 columns")
                   .arg(lineNo)
                   .arg(line.left(4))
                   .arg(layout.leastLength);
        return false;
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        const auto [first, last] = layout.columns[k];
        const QString text = m.hasMatch() ? m.captured(int(k) + 1) : field(line, first, last);
        if (!toNumber(text, *values[k])) {
            *why = QStringLiteral("line %1: \"%2\" in the %3 line is no number")
                       .arg(lineNo)
                       .arg(text.trimmed(), line.left(4));
            return false;
        }
    }
    return true;
}

const HeaderLine& waveLine()
{
    static const HeaderLine l{
        QRegularExpression(
            QStringLiteral("^WAVE\\s+L1\\s*=\\s*(\\S+)\\s+L2\\s*=\\s*(\\S+)\\s+ratio\\s*=\\s*(\\S+)\\s*$")),
        {{16, 22}, {32, 38}, {49, 55}},
        55};
    return l;
}

// D1 and D2 (the fit window wrote DX and DY).
const HeaderLine& tofLine()
{
    static const HeaderLine l{
        QRegularExpression(QStringLiteral("^TOFD\\s+D[1X]\\s*=\\s*(\\S+)\\s+D[2Y]\\s*=\\s*(\\S+)\\s*$")),
        {{16, 24}, {32, 40}},
        39};
    return l;
}

const HeaderLine& temperatureLine()
{
    static const HeaderLine l{
        QRegularExpression(QStringLiteral(
            "^TEMP\\s+Tset\\s*=\\s*(\\S+)\\s+Treg\\s*=\\s*(\\S+)\\s+Tsamp\\s*=\\s*(\\S+)\\s*$")),
        {{16, 22}, {32, 38}, {49, 55}},
        55};
    return l;
}

const HeaderLine& compositionLine()
{
    static const HeaderLine l{
        QRegularExpression(QStringLiteral("^COMP\\s+x\\s*=\\s*(\\S+)\\s*$")), {{16, 22}}, 22};
    return l;
}

// A data row: its three words, or (older files, whose wide numbers may run together) its columns.
bool rowValues(const QString& line, double& x, double& y, double& s)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() == 3 && toNumber(w[0], x) && toNumber(w[1], y) && toNumber(w[2], s)) return true;
    return toNumber(field(line, 5, 17), x) && toNumber(field(line, 18, 30), y) &&
           toNumber(field(line, 31, 43), s);
}

double lenient(const QString& text)
{
    double v = 0.0;
    return toNumber(text, v) ? v : 0.0;
}

bool toInteger(const QString& text, int& v)
{
    bool ok = false;
    const int r = text.trimmed().toInt(&ok);
    if (!ok) return false;
    v = r;
    return true;
}

QStringList words(const QString& line)
{
    return line.simplified().split(' ', Qt::SkipEmptyParts);
}

// Point counts derived from file values, kept within int range.
int boundedCount(double v)
{
    if (!(v > 0.0)) return 0;
    return v >= double(INT_MAX / 2) ? INT_MAX / 2 : int(v);
}

struct Points
{
    QVector<double> x, y, s;
    QVector<int> lines;  // the file line of each point, where the format has one row per point
    QStringList notices; // what the reader tells beside the points
    void add(double xv, double yv, double sv)
    {
        x.append(xv);
        y.append(yv);
        s.append(sv);
    }
    void add(double xv, double yv, double sv, int line)
    {
        add(xv, yv, sv);
        lines.append(line);
    }
    int size() const { return x.size(); }
    QString where(int i) const
    {
        if (i < lines.size()) return QStringLiteral("line %1").arg(lines[i]);
        return QStringLiteral("point %1 (x = %2)").arg(i + 1).arg(x[i]);
    }
};

// The points whose sigma is not above 0: the fit weighs each point by 1/sigma², so it refuses them where
// they are fitted; nothing here changes them (a negative sigma is not turned into its size).
QStringList sigmaNotices(const Points& pts)
{
    struct Kind
    {
        const char* what;
        bool (*is)(double);
        int count = 0;
        int first = -1;
    };
    Kind kinds[] = {{"sigma 0", [](double v) { return v == 0.0; }},
                    {"a negative sigma", [](double v) { return v < 0.0; }},
                    {"a sigma that is no number", [](double v) { return !std::isfinite(v); }}};
    for (int i = 0; i < pts.size(); ++i)
        for (Kind& k : kinds)
            if (k.is(pts.s[i]) && k.count++ == 0) k.first = i;
    QStringList out;
    for (const Kind& k : kinds) {
        if (k.count == 0) continue;
        const double v = pts.s[k.first];
        QString text = pts.where(k.first) + QStringLiteral(": ") + QLatin1String(k.what);
        if (v != 0.0) text += QStringLiteral(" (%1)").arg(v);
        if (k.count > 1) text += QStringLiteral(", the first of %1 such points").arg(k.count);
        out << text + QStringLiteral("; kept as read, and the fit refuses such points unless they lie in an "
                                     "excluded region");
    }
    return out;
}

// A row that is not data, shown as the notices show it: at most 40 characters.
QString shownRow(const QString& line)
{
    const QString t = line.trimmed();
    return t.size() > 40 ? t.left(40) + QStringLiteral("...") : t;
}

QString dataEndText(int lineNo, const QString& why, const Points& pts)
{
    return QStringLiteral("line %1: %2; the data end here: %3 points were read (lines %4 to %5)")
        .arg(lineNo)
        .arg(why)
        .arg(pts.size())
        .arg(pts.lines.front())
        .arg(pts.lines.back());
}

// Where the rows of a one-row-per-point format end before the file does (`holds`: what a row holds).
QString dataEndNotice(const QString& line, int lineNo, const Points& pts, const QString& holds)
{
    const QString shown = shownRow(line);
    return dataEndText(lineNo,
                       shown.isEmpty() ? QStringLiteral("a blank line")
                                       : QStringLiteral("\"%1\" holds no %2").arg(shown, holds),
                       pts);
}

// The x of a pattern ascend (its ranges, steps and reflections are found by position): false, with the
// first point that does not lie above the one before it, where one does not.
bool ascends(const Points& pts, QString* why)
{
    for (int i = 1; i < pts.size(); ++i)
        if (!(pts.x[i] > pts.x[i - 1])) {
            if (why)
                *why = QStringLiteral("%1: x = %2 does not lie above the x before it, %3 (%4): the x of a pattern "
                                      "must ascend")
                           .arg(pts.where(i))
                           .arg(QString::number(pts.x[i], 'g', QLocale::FloatingPointShortest),
                                QString::number(pts.x[i - 1], 'g', QLocale::FloatingPointShortest))
                           .arg(pts.where(i - 1));
            return false;
        }
    return true;
}

void storePoints(PowderPattern& p, Points& pts)
{
    const QStringList notices = pts.notices + sigmaNotices(pts);
    p.fileNotice = notices.join(QLatin1Char('\n'));
    p.x = std::move(pts.x);
    p.y = std::move(pts.y);
    p.sigma = std::move(pts.s);
}

bool isComment(const QString& line)
{
    return !line.isEmpty() && (line.at(0) == QLatin1Char('!') || line.at(0) == QLatin1Char('#'));
}

// Why a step cannot build a grid from `first` to `last` (empty when it can): the readers take steps from
// 0.0001 to 1000 (`highest`; some formats set no upper bound) over a rising range.
QString stepProblem(double first, double step, double last, double highest = 1000.0)
{
    if (step < 0.0001)
        return QStringLiteral("the step %1 is below 0.0001, the smallest the readers take").arg(step);
    if (step > highest)
        return QStringLiteral("the step %1 is above %2, the largest the readers take").arg(step).arg(highest);
    if (!(first < last))
        return QStringLiteral("the last position %1 is not above the first, %2").arg(last).arg(first);
    return QString();
}

// The header line of the free format: first position, step and last position. False, with the reason
// where the line holds three numbers, when they make no grid.
bool freeHeader(const QString& line, double& first, double& step, double& last, QString* why = nullptr)
{
    const QStringList w = words(line);
    if (w.size() < 3) return false;
    if (!toNumber(w[0], first) || !toNumber(w[1], step) || !toNumber(w[2], last)) return false;
    const QString problem = stepProblem(first, step, last);
    if (why) *why = problem;
    return problem.isEmpty();
}

bool hasDigit(const QString& line)
{
    for (QChar ch : line)
        if (ch.isDigit()) return true;
    return false;
}

} // namespace

int PowderPattern::openFileType0()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    QString t = title;
    double l1 = lambda, l2 = lambda2, rt = ratio, dX = deltaX, dY = deltaY, ts = Tset, tr = Treg, tsa = Tsamp,
           comp = composition;
    bool ended = false;
    QString line = in.next(ended);
    int lineNo = 1;
    QString why;
    while (!line.startsWith("DATA")) {
        if (ended) {
            fileErrorReason = QStringLiteral("no DATA line ends the header");
            return -1;
        }
        bool ok = true;
        if (line.startsWith("TITLE")) {
            t = line.size() >= 9 ? line.mid(8) : QString();
        } else if (line.startsWith("WAVE")) {
            ok = headerValues(line, lineNo, waveLine(), {&l1, &l2, &rt}, &why);
        } else if (line.startsWith("TOFD")) {
            ok = headerValues(line, lineNo, tofLine(), {&dX, &dY}, &why);
        } else if (line.startsWith("TEMP")) {
            ok = headerValues(line, lineNo, temperatureLine(), {&ts, &tr, &tsa}, &why);
        } else if (line.startsWith("COMP")) {
            ok = headerValues(line, lineNo, compositionLine(), {&comp}, &why);
        }
        if (!ok) {
            fileErrorReason = why;
            return -1;
        }
        line = in.next(ended);
        ++lineNo;
    }
    if (ended) {
        fileErrorReason = QStringLiteral("line %1: the file ends on the DATA line").arg(lineNo);
        return -1;
    }
    Points pts;
    line = in.next(ended);
    int rowLine = lineNo + 1;
    const bool noRows = ended;
    while (!ended) {
        double xv, yv, sv;
        if (!rowValues(line, xv, yv, sv)) break;
        pts.add(xv, yv, sv, rowLine);
        line = in.next(ended);
        ++rowLine;
    }
    // The first row that does not convert ends the data; unless only blank lines follow, the person
    // learns that the file goes on. So does a last row without its line break, which is not read.
    const bool stopped = !ended && !(line.trimmed().isEmpty() && in.restIsBlank());
    if (pts.size() > 0 && (stopped || !line.trimmed().isEmpty())) {
        const QString shown = shownRow(line);
        const QString why =
            stopped ? (shown.isEmpty() ? QStringLiteral("a blank line")
                                       : QStringLiteral("\"%1\" holds no x, counts and sigma").arg(shown))
                    : QStringLiteral("the last row has no line break and is not read");
        pts.notices << dataEndText(rowLine, why, pts);
    }
    if (pts.size() == 0) {
        // A last row without its line break is not read.
        fileErrorReason =
            noRows ? QStringLiteral("line %1: no data rows (each ended by a line break) follow the DATA line")
                         .arg(lineNo)
                   : QStringLiteral("line %1: the first row after the DATA line holds no x, counts and sigma")
                         .arg(lineNo + 1);
        return -1;
    }
    if (!ascends(pts, &fileErrorReason)) return -1;
    title = t;
    lambda = l1;
    lambda2 = l2;
    ratio = rt;
    deltaX = dX;
    deltaY = dY;
    Tset = ts;
    Treg = tr;
    Tsamp = tsa;
    composition = comp;
    storePoints(*this, pts);
    return 0;
}

int PowderPattern::openFileType1()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    auto dataParts = [](const QString& line, QVector<double>& vals) {
        vals.clear();
        const QStringList w = words(line);
        if (w.isEmpty()) return false;
        for (const QString& part : w) {
            double v;
            if (!toNumber(part, v)) return false;
            vals.append(v);
        }
        return true;
    };
    QString t = title;
    double tsa = Tsamp, tr = Treg, ts = Tset;
    double xFactor = 1.0, yFactor = 1.0;
    bool ended = false;
    QString line = in.next(ended);
    int lineNo = 1;
    QVector<double> vals;
    while (!dataParts(line, vals)) {
        if (ended) return -1;
        const int xy = line.indexOf("XYDATA");
        if (xy >= 0) {
            t = line.mid(xy + 7);
        } else if (line.contains("TEMP", Qt::CaseInsensitive)) {
            QStringList w = words(line);
            int k = 0;
            while (k < w.size() && !w[k].contains("TEMP", Qt::CaseInsensitive))
                ++k;
            w = w.mid(k + 1);
            if (w.size() == 3) {
                tsa = lenient(w[0]);
                tr = lenient(w[1]);
                ts = lenient(w[2]);
            }
        } else if (line.contains("INTER")) {
            QStringList w = words(line);
            int k = 0;
            while (k < w.size() && !w[k].contains("INTER"))
                ++k;
            w = w.mid(k + 1);
            double f1, f2;
            if (w.size() >= 2 && toNumber(w[0], f1) && toNumber(w[1], f2)) {
                xFactor = std::trunc(f1);
                yFactor = std::trunc(f2);
            }
        }
        line = in.next(ended);
        ++lineNo;
    }
    Points pts;
    int sigmaOne = 0, firstSigmaOne = 0;
    bool stopped = false;
    for (;;) {
        if (!dataParts(line, vals)) {
            // The first row that is not data ends them; blank lines up to the file's end say nothing.
            stopped = !(line.trimmed().isEmpty() && in.restIsBlank());
            break;
        }
        if (vals.size() == 2) {
            const double count = vals[1] * yFactor;
            double s = std::sqrt(count);
            if (std::fabs(s) < 1e-6) {
                // Counts near 0 would weigh without bound; sigma 1 is what such points always got.
                s = 1.0;
                if (sigmaOne++ == 0) firstSigmaOne = lineNo;
            }
            pts.add(vals[0] * xFactor, count, s, lineNo);
        } else if (vals.size() == 3) {
            pts.add(vals[0], vals[1], vals[2], lineNo);
        }
        if (ended) break;
        line = in.next(ended);
        ++lineNo;
    }
    if (pts.size() == 0) return -1;
    if (stopped) pts.notices << dataEndNotice(line, lineNo, pts, QStringLiteral("x and counts"));
    if (sigmaOne > 0)
        pts.notices << QStringLiteral("line %1: counts near 0 get sigma 1 (not the square root of the counts)%2")
                           .arg(firstSigmaOne)
                           .arg(sigmaOne > 1 ? QStringLiteral(", the first of %1 such points").arg(sigmaOne)
                                             : QString());
    if (!ascends(pts, &fileErrorReason)) return -1;
    title = t;
    Tsamp = tsa;
    Treg = tr;
    Tset = ts;
    storePoints(*this, pts);
    return 0;
}

int PowderPattern::openFileType2()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    const QString t = in.next();
    const QString l2 = in.next();
    if (l2.size() < 24) return -1;
    double step, first, dummy;
    if (!toNumber(field(l2, 17, 24), step)) return -1;
    const QString l3 = in.next();
    if (l3.size() < 8 || !toNumber(field(l3, 1, 8), first)) return -1;
    if (step < 0.0001 || step > 1000.0) {
        fileErrorReason = QStringLiteral("line 2: ") + stepProblem(0.0, step, 1.0);
        return -1;
    }
    const QString l4 = in.next();
    if (l4.size() < 16 || !toNumber(field(l4, 1, 8), dummy) || !toNumber(field(l4, 9, 16), dummy)) return -1;
    const int M = int(18.0 / step + 0.5);
    Points pts;
    int n = 0;
    bool ended = false;
    QString line = in.next(ended);
    while (!ended && n < M && std::fabs(lenient(field(line, 3, 8)) + 1000.0) >= 1e-6) {
        for (int i = 0; i < 10; ++i) {
            double cnt, counts;
            if (!toNumber(field(line, 8 * i + 1, 8 * i + 2), cnt) ||
                !toNumber(field(line, 8 * i + 3, 8 * i + 8), counts))
                break;
            if (std::fabs(cnt) < 1e-6) cnt = 1.0;
            pts.add((10.0 * n + i) * step + first, counts, std::sqrt(counts / cnt));
        }
        line = in.next(ended);
        ++n;
    }
    if (pts.size() == 0) return -1;
    if (!ascends(pts, &fileErrorReason)) return -1;
    title = t;
    storePoints(*this, pts);
    return 0;
}

int PowderPattern::openFileType3()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    in.next();
    const QString t = in.next();
    in.next();
    const QString l4 = in.next();
    if (l4.size() < 112) return -1;
    const double mon = lenient(field(l4, 1, 13));
    double first, step, tsa = 0.0;
    if (!toNumber(field(l4, 24, 31), first) || !toNumber(field(l4, 77, 85), step)) return -1;
    const double ts = lenient(field(l4, 86, 94)), tr = lenient(field(l4, 95, 103));
    const bool tsampOk = toNumber(field(l4, 104, 112), tsa);
    const QString l5 = in.next();
    if (l5.size() < 4) return -1;
    int N = 0;
    if (!toInteger(field(l5, 1, 4), N)) N = 0;
    if (!tsampOk) return -1;
    const double last = first + (N - 1) * step;
    if (step < 0.0001 || !(first < last)) {
        fileErrorReason = step < 0.0001
                              ? QStringLiteral("line 4: ") + stepProblem(first, step, last, INFINITY)
                              : QStringLiteral("line 5: %1 points make no range").arg(N);
        return -1;
    }
    const int lines = (N + 9) / 10;
    Points pts;
    double xv = first;
    for (int li = 0; li < lines && !in.atEnd(); ++li) {
        const QString line = in.next();
        for (int i = 0; i < 10; ++i) {
            int cnt = 0;
            if (!toInteger(field(line, 10 * i + 1, 10 * i + 2), cnt) || cnt <= 0) cnt = 1;
            double counts = lenient(field(line, 10 * i + 3, 10 * i + 10));
            if (!(counts > 0.00001)) counts = 1.0;
            pts.add(xv, counts, std::sqrt(counts / cnt));
            if (std::fabs(xv - last) < 0.001) break;
            xv += step;
        }
    }
    if (pts.size() == 0) return -1;
    if (!ascends(pts, &fileErrorReason)) return -1;
    title = t;
    monitor = mon;
    Tset = ts;
    Treg = tr;
    Tsamp = tsa;
    storePoints(*this, pts);
    return 0;
}

int PowderPattern::openFileType4()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    double first = 0.0, step = 0.0, last = 0.0;
    QString line = in.next();
    QString why;
    int lineNo = 1;
    auto refuse = [this](const QString& reason) {
        fileErrorReason = reason;
        return -1;
    };
    if (!freeHeader(line, first, step, last, &why)) {
        if (!why.isEmpty()) return refuse(QStringLiteral("line 1: ") + why);
        // Other lines may come first, then a block of comment lines (! or #) within the first 12.
        while (!isComment(line)) {
            if (lineNo >= 12 || in.atEnd())
                return refuse(
                    QStringLiteral("line 1 holds no \"first step last\" header, and no comment line "
                                   "(beginning with ! or #) comes before one in the first %1 lines")
                        .arg(lineNo));
            line = in.next();
            ++lineNo;
        }
        while (isComment(line)) {
            if (in.atEnd())
                return refuse(QStringLiteral("line %1: the file ends in its comment lines").arg(lineNo));
            line = in.next();
            ++lineNo;
        }
        if (!freeHeader(line, first, step, last, &why))
            return refuse(QStringLiteral("line %1: ").arg(lineNo) +
                          (why.isEmpty()
                               ? QStringLiteral("after the comment lines comes no \"first step last\" header")
                               : why));
    }
    const int N = boundedCount(std::floor((last - first) / step + 0.5) + 1.0);
    Points pts;
    double xv = first;
    // The counts follow each other at first, first + step, ...: a word that is no count ends them, since
    // every later count would take the place of another.
    QString damage;
    while (!in.atEnd() && pts.size() < N && damage.isEmpty()) {
        line = in.next();
        ++lineNo;
        // Lines without a digit (blank or text) and comment lines hold no counts.
        if (!hasDigit(line) || isComment(line.trimmed())) continue;
        for (const QString& wd : words(line)) {
            double v;
            if (!toNumber(wd, v)) {
                damage = QStringLiteral("line %1: \"%2\" is no count").arg(lineNo).arg(shownRow(wd));
                break;
            }
            pts.add(xv, v, std::sqrt(v));
            xv += step;
            if (pts.size() >= N) break;
        }
    }
    if (pts.size() == 0) {
        if (!damage.isEmpty()) fileErrorReason = damage + QStringLiteral("; no count was read");
        return -1;
    }
    if (!ascends(pts, &fileErrorReason)) return -1;
    if (!damage.isEmpty())
        pts.notices << damage + QStringLiteral("; the data end here: %1 of the %2 points were read (x = %3 to %4)")
                                    .arg(pts.size())
                                    .arg(N)
                                    .arg(pts.x.front())
                                    .arg(pts.x.back());
    storePoints(*this, pts);
    return 0;
}

int PowderPattern::openFileType5()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    const QString t = in.next();
    const QString l2 = in.next();
    const int wl = l2.lastIndexOf("WL:");
    const double lam = lenient(wl >= 0 ? l2.mid(wl + 3, 7) : field(l2, 3, 9));
    const QString l3 = in.next();
    double first, step, last;
    if (!toNumber(field(l3, 1, 8), first) || !toNumber(field(l3, 9, 16), step) ||
        !toNumber(field(l3, 17, 24), last))
        return -1;
    const double tsa = lenient(field(l3, 33, 40));
    const int mpos = l3.lastIndexOf("M:");
    const double mon = lenient(mpos >= 0 ? l3.mid(mpos + 2, 8) : field(l3, 2, 9));
    if (step < 0.0001 || !(first < last)) {
        fileErrorReason = QStringLiteral("line 3: ") + stepProblem(first, step, last, INFINITY);
        return -1;
    }
    const int N = boundedCount(std::floor((last - first) / step + 0.5) + 1.0);
    const int lines = int((qint64(N) + 9) / 10);
    Points pts;
    double xv = first;
    for (int li = 0; li < lines && !in.atEnd(); ++li) {
        const QString line = in.next();
        for (int i = 0; i < 10; ++i) {
            pts.add(xv, lenient(field(line, 8 * i + 1, 8 * i + 8)), 0.0);
            if (std::fabs(xv - last) < 0.001) break;
            xv += step;
        }
    }
    QVector<double> errs;
    if (!in.atEnd()) {
        xv = first;
        bool ended = false;
        for (int li = 0; li < lines; ++li) {
            const QString line = in.next(ended);
            if (ended) break;
            for (int i = 0; i < 10 && 8 * i + 1 <= line.size(); ++i) {
                errs.append(lenient(field(line, 8 * i + 1, 8 * i + 8)));
                if (std::fabs(xv - last) < 0.001) break;
                xv += step;
            }
        }
    }
    if (errs.size() != pts.size())
        for (int i = 0; i < pts.size(); ++i)
            pts.s[i] = std::sqrt(pts.y[i]);
    else
        pts.s = errs;
    if (pts.size() == 0) return -1;
    if (!ascends(pts, &fileErrorReason)) return -1;
    title = t;
    lambda = lam;
    Tsamp = tsa;
    monitor = mon;
    storePoints(*this, pts);
    return 0;
}

namespace {
// Shared part of the two time-of-flight layouts: the BANK line and the point blocks.
struct Bank
{
    int lines = -1;
    QString binning, dataType;
};

bool readBank(LineReader& in, Bank& bank)
{
    for (;;) {
        if (in.atEnd()) return false;
        const QString line = in.next();
        if (!line.startsWith("BANK")) continue;
        const QStringList w = words(line);
        if (w.size() < 4)
            bank.lines = -1;
        else if (!toInteger(w[3], bank.lines))
            bank.lines = 0;
        bank.binning = w.size() >= 5 ? w[4] : QString();
        bank.dataType = w.size() >= 10 ? w[9] : QString();
        return true;
    }
}

void readFxye(LineReader& in, int lines, Points& pts)
{
    for (int li = 0; li < lines && !in.atEnd(); ++li) {
        const QString line = in.next();
        double xv, yv, sv;
        if (!toNumber(field(line, 1, 15), xv) || !toNumber(field(line, 16, 33), yv) ||
            !toNumber(field(line, 34, 51), sv))
            break;
        pts.add(xv, yv, sv);
    }
}

void perChannelWidth(Points& pts, double divisor)
{
    for (int i = 0; i + 1 < pts.size(); ++i) {
        const double width = pts.x[i + 1] - pts.x[i];
        pts.y[i] = pts.y[i] * 1000.0 / width / divisor;
        pts.s[i] = pts.s[i] * 1000.0 / width / divisor;
    }
}

void storeTimeOfFlight(PowderPattern& p, Points& pts)
{
    pts.x.removeLast();
    pts.y.removeLast();
    pts.s.removeLast();
    p.constantWavelength = false;
    p.ratio = 0.0;
    p.lambda = p.lambda2 = 1.798197;
    storePoints(p, pts);
}
} // namespace

int PowderPattern::openFileType6()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    Bank bank;
    if (!readBank(in, bank)) return -1;
    Points pts;
    if (bank.dataType == "ALT") {
        for (int li = 0; li < bank.lines && !in.atEnd(); ++li) {
            const QString line = in.next();
            for (int g = 0; g < 4; ++g) {
                double tv, yv, sv;
                if (!toNumber(field(line, 20 * g + 1, 20 * g + 8), tv) ||
                    !toNumber(field(line, 20 * g + 9, 20 * g + 15), yv) ||
                    !toNumber(field(line, 20 * g + 16, 20 * g + 20), sv))
                    break;
                pts.add(0.03125 * tv, yv, sv);
            }
        }
        perChannelWidth(pts, 10000.0);
    } else if (bank.dataType == "FXYE") {
        readFxye(in, bank.lines, pts);
        perChannelWidth(pts, 1.0);
    }
    if (pts.size() < 2) return -1;
    if (!ascends(pts, &fileErrorReason)) return -1;
    storeTimeOfFlight(*this, pts);
    return 0;
}

int PowderPattern::openFileType7()
{
    LineReader in;
    if (!in.open(file, &fileErrorReason)) return -1;
    Bank bank;
    if (!readBank(in, bank)) return -1;
    Points pts;
    readFxye(in, bank.lines, pts);
    if (bank.binning == "RALF") perChannelWidth(pts, 1.0);
    if (pts.size() < 2) return -1;
    if (!ascends(pts, &fileErrorReason)) return -1;
    storeTimeOfFlight(*this, pts);
    return 0;
}
