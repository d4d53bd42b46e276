// The overlay plot of the pattern editor: one graph per row, the ranges and their inputs, the x unit,
// legend, grid and error bars, show and hide, gradients, colours, the theme and the picked peaks.
#include "patterneditor_window.h"
#include "tools/cellfinder/cellfinder_window.h"
#include "ui_patterneditor_window.h"

#include "patterneditor_calc.h"

#include "app/app_host.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "model/powderpattern.h"
#include "widgets/window_place.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QMenu>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// Turns an entry of the row's Line combo into a pen style. The combo's "___" matches none of the
// tests and so falls through to the solid line; its empty entry gives no line at all, which leaves
// just the markers.
Qt::PenStyle penStyle(const QString& text)
{
    if (text == QLatin1String("---")) return Qt::DashLine;
    if (text == QLatin1String("...")) return Qt::DotLine;
    if (text == QLatin1String("-.-")) return Qt::DashDotLine;
    if (text == QLatin1String("-..-")) return Qt::DashDotDotLine;
    if (text.isEmpty()) return Qt::NoPen;
    return Qt::SolidLine;
}

// QCPRange's constructor puts its two ends in ascending order, so a range that comes out of a unit
// conversion reversed is still usable for an axis.
QCPRange toQcp(const PowderPattern::Range& r)
{
    return QCPRange(r.lower, r.upper);
}
PowderPattern::Range fromQcp(const QCPRange& r)
{
    return PowderPattern::Range(r.lower, r.upper);
}

} // namespace

// Counts the ticked Show boxes, not the graphs in the plot, so the answer holds whether the row
// graphs or the map are on screen.
int PatternEditor_window::visiblePatterns() const
{
    int n = 0;
    for (const QCheckBox* b : showBoxes)
        n += b->isChecked() ? 1 : 0;
    return n;
}

// Builds the pen from the row's widgets each time, as line style and width are kept nowhere else;
// the colour comes from the colors list. A width of 0, which the box allows, is Qt's cosmetic pen
// and still draws one pixel wide.
QPen PatternEditor_window::rowPen(int row) const
{
    const std::size_t r = std::size_t(row);
    QPen pen(colors[r]);
    pen.setStyle(penStyle(lineStyleBoxes[r]->currentText()));
    pen.setWidth(lineWidthBoxes[r]->value());
    return pen;
}

// The case numbers are the positions of the symbols in the Marker combo filled by addToTable:
// filled disc, open circle, filled square, open square, open triangle. Reordering that combo means
// reordering these cases. The outline is solid whatever the row's line style, so a dashed line
// does not break up its markers.
QCPScatterStyle PatternEditor_window::rowScatter(int row) const
{
    const std::size_t r = std::size_t(row);
    QPen outline(colors[r], lineWidthBoxes[r]->value(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const double size = markerSizeBoxes[r]->value();
    switch (markerBoxes[r]->currentIndex()) {
    case 0:
        return QCPScatterStyle(QCPScatterStyle::ssDisc, outline, QBrush(colors[r]), size);
    case 1:
        return QCPScatterStyle(QCPScatterStyle::ssCircle, outline, Qt::NoBrush, size);
    case 2:
        return QCPScatterStyle(QCPScatterStyle::ssSquare, outline, QBrush(colors[r]), size);
    case 3:
        return QCPScatterStyle(QCPScatterStyle::ssSquare, outline, Qt::NoBrush, size);
    case 4:
        return QCPScatterStyle(QCPScatterStyle::ssTriangle, outline, Qt::NoBrush, size);
    default:
        return QCPScatterStyle(QCPScatterStyle::ssNone);
    }
}

// The graph of a row: shifted (past 0.01 only) and converted to the shown unit, with error bars from the
// unshifted sigmas while "Sigmas" is on.
void PatternEditor_window::fillGraph(int row, QCPGraph* graph)
{
    const std::size_t r = std::size_t(row);
    const PowderPattern& p = *patterns[r];
    const double dx = xOffsetBoxes[r]->value(), dy = yOffsetBoxes[r]->value();
    // Work on copies: the offsets belong to the display, and the pattern keeps its measured x and
    // y. Turning an offset back to 0 therefore restores the curve exactly.
    QVector<double> x = p.x, y = p.y;
    if (std::fabs(dx) > 0.01)
        for (double& v : x)
            v += dx;
    if (std::fabs(dy) > 0.01)
        for (double& v : y)
            v += dy;
    // The x offset is added in the pattern's stored unit and converted afterwards, so a constant
    // shift in 2θ is not a constant shift in Q or d. setData sorts the points by key, which
    // matters for d, where ascending 2θ gives descending values.
    graph->setData(p.convertPattern(x, QStringLiteral("toX")), y);
    // The list may be shorter than the row number, so it grows here; new places are null, meaning
    // that the row has no error bars.
    if (errorBars.size() <= r) errorBars.resize(r + 1, nullptr);
    if (ui->sigmaButton->isChecked()) {
        if (!errorBars[r]) {
            // The constructor registers the error bars with the plot, which owns them from then
            // on; errorBars keeps a plain pointer for later updates. The plot also adds a legend
            // entry by default, which the next line takes out so that a row has one entry, not
            // two.
            errorBars[r] = new QCPErrorBars(ui->patternPlot->xAxis, ui->patternPlot->yAxis);
            errorBars[r]->removeFromLegend();
            errorBars[r]->setErrorType(QCPErrorBars::etValueError);
        }
        // Error bars take their positions from the graph they are attached to and supply just the
        // sigma lengths, matched by point index.
        errorBars[r]->setDataPlottable(graph);
        errorBars[r]->setData(p.sigma);
        // Pen and visibility are copied from the graph, so the caller has to set both on the graph
        // before it calls this method, as plot_patterns does.
        errorBars[r]->setPen(graph->pen());
        errorBars[r]->setVisible(graph->visible());
    } else if (errorBars[r]) {
        // removePlottable deletes the object, so the pointer must be set to null with it; a later
        // call would otherwise update freed memory.
        ui->patternPlot->removePlottable(errorBars[r]);
        errorBars[r] = nullptr;
    }
}

// Rebuilds the whole overlay from the row widgets and patterns. Each row gets a graph, hidden or
// not, so that graph(row) is the graph of that row; setColor, parameterChanged and setPatternsShow
// depend on this. The axis ranges are then taken from the boundary boxes, so a caller that wants
// to keep the current zoom saves the axis ranges first and sets them again afterwards.
void PatternEditor_window::plot_patterns()
{
    CustomPlotZoom* plot = ui->patternPlot;
    // This deletes graphs, error bars and peak bars alike. The stored pointers to them are reset
    // in the next two lines, before anything can use them.
    plot->clearPlottables();
    errorBars.assign(patterns.size(), nullptr);
    plot->bars = plot->bars2 = nullptr;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        QCPGraph* g = plot->addGraph(plot->xAxis, plot->yAxis);
        // Pen, scatter style and visibility come before fillGraph, because the error bars made
        // there copy the pen and visibility of the graph.
        g->setPen(rowPen(int(i)));
        g->setScatterStyle(rowScatter(int(i)));
        g->setName(legendEdits[i]->text());
        const bool on = showBoxes[i]->isChecked();
        g->setVisible(on);
        if (!on) g->removeFromLegend();
        fillGraph(int(i), g);
    }
    // The first pattern speaks for all rows when it comes to the unit. Mode 0 is the measured
    // axis, labelled 2θ or, without a constant wavelength, TOF; mode 1 is Q and mode 2 is d. With
    // no pattern the labels fall back to 2θ.
    const PowderPattern* first = patterns.empty() ? nullptr : patterns.front();
    const int mode = first ? first->xAxis : 0;
    const QString theta = QStringLiteral("2") + QChar(0x03B8);
    QString label = theta + QStringLiteral(" (deg)"), sub = theta;
    if (mode == 0 && first && !first->constantWavelength) {
        label = QStringLiteral("TOF (") + QChar(0x03BC) + QStringLiteral("s)");
        sub = QStringLiteral("TOF");
    } else if (mode == 1) {
        label = QStringLiteral("Q (") + QChar(0x212B) + QStringLiteral("-1)");
        sub = QStringLiteral("Q");
    } else if (mode == 2) {
        label = QStringLiteral("d (") + QChar(0x212B) + QStringLiteral(")");
        sub = QStringLiteral("d");
    }
    ui->label_2thmin->setText(sub + QStringLiteral("<sub>min</sub> ="));
    ui->label_2thmax->setText(sub + QStringLiteral("<sub>max</sub> ="));
    plot->xAxis->setLabel(label);
    plot->yAxis->setLabel(QStringLiteral("counts"));
    for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2})
        a->setVisible(true);
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setLabel(QString());
        a->setTicks(false);
        a->setTickLabels(false);
    }
    for (QCPAxis* a : {plot->xAxis, plot->yAxis}) {
        // A fresh default ticker replaces whatever ticker the axis had, and the tick settings are
        // switched on again, so the overlay does not inherit the look of an earlier plot.
        a->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        a->setTicks(true);
        a->setSubTicks(true);
        a->setTickLabels(true);
        a->grid()->setVisible(ui->gridButton->isChecked());
    }
    plot->legend->setVisible(ui->legendButton->isChecked());
    plot->setZoomMode(true);
    {
        // Without the blockers each setter could run on_tthMin_valueChanged or
        // on_tthMax_valueChanged, which write xRange back from half-updated boxes and replot in
        // between.
        const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax);
        // One decimal is enough for 2θ or TOF, while Q and d cover a few units and need three.
        const int decimals = mode == 0 ? 1 : 3;
        ui->tthMin->setDecimals(decimals);
        ui->tthMax->setDecimals(decimals);
        // Each limit is moved before the value, so a limit left from the previous range cannot
        // clamp the new value. The limits keep the two boxes 0.1 apart: for a range of 10 to 90,
        // the lower box ends at 89.9 and the upper one starts at 10.1.
        ui->tthMin->setMaximum(xRange.upper - 0.1);
        ui->tthMin->setValue(xRange.lower);
        ui->tthMax->setMinimum(xRange.lower + 0.1);
        ui->tthMax->setValue(xRange.upper);
    }
    // The axes take the box values and not xRange, so the plot agrees with the rounded and clamped
    // numbers the user sees.
    plot->xAxis->setRange(ui->tthMin->value(), ui->tthMax->value());
    plot->yAxis->setRange(ui->yMin->value(), ui->yMax->value());
    // The plot carries its own copies of the four axis ranges; they have to follow every change of
    // range made from here.
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->xAxis2Range = plot->xAxis2->range();
    plot->yAxis2Range = plot->yAxis2->range();
    applyPlotFonts();
}

// Sets the font sizes from the host's preferences, or from a default App_settings when the window
// has no host. It is the last step of plot_patterns, whose result appears through the replot here,
// and it also runs alone when the preferences change.
void PatternEditor_window::applyPlotFonts()
{
    CustomPlotZoom* plot = ui->patternPlot;
    App_settings defaults;
    // The pointer may refer to the local defaults object, so it must not be kept beyond this
    // method.
    const App_settings* s = &defaults;
    if (AppHost* host = appHostOf(parentWidget())) s = &host->preferences();
    QFont f = font();
    f.setPointSize(s->axisLabelFontSize);
    plot->xAxis->setLabelFont(f);
    plot->yAxis->setLabelFont(f);
    f.setPointSize(s->plotLegendFontSize);
    plot->legend->setFont(f);
    f.setPointSize(s->tickLabelFontSize);
    plot->xAxis->setTickLabelFont(f);
    plot->yAxis->setTickLabelFont(f);
    plot->labelFontSize = s->toolTipFontSize;
    plot->replot();
}

// Restyles one row without refilling its data, for changes of line, width, marker, size or colour.
// While the map is shown it returns early; the widgets and the colors list hold the new style
// until plot_patterns next runs.
void PatternEditor_window::setColor(int row)
{
    if (mapShown() || row < 0 || row >= ui->patternPlot->graphCount() || std::size_t(row) >= patterns.size())
        return;
    QCPGraph* g = ui->patternPlot->graph(row);
    g->setPen(rowPen(row));
    g->setScatterStyle(rowScatter(row));
    if (std::size_t(row) < errorBars.size() && errorBars[std::size_t(row)])
        errorBars[std::size_t(row)]->setPen(g->pen());
    ui->patternPlot->replot();
}

void PatternEditor_window::on_legendButton_clicked(bool on)
{
    ui->patternPlot->legend->setVisible(on);
    ui->patternPlot->replot();
}

void PatternEditor_window::on_gridButton_clicked(bool on)
{
    if (mapShown()) return;
    ui->patternPlot->xAxis->grid()->setVisible(on);
    ui->patternPlot->yAxis->grid()->setVisible(on);
    ui->patternPlot->replot();
}

void PatternEditor_window::on_sigmaButton_clicked(bool)
{
    if (mapShown()) return;
    // fillGraph reads the state of the Sigmas button itself, so refilling each graph adds or
    // removes the error bars to match. The second bound keeps the graph index within the list of
    // patterns.
    for (int i = 0; i < ui->patternPlot->graphCount() && std::size_t(i) < patterns.size(); ++i)
        fillGraph(i, ui->patternPlot->graph(i));
    ui->patternPlot->replot();
}

void PatternEditor_window::on_xAxisButton_clicked()
{
    if (patterns.empty()) return;
    // All patterns step together through the modes 0, 1, 2 and back to 0, because they share one x
    // axis and one label.
    for (PowderPattern* p : patterns)
        p->xAxis = (p->xAxis + 1) % 3;
    // The range in view is carried into the new unit through the first pattern, after its mode has
    // moved on. Resetting it instead would lose the zoomed region at each click.
    xRange = toQcp(patterns.front()->convertRange(fromQcp(xRange), QStringLiteral("cycle")));
    ui->patternPlot->xUnit = patterns.front()->xAxis;
    plot_patterns();
}

// While the map is shown the new limit is applied by updateMap; otherwise the axis is set here and
// xRange follows it, so that the next plot_patterns starts from the same range.
void PatternEditor_window::on_tthMin_valueChanged(double v)
{
    if (mapShown()) {
        updateMap();
    } else {
        QCustomPlot* plot = ui->patternPlot;
        plot->xAxis->setRange(ui->tthMin->value(), ui->tthMax->value());
        ui->patternPlot->xAxisRange = plot->xAxis->range();
        ui->patternPlot->xAxis2Range = plot->xAxis2->range();
        xRange = plot->xAxis->range();
        plot->replot();
    }
    // Moves the other box's limit so the range stays at least 0.1 wide: a lower end of 20 lets the
    // upper box go down to 20.1. If that box has to be clamped, its own handler runs in turn.
    ui->tthMax->setMinimum(v + 0.1);
}

void PatternEditor_window::on_tthMax_valueChanged(double v)
{
    if (mapShown()) {
        updateMap();
    } else {
        QCustomPlot* plot = ui->patternPlot;
        plot->xAxis->setRange(ui->tthMin->value(), ui->tthMax->value());
        ui->patternPlot->xAxisRange = plot->xAxis->range();
        ui->patternPlot->xAxis2Range = plot->xAxis2->range();
        xRange = plot->xAxis->range();
        plot->replot();
    }
    // The mirror of the limit set in on_tthMin_valueChanged: an upper end of 90 stops the lower
    // box at 89.9.
    ui->tthMin->setMaximum(v - 0.1);
}

// The two y boxes serve two quantities. While the map is shown they hold temperatures and update
// temperatureRange, with a least distance of 0.01; otherwise they hold counts and update yRange,
// with a least distance of 1.
void PatternEditor_window::on_yMin_valueChanged(double v)
{
    QCustomPlot* plot = ui->patternPlot;
    plot->yAxis->setRange(ui->yMin->value(), ui->yMax->value());
    ui->patternPlot->yAxisRange = plot->yAxis->range();
    ui->patternPlot->yAxis2Range = plot->yAxis2->range();
    if (mapShown()) {
        temperatureRange = plot->yAxis->range();
        ui->yMax->setMinimum(v + 0.01);
        updateMap();
    } else {
        yRange = plot->yAxis->range();
        ui->yMax->setMinimum(v + 1);
        plot->replot();
    }
}

void PatternEditor_window::on_yMax_valueChanged(double v)
{
    QCustomPlot* plot = ui->patternPlot;
    plot->yAxis->setRange(ui->yMin->value(), ui->yMax->value());
    ui->patternPlot->yAxisRange = plot->yAxis->range();
    ui->patternPlot->yAxis2Range = plot->yAxis2->range();
    // The same split as for the lower box: the value goes to the range of the quantity now on the
    // y axis, so the count range survives while the map is open, and the temperature range
    // survives while it is closed.
    if (mapShown()) {
        temperatureRange = plot->yAxis->range();
        ui->yMin->setMaximum(v - 0.01);
        updateMap();
    } else {
        yRange = plot->yAxis->range();
        ui->yMin->setMaximum(v - 1);
        plot->replot();
    }
}

void PatternEditor_window::boundaries_customContextMenuRequested(const QPoint& pos)
{
    // One slot serves all four boundary boxes, so the sender decides where the menu opens. popup
    // returns at once, which is why the menu lives on the heap and deletes itself when it closes.
    auto* box = qobject_cast<QWidget*>(sender());
    if (!box) return;
    auto* menu = new QMenu(box);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* reset = menu->addAction(QStringLiteral("reset boundaries"));
    reset->setEnabled(!patterns.empty());
    connect(reset, &QAction::triggered, this, &PatternEditor_window::resetBoundaries);
    menu->popup(box->mapToGlobal(pos));
}

// Recomputes the temperature range from the visible rows. If the map is open, it also refreshes
// the y boxes and redraws the map. parameterChanged calls it after a temperature edit and
// resetBoundaries as its first step.
void PatternEditor_window::resetTempBoundaries()
{
    bool any = false;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!showBoxes[i]->isChecked()) continue;
        const double t = temperatureOf(*patterns[i]);
        if (!any) {
            // The first visible row opens a window of 0.01 to either side, so the range has a
            // width even with one row or equal temperatures. Rows at 100 and 300 give 99.99 to
            // 300: the first sets 99.99 to 100.01, the second raises the upper end.
            temperatureRange = QCPRange(t - 0.01, t + 0.01);
            any = true;
        } else if (t < temperatureRange.lower) {
            temperatureRange.lower = t;
        } else if (t > temperatureRange.upper) {
            temperatureRange.upper = t;
        }
    }
    // With no visible row the previous ranges stay as they are.
    if (!any) return;
    fullTemperatureRange = temperatureRange;
    if (!mapShown()) return;
    {
        // The y handlers would redraw the map for each setter; blocked, they leave that to the
        // single updateMap below.
        const QSignalBlocker b1(ui->yMin), b2(ui->yMax);
        ui->yMax->setMinimum(temperatureRange.lower + 0.01);
        ui->yMax->setMaximum(fullTemperatureRange.upper + 0.01);
        ui->yMax->setValue(temperatureRange.upper);
        ui->yMin->setMaximum(temperatureRange.upper - 0.01);
        ui->yMin->setMinimum(fullTemperatureRange.lower - 0.01);
        ui->yMin->setValue(temperatureRange.lower);
    }
    updateMap();
}

// Fits the ranges and boxes to the visible patterns, then redraws. The data are taken as measured,
// without the row offsets. It does nothing when no row is visible.
void PatternEditor_window::resetBoundaries()
{
    if (patterns.empty() || visiblePatterns() == 0) return;
    // Runs first because the map branch below fills the y boxes from temperatureRange and
    // fullTemperatureRange.
    resetTempBoundaries();
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    bool any = false;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const PowderPattern& p = *patterns[i];
        if (!showBoxes[i]->isChecked() || p.x.isEmpty()) continue;
        // The whole of x is searched, so no sorting of the points is assumed. The iterators are
        // safe to read because empty patterns are skipped one line earlier.
        const auto [x0, x1] = std::minmax_element(p.x.constBegin(), p.x.constEnd());
        const auto [y0, y1] = std::minmax_element(p.y.constBegin(), p.y.constEnd());
        xlo = any ? std::min(xlo, *x0) : *x0;
        xhi = any ? std::max(xhi, *x1) : *x1;
        ylo = any ? std::min(ylo, *y0) : *y0;
        yhi = any ? std::max(yhi, *y1) : *y1;
        any = true;
    }
    if (!any) return;
    // The extremes were collected in the stored unit; the boxes and the axis want the shown one.
    xRange = toQcp(patterns.front()->convertRange(PowderPattern::Range(xlo, xhi), QStringLiteral("toX")));
    const double span = yhi - ylo;
    // Leaves a tenth of the span free at both ends: counts from 100 to 1100 are shown from 0 to
    // 1200.
    yRange = QCPRange(ylo - 0.1 * span, yhi + 0.1 * span);
    {
        const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax), b3(ui->yMin), b4(ui->yMax);
        ui->tthMax->setMinimum(xRange.lower + 0.1);
        ui->tthMin->setValue(xRange.lower);
        ui->tthMin->setMaximum(xRange.upper - 0.1);
        ui->tthMax->setValue(xRange.upper);
        if (mapShown()) {
            ui->yMax->setMinimum(temperatureRange.lower + 0.01);
            ui->yMax->setMaximum(fullTemperatureRange.upper + 0.01);
            ui->yMax->setValue(temperatureRange.upper);
            ui->yMin->setMaximum(temperatureRange.upper - 0.01);
            ui->yMin->setMinimum(fullTemperatureRange.lower - 0.01);
            ui->yMin->setValue(temperatureRange.lower);
        } else {
            ui->yMax->setMinimum(yRange.lower + 1);
            ui->yMax->setMaximum(1000000);
            ui->yMax->setValue(yRange.upper);
            ui->yMin->setMaximum(yRange.upper - 1);
            ui->yMin->setMinimum(-1000000);
            ui->yMin->setValue(yRange.lower);
        }
    }
    ui->patternPlot->xAxis->setRange(xRange);
    ui->patternPlot->xAxisRange = xRange;
    if (mapShown()) {
        updateMap();
    } else {
        ui->patternPlot->yAxis->setRange(yRange);
        ui->patternPlot->yAxisRange = yRange;
        // plot_patterns reads its axis ranges from the boxes, so the boxes had to be filled first.
        plot_patterns();
    }
}

// The slot for all three entries of the Show column's menu. The action's text selects the case, so
// it must match the texts in headerMenu; anything but "Show all" and "Hide all" asks for n.
void PatternEditor_window::setPatternsShow()
{
    auto* a = qobject_cast<QAction*>(sender());
    if (!a || patterns.empty()) return;
    const QString text = a->text();
    int n = 0; // 0 all, -1 none, else every nth
    if (text == QLatin1String("Show all")) {
        n = 1;
    } else if (text == QLatin1String("Hide all")) {
        n = -1;
    } else {
        bool ok = false;
        n = QInputDialog::getInt(this, QStringLiteral("Show every nth pattern..."), QStringLiteral("n:"), 1,
                                 1, int(patterns.size()), 1, &ok);
        if (!ok) return;
    }
    const bool map = mapShown();
    for (std::size_t i = 0; i < showBoxes.size(); ++i) {
        // Counting starts at the first row, so it is shown for every positive n: n = 3 shows rows
        // 1, 4 and 7 of the table. A negative n fails the first test and hides the row.
        const bool on = n > 0 && int(i) % n == 0;
        {
            // A ticked box would otherwise call parameterChanged, which redraws once per row. The
            // loop updates graph, legend and error bars itself, and there is one redraw at the
            // end.
            const QSignalBlocker block(showBoxes[i]);
            showBoxes[i]->setChecked(on);
        }
        if (map || int(i) >= ui->patternPlot->graphCount()) continue;
        QCPGraph* g = ui->patternPlot->graph(int(i));
        g->setVisible(on);
        on ? void(g->addToLegend()) : void(g->removeFromLegend());
        if (i < errorBars.size() && errorBars[i]) errorBars[i]->setVisible(on);
    }
    if (map)
        updateMap();
    else
        ui->patternPlot->replot();
}

// Spreads temperature, offsets or colour evenly in steps over the visible rows, from the value of
// the first visible row to that of the last. Hidden rows keep theirs and are not counted as steps.
// The column is the one whose header menu was opened last.
void PatternEditor_window::setGradient()
{
    const int column = menuColumn;
    const int n = visiblePatterns();
    if (n < 2) return;
    const QCPRange xr = ui->patternPlot->xAxis->range(), yr = ui->patternPlot->yAxis->range();
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < showBoxes.size(); ++i)
        if (showBoxes[i]->isChecked()) shown.push_back(i);
    const std::size_t f = shown.front(), l = shown.back();
    if (column >= 2 && column <= 4) {
        auto& boxes = column == 2 ? temperatureBoxes : column == 3 ? xOffsetBoxes : yOffsetBoxes;
        const double a = boxes[f]->value(), b = boxes[l]->value();
        if (column == 2) temperatureRange = QCPRange(a, b);
        for (int k = 0; k < n; ++k) {
            const std::size_t r = shown[std::size_t(k)];
            const double v = patternedit::gradientValue(a, b, k, n);
            const QSignalBlocker block(boxes[r]);
            // Signals are blocked, so parameterChanged does not carry the value on; the
            // temperature therefore has to be written into the pattern here. Offsets need no such
            // step, as fillGraph reads them from the boxes.
            boxes[r]->setValue(v);
            if (column == 2) setTemperatureOf(*patterns[r], v);
        }
    } else if (column == 9) {
        // The end colours are copied, not referenced, because the loop overwrites the first row's
        // entry in its first pass.
        const QColor cf = colors[f], cl = colors[l];
        if (AppHost* host = appHostOf(parentWidget())) darkMode = host->preferences().darkMode;
        for (int k = 0; k < n; ++k) {
            const std::size_t r = shown[std::size_t(k)];
            colors[r] = QColor(patternedit::gradientChannel(cf.red(), cl.red(), k, n),
                               patternedit::gradientChannel(cf.green(), cl.green(), k, n),
                               patternedit::gradientChannel(cf.blue(), cl.blue(), k, n), 255);
            colorButtons[r]->setStyleSheet(buttonStyle(colors[r]));
        }
    } else {
        return;
    }
    if (mapShown()) return;
    plot_patterns();
    // plot_patterns has set the axes from the boundary boxes; this puts back the zoom the user
    // had.
    ui->patternPlot->xAxis->setRange(xr);
    ui->patternPlot->yAxis->setRange(yr);
    ui->patternPlot->replot();
}

void PatternEditor_window::setLegend()
{
    auto* a = qobject_cast<QAction*>(sender());
    if (!a) return;
    const bool file = a->text() == QLatin1String("Set file");
    const QCPRange xr = ui->patternPlot->xAxis->range(), yr = ui->patternPlot->yAxis->range();
    for (std::size_t i = 0; i < legendEdits.size(); ++i) {
        // Blocked so that a change of text does not rename graphs one at a time; plot_patterns
        // reads all the legend fields afterwards.
        const QSignalBlocker block(legendEdits[i]);
        legendEdits[i]->setText(file ? nameEdits[i]->text()
                                     : patternedit::temperatureLegend(temperatureBoxes[i]->value()));
    }
    if (mapShown()) return;
    plot_patterns();
    ui->patternPlot->xAxis->setRange(xr);
    ui->patternPlot->yAxis->setRange(yr);
    ui->patternPlot->replot();
}

void PatternEditor_window::oncolor_clicked()
{
    auto* button = qobject_cast<QToolButton*>(sender());
    if (!button) return;
    // The dialog starts from the button's palette: it carries the pattern's colour, not the theme's.
    for (std::size_t i = 0; i < colorButtons.size() && i < colors.size(); ++i)
        if (colorButtons[i] == button) {
            QPalette pal = button->palette();
            pal.setColor(QPalette::Window, colors[i]);
            button->setPalette(pal);
        }
    // The caller text travels with the chosen colour and comes back in colorChosen, which uses it
    // to tell its own requests from others.
    colorWindow = new Color_window(this, button, QStringLiteral("patternEditor"));
    colorWindow->show();
    colorWindow->raise();
    colorWindow->activateWindow();
}

void PatternEditor_window::colorChosen(QToolButton* button, const QColor& colour, const QString& caller,
                                       const QString&)
{
    if (caller != QLatin1String("patternEditor")) return;
    // The row is found by the button's address and not by a stored number, so the colour still
    // reaches the right row if rows above it were removed while the colour window was open. A
    // button no longer in the list changes nothing.
    for (std::size_t i = 0; i < colorButtons.size(); ++i)
        if (colorButtons[i] == button) {
            colors[i] = colour;
            setColor(int(i));
        }
}

// Three themes have separate icons for dark mode; for the others the suffix stays empty and one
// set serves both modes.
QString PatternEditor_window::iconSuffix(const QString& theme, bool dark) const
{
    const bool darkIcons = dark && (theme == QLatin1String("Purple") || theme == QLatin1String("Red") ||
                                    theme == QLatin1String("Yellow"));
    return darkIcons ? QStringLiteral("_dark") : QString();
}

// Builds the resource paths from theme and mode: Red with dark mode on gives
// ":/resources/icons/Red/icon_grid_dark.png" for the grid button, and Blue gives
// ":/resources/icons/Blue/icon_grid.png" in either mode.
void PatternEditor_window::setIcons(const QString& theme, bool dark)
{
    const QString base = QStringLiteral(":/resources/icons/") + theme + QStringLiteral("/icon_");
    const QString suffix = iconSuffix(theme, dark) + QStringLiteral(".png");
    ui->legendButton->setIcon(QIcon(base + QStringLiteral("legend") + suffix));
    ui->sigmaButton->setIcon(QIcon(base + QStringLiteral("sigmas") + suffix));
    ui->gridButton->setIcon(QIcon(base + QStringLiteral("grid") + suffix));
    ui->xAxisButton->setIcon(QIcon(base + QStringLiteral("xaxis") + suffix));
}

void PatternEditor_window::setStylesheet(const QString& theme, bool dark)
{
    // Set before the buttons are styled, because buttonStyle takes its border colour from
    // darkMode.
    darkMode = dark;
    for (std::size_t i = 0; i < colorButtons.size(); ++i)
        colorButtons[i]->setStyleSheet(buttonStyle(colors[i]));
    CustomPlotZoom* plot = ui->patternPlot;
    const QColor ink = dark ? Qt::white : Qt::black, paper = dark ? Qt::black : Qt::white;
    plot->setBackground(QBrush(paper));
    plot->axisRect()->setBackground(QBrush(paper));
    for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        a->setBasePen(QPen(ink));
        a->setTickPen(QPen(ink));
        a->setSubTickPen(QPen(ink));
        a->setTickLabelColor(ink);
        a->setLabelColor(ink);
    }
    for (QCPAxis* a : {plot->xAxis, plot->yAxis})
        a->grid()->setPen(QPen(dark ? Qt::darkGray : Qt::lightGray, 1, Qt::DotLine));
    plot->legend->setBorderPen(QPen(ink));
    plot->legend->setTextColor(ink);
    plot->legend->setBrush(QBrush(paper));
    // The map's colour scale has an axis of its own, outside the four of the plot, and would keep
    // the old ink colour without this.
    if (mapShown() && colorScale) {
        QCPAxis* a = colorScale->axis();
        a->setBasePen(QPen(ink));
        a->setTickPen(QPen(ink));
        a->setSubTickPen(QPen(ink));
        a->setTickLabelColor(ink);
        a->setLabelColor(ink);
    }
    plot->replot();
    setIcons(theme, dark);
}

// ---- peaks of the first pattern

PowderPattern* PatternEditor_window::peakPattern()
{
    // Picked peaks belong to whichever pattern is in the first row at the moment, so sorting or
    // removing rows can change the answer. Callers have to test for null, which means an empty
    // table.
    return patterns.empty() ? nullptr : patterns.front();
}

// With true it copies the stored peaks into the bars and redraws. With false it just unticks the
// button; clearing the bars is the work of on_cellFinderButton_clicked.
void PatternEditor_window::plotPeaks(bool show)
{
    CustomPlotZoom* plot = ui->patternPlot;
    if (!show) {
        const QSignalBlocker block(ui->cellFinderButton);
        ui->cellFinderButton->setChecked(false);
        return;
    }
    PowderPattern* p = peakPattern();
    if (!p || p->observedSatellites.empty()) return;
    // The peak maps keep positions in the pattern's stored unit, so the stored peaks do not change
    // with the x unit. The conversion happens here, on the way to the bars.
    const auto toBars = [p](const QMap<double, double>& peaks, QVector<double>* keys,
                            QVector<double>* values) {
        for (auto it = peaks.constBegin(); it != peaks.constEnd(); ++it) {
            *keys << p->convertPoint(it.key(), QStringLiteral("toX"));
            *values << it.value();
        }
    };
    QVector<double> k, v;
    // The bars are null until peak mode creates them, and again after plot_patterns has cleared
    // the plot.
    if (plot->bars) {
        toBars(p->observedSatellites.front(), &k, &v);
        plot->bars->setData(k, v);
    }
    if (plot->bars2 && !p->calculatedSatellites.empty()) {
        k.clear();
        v.clear();
        toBars(p->calculatedSatellites.front(), &k, &v);
        plot->bars2->setData(k, v);
    }
    plot->replot();
}

void PatternEditor_window::addPeak(double x)
{
    PowderPattern* p = peakPattern();
    if (!p || p->observedSatellites.empty()) return;
    // The click arrives in the shown unit and is converted back to the stored one before it goes
    // into the map, the reverse of what plotPeaks does.
    patternedit::addPeak(p->observedSatellites.front(), *p, p->convertPoint(x, QStringLiteral("fromX")));
    plotPeaks(true);
    if (cellFinder) cellFinder->createTable();
}

void PatternEditor_window::removePeak(int n)
{
    PowderPattern* p = peakPattern();
    if (!p || p->observedSatellites.empty()) return;
    // A refused removal leaves everything as it was, so neither the plot nor the finder's table is
    // rebuilt.
    if (!patternedit::removePeak(p->observedSatellites.front(), n)) return;
    plotPeaks(true);
    if (cellFinder) cellFinder->createTable();
}

void PatternEditor_window::modifyPeak(int n, double x)
{
    PowderPattern* p = peakPattern();
    if (!p || p->observedSatellites.empty()) return;
    const int at = patternedit::modifyPeak(p->observedSatellites.front(), *p, n,
                                           p->convertPoint(x, QStringLiteral("fromX")));
    if (at < 0) return;
    // The map is ordered by position, so a moved peak can take another place in it. The plot has
    // to be told the new index, or the next step of the drag would act on a neighbour.
    ui->patternPlot->pickIndex = at;
    plotPeaks(true);
    if (cellFinder) cellFinder->refillObserved();
}

// Enters or leaves peak mode. Entering creates the two bar sets and, if none is open, the finder
// window; leaving empties the bars and closes the finder. Since setChecked does not emit clicked,
// code that unticks the button calls this method itself.
void PatternEditor_window::on_cellFinderButton_clicked(bool on)
{
    CustomPlotZoom* plot = ui->patternPlot;
    plot->setPeakSelectMode(on);
    if (on) {
        const auto makeBars = [plot](const QString& name, QColor pen, QColor brush, double width) {
            // The plot takes ownership of the bars on construction. Their width is a fraction of
            // the axis rectangle, so they keep their size on screen while zooming.
            auto* b = new QCPBars(plot->xAxis, plot->yAxis);
            b->setName(name);
            b->setAntialiased(false);
            b->setPen(QPen(pen));
            b->setBrush(QBrush(brush));
            b->setWidthType(QCPBars::wtAxisRectRatio);
            b->setWidth(width);
            return b;
        };
        // The calculated bars are made first and twice as wide, so the narrower observed bars are
        // drawn on top and both remain visible where they coincide.
        plot->bars2 =
            makeBars(QStringLiteral("calculated"), QColor(255, 200, 0), QColor(125, 125, 0, 125), 0.01);
        plot->bars =
            makeBars(QStringLiteral("observed"), QColor(255, 100, 0), QColor(255, 125, 0, 125), 0.005);
        PowderPattern* p = peakPattern();
        if (p && !p->observedSatellites.empty() && !p->observedSatellites.front().isEmpty()) plotPeaks(true);
        if (p && !cellFinder) {
            // The finder works on its own copy; the picked peaks stay in the editor's pattern.
            cellFinder = new CellFinder_window(this, this, std::make_unique<PowderPattern>(*p));
            windowplace::keepOnTop(*cellFinder);
            cellFinder->show();
            if (!p->observedSatellites.empty() && !p->observedSatellites.front().isEmpty()) cellFinder->createTable();
        }
    } else {
        if (plot->bars) plot->bars->data()->clear();
        if (plot->bars2) plot->bars2->data()->clear();
        plot->replot();
        if (cellFinder) {
            CellFinder_window* w = cellFinder;
            cellFinder = nullptr; // its close must not leave the mode a second time
            w->close();
            // Deletion is deferred to the event loop, so a handler of the finder that is still
            // running can return before the object goes.
            w->deleteLater();
        }
    }
}

void PatternEditor_window::setPeaksAtPoints(const std::vector<int>& points)
{
    PowderPattern* p = peakPattern();
    if (!p || p->observedSatellites.empty()) return;
    QMap<double, double>& peaks = p->observedSatellites.front();
    peaks.clear();
    // The numbers are indices into the pattern's data, and those outside it are skipped. The new
    // peaks replace the old ones; if two points give the same peakKey, the later one's count wins.
    for (int i : points)
        if (i >= 0 && i < p->x.size() && i < p->y.size()) peaks.insert(patternedit::peakKey(p->x[i]), p->y[i]);
    plotPeaks(true);
}

void PatternEditor_window::setCalculatedPeaks(const std::vector<double>& positions)
{
    PowderPattern* p = peakPattern();
    if (!p) return;
    // Makes room for at least one map, and for as many as there are observed ones, before front()
    // is used.
    if (p->calculatedSatellites.empty()) p->calculatedSatellites.resize(std::max<size_t>(1, p->observedSatellites.size()));
    QMap<double, double> bars;
    for (double t : positions)
        if (!p->y.isEmpty()) bars.insert(t, p->y[patternedit::dataIndex(*p, t)]);
    p->calculatedSatellites.front() = bars;
    plotPeaks(true);
}

void PatternEditor_window::cellFinderClosed()
{
    PowderPattern* p = peakPattern();
    if (p && !p->calculatedSatellites.empty()) p->calculatedSatellites.front().clear();
    if (!cellFinder) return; // closed by the button, which has left the mode
    CellFinder_window* w = cellFinder;
    // Set to null before the mode is left, so that on_cellFinderButton_clicked finds no finder to
    // close and does not close this one again.
    cellFinder = nullptr;
    on_cellFinderButton_clicked(false);
    plotPeaks(false);
    w->deleteLater();
}
