/*
 * Builds label strings from plain numbers and texts, with no widget and no state beyond a few
 * constant symbol strings. Numeric parts take one of two routes: rounded and then number, which
 * drops trailing zeros, or printf formats, which keep a fixed count of decimals. The fit-window
 * and powder builders pick their wording from the graph's kind text, so the order of those tests
 * matters.
 */
#include "plot_labels.h"

#include <QChar>
#include <cmath>

namespace plotlabels {

namespace {
// These strings are built during static initialisation, so a static initialiser in another source
// file must not rely on them.
const QString theta2 = QStringLiteral("2") + QChar(0x03B8);
const QString degree = QString(QChar(0x00B0));
const QString micro = QString(QChar(0x03BC));
const QString angstrom = QString(QChar(0x212B));

// Negative decimals leave K unrounded. The choice of unit tests the unrounded K, so 199.999 at two
// decimals reads as an angle of 200 degrees, not as a time of flight.
QString twoThetaOrTof(double K, int decimals, bool lineBreak)
{
    const QString end = lineBreak ? QStringLiteral("\n") : QString();
    const double k = decimals >= 0 ? rounded(K, decimals) : K;
    if (K < 200) return theta2 + QStringLiteral(" = ") + number(k) + degree + end;
    return QStringLiteral("TOF = ") + number(k) + QLatin1Char(' ') + micro + QStringLiteral("s") + end;
}
} // namespace

double rounded(double v, int n)
{
    // Halves go away from zero: -1.25 with n = 1 becomes -12.5, then -13, then -1.3.
    const double f = std::pow(10.0, n);
    return std::round(v * f) / f;
}

// The six-digit limit applies after any rounding: 12345.678 rounded to hundredths is 12345.68 but
// shows as 12345.7.
QString number(double v) { return QString::number(v); }

QString integration(double left, double right, double bottom, double top, double sum)
{
    return QStringLiteral("x: %1 - %2\ny: %3 - %4\nI: %5")
        .arg(rounded(left, 2))
        .arg(rounded(right, 2))
        .arg(rounded(bottom, 2))
        .arg(rounded(top, 2))
        .arg(rounded(sum, 2));
}

QString colourMap(double x, double y, double z, int zDecimals)
{
    return QString::asprintf(zDecimals == 2 ? "x: %.2f\ny: %.2f\nz: %.2f" : "x: %.2f\ny: %.2f\nz: %.1f", x, y, z);
}

QString correlation(double R, double S)
{
    return QStringLiteral(" R = ") + number(rounded(R, 3)) + QLatin1Char(' ') + angstrom + QStringLiteral("\n S = ") +
           number(rounded(S, 3));
}

QString iofq(double K, double V)
{
    return QStringLiteral("Q = %1\n").arg(rounded(K, 3)) + QStringLiteral("I = %1").arg(rounded(V, 3));
}

QString mpdf(double K, double V)
{
    return QStringLiteral("R = %1\n").arg(rounded(K, 3)) + QStringLiteral("mPDF = %1").arg(rounded(V, 3));
}

QString patternEditor(double K, double V) { return twoThetaOrTof(K, 2, true) + QStringLiteral("counts = ") + number(V); }

QString xy(const QString& xLabel, const QString& yLabel, double K, double V)
{
    // Joined with + rather than arg(), so a percent sign in an axis label stays as it is.
    return xLabel + QStringLiteral(" = ") + number(rounded(K, 2)) + QStringLiteral("\n") + yLabel + QStringLiteral(" = ") + number(V);
}

QString absCompare(const QString& reflection, double K, double V)
{
    return reflection + QStringLiteral("\n") + QString::asprintf("theta: %.2f\nI: %.2f", K, V);
}

QString fitWindow(const QString& kind, int graph, double K, double V, const QString& reflection,
                  const QString& bottomLabel, const QString& topLabel, double crystalDifOffset, double powderDifOffset)
{
    static const char* const names[] = {"Pxx\n", "Pxy\n", "Pxz\n", "Pyx\n", "Pyy\n", "Pyz\n", "Pzx\n", "Pzy\n", "Pzz\n"};
    if (kind == QLatin1String("SNP")) {
        // Graphs 0 to 8 are observed and 9 to 17 calculated, in the same component order: graph 13
        // takes names[4], Pyy.
        if (graph >= 0 && graph < 9) return QLatin1String(names[graph]) + QString::asprintf("obs: %.2f", V);
        if (graph >= 9 && graph < 18) return QLatin1String(names[graph - 9]) + QString::asprintf("cal: %.2f", V);
        return {};
    }
    // These exact kinds must be tested before the contains() test below, which would match them
    // too and treat K as an axis position instead of the calculated value.
    if (kind == QLatin1String("INT") || kind == QLatin1String("FR"))
        return reflection + QStringLiteral("\n") + QString::asprintf("obs: %.2f\ncal: %.2f", V, K);
    if (kind.contains(QLatin1String("INT")) || kind.contains(QLatin1String("FR"))) {
        const bool sinAxis = bottomLabel.contains(QLatin1String("sin")) || topLabel.contains(QLatin1String("sin"));
        // Adding 0.5 before the cast rounds a non-negative K to the nearest index, so 6.9999 gives
        // 7.
        QString text = reflection + QStringLiteral("\n") +
                       (sinAxis ? QString::asprintf("sintl: %.3f\n", K) : QString::asprintf("refl: %i\n", int(K + 0.5)));
        // The difference curve is plotted shifted; subtracting the offset restores the true
        // difference: V = -95 with offset -100 shows 5.00.
        if (kind.endsWith(QLatin1String("obs"))) text += QString::asprintf("obs: %.2f", V);
        else if (kind.endsWith(QLatin1String("cal"))) text += QString::asprintf("cal: %.2f", V);
        else if (kind.endsWith(QLatin1String("dif"))) text += QString::asprintf("dif: %.2f", V - crystalDifOffset);
        return text;
    }
    if (kind.contains(QLatin1String("POW"))) {
        QString text = theta2 + QStringLiteral(" = ") + number(rounded(K, 2)) + degree + QStringLiteral("\n");
        if (kind == QLatin1String("POWobs")) text += QStringLiteral("obs = ") + number(rounded(V, 2));
        else if (kind == QLatin1String("POWcal")) text += QStringLiteral("cal = ") + number(rounded(V, 2));
        else if (kind == QLatin1String("POWdif")) text += QStringLiteral("dif = ") + number(rounded(V - powderDifOffset, 2));
        return text;
    }
    return {};
}

QString powderXLine(int xUnit, double K, bool labelForm)
{
    const QString end = labelForm ? QString() : QStringLiteral("\n");
    switch (xUnit) {
    case 0:
        // The label form passes -1 to keep K unrounded.
        return twoThetaOrTof(K, labelForm ? -1 : 2, !labelForm);
    case 1:
        return QStringLiteral("Q = ") + number(rounded(K, 3)) + QLatin1Char(' ') + angstrom + QStringLiteral("-1") + end;
    case 2:
        return QStringLiteral("d = ") + number(rounded(K, 3)) + QLatin1Char(' ') + angstrom + end;
    default:
        return {};
    }
}

QString powderValue(int xUnit, const QString& kind, double K, double V, double powderDifOffset)
{
    // An unknown unit contributes no x line, and an unmatched kind adds no value. With unit 1, K =
    // 1.23456, "POWdif", V = -480 and offset -500, the lines show Q = 1.235 and dif = 20.
    QString text = powderXLine(xUnit, K, false);
    if (kind == QLatin1String("POWobs")) text += QStringLiteral("obs = ") + number(rounded(V, 2));
    else if (kind == QLatin1String("POWcal")) text += QStringLiteral("cal = ") + number(rounded(V, 2));
    else if (kind == QLatin1String("POWdif")) text += QStringLiteral("dif = ") + number(rounded(V - powderDifOffset, 2));
    else if (kind == QLatin1String("POWbgr")) text += QStringLiteral("bgr = ") + number(rounded(V, 2));
    return text;
}

} // namespace plotlabels
