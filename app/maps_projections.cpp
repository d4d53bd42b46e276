#include "maps_projections.h"

#include "widgets/customplotzoom.h"
#include "ui_maps_projections.h"

#include <algorithm>
#include <limits>

namespace quickplot {

Ranges ranges(const QVector<QVector<double>>& x, const QVector<QVector<double>>& y, bool autoMin, bool autoMax,
              double fixedMin, double fixedMax, bool sameX)
{
    Ranges r;
    if (!x.isEmpty() && !x.front().isEmpty()) {
        const auto [lo, hi] = std::minmax_element(x.front().begin(), x.front().end());
        r.xLower = *lo;
        r.xUpper = *hi;
    }
    double yLo = std::numeric_limits<double>::infinity(), yHi = -std::numeric_limits<double>::infinity();
    for (const QVector<double>& s : y) {
        if (s.isEmpty()) continue;
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        yLo = std::min(yLo, autoMin ? 0.9 * *lo : fixedMin);
        yHi = std::max(yHi, autoMax ? 1.1 * *hi : fixedMax);
    }
    if (!std::isfinite(yLo)) yLo = autoMin ? 0.0 : fixedMin;
    if (!std::isfinite(yHi)) yHi = autoMax ? 1.0 : fixedMax;
    r.yLower = yLo;
    r.yUpper = yHi;
    if (sameX) {
        r.xLower = yLo;
        r.xUpper = yHi;
    }
    return r;
}

} // namespace quickplot

namespace {

const QList<QColor>& seriesColours()
{
    static const QList<QColor> colours = {QColor(0, 126, 249), QColor(228, 55, 67), QColor(95, 185, 81),
                                          QColor(251, 129, 50), QColor(150, 64, 147), QColor(250, 80, 157)};
    return colours;
}

} // namespace

Maps_projections::Maps_projections(QWidget* parent, const QVector<QVector<double>>& x,
                                   const QVector<QVector<double>>& y, const QVector<QVector<double>>& dy,
                                   bool markers, bool lines, const QString& title, const QString& xLabel,
                                   const QString& yLabel, bool legend, const QStringList& names, bool autoMin,
                                   bool autoMax, double fixedMin, double fixedMax, bool sameX)
    : QDialog(parent), ui(new Ui::Maps_projections)
{
    ui->setupUi(this);
    setWindowTitle(title);
    CustomPlotZoom* plot = ui->plot;
    for (int s = 0; s < x.size() && s < y.size(); ++s) {
        const QColor colour = seriesColours()[s % seriesColours().size()];
        QCPGraph* g = plot->addGraph();
        g->setData(x[s], y[s]);
        if (s < names.size()) g->setName(names[s]);
        QPen pen(colour, 1.5);
        g->setPen(pen);
        g->setLineStyle(lines ? QCPGraph::lsLine : QCPGraph::lsNone);
        if (markers) g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, pen, QBrush(Qt::white), 8));
        if (s < dy.size() && dy[s].size() == y[s].size()) {
            auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
            bars->removeFromLegend();
            bars->setDataPlottable(g);
            bars->setData(dy[s]);
            bars->setPen(QPen(colour, 1.5));
        }
    }
    plot->xAxis->setLabel(xLabel);
    plot->yAxis->setLabel(yLabel);
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    plot->legend->setVisible(legend);
    shownRanges = quickplot::ranges(x, y, autoMin, autoMax, fixedMin, fixedMax, sameX);
    plot->xAxis->setRange(shownRanges.xLower, shownRanges.xUpper);
    plot->yAxis->setRange(shownRanges.yLower, shownRanges.yUpper);
    // The zoom reset comes back to these ranges.
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->replot();
}

Maps_projections::~Maps_projections()
{
    delete ui;
}

void Maps_projections::setFontLabels(int axisLabel, int tickLabel, int toolTip)
{
    CustomPlotZoom* plot = ui->plot;
    const QString family = font().family();
    for (QCPAxis* a : {plot->xAxis, plot->yAxis}) {
        a->setLabelFont(QFont(family, axisLabel));
        a->setTickLabelFont(QFont(family, tickLabel));
    }
    toolTipFontSize = toolTip;
    plot->replot();
}
