/*
 * Fills a dialog with one scatter plot of intensity against 2θ that compares data before and after
 * an absorption correction. The constructor does all the work: it passes each series of the
 * comparison through addGraph, then sets labels, fonts and ranges, and draws once at the end. The
 * comparison is only read during construction.
 */
#include "abscompare_window.h"

#include "ui_abscompare_window.h"

#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"

namespace {

void addGraph(CustomPlotZoom* plot, const QString& name, const QColor& colour, const std::vector<double>& x,
              const std::vector<double>& y, const std::vector<double>& dy)
{
    QCPGraph* g = plot->addGraph();
    g->setName(name);
    g->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()));
    g->setLineStyle(QCPGraph::lsNone);
    g->setPen(QPen(colour));
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(QBrush(colour), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
                                       QBrush(colour), 5));
    // The error bars are a plottable of their own, owned by the plot like the graph. They are
    // taken out of the legend so that each series has one entry there, and they get their
    // positions from the graph they are tied to.
    auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
    bars->removeFromLegend();
    bars->setDataPlottable(g);
    bars->setData(QVector<double>(dy.begin(), dy.end()));
    bars->setPen(QPen(Qt::black, 1));
}

} // namespace

Abscompare_window::Abscompare_window(QWidget* parent, const datared::Comparison& data, const App_settings& preferences)
    : QDialog(parent), ui(new Ui::Abscompare_window)
{
    ui->setupUi(this);
    CustomPlotZoom* plot = ui->widget;
    addGraph(plot, QStringLiteral("uncorrected"), Qt::blue, data.x, data.uncorrected, data.dUncorrected);
    addGraph(plot, QStringLiteral("corrected"), Qt::red, data.x, data.corrected, data.dCorrected);
    // Without a positive uncorrected maximum there is nothing to scale.
    if (!data.normalised.empty())
        addGraph(plot, QStringLiteral("uncorrected (normalized)"), Qt::green, data.x, data.normalised, data.dNormalised);
    plot->xAxis->setLabel(QStringLiteral("2") + QChar(0x03B8) + QStringLiteral(" (deg)"));
    plot->yAxis->setLabel(QStringLiteral("intensity"));
    // The top and right axes only close the frame, so they carry no ticks or labels.
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setLabel(QString());
    }
    QFont label = font(), ticks = font(), legend = font();
    label.setPointSize(preferences.axisLabelFontSize);
    ticks.setPointSize(preferences.tickLabelFontSize);
    legend.setPointSize(preferences.plotLegendFontSize);
    for (QCPAxis* a : {plot->xAxis, plot->yAxis}) {
        a->setLabelFont(label);
        a->setTickLabelFont(ticks);
    }
    plot->legend->setVisible(true);
    plot->legend->setFont(legend);
    plot->setZoomMode(true);
    plot->setDataInspectionMode(true);
    plot->plotType = QStringLiteral("abscompare");
    // An empty comparison keeps the axes' own ranges.
    if (data.maxX > 0) plot->xAxis->setRange(0, 1.2 * data.maxX);
    // A fifth of headroom: a corrected maximum of 500 gives 0 to 600. Uncorrected points above
    // that start outside the view.
    if (data.maxCorrected > 0) plot->yAxis->setRange(0, 1.2 * data.maxCorrected);
    // The stored ranges must be copied after the axes are set, or they would hold the ranges from
    // before scaling.
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->xAxis2Range = plot->xAxis2->range();
    plot->yAxis2Range = plot->yAxis2->range();
    plot->labelFontSize = preferences.toolTipFontSize;
    plot->replot();
}

Abscompare_window::~Abscompare_window()
{
    // Frees only the form object; the widgets are children of the dialog and go with it.
    delete ui;
}
