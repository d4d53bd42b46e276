/*
 * Shows how chosen reflections change from phase to phase, with one quantity on the left axis and
 * an optional second on the right. Changes of the model or of a quantity pass through
 * calcReflections, which fills y1Values and y2Values, and then plot, which rebuilds the graphs
 * from them; changes of style, label or x value only redraw. The reflection table, rows, colors
 * and both value lists are matched by row number, and each row's widgets find theirs through a
 * shared index. While the wavelength is missing, the note shows why, and adding and exporting are
 * refused.
 */
#include "phasetransition_window.h"
#include "files/filewrite.h"
#include "app/window_life.h"

#include "tools/crystal/crystal_host.h"
#include "ui_phasetransition_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/plot_pdf.h"
#include "widgets/theme_notifier.h"
#include "widgets/window_place.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <cmath>

namespace {

// In the order of the cell widgets that on_addButton_clicked places in columns 0 to 7.
const char* const rowHeaders[] = {" Reflection ", " Line ", " Width ", " Marker ", " Size ", " Color ", " Show ",
                                  " Legend "};

// Only these four themes take a separate dark icon: "Purple" in dark mode gives
// icon_grid_dark.png, while "Blue" gives icon_grid.png in both modes.
QString iconSuffix(const QString& theme, bool dark)
{
    return dark && QStringList{"Purple", "Red", "Yellow", "Graphite"}.contains(theme) ? QStringLiteral("_dark")
                                                                                       : QString();
}

// The holder is made without a parent; the layout moves the child into it, and the table takes the
// holder over in setCellWidget.
QWidget* centred(QWidget* child)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(child);
    return holder;
}

// A point the plot can draw: gaps are NaN, which the graphs leave out.
QVector<double> drawable(const std::vector<double>& values)
{
    // One output per input, so that points still pair with their x values. An infinite flipping
    // ratio becomes NaN here too.
    QVector<double> out;
    for (double v : values)
        out << (phasetransition::drawn(v) ? v : std::nan(""));
    return out;
}

void fitHeader(QTableWidget* table)
{
    // The first column becomes Interactive below and no longer follows its contents, so this call
    // gives it its starting width.
    table->resizeColumnsToContents();
    QHeaderView* h = table->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must come after the call for the whole header, which would set this column back to
    // ResizeToContents.
    h->setSectionResizeMode(0, QHeaderView::Interactive);
    h->setStretchLastSection(true);
}

} // namespace

// Works without an application too: the window then has no phases, takes the "Blue" icons and does
// not follow the model.
PhaseTransition_window::PhaseTransition_window(QWidget* parent, std::unique_ptr<CrystalHost> crystalHost)
    : QDialog(parent), ui(new Ui::PhaseTransition_window), app(appHostOf(parent)), host(std::move(crystalHost))
{
    // Qt's connection by name in setupUi ties the on_ handlers to the widgets, so renaming a
    // widget in the form or its handler here silently breaks the link.
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &PhaseTransition_window::setStylesheet);
    if (app) windowlife::follow(this, app->modelNotifier(), &PhaseTransition_window::refresh);
    QSettings settings(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    settings.beginGroup(QStringLiteral("Quorvex"));
    // Read before the icons are chosen; styleColorButton uses it later for the border of the
    // colour buttons.
    darkMode = app && app->preferences().darkMode;
    const QString theme = app ? app->preferences().themeColor : QStringLiteral("Blue");
    const struct
    {
        QPushButton* button;
        const char* icon;
        int size;
        const char* tip;
    } buttons[] = {{ui->legendButton, "/icon_legend", 24, "legend"},
                   {ui->exportButton, "/icon_export_hover", 27, "export plot"},
                   {ui->gridButton, "/icon_grid", 24, "grid"}};
    for (const auto& b : buttons) {
        b.button->setFocusPolicy(Qt::NoFocus);
        b.button->setText(QString());
        b.button->setFixedSize(28, 28);
        b.button->setIcon(QIcon(QStringLiteral(":/resources/icons/") + theme + QLatin1String(b.icon) +
                                iconSuffix(theme, darkMode) + QStringLiteral(".png")));
        b.button->setIconSize(QSize(b.size, b.size));
        b.button->setToolTip(QString::fromLatin1(b.tip));
    }
    // Entry 1 is the reflection H itself. The index of this box goes unchanged into Row::type, so
    // the entries must keep the order H - k, H, H + k.
    ui->pmk->setCurrentIndex(1);
    buildPhasesTable(app ? int(app->phaseList().size()) : 0);

    // The axes stay hidden until plot() has a reflection to show.
    ui->hklPlot->xAxis->setVisible(false);
    ui->hklPlot->yAxis->setVisible(false);
    ui->hklPlot->setZoomMode(false);
    ui->hklPlot->plotType = QStringLiteral("phaseTransitionWindow");
    ui->hklPlot->xAxis->grid()->setVisible(false);
    ui->hklPlot->yAxis->grid()->setVisible(false);
    ui->hklTable->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->hklTable->verticalHeader(), &QWidget::customContextMenuRequested, this,
            &PhaseTransition_window::on_customVHeaderContextMenuRequested);
    // The second selector has an empty entry in front, so its entry 1 is the same quantity as
    // entry 0 of the first selector.
    enableItem(ui->plot2, 1, false);

    // A first opening large enough that the plot and the phase rows read; kept within the screen.
    windowplace::place(*this, settings.value(QStringLiteral("PTWsize"), QSize(1000, 720)).toSize(),
                       settings.value(QStringLiteral("PTWpos"), QPoint(200, 200)).toPoint());
    // The splitter states exist only once closeEvent has saved them; until then the layout of the
    // form stands.
    if (settings.contains(QStringLiteral("PTWsplitterState1")))
        ui->splitter->restoreState(settings.value(QStringLiteral("PTWsplitterState1")).toByteArray());
    if (settings.contains(QStringLiteral("PTWsplitterState2")))
        ui->splitter_2->restoreState(settings.value(QStringLiteral("PTWsplitterState2")).toByteArray());
    settings.endGroup();
    showWaiting();
}

PhaseTransition_window::~PhaseTransition_window()
{
    // Frees only the object that holds the widget pointers; the widgets themselves are children of
    // the dialog and go with it.
    delete ui;
}

// Builds the table anew and puts typed entries back by row number, not by phase: going from three
// phases to two keeps the entries of the first two rows, whichever phase was removed.
void PhaseTransition_window::buildPhasesTable(int phases)
{
    // Typed x values and labels stay with their rows.
    std::vector<double> keptValues;
    std::vector<QString> keptLabels;
    for (std::size_t i = 0; i < xValueBoxes.size(); ++i) {
        keptValues.push_back(xValueBoxes[i]->value());
        keptLabels.push_back(xLabelEdits[i]->text());
    }
    // The table discards its cell widgets in the clear below, so these pointers must not outlive
    // this point.
    xValueBoxes.clear();
    xLabelEdits.clear();
    QTableWidget* t = ui->phasesTable;
    t->clear();
    t->setColumnCount(2);
    t->setHorizontalHeaderLabels({QStringLiteral(" x value "), QStringLiteral(" x label ")});
    t->setRowCount(phases);
    for (int i = 0; i < phases; ++i) {
        t->setVerticalHeaderItem(i, new QTableWidgetItem(QStringLiteral("Phase %1 ").arg(i + 1)));
        auto* x = new CustomDoubleSpinBox;
        x->setRange(-1e6, 1e6);
        x->setDecimals(2);
        // A step of 0 keeps the arrow keys and the mouse wheel from changing a typed value.
        x->setSingleStep(0);
        x->setAlignment(Qt::AlignCenter);
        x->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Set before the signal is connected, so that filling the table does not call plot()
        // half-way. A row without a kept value gets its phase number, so phase 3 stands at x = 3.
        x->setValue(std::size_t(i) < keptValues.size() ? keptValues[std::size_t(i)] : i + 1);
        auto* label = new CustomLineEdit;
        label->setAlignment(Qt::AlignCenter);
        if (std::size_t(i) < keptLabels.size()) label->setText(keptLabels[std::size_t(i)]);
        connect(x, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { plot(); });
        connect(label, &QLineEdit::textChanged, this, [this] { plot(); });
        t->setCellWidget(i, 0, x);
        t->setCellWidget(i, 1, label);
        // Both lists must grow together: plot() reads xLabelEdits at each position of xValueBoxes.
        xValueBoxes.push_back(x);
        xLabelEdits.push_back(label);
    }
    fitHeader(t);
}

// A disabled entry can no longer be picked by the user, but a selection already on it stays. An
// index outside the box is ignored.
void PhaseTransition_window::enableItem(CustomComboBox* box, int index, bool on)
{
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    if (!model || index < 0 || index >= model->rowCount()) return;
    model->item(index)->setEnabled(on);
}

void PhaseTransition_window::on_plot1_currentIndexChanged(int index)
{
    // Keeps the same quantity from being picked twice. The empty entry shifts the second selector
    // by one, so "Imag" at index 2 here blocks entry 3 there. The loop starts at 1 to leave the
    // empty entry free.
    for (int i = 1; i < ui->plot2->count(); ++i)
        enableItem(ui->plot2, i, i != index + 1);
    // Normalising is offered for I, Inuc and Imag only. For FR and the polarisation elements the
    // box is first set back to entry 0, so that it does not stay on the entry about to be
    // disabled.
    if (index <= 2) {
        enableItem(ui->type1, 1, true);
    } else {
        ui->type1->setCurrentIndex(0);
        enableItem(ui->type1, 1, false);
    }
    calcReflections();
    plot();
}

void PhaseTransition_window::on_plot2_currentIndexChanged(int index)
{
    // The same block seen from the second selector: with its empty entry, index 0, nothing matches
    // -1 and all quantities of the first are free.
    for (int i = 0; i < ui->plot1->count(); ++i)
        enableItem(ui->plot1, i, i != index - 1);
    // One higher than in the first selector because of the empty entry: 0 is none, 1 to 3 are I,
    // Inuc and Imag.
    if (index <= 3) {
        enableItem(ui->type2, 1, true);
    } else {
        ui->type2->setCurrentIndex(0);
        enableItem(ui->type2, 1, false);
    }
    calcReflections();
    plot();
}

void PhaseTransition_window::on_type1_currentIndexChanged(int)
{
    // Normalising happens inside plot() on a copy of each curve, so the computed values need no
    // new calculation.
    plot();
}

void PhaseTransition_window::on_type2_currentIndexChanged(int)
{
    plot();
}

void PhaseTransition_window::refresh()
{
    // The table is rebuilt only when the number of phases changes, so that other changes of the
    // model leave the x boxes and the cursor in them alone.
    if (app && int(xValueBoxes.size()) != int(app->phaseList().size())) buildPhasesTable(int(app->phaseList().size()));
    calcReflections();
    plot();
}

// Cleared first, so that an early return leaves no values of an older model behind; plot() and
// exportAscii accept the missing curves. Otherwise the curves come back in the order of rows.
void PhaseTransition_window::calcReflections()
{
    y1Values.clear();
    y2Values.clear();
    // Without what the values need the rows stay, with no values, until the model gives it.
    if (!app || !showWaiting().isEmpty()) return;
    std::vector<phasetransition::Row> reflections;
    for (const ReflectionRow& r : rows)
        reflections.push_back(r.reflection);
    const phasetransition::Values v =
        phasetransition::calculate(app->phaseList(), reflections, phasetransition::quantityOf(ui->plot1->currentText()),
                                   phasetransition::quantityOf(ui->plot2->currentText()), conditions());
    y1Values = v.first;
    y2Values = v.second;
}

phasetransition::Conditions PhaseTransition_window::conditions() const
{
    // Without an application the defaults stand. Without a host only the orientation matrix stays
    // zero and the vertical axis (0, 0, 1).
    phasetransition::Conditions c;
    if (!app) return c;
    const App_settings& s = app->preferences();
    c.radiation = s.cstype;
    c.p0 = s.p0;
    c.analysisEfficiency = s.celleff;
    c.wavelength = app->wavelengthInUse();
    c.instrument = s.instrument;
    if (host) {
        c.UB = host->orientationMatrix();
        c.verticalSampleAxis = host->verticalSampleAxis();
    }
    return c;
}

// The check both export functions make first. It also brings the note up to date, and writes to
// why only when something is missing.
bool PhaseTransition_window::valuesReady(QString* why)
{
    const QString missing = showWaiting();
    if (why && !missing.isEmpty()) *why = missing;
    return missing.isEmpty();
}

QString PhaseTransition_window::showWaiting()
{
    // An empty text means ready. It is also empty without an application, which is why
    // calcReflections tests app on its own.
    const QString missing = app ? phasetransition::missingCondition(conditions()) : QString();
    ui->waitNote->setText(missing);
    ui->waitNote->setVisible(!missing.isEmpty());
    return missing;
}

QString PhaseTransition_window::graphName(int row) const
{
    const ReflectionRow& r = rows[std::size_t(row)];
    // A typed legend replaces the label with the indices; the space in front matches the one the
    // label starts with. The row must exist, as nothing is checked here.
    return r.legend->text().isEmpty() ? r.label->text() : QStringLiteral(" ") + r.legend->text();
}

// Rebuilds all graphs from the stored values. With n rows, graphs 0 to n - 1 carry the first
// quantity and n to 2n - 1 the second: with three rows, row 1 owns graphs 1 and 4. setColor, the
// legend edit and the export rely on the state left here.
void PhaseTransition_window::plot()
{
    CustomPlotZoom* p = ui->hklPlot;
    p->clearGraphs();
    xValues.clear();
    for (CustomDoubleSpinBox* b : xValueBoxes)
        xValues.push_back(b->value());
    QCPAxis* axes[] = {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2};
    if (rows.empty()) {
        for (QCPAxis* a : axes)
            a->setVisible(false);
        p->replot();
        return;
    }
    const int n = int(rows.size());
    // Values and x values pair by phase; a curve never reads past what was computed.
    auto curveX = [this](std::size_t count) {
        QVector<double> x;
        for (std::size_t i = 0; i < count && i < xValues.size(); ++i)
            x << xValues[i];
        return x;
    };
    std::vector<std::vector<double>> shown1, shown2;
    for (int r = 0; r < n; ++r) {
        std::vector<double> y = r < int(y1Values.size()) ? y1Values[std::size_t(r)] : std::vector<double>();
        if (ui->type1->currentIndex() == 1) y = phasetransition::normalised(y);
        // A hidden row gets its graph as well, left empty, because the numbering of the graphs
        // must follow the rows.
        QCPGraph* g = p->addGraph(p->xAxis, p->yAxis);
        if (rows[std::size_t(r)].show->isChecked()) {
            const QVector<double> x = curveX(y.size());
            // Cut to the length of x, so that both arrays agree even if there are fewer x boxes
            // than values.
            g->setData(x, drawable(y).mid(0, x.size()));
            g->setName(graphName(r));
            shown1.push_back(y);
        } else {
            g->removeFromLegend();
        }
    }
    for (int r = 0; r < n; ++r) {
        std::vector<double> y = r < int(y2Values.size()) ? y2Values[std::size_t(r)] : std::vector<double>();
        if (ui->type2->currentIndex() == 1) y = phasetransition::normalised(y);
        QCPGraph* g = p->addGraph(p->xAxis2, p->yAxis2);
        // The legend has one entry per reflection, carried by the graph of the first quantity.
        g->removeFromLegend();
        if (rows[std::size_t(r)].show->isChecked()) {
            const QVector<double> x = curveX(y.size());
            g->setData(x, drawable(y).mid(0, x.size()));
            shown2.push_back(y);
        }
    }
    // Only now, since setColor does nothing until all 2n graphs exist.
    for (int r = 0; r < n; ++r)
        setColor(r);

    p->xAxis->setLabel(ui->xLabel->text().isEmpty() ? QStringLiteral("phase number") : ui->xLabel->text());
    p->yAxis->setLabel(ui->yLabel->text().isEmpty() ? ui->plot1->currentText() : ui->yLabel->text());
    // Index 0 is the empty entry: the right axis then keeps its line but loses label and ticks.
    const bool second = ui->plot2->currentIndex() != 0;
    p->yAxis2->setLabel(second ? (ui->yLabel2->text().isEmpty() ? ui->plot2->currentText() : ui->yLabel2->text())
                               : QString());
    p->yAxis2->setTicks(second);
    p->yAxis2->setTickLabels(second);
    p->legend->setVisible(ui->legendButton->isChecked());
    for (QCPAxis* a : axes)
        a->setVisible(true);
    // The top axis only closes the frame; its ticks would repeat those of the bottom axis.
    p->xAxis2->setTicks(false);
    p->xAxis2->setTickLabels(false);

    // Tick labels: the typed x label of a phase, else its x value.
    QSharedPointer<QCPAxisTickerText> xTicks(new QCPAxisTickerText);
    for (std::size_t i = 0; i < xValues.size(); ++i) {
        const QString label = xLabelEdits[i]->text();
        // Ticks are stored by position, so of two phases with the same x value the later one's
        // label is shown.
        xTicks->addTick(xValues[i], label.isEmpty() ? QString::number(xValues[i], 'g', 6) : label);
    }
    p->xAxis->setTicker(xTicks);
    auto fixedTicks = [](QCPAxis* axis, double step) {
        QSharedPointer<QCPAxisTickerFixed> t(new QCPAxisTickerFixed);
        t->setTickStep(step);
        // Keeps the step exactly as given, where other strategies may change it to suit the number
        // of ticks.
        t->setScaleStrategy(QCPAxisTickerFixed::ssNone);
        axis->setTicker(t);
    };
    // The nine elements start at index 4 in the first selector and, behind the empty entry, at 5
    // in the second.
    const bool polar1 = ui->plot1->currentIndex() > 3, polar2 = ui->plot2->currentIndex() > 4;
    if (ui->type1->currentIndex() == 1)
        fixedTicks(p->yAxis, 0.2);
    else if (polar1)
        fixedTicks(p->yAxis, 0.25);
    else
        p->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    if (ui->type2->currentIndex() == 1)
        fixedTicks(p->yAxis2, 0.2);
    else if (polar2)
        fixedTicks(p->yAxis2, 0.25);
    else
        p->yAxis2->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    p->setZoomMode(true);

    const auto [xlo, xhi] = phasetransition::xRange(xValues);
    p->xAxis->setRange(xlo, xhi);
    // The second quantity is drawn against the top axis, so both x axes need the same range or its
    // points would shift against the first.
    p->xAxis2->setRange(xlo, xhi);
    // Polarisation elements and normalised curves get fixed ranges with some room around -1 to 1
    // and 0 to 1. Other quantities are fitted to the curves of the checked rows alone.
    auto yRange = [](bool polar, bool normalized, const std::vector<std::vector<double>>& curves) {
        if (polar) return std::make_pair(-1.2, 1.2);
        if (normalized) return std::make_pair(-0.1, 1.1);
        return phasetransition::valueRange(curves);
    };
    const auto [y1lo, y1hi] = yRange(polar1, ui->type1->currentIndex() == 1, shown1);
    const auto [y2lo, y2hi] = yRange(polar2, ui->type2->currentIndex() == 1, shown2);
    p->yAxis->setRange(y1lo, y1hi);
    p->yAxis2->setRange(y2lo, y2hi);
    // Copied after the ranges are set, so that the plot's stored ranges belong to the curves just
    // drawn.
    p->xAxisRange = p->xAxis->range();
    p->yAxisRange = p->yAxis->range();
    p->xAxis2Range = p->xAxis2->range();
    p->yAxis2Range = p->yAxis2->range();

    if (app) {
        const App_settings& s = app->preferences();
        const QString family = font().family();
        p->xAxis->setLabelFont(QFont(family, s.axisLabelFontSize));
        p->yAxis->setLabelFont(QFont(family, s.axisLabelFontSize));
        p->legend->setFont(QFont(family, s.plotLegendFontSize));
        p->xAxis->setTickLabelFont(QFont(family, s.tickLabelFontSize));
        p->yAxis->setTickLabelFont(QFont(family, s.tickLabelFontSize));
    }
    p->replot();
}

void PhaseTransition_window::setColor(int row)
{
    CustomPlotZoom* p = ui->hklPlot;
    const int n = int(rows.size());
    // Between adding a row and the next plot() there are too few graphs: two rows with the two
    // graphs of one row fail here, as 2 < 4. plot() applies the style afterwards.
    if (row < 0 || row >= n || p->graphCount() < 2 * n) return;
    const ReflectionRow& r = rows[std::size_t(row)];
    const QColor c = colors[std::size_t(row)];
    // The two quantities of a row share colour and width and differ in pattern: solid goes with
    // dotted, dashed with dash-dotted.
    const bool solid = r.lineStyle->currentIndex() == 0;
    QPen pen1(c, r.lineWidth->value(), solid ? Qt::SolidLine : Qt::DashLine);
    QPen pen2(c, r.lineWidth->value(), solid ? Qt::DotLine : Qt::DashDotLine);
    p->graph(row)->setPen(pen1);
    p->graph(row + n)->setPen(pen2);
    const QCPScatterStyle::ScatterShape shape =
        r.marker->currentIndex() == 1 ? QCPScatterStyle::ssSquare : QCPScatterStyle::ssCircle;
    const QPen outline(c, r.lineWidth->value(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    // Filled markers show the first quantity and hollow ones the second.
    p->graph(row)->setScatterStyle(QCPScatterStyle(shape, outline, QBrush(c), r.markerSize->value()));
    p->graph(row + n)->setScatterStyle(QCPScatterStyle(shape, outline, Qt::NoBrush, r.markerSize->value()));
    p->replot();
}

void PhaseTransition_window::styleColorButton(QToolButton* button, const QColor& colour) const
{
    // The border depends on darkMode, so the buttons have to be styled again when the theme
    // changes.
    button->setStyleSheet(QStringLiteral("QToolButton{ background: %1; border: 1px solid %2; border-radius: 4px;} "
                                         "QToolButton:pressed { border-width: 2px;}")
                              .arg(colour.name(), darkMode ? QStringLiteral("rgb(100,100,100)")
                                                           : QStringLiteral("rgb(205,205,205)")));
}

void PhaseTransition_window::on_addButton_clicked()
{
    // A row whose values cannot be computed is not added: the person is told what it waits for.
    if (const QString missing = showWaiting(); !missing.isEmpty()) return messages::warn(this, missing);
    QTableWidget* t = ui->hklTable;
    const int n = t->rowCount();
    // The columns are made with the first reflection, so the table is blank until then.
    if (t->columnCount() == 0) {
        t->setColumnCount(8);
        QStringList headers;
        for (const char* h : rowHeaders)
            headers << QString::fromLatin1(h);
        t->setHorizontalHeaderLabels(headers);
    }
    t->setRowCount(n + 1);
    t->setVerticalHeaderItem(n, new QTableWidgetItem(QString::number(n + 1)));

    ReflectionRow r;
    // Follows the member order of Row: h, k, l and the satellite type, taken straight from the
    // index of the selector.
    r.reflection = {double(ui->h->value()), double(ui->k->value()), double(ui->l->value()), ui->pmk->currentIndex()};
    r.index = std::make_shared<int>(n);
    r.label = new QLabel(QStringLiteral(" (%1 %2 %3)%4")
                             .arg(ui->h->value())
                             .arg(ui->k->value())
                             .arg(ui->l->value())
                             .arg(ui->pmk->currentText()));
    r.lineStyle = new CustomComboBox;
    r.lineStyle->addItems({QStringLiteral("___"), QStringLiteral("---")});
    r.lineStyle->setMaximumWidth(60);
    r.lineWidth = new CustomSpinBox;
    // Width 0 does not hide the line: Qt draws such a pen one pixel wide.
    r.lineWidth->setRange(0, 10);
    r.lineWidth->setValue(2);
    r.marker = new CustomComboBox;
    r.marker->addItems({QString(QChar(0x25CF)), QString(QChar(0x25A0))});
    r.marker->setMaximumWidth(50);
    r.markerSize = new CustomSpinBox;
    r.markerSize->setRange(0, 10);
    r.markerSize->setValue(8);
    for (CustomSpinBox* b : {r.lineWidth, r.markerSize}) {
        b->setMaximumWidth(b == r.lineWidth ? 40 : 30);
        b->setAlignment(Qt::AlignCenter);
        b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    r.colorButton = new QToolButton;
    r.colorButton->setMaximumSize(16, 16);
    r.show = new QCheckBox;
    r.show->setChecked(true);
    r.legend = new CustomLineEdit;
    r.legend->setAlignment(Qt::AlignCenter);
    const std::vector<QColor>* palette = app ? &app->defaultColours() : nullptr;
    // Colours go by row number and start over at the end of the palette: with eight colours the
    // ninth row, n = 8, takes the first again. Without a palette each row is red.
    const QColor colour = palette && !palette->empty() ? (*palette)[std::size_t(n) % palette->size()] : QColor(Qt::red);
    // Must stay parallel to rows, which gets its entry further down.
    colors.push_back(colour);
    styleColorButton(r.colorButton, colour);

    // Each widget is bound to its row's index, which a removal keeps up to date.
    const std::shared_ptr<int> at = r.index;
    auto restyle = [this, at] { setColor(*at); };
    connect(r.lineStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this, restyle);
    connect(r.lineWidth, QOverload<int>::of(&QSpinBox::valueChanged), this, restyle);
    connect(r.marker, QOverload<int>::of(&QComboBox::currentIndexChanged), this, restyle);
    connect(r.markerSize, QOverload<int>::of(&QSpinBox::valueChanged), this, restyle);
    connect(r.show, &QCheckBox::stateChanged, this, [this] { plot(); });
    connect(r.legend, &QLineEdit::textChanged, this, [this, at] {
        // Graph number and row number agree for the first quantity, so only that graph is renamed.
        // The test covers the time before the graphs exist.
        if (*at < ui->hklPlot->graphCount()) ui->hklPlot->graph(*at)->setName(graphName(*at));
        ui->hklPlot->replot();
    });
    connect(r.colorButton, &QToolButton::clicked, this, [this, at] {
        // The button is looked up at the click, through the row's current index. The text passed
        // along is what colorChosen compares to know its own requests.
        auto* dialog = new Color_window(this, rows[std::size_t(*at)].colorButton, QStringLiteral("phaseTransitionWindow"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    });
    t->setCellWidget(n, 0, r.label);
    t->setCellWidget(n, 1, r.lineStyle);
    t->setCellWidget(n, 2, r.lineWidth);
    t->setCellWidget(n, 3, r.marker);
    t->setCellWidget(n, 4, r.markerSize);
    t->setCellWidget(n, 5, centred(r.colorButton));
    t->setCellWidget(n, 6, centred(r.show));
    t->setCellWidget(n, 7, r.legend);
    // The row has to be in the list before the calculation, which takes its reflections from
    // there.
    rows.push_back(r);
    fitHeader(t);
    calcReflections();
    plot();
}

void PhaseTransition_window::on_customVHeaderContextMenuRequested(const QPoint& pos)
{
    QHeaderView* header = ui->hklTable->verticalHeader();
    const int row = header->logicalIndexAt(pos);
    // Below the last row the index is -1 and no menu opens.
    if (row < 0) return;
    auto* menu = new QMenu(header);
    // popup returns at once, so the menu lives on the heap and deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Remove reflection")), &QAction::triggered, this, [this, row] { removeReflection(row); });
    menu->popup(header->mapToGlobal(pos));
}

void PhaseTransition_window::removeReflection(int row)
{
    if (row < 0 || row >= int(rows.size())) return;
    // The row leaves all three places together: the list, the colours and the table, which also
    // deletes the row's widgets.
    rows.erase(rows.begin() + row);
    colors.erase(colors.begin() + row);
    ui->hklTable->removeRow(row);
    // Written through the shared index, so that the connected widgets follow: after row 0 of three
    // is removed, the old rows 1 and 2 answer as 0 and 1.
    for (int i = 0; i < int(rows.size()); ++i) {
        *rows[std::size_t(i)].index = i;
        ui->hklTable->setVerticalHeaderItem(i, new QTableWidgetItem(QString::number(i + 1)));
    }
    calcReflections();
    plot();
}

void PhaseTransition_window::colorChosen(QToolButton* button, const QColor& colour, const QString& caller,
                                         const QString&)
{
    // Ignores choices that a colour dialog reports under another caller's name.
    if (caller != QLatin1String("phaseTransitionWindow")) return;
    // Found by its button rather than by number, since rows may have moved while the dialog was
    // open. If the row is gone, nothing matches and nothing happens.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].colorButton == button) {
            colors[i] = colour;
            styleColorButton(button, colour);
            setColor(int(i));
        }
}

void PhaseTransition_window::on_gridButton_clicked(bool down)
{
    ui->hklPlot->xAxis->grid()->setVisible(down);
    ui->hklPlot->yAxis->grid()->setVisible(down);
    ui->hklPlot->replot();
}

void PhaseTransition_window::on_legendButton_clicked(bool down)
{
    // plot() reads the button's checked state again, so the choice survives a rebuild of the
    // graphs.
    ui->hklPlot->legend->setVisible(down);
    ui->hklPlot->replot();
}

void PhaseTransition_window::on_xLabel_textChanged(const QString& text)
{
    // The same fallback text as in plot(); the two have to agree, or the label would change with
    // the next redraw.
    ui->hklPlot->xAxis->setLabel(text.isEmpty() ? QStringLiteral("phase number") : text);
    ui->hklPlot->replot();
}

void PhaseTransition_window::on_yLabel_textChanged(const QString& text)
{
    ui->hklPlot->yAxis->setLabel(text.isEmpty() ? ui->plot1->currentText() : text);
    ui->hklPlot->replot();
}

void PhaseTransition_window::on_yLabel2_textChanged(const QString& text)
{
    ui->hklPlot->yAxis2->setLabel(text.isEmpty() ? ui->plot2->currentText() : text);
    ui->hklPlot->replot();
}

void PhaseTransition_window::on_exportButton_clicked()
{
    // The curves are empty while the values wait: no file of gaps is written.
    if (const QString missing = showWaiting(); !missing.isEmpty()) return messages::warn(this, missing);
    QString format;
    // A set askFormat or askFileName answers in place of the dialog. An empty answer counts as
    // cancelled.
    if (askFormat) {
        format = askFormat();
    } else {
        bool ok = false;
        format = QInputDialog::getItem(this, tr("Export plot"), tr("Format:"), {"PDF", "ASCII"}, 0, false, &ok);
        if (!ok) return;
    }
    if (format.isEmpty()) return;
    // Any format text other than "PDF" leads to the ASCII export.
    const bool pdf = format == QLatin1String("PDF");
    const QString filter = pdf ? QStringLiteral("*.pdf") : QStringLiteral("*.dat");
    const QString start = app ? app->lastDirectory() : QString();
    const QString name = askFileName ? askFileName(filter) : QFileDialog::getSaveFileName(this, tr("Save plot..."), start, filter);
    if (name.isEmpty()) return;
    QString why;
    if (!(pdf ? exportPdf(name, &why) : exportAscii(name, &why))) messages::error(this, why);
}

bool PhaseTransition_window::exportPdf(const QString& fileName, QString* why)
{
    if (!valuesReady(why)) return false;
    // The page takes the size of the plot widget, so the file keeps the proportions seen on
    // screen.
    return plotpdf::save(*ui->hklPlot, fileName, ui->hklPlot->width(), ui->hklPlot->height(), QCP::epAllowCosmetic,
                         why);
}

// Writes columns 15 characters wide: x, then the first quantity of each reflection, then the
// second if one is chosen. The values are those computed, not normalised even when the plot is.
bool PhaseTransition_window::exportAscii(const QString& fileName, QString* why)
{
    if (!valuesReady(why)) return false;
    const bool second = ui->plot2->currentIndex() != 0;
    const int n = int(rows.size());
    // Pads but does not cut: a heading longer than 15 characters pushes the later headings to the
    // right.
    auto field = [](const QString& s) { return s.rightJustified(15); };
    auto number = [](double v) { return QString::asprintf("%15.5f", v); };
    QString text = QStringLiteral("// Quorvex phase transitions tool\n");
    text += field(ui->hklPlot->xAxis->label());
    // An unchecked reflection still has its column; only its name is left out of the heading.
    for (int r = 0; r < n; ++r)
        text += field((rows[std::size_t(r)].show->isChecked() ? graphName(r) : QString()) + ui->plot1->currentText());
    if (second)
        for (int r = 0; r < n; ++r)
            text += field(rows[std::size_t(r)].label->text() + ui->plot2->currentText());
    text += '\n';
    // One line per phase row; a value the last calculation did not give (a phase added since) is a gap.
    auto at = [](const std::vector<std::vector<double>>& v, int r, std::size_t i) {
        return r < int(v.size()) && i < v[std::size_t(r)].size() ? v[std::size_t(r)][i] : std::nan("");
    };
    // Runs over the x boxes, so each phase gets a line even when no value was computed for it.
    for (std::size_t i = 0; i < xValueBoxes.size(); ++i) {
        text += number(xValueBoxes[i]->value());
        for (int r = 0; r < n; ++r)
            text += number(at(y1Values, r, i));
        if (second)
            for (int r = 0; r < n; ++r)
                text += number(at(y2Values, r, i));
        text += '\n';
    }
    QString reason;
    if (filewrite::replace(fileName, text.toUtf8(), &reason, filewrite::LineEnds::Text)) return true;
    if (why) *why = tr("%1 cannot be written: %2").arg(fileName, reason);
    return false;
}

void PhaseTransition_window::setStylesheet(const QString& theme, bool dark)
{
    // Set before the buttons are styled, as styleColorButton reads it for the border.
    darkMode = dark;
    for (std::size_t i = 0; i < rows.size(); ++i)
        styleColorButton(rows[i].colorButton, colors[i]);
    const QColor fg = dark ? Qt::white : Qt::black, bg = dark ? Qt::black : Qt::white;
    const QPen axisPen(fg);
    CustomPlotZoom* p = ui->hklPlot;
    p->setBackground(bg);
    p->axisRect()->setBackground(bg);
    for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2}) {
        a->setBasePen(axisPen);
        a->setTickPen(axisPen);
        a->setSubTickPen(axisPen);
        a->setTickLabelColor(fg);
        a->setLabelColor(fg);
    }
    // Only the bottom and left axes have a grid to colour, the same two that the grid button
    // switches.
    for (QCPAxis* a : {p->xAxis, p->yAxis})
        a->grid()->setPen(QPen(dark ? Qt::darkGray : Qt::lightGray, 1, Qt::DotLine));
    p->legend->setTextColor(fg);
    p->legend->setBorderPen(axisPen);
    p->legend->setBrush(bg);
    const QString suffix = iconSuffix(theme, dark);
    ui->legendButton->setIcon(QIcon(QStringLiteral(":/resources/icons/") + theme + QStringLiteral("/icon_legend") + suffix + ".png"));
    ui->exportButton->setIcon(QIcon(QStringLiteral(":/resources/icons/") + theme + QStringLiteral("/icon_export_hover") + suffix + ".png"));
    ui->gridButton->setIcon(QIcon(QStringLiteral(":/resources/icons/") + theme + QStringLiteral("/icon_grid") + suffix + ".png"));
    p->replot();
}

void PhaseTransition_window::closeEvent(QCloseEvent* event)
{
    // Group and keys must match those the constructor reads, or the window opens with its
    // defaults.
    QSettings settings(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    settings.beginGroup(QStringLiteral("Quorvex"));
    settings.setValue(QStringLiteral("PTWsize"), size());
    settings.setValue(QStringLiteral("PTWpos"), pos());
    settings.setValue(QStringLiteral("PTWsplitterState1"), ui->splitter->saveState());
    settings.setValue(QStringLiteral("PTWsplitterState2"), ui->splitter_2->saveState());
    settings.endGroup();
    if (app) app->forgetToolWindow(this);
    event->accept();
}
