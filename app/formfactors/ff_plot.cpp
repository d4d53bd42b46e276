/*
 * Prepares, recolours and exports a QCustomPlot-based curve plot that the caller owns; nothing is
 * kept here between calls. Set-up gives the axes their labels, ranges, ticks and fonts and ends by
 * storing the ranges as the home view. Recolouring changes pens, brushes and text colours but
 * leaves ranges and data alone, so it can be repeated on a plot in use.
 */
#include "ff_plot.h"

#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/plot_pdf.h"

#include <QSharedPointer>

namespace ffplot {

namespace {

// A text ticker puts ticks only at the listed positions, so zooming in adds none; one sub-tick
// halves each step of 0.2, giving marks at 0.1, 0.3 and so on.
void fixedTicks(QCPAxis* axis)
{
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    const double at[] = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
    const char* text[] = {"0.0", "0.2", "0.4", "0.6", "0.8", "1"};
    for (int i = 0; i < 6; ++i)
        ticker->addTick(at[i], QString::fromLatin1(text[i]));
    ticker->setSubTickCount(1);
    axis->setTicker(ticker);
    axis->setSubTicks(true);
}

// Starts from the widget's own font so that only the size differs; a null widget gives the
// application's default font.
QFont sized(const QWidget* w, int points)
{
    QFont f = w ? w->font() : QFont();
    f.setPointSize(points);
    return f;
}

} // namespace

void keepHome(CustomPlotZoom* plot)
{
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->xAxis2Range = plot->xAxis2->range();
    plot->yAxis2Range = plot->yAxis2->range();
}

void setUp(CustomPlotZoom* plot, const QString& yLabel, double yLow, bool bothAxes, const App_settings& s,
           const QWidget* fontOf)
{
    plot->xAxis->setLabel(QStringLiteral("sin(theta)/lambda"));
    plot->yAxis->setLabel(yLabel);
    plot->xAxis->setRange(0, 1.05);
    plot->yAxis->setRange(yLow, 1.05);
    // Showing these two axes bare closes the frame around the plot.
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    fixedTicks(plot->xAxis);
    if (bothAxes) fixedTicks(plot->yAxis);
    for (QCPAxis* a : {plot->xAxis, plot->yAxis}) {
        a->setLabelFont(sized(fontOf, s.axisLabelFontSize));
        a->setTickLabelFont(sized(fontOf, s.tickLabelFontSize));
    }
    plot->legend->setFont(sized(fontOf, s.plotLegendFontSize));
    plot->labelFontSize = s.toolTipFontSize;
    plot->setZoomMode(true);
    plot->setDataInspectionMode(true);
    plot->plotType = QStringLiteral("xy");
    // Comes last because it copies the ranges set above.
    keepHome(plot);
}

void recolour(CustomPlotZoom* plot, bool dark)
{
    const QColor fg = dark ? Qt::white : Qt::black, bg = dark ? Qt::black : Qt::white;
    const QColor grid = dark ? QColor(128, 128, 128) : QColor(192, 192, 192);
    for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        a->setBasePen(QPen(fg));
        a->setTickPen(QPen(fg));
        a->setSubTickPen(QPen(fg));
        a->setTickLabelColor(fg);
        a->setLabelColor(fg);
    }
    for (QCPAxis* a : {plot->xAxis, plot->yAxis})
        a->grid()->setPen(QPen(grid, 1, Qt::DotLine));
    plot->setBackground(QBrush(bg));
    // The axis rect has its own background, painted over that of the whole plot.
    plot->axisRect()->setBackground(QBrush(bg));
    plot->legend->setTextColor(fg);
    plot->legend->setBorderPen(QPen(fg));
    plot->legend->setBrush(QBrush(bg));
    plot->replot();
}

bool savePdf(CustomPlotZoom* plot, const QString& fileName, QString* why)
{
    return plotpdf::save(*plot, fileName, 0, 0, QCP::epAllowCosmetic, why);
}

} // namespace ffplot
