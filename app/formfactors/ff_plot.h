#pragma once

#include <QString>

class App_settings;
class CustomPlotZoom;
class QWidget;

// Set-up and colours of the f(q) plots of the three form-factor windows.
namespace ffplot {

// Axis labels, ranges 0..1.05 (left: `yLow`..1.05), fixed ticks 0, 0.2, .. 1 with one sub-tick between them
// on the bottom (and, with `bothAxes`, the left) axis, top and right axes without ticks, the font sizes of
// the preferences, zoom and data inspection on ("xy"), and the ranges as the home view.
void setUp(CustomPlotZoom* plot, const QString& yLabel, double yLow, bool bothAxes, const App_settings& s,
           const QWidget* fontOf);
// The theme's plot colours (white on black, or black on white).
void recolour(CustomPlotZoom* plot, bool dark);
// Stores the current ranges as the home view.
void keepHome(CustomPlotZoom* plot);
// The plot as PDF at its on-screen size, cosmetic pens kept; false and why when it could not be written.
bool savePdf(CustomPlotZoom* plot, const QString& fileName, QString* why);

} // namespace ffplot
