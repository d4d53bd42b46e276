/*
 * Turns a powder pattern and a header into the text of a pattern file, and names the first value
 * that the text could not carry. headerOf() draws the header from the pattern, and a caller may
 * change it before handing it on. text() writes what it is given without a check, so unwritable()
 * has to be asked first, with the same header and shifts. Both walk the same number of points, and
 * number() formats the header values as well as the rows.
 */
#include "pattern_file.h"

#include <algorithm>
#include <cmath>

namespace patternfile {

namespace {

// A row's number in its 13 columns; a wider one is set off by a blank so that the words still part.
QString cell(double v, int decimals)
{
    // 1234.5 becomes 1234.500 behind five blanks, while 123456789.125 fills all 13 columns and
    // gets a blank in front, 14 characters in all.
    const QString s = number(v, decimals, 13);
    return s.startsWith(QLatin1Char(' ')) ? s : QLatin1Char(' ') + s;
}

int pointCount(const PowderPattern& p)
{
    // The shortest list decides, so lists of unequal length are never read past their end; the
    // surplus entries are left out.
    return std::min({p.x.size(), p.y.size(), p.sigma.size()});
}

} // namespace

QString number(double v, int decimals, int width)
{
    // With 3 decimals, 0.1234567 is tried as 0.123, 0.1235 and so on until seven decimals read
    // back equal. 1e-20 fails at all 17 decimals and falls through to the exponent form.
    QString s;
    if (std::isfinite(v)) {
        // Fixed decimals below 1e15, where they spell no long run of digits the value does not have.
        for (int d = std::max(decimals, 0); d <= 17 && std::fabs(v) < 1e15; ++d) {
            s = QString::number(v, 'f', d);
            if (s.toDouble() == v) return s.rightJustified(width);
        }
        for (int precision = 1; precision <= 17; ++precision) {
            s = QString::number(v, 'g', precision);
            if (s.toDouble() == v) break;
        }
    } else {
        s = QString::number(v);
    }
    return s.rightJustified(width);
}

Header headerOf(const PowderPattern& p)
{
    Header h;
    h.title = p.title.trimmed().isEmpty() ? QStringLiteral("Quorvex pattern file") : p.title;
    h.lambda1 = p.lambda;
    h.lambda2 = p.lambda2;
    h.ratio = p.ratio;
    h.d1 = p.deltaX;
    h.d2 = p.deltaY;
    h.tset = p.Tset;
    h.treg = p.Treg;
    h.tsamp = p.Tsamp;
    h.composition = p.composition;
    h.timeOfFlight = !p.constantWavelength;
    return h;
}

QString unwritable(const PowderPattern& p, const Header& h, double xShift, double yShift)
{
    // D1 and D2 count as 0 for constant wavelength, because text() then writes no TOFD line.
    const struct
    {
        const char* name;
        double value;
    } header[] = {{"L1", h.lambda1},
                  {"L2", h.lambda2},
                  {"ratio", h.ratio},
                  {"D1", h.timeOfFlight ? h.d1 : 0.0},
                  {"D2", h.timeOfFlight ? h.d2 : 0.0},
                  {"Tset", h.tset},
                  {"Treg", h.treg},
                  {"Tsamp", h.tsamp},
                  {"x (composition)", h.composition}};
    for (const auto& v : header)
        if (!std::isfinite(v.value))
            return QStringLiteral("%1 is %2, which a pattern file cannot hold")
                .arg(v.name, QString::number(v.value));
    const int n = pointCount(p);
    for (int i = 0; i < n; ++i) {
        // The sums are tested as text() writes them, since a shift can overflow a finite value.
        const double values[] = {p.x[i] + xShift, p.y[i] + yShift, p.sigma[i]};
        for (double v : values)
            if (!std::isfinite(v))
                return QStringLiteral("point %1 holds %2, which a pattern file cannot hold")
                    .arg(i + 1)
                    .arg(v);
    }
    return QString();
}

QString text(const PowderPattern& p, const Header& h, double xShift, double yShift)
{
    const int n = pointCount(p);
    QString out;
    // A row normally takes 4 + 3 * 13 + 1 = 44 characters; eight more rows leave room for the
    // header.
    out.reserve(48 * (n + 8));
    QString title = h.title;
    // A line break inside the title would start a new line of the file.
    title.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    out += QStringLiteral("TITLE   ") + title + QLatin1Char('\n');
    out += QStringLiteral("WAVE      L1 = ") + number(h.lambda1, 4, 7) + QStringLiteral("    L2 = ") +
           number(h.lambda2, 4, 7) + QStringLiteral("  ratio = ") + number(h.ratio, 5, 7) + QLatin1Char('\n');
    if (h.timeOfFlight)
        out += QStringLiteral("TOFD      D1 = ") + number(h.d1, 2, 9) + QStringLiteral("  D2 = ") +
               number(h.d2, 2, 9) + QStringLiteral("  \n");
    out += QStringLiteral("TEMP    Tset = ") + number(h.tset, 2, 7) + QStringLiteral("  Treg = ") +
           number(h.treg, 2, 7) + QStringLiteral("  Tsamp = ") + number(h.tsamp, 2, 7) + QLatin1Char('\n');
    if (h.withComposition || h.composition != 0.0)
        out += QStringLiteral("COMP       x = ") + number(h.composition, 3, 7) + QStringLiteral(" \n");
    out += h.timeOfFlight ? QStringLiteral("DATA        TOF         counts        sigma\n")
                          : QStringLiteral("DATA       2theta       counts        sigma\n");
    for (int i = 0; i < n; ++i)
        out += QStringLiteral("    ") + cell(p.x[i] + xShift, 3) + cell(p.y[i] + yShift, 3) +
               cell(p.sigma[i], 3) + QLatin1Char('\n');
    return out;
}

} // namespace patternfile
