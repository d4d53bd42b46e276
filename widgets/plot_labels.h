#pragma once

#include <QString>

// The texts of the plot's hover labels and rectangle labels, built apart from the plot so they can be
// checked without a widget. K and V are the key and value of the data point under the mouse.
namespace plotlabels {

// v rounded to the nearest multiple of 10^-n.
double rounded(double v, int n);
// Six significant digits, the shorter of fixed and exponent form.
QString number(double v);

// Integration rectangle: "x: left - right\ny: bottom - top\nI: sum", each rounded to hundredths.
QString integration(double left, double right, double bottom, double top, double sum);
// Colour-map cell: z with two decimals when zDecimals is 2, else one.
QString colourMap(double x, double y, double z, int zDecimals);
// Spin-correlation bar at distance R with value S.
QString correlation(double R, double S);

QString iofq(double K, double V);
QString mpdf(double K, double V);
// 2-theta below 200, time of flight from 200 on.
QString patternEditor(double K, double V);
QString xy(const QString& xLabel, const QString& yLabel, double K, double V);
QString absCompare(const QString& reflection, double K, double V);

// Fit-window data plots: `kind` from the plot's graph kinds, `graph` the graph index, `reflection` the
// reflection text, `bottomLabel`/`topLabel` the axis labels (an x axis of sin(theta)/lambda says "sin").
QString fitWindow(const QString& kind, int graph, double K, double V, const QString& reflection,
                  const QString& bottomLabel, const QString& topLabel, double crystalDifOffset, double powderDifOffset);

// Powder plots: the x line in the unit `xUnit` (0 2-theta or TOF, 1 Q, 2 d), in its value form (rounded,
// ending with a line break) or its label form (no break; labels follow on their own lines).
QString powderXLine(int xUnit, double K, bool labelForm);
// The value form: the x line, then the value of a "POWobs", "POWcal", "POWdif" or "POWbgr" graph.
QString powderValue(int xUnit, const QString& kind, double K, double V, double powderDifOffset);

} // namespace plotlabels
