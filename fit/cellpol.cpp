/*
 * Plots the polarisation of a helium-3 cell against the hours since its start: the calibration
 * points with their errors, and the curve that the cell's own efficiency function gives. The
 * constructor fills the cell list, creates the two graphs and the text item, and then calls the
 * index slot, which needs them in place. That slot fetches the cell anew from the parent fit
 * window, converts times with hoursAfter and obtains the curve from cellCurve.
 */
#include "cellpol.h"

#include "fit_window.h"
#include "ui_cellpol.h"

#include "app/app_host.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"

#include <algorithm>
#include <qcustomplot.h>

namespace {

// The result is fractional, 5400 s giving 1.5, and negative for a time before the start.
double hoursAfter(std::time_t t, std::time_t start)
{
    return double(t - start) / 3600.0;
}

} // namespace

// Empties both vectors first, so a cell without calibrations or efficiency yields no curve.
// Otherwise 101 points run from the start to 5 % beyond the last calibration: with the last at 20
// h, the step is 0.21 h and the end 21 h. Times are rounded to whole seconds for efficiency().
void cellCurve(const He3Cell& cell, double lambda, QVector<double>& t, QVector<double>& p)
{
    t.clear();
    p.clear();
    if (cell.calibrationTimes.empty() || !cell.hasEfficiency()) return;
    double tmax = 0;
    for (std::time_t c : cell.calibrationTimes)
        tmax = std::max(tmax, hoursAfter(c, cell.startTime));
    for (int j = 0; j <= 100; ++j) {
        const double tj = j * 1.05 * tmax / 100;
        t << tj;
        p << cell.efficiency(lambda, cell.startTime + std::time_t(std::llround(tj * 3600)));
    }
}

// With a parent that is not a Fit_window, fit is null and the list gets no cells, so the slot
// returns without drawing.
CellPol::CellPol(QWidget* parent) : QDialog(parent), ui(new Ui::CellPol), fit(qobject_cast<Fit_window*>(parent))
{
    ui->setupUi(this);
    if (fit && fit->shownPolarisationSet() >= 0 && std::size_t(fit->shownPolarisationSet()) < fit->cellsOfSets().size()) {
        // Adding the first item changes the current index; unblocked, this could run the slot
        // before the graphs exist.
        const QSignalBlocker block(ui->cellnum);
        for (const He3Cell& c : fit->cellsOfSets()[std::size_t(fit->shownPolarisationSet())])
            ui->cellnum->addItem(tr("Cell %1").arg(c.number + 1));
    }
    CustomPlotZoom* p = ui->cellplot;
    p->plotType = QStringLiteral("xy");
    p->setZoomMode(true);
    p->addGraph();
    p->addGraph();
    AppHost* app = appHostOf(parent);
    const int legend = app ? app->preferences().plotLegendFontSize : 10;
    infoText = new QCPItemText(p);
    // Placed relative to the axis rectangle, so the text stays put when the ranges change.
    infoText->position->setType(QCPItemPosition::ptAxisRectRatio);
    infoText->position->setCoords(0.04, 0.95);
    infoText->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QFont f = font();
    f.setPointSize(legend);
    infoText->setFont(f);
    infoText->setPen(QPen(Qt::blue));
    infoText->setColor(Qt::blue);
    infoText->setBrush(QBrush(Qt::white));
    p->yAxis->ticker()->setTickCount(5);
    on_cellnum_currentIndexChanged(0);
}

CellPol::~CellPol()
{
    delete ui;
}

void CellPol::on_cellnum_currentIndexChanged(int)
{
    const int i = ui->cellnum->currentIndex();
    // The cells are read at every drawing: a set that lost the chosen cell draws nothing.
    if (!fit || i < 0 || fit->shownPolarisationSet() < 0 || std::size_t(fit->shownPolarisationSet()) >= fit->cellsOfSets().size())
        return;
    const std::vector<He3Cell>& cells = fit->cellsOfSets()[std::size_t(fit->shownPolarisationSet())];
    if (std::size_t(i) >= cells.size()) return;
    const He3Cell& cell = cells[std::size_t(i)];
    const Dataset& set = fit->polarisationSets()[std::size_t(fit->shownPolarisationSet())];
    AppHost* app = appHostOf(fit);
    // The wavelength of the set's first entry has priority when it is positive, then that of the
    // application; 0 is left when there is neither.
    const double lambda = !set.empty() && set.front().wavelength > 0 ? set.front().wavelength
                                                                      : (app ? app->wavelengthInUse() : 0);
    QVector<double> t, pol, err;
    for (std::size_t k = 0; k < cell.calibrationTimes.size(); ++k) {
        t << hoursAfter(cell.calibrationTimes[k], cell.startTime);
        pol << cell.calibrationPolarisations[k];
        // A missing error counts as 0, which keeps err as long as the list of points it belongs
        // to.
        err << (k < cell.calibrationErrors.size() ? cell.calibrationErrors[k] : 0);
    }
    // The lower limit of 1e-9 keeps the x range from collapsing when all calibrations lie at the
    // start; without calibrations the axis spans 1.05 h.
    const double tmax = t.isEmpty() ? 1.0 : std::max(1e-9, *std::max_element(t.begin(), t.end()));
    CustomPlotZoom* p = ui->cellplot;
    p->xAxis->setRange(0, 1.05 * tmax);
    p->yAxis->setRange(0, 1.05);
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    QCPGraph* points = p->graph(0);
    points->setData(t, pol);
    // Error bars as an attachment of the points' graph, replaced on every drawing.
    for (QCPErrorBars* old : p->findChildren<QCPErrorBars*>())
        p->removePlottable(old);
    auto* bars = new QCPErrorBars(p->xAxis, p->yAxis);
    bars->setDataPlottable(points);
    bars->setErrorType(QCPErrorBars::etValueError);
    bars->setData(err);
    bars->setPen(QPen(QColor(0, 0, 255, 255), 1));
    points->setLineStyle(QCPGraph::lsLine);
    points->setPen(QPen(QColor(255, 0, 0, 100), 1.5, Qt::DashLine));
    points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::blue), QBrush(Qt::white), 6));
    p->xAxis->setLabel(QStringLiteral("time (h)"));
    p->yAxis->setLabel(QStringLiteral("polarization"));
    p->xAxis2->setVisible(true);
    p->yAxis2->setVisible(true);
    p->xAxis2->setTicks(false);
    p->yAxis2->setTicks(false);
    QVector<double> tc, pc;
    cellCurve(cell, lambda, tc, pc);
    QCPGraph* model = p->graph(1);
    model->setData(tc, pc);
    model->setLineStyle(QCPGraph::lsLine);
    model->setPen(QPen(QColor(255, 0, 0, 255), 2));
    model->setBrush(QBrush(QColor(200, 0, 0, 20)));
    const QStringList values = cell.fitSummary.makeQStrings(3);
    infoText->setText(cell.name + QStringLiteral("\np_He,0 = ") + values.value(0) + QStringLiteral("\nt1 = ") +
                      values.value(1));
    if (app) {
        const App_settings& s = app->preferences();
        QFont f = font();
        f.setPointSize(s.axisLabelFontSize);
        p->xAxis->setLabelFont(f);
        p->yAxis->setLabelFont(f);
        f.setPointSize(s.plotLegendFontSize);
        p->legend->setFont(f);
        infoText->setFont(f);
        f.setPointSize(s.tickLabelFontSize);
        p->xAxis->setTickLabelFont(f);
        p->yAxis->setTickLabelFont(f);
        p->labelFontSize = s.toolTipFontSize;
    }
    p->replot();
}
