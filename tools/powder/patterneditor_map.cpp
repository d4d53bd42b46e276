// The temperature map of the pattern editor: the counts over the shown x unit and the patterns'
// temperatures, with a colour scale and two sliders for its range.
#include "patterneditor_window.h"
#include "ui_patterneditor_window.h"

#include "patterneditor_calc.h"

#include "app/app_host.h"
#include "app/map3d_source.h"
#include "model/powderpattern.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>

bool PatternEditor_window::mapShown() const
{
    // The button alone isn't enough, since it can be checked before the colour map exists.
    return ui->pushButton->isChecked() && colorMap;
}

void PatternEditor_window::on_pushButton_clicked(bool on)
{
    CustomPlotZoom* plot = ui->patternPlot;
    if (on) {
        if (colorMap) return;
        // Kept for the way back, because the margin group below takes over the top and bottom
        // margins.
        savedMargins = plot->axisRect()->margins();
        savedOuterRect = plot->axisRect()->outerRect();
        plot->zDecimals = 0;
        plot->clearPlottables();
        // clearPlottables deletes the plottables, so the pointers held to them are dropped with
        // it.
        errorBars.clear();
        plot->bars = plot->bars2 = nullptr;
        plot->legend->setVisible(false);
        colorMap = new QCPColorMap(plot->xAxis, plot->yAxis);
        colorScale = new QCPColorScale(plot);
        plot->plotLayout()->addElement(0, 1, colorScale);
        colorScale->setType(QCPAxis::atRight);
        colorMap->setColorScale(colorScale);
        colorScale->axis()->setLabel(QStringLiteral("intensity"));
        const QColor ink = darkMode ? Qt::white : Qt::black;
        QCPAxis* a = colorScale->axis();
        a->setBasePen(QPen(ink));
        a->setTickPen(QPen(ink));
        a->setSubTickPen(QPen(ink));
        a->setTickLabelColor(ink);
        a->setLabelColor(ink);
        colorMap->setGradient(QCPColorGradient::gpJet);
        // The shared group keeps the colour scale level with the plot area at top and bottom.
        marginGroup = new QCPMarginGroup(plot);
        plot->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, marginGroup);
        colorScale->setMarginGroup(QCP::msBottom | QCP::msTop, marginGroup);
        ui->label_ymin->setText(QStringLiteral("T<sub>min</sub> ="));
        ui->label_ymax->setText(QStringLiteral("T<sub>max</sub> ="));
        {
            // Changing limits can shift a field's value; blocked signals keep that from reaching
            // the handlers while the fields are half set.
            const QSignalBlocker b1(ui->yMin), b2(ui->yMax);
            // Decimals come first because the spin box rounds its limits to them. With a window of
            // 100 to 300 K, T max can't go below 100.01 nor T min above 299.99.
            ui->yMin->setDecimals(2);
            ui->yMax->setDecimals(2);
            ui->yMax->setMaximum(fullTemperatureRange.upper + 0.01);
            ui->yMax->setMinimum(temperatureRange.lower + 0.01);
            ui->yMax->setValue(temperatureRange.upper);
            ui->yMin->setMinimum(fullTemperatureRange.lower - 0.01);
            ui->yMin->setMaximum(temperatureRange.upper - 0.01);
            ui->yMin->setValue(temperatureRange.lower);
        }
        updateMap();
        plot->yAxis->setLabel(QStringLiteral("T (K)"));
        ui->minSlider->show();
        ui->maxSlider->show();
        ui->legendButton->setChecked(false);
        for (QPushButton* b : {ui->legendButton, ui->gridButton, ui->xAxisButton, ui->sigmaButton})
            b->setEnabled(false);
        plot->setDataInspectionMode(true);
        plot->replot();
        return;
    }
    if (!colorMap) return;
    // Written back once the fields are reset, so the line plot starts with the count range held on
    // entry.
    const QCPRange kept = yRange;
    // remove deletes the colour scale and simplify closes the emptied column, hence the null
    // pointer after them.
    plot->plotLayout()->remove(colorScale);
    plot->plotLayout()->simplify();
    colorScale = nullptr;
    ui->minSlider->hide();
    ui->maxSlider->hide();
    ui->pushButton_2->setEnabled(false);
    for (QPushButton* b : {ui->legendButton, ui->gridButton, ui->xAxisButton, ui->sigmaButton})
        b->setEnabled(true);
    ui->label_ymin->setText(QStringLiteral("y<sub>min</sub> ="));
    ui->label_ymax->setText(QStringLiteral("y<sub>max</sub> ="));
    {
        const QSignalBlocker b1(ui->yMin), b2(ui->yMax);
        ui->yMin->setDecimals(0);
        ui->yMax->setDecimals(0);
        ui->yMax->setMinimum(yRange.lower + 1);
        ui->yMax->setMaximum(1000000);
        ui->yMax->setValue(yRange.upper);
        ui->yMin->setMaximum(yRange.upper - 1);
        ui->yMin->setMinimum(-1000000);
        ui->yMin->setValue(yRange.lower);
    }
    yRange = kept;
    // The axis rect leaves the group before the group is deleted, and only then gets its saved
    // margins back.
    plot->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, nullptr);
    delete marginGroup;
    marginGroup = nullptr;
    plot->axisRect()->setMargins(savedMargins);
    plot->axisRect()->setOuterRect(savedOuterRect);
    plot->clearPlottables();
    // clearPlottables has deleted the map. The pointer also tells updateMap, mapShown and the
    // slider slots whether a map is up, so it is cleared before the patterns are drawn again.
    colorMap = nullptr;
    plot->setDataInspectionMode(visiblePatterns() <= 5);
    plot_patterns();
}

void PatternEditor_window::updateMap()
{
    if (!colorMap) return;
    CustomPlotZoom* plot = ui->patternPlot;
    colorMap->data()->clear();
    std::vector<double> temps;
    std::vector<bool> shown;
    // showBoxes must hold a box for each pattern, at the same index.
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        temps.push_back(temperatureOf(*patterns[i]));
        shown.push_back(showBoxes[i]->isChecked());
    }
    const std::vector<int> rows =
        patternedit::mapRows(temps, shown, temperatureRange.lower, temperatureRange.upper);
    std::vector<const PowderPattern*> maps;
    std::vector<double> rowTemps;
    // mapRows returns indices into the pattern list; buildMap needs patterns and temperatures of
    // equal length in that same order.
    for (int r : rows) {
        maps.push_back(patterns[std::size_t(r)]);
        rowTemps.push_back(temps[std::size_t(r)]);
    }
    const patternedit::MapGrid g =
        patternedit::buildMap(maps, rowTemps, ui->tthMin->value(), ui->tthMax->value());
    // No pattern in the temperature window, or no point in the x window: an empty map over the windows.
    if (g.empty()) {
        mapTemperatures.clear();
        mapPatternTemperatures.clear();
        ui->pushButton_2->setEnabled(false);
        colorMap->data()->setSize(0, 0);
        plot->xAxis->setRange(ui->tthMin->value(), ui->tthMax->value());
        plot->yAxis->setRange(temperatureRange);
        plot->replot();
        return;
    }
    // The lines are evenly spaced while the patterns need not be: patterns at 100, 150 and 300 K
    // are drawn at 100, 200 and 300 K. The real temperatures are kept apart for the 3-D view.
    mapTemperatures = g.rowTemperatures;
    mapPatternTemperatures = rowTemps;
    ui->pushButton_2->setEnabled(true);
    colorMap->data()->setSize(g.nx, g.ny);
    // QCustomPlot takes these ranges as the centres of the outer cells, which matches the rounding
    // in buildMap.
    colorMap->data()->setRange(QCPRange(g.xlo, g.xhi), QCPRange(g.tlo, g.thi));
    for (int line = 0; line < g.ny; ++line)
        for (int c = 0; c < g.nx; ++c)
            colorMap->data()->setCell(c, line, g.cells[line * g.nx + c]);
    colorMap->setInterpolate(true);
    colorMap->data()->recalculateDataBounds();
    colorMap->rescaleDataRange(true);
    plot->xAxis->setRange(g.xlo, g.xhi);
    plot->yAxis->setRange(g.tlo, g.thi);
    // Taken after setRange, so the plot's stored ranges agree with the axes shown.
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->replot();

    const QCPRange colours = colorMap->dataRange();
    // Unblocked, each new limit could run the slider slots, which would narrow the colour range
    // just fitted to the data. Sliders hold whole numbers: data from 0 to 5000.4 give 1 to 5000
    // for the upper one and 0 to 4999 for the lower.
    const QSignalBlocker b1(ui->minSlider), b2(ui->maxSlider);
    ui->maxSlider->setMinimum(int(colours.lower + 1));
    ui->maxSlider->setMaximum(int(colours.upper));
    ui->maxSlider->setValue(int(colours.upper));
    ui->minSlider->setMinimum(int(colours.lower));
    ui->minSlider->setValue(int(colours.lower));
    ui->minSlider->setMaximum(int(colours.upper - 1));
}

void PatternEditor_window::on_minSlider_valueChanged(int v)
{
    if (!colorMap) return;
    colorMap->setDataRange(QCPRange(v, ui->maxSlider->value()));
    // Keeps the colour range at least 1 wide: with the lower slider at 200 the upper one stops at
    // 201. The lower slider's own maximum is held below the upper value, so this limit doesn't
    // push the other slider along.
    ui->maxSlider->setMinimum(v + 1);
    ui->patternPlot->replot();
    ui->minSlider->setFocus();
}

void PatternEditor_window::on_maxSlider_valueChanged(int v)
{
    if (!colorMap) return;
    colorMap->setDataRange(QCPRange(ui->minSlider->value(), v));
    // The mirror of the limit set in on_minSlider_valueChanged.
    ui->minSlider->setMaximum(v - 1);
    ui->patternPlot->replot();
    ui->maxSlider->setFocus();
}

namespace {

// The symbol of the x unit a pattern is shown in, as its x boundaries name it.
QString xSymbol(const PowderPattern* first)
{
    // No pattern counts as mode 0 and, like any mode not named below, ends at 2θ. In mode 0 the
    // symbol depends on whether the wavelength is constant.
    const int mode = first ? first->xAxis : 0;
    if (mode == 0 && first && !first->constantWavelength) return QStringLiteral("TOF");
    if (mode == 1) return QStringLiteral("Q");
    if (mode == 2) return QStringLiteral("d");
    return QStringLiteral("2") + QChar(0x03B8);
}

} // namespace

Map3dSource PatternEditor_window::map3dSource() const
{
    Map3dSource s;
    // Follows the x axis as currently shown; a width of 80 gives 80, 60 and 80.
    const double W = ui->patternPlot->xAxis->range().size();
    s.a = W;
    s.b = W / (4.0 / 3.0);
    s.c = W;
    if (colorMap) {
        s.data = *colorMap->data();
        // This is the range set by the sliders, not the full bounds of the data.
        s.dataRange = colorMap->dataRange();
    }
    s.xLabel = xSymbol(patterns.empty() ? nullptr : patterns.front());
    s.yLabel = QStringLiteral("T");
    // The patterns' own temperatures, so a single pattern gives one value although its map has two
    // lines.
    s.yValues = mapPatternTemperatures;
    s.exportDirectory = opendir;
    return s;
}

void PatternEditor_window::on_pushButton_2_clicked()
{
    AppHost* host = appHostOf(this);
    if (!mapShown() || !host) return;
    if (QWidget* w = host->openMap3d(this, map3dSource())) {
        // A QPointer turns null when its window is destroyed; such entries are dropped before the
        // new window is added, so the list doesn't grow with closed ones.
        map3dWindows.erase(std::remove_if(map3dWindows.begin(), map3dWindows.end(),
                                          [](const QPointer<QWidget>& p) { return p.isNull(); }),
                           map3dWindows.end());
        map3dWindows.emplace_back(w);
    }
}
