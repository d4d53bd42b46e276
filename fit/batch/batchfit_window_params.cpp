// The batch window's parameter table and parameter plot: what they show comes from batch_table.h and
// batch_curves.h; this file only puts it into widgets.
#include "batchfit_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainterPath>
#include <QToolButton>
#include <qcustomplot.h>

#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "batch/batch_curves.h"
#include "fit/fit_report.h"
#include "ui_batchfit_window.h"

namespace {

// A text that is none of the five patterns, such as the empty entry, gives NoPen; setColor takes
// that as a curve without a line, shown by its markers.
Qt::PenStyle penStyle(const QString& item)
{
    if (item == "___") return Qt::SolidLine;
    if (item == "---") return Qt::DashLine;
    if (item == "...") return Qt::DotLine;
    if (item == "-.-") return Qt::DashDotLine;
    if (item == "-..-") return Qt::DashDotDotLine;
    return Qt::NoPen;
}

// The layout makes the child a child of the box, so the table cell that takes the box owns both.
// Callers keep their own pointer to the child.
QWidget* centred(QWidget* child)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(child);
    return box;
}

// A compact field for typed numbers: with no buttons and a step of 0, stepping leaves the value as
// it is.
CustomSpinBox* typedSpinBox(int lo, int hi, int value)
{
    auto* s = new CustomSpinBox;
    s->setRange(lo, hi);
    s->setValue(value);
    s->setMaximumWidth(30);
    s->setAlignment(Qt::AlignCenter);
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    s->setSingleStep(0);
    return s;
}

} // namespace

int BatchFit_window::selectedPattern() const
{
    return ui->loadedFiles->currentRow();
}

// One flag for each table row, true when the row is drawn on either axis. batchfit::curveIndex
// takes these flags to turn a table row into the index of its graph, which relies on plotParams
// adding the graphs in row order.
std::vector<bool> BatchFit_window::plottedRows() const
{
    std::vector<bool> out;
    for (size_t r = 0; r < plotBoxes.size(); ++r)
        out.push_back(plotBoxes[r]->isChecked() || plotBoxes2[r]->isChecked());
    return out;
}

// The lists hold plain pointers to widgets that belong to the table, so they are emptied together
// with it. The plot is left alone.
void BatchFit_window::clearParamTable()
{
    tableRows.clear();
    paramLabels.clear();
    plotBoxes.clear();
    plotBoxes2.clear();
    lineStyleBoxes.clear();
    markerBoxes.clear();
    lineWidthBoxes.clear();
    markerSizeBoxes.clear();
    colorButtons.clear();
    plotColors.clear();
    nameEdits.clear();
    ui->fitParams->clear();
    ui->fitParams->setRowCount(0);
    ui->fitParams->setColumnCount(0);
}

// Rebuilds the table from the current model and flags. Ticks, styles, colours and legend texts of
// the old rows are lost; modifyParamTable refreshes the values and keeps them.
void BatchFit_window::createParamTable()
{
    clearParamTable();
    const int phaseCount = int(model->phases.size());
    const QStringList names =
        fitreport::parameterNames(model->phases, {model.get()}, int(vector.flags.size()));
    tableRows = batchfit::tableRows(vector.flags, names, phaseCount);
    QTableWidget* t = ui->fitParams;
    t->setColumnCount(10);
    t->setHorizontalHeaderLabels(
        {"Label", "Value", "Plot 1", "Plot 2", "Line", "Width", "Marker", "Size", "Color", "Legend"});
    t->setRowCount(int(tableRows.size()));
    const int k = selectedPattern();
    const QStringList values = k >= 0 && k < series.size() ? batchfit::rowValues(tableRows, series.result(k))
                                                           : batchfit::rowValues(tableRows, batchfit::PatternResult());
    // Rows are added in ascending order because addRowWidgets appends to the widget lists: entry r
    // of each list must belong to table row r. values.value(r) gives an empty text where the list
    // is shorter than the table.
    for (int r = 0; r < int(tableRows.size()); ++r)
        addRowWidgets(r, tableRows[size_t(r)].label, values.value(r));
    t->resizeColumnsToContents();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
}

// Builds the ten cells of a row and appends one entry to each widget list and to plotColors. The
// signals are connected after the widgets are filled: a combo box reports an index change when its
// first item is added, and at that moment the later lists have no entry for this row yet.
void BatchFit_window::addRowWidgets(int row, const QString& label, const QString& value)
{
    QTableWidget* t = ui->fitParams;
    auto* name = new QLabel(" " + label + " ");
    name->setMinimumWidth(10);
    // At least 50 px as the form's other tables, wider where the name needs it (RF,mag ph2).
    name->setMaximumWidth(std::max(50, name->fontMetrics().horizontalAdvance(name->text()) + 8));
    t->setCellWidget(row, 0, name);
    paramLabels.push_back(name);
    t->setItem(row, 1, new QTableWidgetItem(value));

    for (int column : {2, 3}) {
        auto* box = new QCheckBox;
        t->setCellWidget(row, column, centred(box));
        (column == 2 ? plotBoxes : plotBoxes2).push_back(box);
        connect(box, &QCheckBox::stateChanged, this, &BatchFit_window::parameterChanged);
    }
    auto* line = new CustomComboBox;
    line->addItems({"___", "---", "...", "-.-", "-..-", ""});
    line->setMaximumWidth(60);
    line->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    t->setCellWidget(row, 4, line);
    lineStyleBoxes.push_back(line);
    auto* width = typedSpinBox(1, 10, 1);
    t->setCellWidget(row, 5, width);
    lineWidthBoxes.push_back(width);
    // setColor goes by the index, so the order here must match its shapes: filled disc, open
    // circle, filled square, open square, open triangle.
    auto* marker = new CustomComboBox;
    for (ushort c : {0x25CF, 0x25CB, 0x25A0, 0x25A1, 0x25B3})
        marker->addItem(QString(QChar(c)));
    marker->setMaximumWidth(50);
    marker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    t->setCellWidget(row, 6, marker);
    markerBoxes.push_back(marker);
    auto* size = typedSpinBox(0, 10, 6);
    t->setCellWidget(row, 7, size);
    markerSizeBoxes.push_back(size);

    const std::vector<QColor>& colours = host->defaultColours();
    // The default colours repeat when the rows outnumber them: with 10 colours, row 12 takes
    // colour 2. Blue is used when there are none.
    const QColor colour = colours.empty() ? QColor(Qt::blue) : colours[size_t(row) % colours.size()];
    auto* button = new QToolButton;
    button->setMaximumSize(16, 16);
    QPalette pal = button->palette();
    pal.setColor(QPalette::Window, colour);
    button->setPalette(pal);
    button->setStyleSheet(Color_window::buttonStyle(colour, darkMode));
    t->setCellWidget(row, 8, centred(button));
    colorButtons.push_back(button);
    plotColors.push_back(colour);
    connect(button, &QToolButton::clicked, this, &BatchFit_window::oncolor_clicked);

    auto* legend = new CustomLineEdit;
    legend->setAlignment(Qt::AlignCenter);
    t->setCellWidget(row, 9, legend);
    nameEdits.push_back(legend);

    connect(line, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BatchFit_window::parameterChanged);
    connect(marker, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BatchFit_window::parameterChanged);
    connect(width, QOverload<int>::of(&QSpinBox::valueChanged), this, &BatchFit_window::parameterChanged);
    connect(size, QOverload<int>::of(&QSpinBox::valueChanged), this, &BatchFit_window::parameterChanged);
    connect(legend, &QLineEdit::textChanged, this, &BatchFit_window::parameterChanged);
}

// Rewrites the Value column for the selected pattern and leaves the user's choices in the other
// cells untouched. Without a valid selection the values come from an empty PatternResult. Does
// nothing when the table is not built or its row count no longer fits tableRows.
void BatchFit_window::modifyParamTable()
{
    if (tableRows.empty() || ui->fitParams->rowCount() != int(tableRows.size())) return;
    const int k = selectedPattern();
    const QStringList values = k >= 0 && k < series.size() ? batchfit::rowValues(tableRows, series.result(k))
                                                           : batchfit::rowValues(tableRows, batchfit::PatternResult());
    for (int r = 0; r < int(tableRows.size()); ++r) {
        if (QTableWidgetItem* item = ui->fitParams->item(r, 1))
            item->setText(values.value(r));
        else
            ui->fitParams->setItem(r, 1, new QTableWidgetItem(values.value(r)));
    }
}

// One slot for the controls of all rows: it finds the row by comparing the sender with the widget
// lists. A plot tick rebuilds the plot, while a style or legend change touches one curve.
void BatchFit_window::parameterChanged()
{
    QObject* from = sender();
    for (int r = 0; r < int(plotBoxes.size()); ++r) {
        if (from == plotBoxes[size_t(r)] || from == plotBoxes2[size_t(r)]) {
            const bool first = from == plotBoxes[size_t(r)];
            QCheckBox* other = first ? plotBoxes2[size_t(r)] : plotBoxes[size_t(r)];
            // A row is drawn on one axis at most, so the newly ticked box clears the other. Its
            // signal is blocked, or the change would enter this slot again and draw the plot
            // twice.
            if (plotBoxes[size_t(r)]->isChecked() && plotBoxes2[size_t(r)]->isChecked()) {
                const QSignalBlocker block(other);
                other->setChecked(false);
            }
            plotParams();
            return;
        }
        if (from == lineStyleBoxes[size_t(r)] || from == lineWidthBoxes[size_t(r)] ||
            from == markerBoxes[size_t(r)] || from == markerSizeBoxes[size_t(r)]) {
            setColor(r);
            return;
        }
        if (from == nameEdits[size_t(r)]) {
            // A row that is not plotted has no graph to rename; plotParams reads the text when the
            // row is ticked.
            const int g = batchfit::curveIndex(plottedRows(), r);
            if (g < 0 || g >= ui->paramPlot->graphCount()) return;
            const QString text = nameEdits[size_t(r)]->text();
            const QString name = text.isEmpty() ? paramLabels[size_t(r)]->text() : " " + text;
            ui->paramPlot->graph(g)->setName(name);
            if (g < plotNames.size()) plotNames[g] = name;
            ui->paramPlot->replot();
            return;
        }
    }
}

// Rebuilds the whole plot from the ticked rows: first the curves in row order, then the labels,
// ranges and fonts of the axes. The graph index, curveErrorBars and plotNames run in step, which
// setColor and parameterChanged depend on.
void BatchFit_window::plotParams()
{
    CustomPlotZoom* plot = ui->paramPlot;
    plot->clearPlottables();
    curveErrorBars.clear();
    plotX.clear();
    plotY.clear();
    plotYErrors.clear();
    plotNames.clear();
    const QString defaultX = batchfit::defaultXLabel(sortVariable);
    QString leftLabel, rightLabel;
    bool right = false;
    double leftMin = 1e10, leftMax = -1e10, rightMin = 1e10, rightMax = -1e10;
    double start = 0, end = 0;
    const bool sigmas = ui->sigmaButton->isChecked();
    const int phaseCount = int(host->phases().size());
    for (int r = 0; r < int(plotBoxes.size()); ++r) {
        const bool onLeft = plotBoxes[size_t(r)]->isChecked();
        const bool onRight = !onLeft && plotBoxes2[size_t(r)]->isChecked();
        if (!onLeft && !onRight) continue;
        // Curves of the right side use the top axis as their x axis, which is why xAxis2 gets the
        // same range as xAxis below.
        QCPGraph* g = onLeft ? plot->addGraph() : plot->addGraph(plot->xAxis2, plot->yAxis2);
        right = right || onRight;
        const batchfit::Curve c = batchfit::curveOf(series, r, vector.flags, phaseCount, sortVariable);
        if (!c.x.isEmpty()) {
            start = c.x.first();
            end = c.x.last();
        }
        g->setData(c.x, c.y, true);
        QCPErrorBars* bars = nullptr;
        if (sigmas) {
            bars = new QCPErrorBars(g->keyAxis(), g->valueAxis());
            bars->setDataPlottable(g);
            bars->setData(c.errors);
            bars->removeFromLegend();
        }
        // A null entry is stored when sigmas are off, so that the index still equals the graph
        // index; setColor tests for it.
        curveErrorBars.push_back(bars);
        plotX = c.x;
        plotY.push_back(c.y);
        plotYErrors.push_back(c.errors);
        const QString text = nameEdits[size_t(r)]->text();
        const QString name = text.isEmpty() ? paramLabels[size_t(r)]->text() : " " + text;
        g->setName(name);
        plotNames << name;
        // Comes after the graph and its error bars are in place, since setColor looks both up by
        // the graph index.
        setColor(r);
        QString& label = onLeft ? leftLabel : rightLabel;
        if (label.isEmpty()) label = paramLabels[size_t(r)]->text();
        double& lo = onLeft ? leftMin : rightMin;
        double& hi = onLeft ? leftMax : rightMax;
        for (double y : c.y) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    if (plot->graphCount() > 0) {
        plot->xAxis->setLabel(ui->xLabel->text().isEmpty() ? defaultX : ui->xLabel->text());
        plot->yAxis->setLabel(ui->yLabel->text().isEmpty() ? leftLabel : ui->yLabel->text());
        plot->yAxis2->setLabel(right ? (ui->yLabel2->text().isEmpty() ? rightLabel : ui->yLabel2->text()) : QString());
        plot->xAxis2->setLabel(QString());
        plot->legend->setVisible(ui->legendButton_2->isChecked());
        // An earlier call without curves may have hidden the axes. The top axis then serves as a
        // plain frame line, and the right one has ticks when a curve uses it.
        for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
            a->setVisible(true);
            a->setTicks(true);
            a->setTickLabels(true);
        }
        plot->xAxis2->setTicks(false);
        plot->xAxis2->setTickLabels(false);
        plot->yAxis2->setTicks(right);
        plot->yAxis2->setTickLabels(right);
        plot->setZoomMode(true);
        const double span = end - start;
        // Margins of 5 % in x and 10 % in y keep the outer points off the frame: x from 1 to 11 is
        // shown as 0.5 to 11.5, y from 2 to 4 as 1.8 to 4.2.
        plot->xAxis->setRange(start - 0.05 * span, end + 0.05 * span);
        plot->xAxis2->setRange(start - 0.05 * span, end + 0.05 * span);
        plot->yAxis->setRange(leftMin - 0.1 * (leftMax - leftMin), leftMax + 0.1 * (leftMax - leftMin));
        if (right)
            plot->yAxis2->setRange(rightMin - 0.1 * (rightMax - rightMin), rightMax + 0.1 * (rightMax - rightMin));
        plot->xAxisRange = plot->xAxis->range();
        plot->yAxisRange = plot->yAxis->range();
        plot->xAxis2Range = plot->xAxis2->range();
        plot->yAxis2Range = plot->yAxis2->range();
        const QString family = font().family();
        const App_settings& s = host->preferences();
        for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->yAxis2}) {
            a->setLabelFont(QFont(family, s.axisLabelFontSize));
            a->setTickLabelFont(QFont(family, s.tickLabelFontSize));
        }
        plot->legend->setFont(QFont(family, s.plotLegendFontSize));
        plot->labelFontSize = s.toolTipFontSize;
    } else {
        for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2})
            a->setVisible(false);
        plot->xAxis2->setTicks(false);
        plot->yAxis2->setTicks(false);
    }
    plot->replot();
}

// Applies the colour, line and marker settings of a table row to its curve. A row that is not
// plotted is skipped; its settings stay in the widgets and in plotColors until plotParams draws
// it.
void BatchFit_window::setColor(int row)
{
    if (row < 0 || size_t(row) >= plotBoxes.size()) return;
    const int g = batchfit::curveIndex(plottedRows(), row);
    if (g < 0 || g >= ui->paramPlot->graphCount()) return;
    const size_t r = size_t(row);
    const QColor colour = plotColors[r];
    const int width = lineWidthBoxes[r]->value();
    QPen pen(colour, width, penStyle(lineStyleBoxes[r]->currentText()));
    QCPGraph* graph = ui->paramPlot->graph(g);
    graph->setPen(pen);
    graph->setLineStyle(pen.style() == Qt::NoPen ? QCPGraph::lsNone : QCPGraph::lsLine);
    if (size_t(g) < curveErrorBars.size() && curveErrorBars[size_t(g)])
        curveErrorBars[size_t(g)]->setPen(QPen(colour, width));
    static const QCPScatterStyle::ScatterShape shapes[] = {QCPScatterStyle::ssDisc, QCPScatterStyle::ssCircle,
                                                           QCPScatterStyle::ssSquare, QCPScatterStyle::ssSquare,
                                                           QCPScatterStyle::ssTriangle};
    // A combo box without a current entry gives -1, which the clamp turns into the first shape.
    // Indices 2 and 3 share the square and differ in the brush.
    const int index = std::clamp(markerBoxes[r]->currentIndex(), 0, 4);
    const bool filled = index == 0 || index == 2;
    // The outline is solid even when the line is dashed or absent, so the markers do not depend on
    // the line style.
    graph->setScatterStyle(QCPScatterStyle(shapes[index], QPen(colour, width, Qt::SolidLine),
                                           filled ? QBrush(colour) : QBrush(Qt::NoBrush),
                                           markerSizeBoxes[r]->value()));
    ui->paramPlot->replot();
}

// The clicked button identifies the row: it is handed to the colour window, and colorChosen looks
// for the same pointer. The window deletes itself on closing.
void BatchFit_window::oncolor_clicked()
{
    auto* button = qobject_cast<QToolButton*>(sender());
    if (!button) return;
    colorWindow = new Color_window(this, button, "batchFitWindow");
    colorWindow->setAttribute(Qt::WA_DeleteOnClose);
    colorWindow->show();
    colorWindow->raise();
    colorWindow->activateWindow();
}

void BatchFit_window::colorChosen(QToolButton* button, const QColor& colour, const QString&, const QString&)
{
    for (size_t r = 0; r < colorButtons.size(); ++r)
        if (colorButtons[r] == button) {
            // Stored before the call, because setColor takes the colour from plotColors.
            plotColors[r] = colour;
            setColor(int(r));
            return;
        }
}

void BatchFit_window::on_gridButton_2_clicked(bool on)
{
    ui->paramPlot->xAxis->grid()->setVisible(on);
    ui->paramPlot->yAxis->grid()->setVisible(on);
    ui->paramPlot->replot();
}

void BatchFit_window::on_legendButton_2_clicked(bool on)
{
    ui->paramPlot->legend->setVisible(on);
    ui->paramPlot->replot();
}

// Error bars are created in plotParams, which reads the button itself, so switching them means a
// full rebuild.
void BatchFit_window::on_sigmaButton_clicked(bool)
{
    if (ui->paramPlot->graphCount() > 0) plotParams();
}

void BatchFit_window::on_xLabel_textChanged(const QString& text)
{
    ui->paramPlot->xAxis->setLabel(text.isEmpty() ? batchfit::defaultXLabel(sortVariable) : text);
    ui->paramPlot->replot();
}

// An emptied field falls back to the name of the first row ticked for Plot 1, the same choice as
// in plotParams. With no such row the old label stays.
void BatchFit_window::on_yLabel_textChanged(const QString& text)
{
    if (!text.isEmpty()) {
        ui->paramPlot->yAxis->setLabel(text);
    } else {
        for (size_t r = 0; r < plotBoxes.size(); ++r)
            if (plotBoxes[r]->isChecked()) {
                ui->paramPlot->yAxis->setLabel(paramLabels[r]->text());
                break;
            }
    }
    ui->paramPlot->replot();
}

// Acts when a row is ticked for Plot 2; otherwise the right axis keeps its present label.
void BatchFit_window::on_yLabel2_textChanged(const QString& text)
{
    for (size_t r = 0; r < plotBoxes2.size(); ++r)
        if (plotBoxes2[r]->isChecked()) {
            ui->paramPlot->yAxis2->setLabel(text.isEmpty() ? paramLabels[r]->text() : text);
            ui->paramPlot->replot();
            return;
        }
}
