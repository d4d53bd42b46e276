#pragma once

// The fit window's plots and plot buttons in the light or dark theme: colours, and the icons of the
// eight plot buttons from the resource folder of the accent colour.

#include <QString>
#include <vector>

class QCPItemText;
class QCustomPlot;
class QWidget;

namespace fittheme {

struct PlotButton
{
    const char* name; // object name in the form
    const char* icon; // picture name in the accent's folder
    const char* toolTip;
};
// The eight buttons over the pattern plot, in the form's order.
const std::vector<PlotButton>& plotButtons();

// Resource path of a button's icon: the accents Purple, Red and Yellow have dark pictures; the background
// button has a dark picture in every accent.
QString iconPath(const PlotButton& button, const QString& theme, bool dark);

// Gives the buttons of `window` (found by name) their icons.
void setPlotIcons(QWidget* window, const QString& theme, bool dark);
// Backgrounds, axes, grids and legends of the plots; then the weights triangle's own colours.
void colourPlots(const std::vector<QCustomPlot*>& plots, bool dark);
void colourTriangle(QCustomPlot* triangle, bool dark);
void colourChiText(QCPItemText* text, bool dark);

} // namespace fittheme
