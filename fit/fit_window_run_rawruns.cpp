/*
 * Draws each reflection on the caller's plot as measured points, optional error bars and a
 * calculated line, the points and line in one colour so they read as a pair. Only the points enter
 * the legend. The curves are added to what the plot already holds: nothing here clears earlier
 * graphs or calls replot.
 */
#include "fit_window_run_rawruns.h"

#include <QCoreApplication>
#include <qcustomplot.h>

namespace {

// Ten pens; further reflections reuse them in turn.
const QColor kPens[10] = {Qt::red,        Qt::blue, Qt::green,     Qt::magenta, Qt::cyan,
                          Qt::darkYellow, Qt::gray, Qt::darkGreen, Qt::black,   Qt::darkMagenta};

} // namespace

void drawRawRunCurves(QCustomPlot* plot, const std::vector<fitplot::RawRunCurve>& curves)
{
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const fitplot::RawRunCurve& c = curves[i];
        // The eleventh curve (i = 10) is red again, like the first.
        const QColor colour = kPens[i % 10];
        QCPGraph* g = plot->addGraph();
        g->setName(c.name);
        g->setData(c.angle, c.observed);
        g->setLineStyle(QCPGraph::lsNone);
        g->setPen(QPen(colour, 1));
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(colour, 1), QBrush(colour), 9));
        // Bars need one error per measured point; with a list of another length the points stay
        // bare.
        if (c.errors.size() == c.observed.size() && !c.errors.isEmpty()) {
            auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
            bars->setDataPlottable(g);
            bars->setData(c.errors);
            bars->setPen(QPen(Qt::black));
            bars->removeFromLegend();
        }
        QCPGraph* line = plot->addGraph();
        // The true tells QCustomPlot that the angles already ascend, so it does not sort them.
        line->setData(c.calculatedAngle, c.calculated, true);
        line->setPen(QPen(colour, 1));
        line->removeFromLegend();
    }
    plot->legend->setVisible(!curves.empty());
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot->xAxis->setLabel(QStringLiteral("theta"));
    plot->yAxis->setLabel(QStringLiteral("pol"));
}
