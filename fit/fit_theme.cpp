/*
 * Paints the plots, the weights triangle and the chi-square text for the light or dark theme, and
 * picks the matching button icons. plotButtons() ties object names to pictures; setPlotIcons walks
 * it and gets each resource path from iconPath. The colour functions keep no state, so a theme
 * change just calls them again with the new flag. colourPlots and colourTriangle replot by
 * themselves, while colourChiText leaves that to its caller. Where both work on the triangle,
 * colourTriangle must come second, because each sets the background.
 */
#include "fit_theme.h"

#include <QIcon>
#include <QPushButton>
#include <qcustomplot.h>

namespace fittheme {

const std::vector<PlotButton>& plotButtons()
{
    static const std::vector<PlotButton> buttons = {
        {"bgrSelect", "icon_bgr", "background"},
        {"excludedRegionsSelect", "icon_excluded", "excluded regions"},
        {"satelliteSelect", "icon_satellite", "satellites"},
        {"xAxis", "icon_xaxis", "x axis"},
        {"gridButton", "icon_grid", "grid"},
        {"legendButton", "icon_legend", "legend"},
        {"chiButton", "icon_chi", "chi square"},
        {"exportButton", "icon_export_hover", "export plot"},
    };
    return buttons;
}

QString iconPath(const PlotButton& button, const QString& theme, bool dark)
{
    const bool darkAccent = theme == QLatin1String("Purple") || theme == QLatin1String("Red") ||
                            theme == QLatin1String("Yellow") || theme == QLatin1String("Graphite");
    const bool background = QByteArray(button.name) == "bgrSelect";
    // The condition is the whole && expression. In the dark theme Purple turns icon_grid into
    // icon_grid_dark.png; an accent outside the four above keeps icon_grid.png, but still gets
    // icon_bgr_dark.png for bgrSelect.
    const QString suffix = dark && (darkAccent || background) ? QStringLiteral("_dark") : QString();
    return QStringLiteral(":/resources/icons/") + theme + QLatin1Char('/') + QLatin1String(button.icon) +
           suffix + QStringLiteral(".png");
}

void setPlotIcons(QWidget* window, const QString& theme, bool dark)
{
    // A button the window does not have is skipped.
    for (const PlotButton& b : plotButtons())
        if (auto* button = window->findChild<QPushButton*>(QString::fromLatin1(b.name)))
            button->setIcon(QIcon(iconPath(b, theme, dark)));
}

void colourPlots(const std::vector<QCustomPlot*>& plots, bool dark)
{
    const QColor fore = dark ? Qt::white : Qt::black, back = dark ? Qt::black : Qt::white;
    const QPen axisPen(fore);
    // Width 0 is a cosmetic pen: one pixel wide at any scale.
    const QPen gridPen(QColor(dark ? Qt::darkGray : Qt::lightGray), 0, Qt::DotLine);
    for (QCustomPlot* p : plots) {
        p->setBackground(QBrush(back));
        p->axisRect()->setBackground(QBrush(back));
        p->xAxis->grid()->setPen(gridPen);
        p->yAxis->grid()->setPen(gridPen);
        for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2}) {
            a->setBasePen(axisPen);
            a->setTickPen(axisPen);
            a->setSubTickPen(axisPen);
            a->setTickLabelColor(fore);
            a->setLabelColor(fore);
        }
        p->legend->setTextColor(fore);
        p->legend->setBorderPen(axisPen);
        p->legend->setBrush(QBrush(back));
        p->replot();
    }
}

void colourTriangle(QCustomPlot* triangle, bool dark)
{
    const QColor ink = dark ? Qt::white : Qt::black;
    // Graphs 0 and 1 are the sides and graph 2 the marker, in the order buildWeightsTriangle adds
    // them.
    for (int g = 0; g < 2 && g < triangle->graphCount(); ++g)
        triangle->graph(g)->setPen(QPen(ink, 2));
    if (triangle->graphCount() > 2)
        triangle->graph(2)->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(ink, 3), QBrush(ink), 8));
    const QColor back = dark ? QColor(38, 40, 44) : QColor(239, 239, 242);
    // The corners' names (polarimetry, intensities, powder) in the hue of their kind, dark on the light
    // ground and light on the dark one: at least 4.5 : 1 (the half-transparent green read 1.3 : 1).
    const QColor corners[2][3] = {{{170, 0, 0}, {0, 110, 0}, {0, 0, 200}},
                                  {{255, 130, 130}, {110, 220, 110}, {150, 170, 255}}};
    int corner = 0;
    // The colour index moves on for text items only, so the names must have been added in the
    // order of the table above.
    for (int i = 0; i < triangle->itemCount() && corner < 3; ++i)
        if (auto* name = qobject_cast<QCPItemText*>(triangle->item(i))) name->setColor(corners[dark ? 1 : 0][corner++]);
    triangle->setBackground(QBrush(back));
    triangle->axisRect()->setBackground(QBrush(back));
    triangle->replot();
}

void colourChiText(QCPItemText* text, bool dark)
{
    if (!text) return;
    text->setColor(dark ? QColor(255, 255, 255) : QColor(0, 0, 0));
    text->setPen(QPen(dark ? Qt::white : Qt::black));
    text->setBrush(QBrush(dark ? QColor(0, 0, 0) : QColor(Qt::white)));
}

} // namespace fittheme
