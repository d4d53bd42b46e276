/*
 * Supplies the helpers that data-set readers and writers share: per-set values, text splitting,
 * strict number parsing, refusal messages and labels. Set values are decided once, either from the
 * main window or from the given ones, and then stamped on every record, which is why a label can
 * be built from the first record alone. Parsing helpers return false and leave their output
 * argument untouched when a word does not qualify. Refusals put the line number into the message
 * when they are made, so later steps only prepend the path.
 */
#include "datasets_common.h"

#include "symmetry/rotmats.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstdlib>

namespace datasets {

// The axis is written only on success. With T the identity and UB = diag(0.1, 0.1, 0.2), the third
// column of the inverse is (0, 0, 5), which normalises to (0, 0, 1).
bool verticalAxisFromUB(const Eigen::Matrix3d& T, const Eigen::Matrix3d& UB, Eigen::Vector3d& axis,
                        QString* why)
{
    const double scale = UB.norm();
    // Comparing with the cube of the norm makes the test independent of units. A zero matrix fails
    // on the scale and a matrix with NaN on the determinant.
    const double det = UB.determinant();
    // Relative test: the determinant of a matrix scales with the cube of its size.
    if (!std::isfinite(det) || !(scale > 0) || std::fabs(det) <= 1e-9 * scale * scale * scale) {
        if (why) *why = QStringLiteral("the orientation matrix is singular (determinant %1)").arg(det);
        return false;
    }
    const Eigen::Vector3d v = T * UB.inverse() * Eigen::Vector3d(0, 0, 1);
    const double n = v.norm();
    if (!(n > 0) || !std::isfinite(n)) {
        if (why) *why = QStringLiteral("the orientation matrix gives no vertical axis");
        return false;
    }
    axis = v / n;
    return true;
}

// The flag fresh is set before anything can fail, while out is assigned only on success. On a
// fresh load the given matrix, axis, p0, efficiency and weight are all ignored.
bool polarisationSetValues(double lambda, const Eigen::Matrix3d& UB, const Eigen::Vector3d& verticalAxis,
                           double p0, double cellEfficiency, double weight, const MainValues& main,
                           SetValues& out, bool& fresh, QString* why)
{
    fresh = std::fabs(lambda) < 1e-6;
    SetValues v;
    if (!fresh) {
        v.wavelength = lambda;
        v.UB = UB;
        v.verticalAxis = verticalAxis;
        v.polarization = p0;
        v.cellEfficiency = cellEfficiency;
        v.weight = weight;
        out = v;
        return true;
    }
    v.wavelength = main.wavelength;
    v.UB = main.orientationMatrix;
    v.verticalAxis = main.verticalSampleAxis;
    // An all-zero matrix means no orientation is given: the main window's axis set above then
    // stays, instead of the load being refused as singular.
    if (!main.orientationMatrix.isZero(0)) {
        QString reason;
        if (!verticalAxisFromUB(main.axisTransform, main.orientationMatrix, v.verticalAxis, &reason)) {
            if (why) *why = QStringLiteral("Main window: ") + reason;
            return false;
        }
    }
    v.polarization = main.p0;
    // With p0 = -0.9 and a cell efficiency of 0.8 the record gets -0.8.
    v.cellEfficiency = sign(main.p0) * main.cellEfficiency;
    v.weight = 1.0;
    out = v;
    return true;
}

void applySetValues(Dataset& set, const SetValues& values)
{
    for (Rawdata& r : set) {
        r.wavelength = values.wavelength;
        r.UBmatrix = values.UB;
        r.verticalAxis = values.verticalAxis;
        r.polarization = values.polarization;
        r.cellEfficiency = values.cellEfficiency;
        r.weight = values.weight;
    }
}

QStringList words(const QString& line)
{
    // The same as splitting at the expression \s+ with empty parts skipped, without the expression.
    QStringList out;
    const QChar* c = line.constData();
    const int n = line.size();
    int i = 0;
    while (i < n) {
        while (i < n && c[i].isSpace())
            ++i;
        const int start = i;
        while (i < n && !c[i].isSpace())
            ++i;
        // Trailing white space leaves an empty run at the end of the line, which must not become a
        // word.
        if (i > start) out << QString(c + start, i - start);
    }
    return out;
}

QStringList lines(const QByteArray& bytes)
{
    const Lines all(bytes);
    QStringList out;
    out.reserve(all.size());
    for (int i = 0; i < all.size(); ++i)
        out << all[i];
    return out;
}

// "a\nb" and "a\nb\n" both count two lines, and an empty file none.
Lines::Lines(const QByteArray& bytes) : bytes_(bytes)
{
    count_ = bytes_.count('\n');
    if (!bytes_.isEmpty() && !bytes_.endsWith('\n')) ++count_;
}

// Moves a remembered cursor to line i from wherever the last call left it, so neighbouring lines
// are cheap and random jumps are not. The cursor changes although the method is const, so one
// object must not be read from two threads at once.
QString Lines::operator[](int i) const
{
    const char* data = bytes_.constData();
    while (line_ < i) {
        start_ = bytes_.indexOf('\n', start_) + 1;
        ++line_;
    }
    while (line_ > i) {
        // The start of the line before: one past the line feed that precedes its own line feed.
        start_ = start_ >= 2 ? bytes_.lastIndexOf('\n', start_ - 2) + 1 : 0;
        --line_;
    }
    int end = bytes_.indexOf('\n', start_);
    if (end < 0) end = bytes_.size();
    int stop = end;
    // The test against the start keeps an empty line from looking at a byte of the line before.
    if (stop > start_ && data[stop - 1] == '\r') --stop;
    return QString::fromUtf8(data + start_, stop - start_);
}

bool number(const QString& word, double& value)
{
    bool ok = false;
    const double v = word.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Complements number(), which returns false for "abc" and "1e999" alike. Here strtod turns an
// overflow into infinity, and the end pointer must reach the end of the word, so "abc" gives false
// and "1e999" true.
bool nonFinite(const QString& word)
{
    const QByteArray text = word.toLatin1();
    char* end = nullptr;
    const double x = std::strtod(text.constData(), &end);
    return !text.isEmpty() && end == text.constData() + text.size() && !std::isfinite(x);
}

// Accepts "3.0" and "1e3" but not "2.5". The range is checked before the cast, since converting a
// double that does not fit an int is undefined.
bool integer(const QString& word, int& value)
{
    double v = 0;
    if (!number(word, v) || v != std::floor(v) || std::fabs(v) > 2147483647.0) return false;
    value = static_cast<int>(v);
    return true;
}

QString atLine(int line, const QString& text)
{
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(text) : text;
}

Outcome refuse(int line, const QString& text)
{
    Outcome o;
    o.ok = false;
    o.line = line;
    o.message = atLine(line, text);
    return o;
}

// Formats and parses the value as a file round trip would: with 3 decimals, 0.0004 becomes "0.000"
// and fails, while 0.0006 becomes "0.001" and passes.
bool readsBackPositive(double sigma, int decimals)
{
    double back = 0.0;
    return std::isfinite(sigma) && number(QString::asprintf("%.*f", decimals, sigma), back) && back > 0.0;
}

Outcome refuseUnwritableUncertainty(size_t record, double sigma, int decimals, const QString& what)
{
    return refuse(0, QStringLiteral("Record %1: the uncertainty %2 of the %3 is below the file's %4 decimals.")
                         .arg(record)
                         .arg(sigma)
                         .arg(what)
                         .arg(decimals));
}

QString loadMessage(const QString& path, const Outcome& o)
{
    return path + QStringLiteral(": ") + o.message;
}

// Without a slash the search gives -1, so the whole path is the name. Blanks inside the name stay.
QString baseName(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    int end = name.size();
    while (end > 0 && name.at(end - 1).isSpace())
        --end;
    return name.left(end);
}

namespace {
double round3(double w)
{
    // Adding 0.0 turns a negative zero into a plain one: -0.0004 rounds to -0 and is shown as 0.
    return std::round(1000.0 * w) / 1000.0 + 0.0;
} // no "-0"
double round2(double c)
{
    return std::round(100.0 * c) / 100.0 + 0.0;
}
const QChar angstrom(0x212B);
} // namespace

// Any kind other than "int" and "FR" gets the polarimetry label. The file name is joined with +
// and never goes through arg(), so a "%1" in a name cannot be replaced by a number.
QString datasetLabel(const QString& kind, const Rawdata& first)
{
    const QString name = baseName(first.path);
    if (kind == QLatin1String("int"))
        return name + QStringLiteral(" (") + first.source + QStringLiteral(", %1 ").arg(first.wavelength) +
               angstrom + QStringLiteral(", weight = %2)").arg(round3(first.weight));
    const QString axis = QStringLiteral("[%1 %2 %3]||z")
                             .arg(round2(first.verticalAxis.x()))
                             .arg(round2(first.verticalAxis.y()))
                             .arg(round2(first.verticalAxis.z()));
    if (kind == QLatin1String("FR"))
        return name + QStringLiteral(" (") + QStringLiteral("%1 ").arg(first.wavelength) + angstrom +
               QStringLiteral(", p0 = %1, ").arg(first.polarization) + axis +
               QStringLiteral(", weight = %1)").arg(round3(first.weight));
    // With a time-dependent efficiency each record has its own value, so the first record's number
    // would not describe the set.
    const QString cell = first.timeDependentEfficiency ? QStringLiteral("f(t)")
                                                       : QString::number(first.cellEfficiency, 'g', 6);
    return name + QStringLiteral(" (") + QStringLiteral("%1 ").arg(first.wavelength) + angstrom +
           QStringLiteral(", p0 = %1, cell = %2, ").arg(first.polarization).arg(cell) + axis +
           QStringLiteral(", weight = %1)").arg(round3(first.weight));
}

QString hklText(const Rawdata& r)
{
    return QStringLiteral("(%1 %2 %3)").arg(r.h).arg(r.k).arg(r.l);
}

} // namespace datasets
