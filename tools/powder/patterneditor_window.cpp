/*
 * Manages a table of powder patterns, from loading, editing, sorting and combining to saving and
 * removing, and feeds the overlay plot or the map from it. Row r of the table, patterns[r] and
 * entry r of each widget list describe the same pattern, so code that adds, removes or reorders
 * rows has to keep them in step. An edit in a cell reaches parameterChanged, which finds its row
 * through rowOf, writes the value into the pattern and redraws what depends on it. Edits to data
 * that are saved also pass through hold, which lists the pattern as unsaved; saveRow takes it off
 * again, and closing or clearing first asks about what is left. The window owns its patterns as
 * plain pointers and the placeholder phases they point to.
 */
#include "patterneditor_window.h"
#include "app/window_life.h"
#include "tools/cellfinder/cellfinder_window.h"
#include "ui_patterneditor_window.h"

#include "patterneditor_calc.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "model/pattern_file.h"
#include "model/powderpattern.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "widgets/plot_pdf.h"
#include "widgets/theme_notifier.h"
#include "widgets/file_question.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The position in this list is the format number handed to the PowderPattern constructor, so
// entries must not be reordered or inserted in the middle.
const QStringList formats = {QStringLiteral("Quorvex format"),      QStringLiteral("x y sigma (Ins 10)"),
                             QStringLiteral("V4H, V6K (Ins 6)"),    QStringLiteral("V4P, V57 (Ins 3)"),
                             QStringLiteral("free format (Ins 0)"), QStringLiteral("DMC, HRPT (Ins 8)"),
                             QStringLiteral("GSAS TOF (Ins 12)"),   QStringLiteral("ISIS TOF (Ins 14)")};

// Twelve labels for columns 0 to 11. The same numbering is used by addToTable, rowOf,
// parameterChanged, headerMenu and the column slots, so a new column has to be entered in all of
// them.
QStringList headerLabels()
{
    return {QStringLiteral("Pattern"),
            QString(QChar(0x03BB)) + QStringLiteral(" or D1"),
            QStringLiteral("Tsamp"),
            QString(QChar(0x0394)) + QStringLiteral("2") + QChar(0x03B8),
            QString(QChar(0x0394)) + QStringLiteral("y"),
            QStringLiteral("Line"),
            QStringLiteral("Width"),
            QStringLiteral("Marker"),
            QStringLiteral("Size"),
            QStringLiteral("Color"),
            QStringLiteral("Show"),
            QStringLiteral("Legend")};
}

// Indexed by temperatureColumn, in the order temperatureOf uses: 0 is Tsamp, 1 is Treg and 2 is
// Tset.
const QStringList temperatureNames = {QStringLiteral("Tsamp"), QStringLiteral("Treg"),
                                      QStringLiteral("Tset")};

// A widget centred in a container cell.
QWidget* centred(QWidget* inner)
{
    // The container is what the table gets as its cell widget. Looking a checkbox or colour button
    // up through the table would therefore find the box, not the widget; rowOf searches the lists
    // instead.
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(inner);
    return box;
}

CustomDoubleSpinBox* rowBox(double lo, double hi, int decimals, double value, int width)
{
    auto* b = new CustomDoubleSpinBox;
    // Range and decimals are set before the value, because setValue clamps and rounds to what is
    // in force at that moment.
    b->setRange(lo, hi);
    b->setDecimals(decimals);
    // A step of 0 makes arrow keys and the wheel leave the value alone, so scrolling through the
    // table cannot change a number by accident.
    b->setSingleStep(0);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignCenter);
    b->setMaximumWidth(width);
    b->setValue(value);
    return b;
}

CustomSpinBox* rowSpin(int value, int width)
{
    auto* b = new CustomSpinBox;
    // Both users of this box, line width and marker size, share the limits 0 to 10; a value
    // outside them is clamped.
    b->setRange(0, 10);
    b->setSingleStep(0);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setAlignment(Qt::AlignCenter);
    b->setMaximumWidth(width);
    b->setValue(value);
    return b;
}

CustomComboBox* rowCombo(const QStringList& items, int width)
{
    auto* b = new CustomComboBox;
    b->addItems(items);
    b->setMaximumWidth(width);
    b->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return b;
}

// The count range a loaded pattern is shown with: 10 % of the span above and below.
PowderPattern::Range countRange(const PowderPattern& p)
{
    // Needs at least one count, as both iterators are dereferenced. Counts from 100 to 1100 have a
    // span of 1000 and give the range 0 to 1200.
    const auto mm = std::minmax_element(p.y.constBegin(), p.y.constEnd());
    const double d = *mm.second - *mm.first;
    return {*mm.first - 0.1 * d, *mm.second + 0.1 * d};
}

// The placeholder phase a loaded pattern carries, with the per-phase entries the window reads.
void addPlaceholderPhase(PowderPattern& p, std::vector<std::unique_ptr<MagMode>>& owned)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0);
    phase->propagationVector = Eigen::Vector3d::Zero();
    // The pattern holds a plain pointer while the owned list keeps the phase alive, so that list
    // must outlast every pattern that refers to it.
    p.phases.push_back(phase.get());
    owned.push_back(std::move(phase));
    for (auto* v : {&p.a, &p.b, &p.c})
        v->push_back(5.0);
    for (auto* v : {&p.alpha, &p.beta, &p.gamma})
        v->push_back(90.0);
    for (auto* v : {&p.qx, &p.qy, &p.qz, &p.Bov})
        v->push_back(0.0);
    p.nuclearContribution.push_back(true);
    p.magneticContribution.push_back(false);
    p.nuclearContributionType.push_back(QStringLiteral("Rietveld"));
    p.magneticContributionType.push_back(QStringLiteral("Rietveld"));
    // All the per-phase lists gain exactly one entry in this function, so they stay the same
    // length as phases. The empty maps added here are where the picked and calculated peaks of the
    // pattern go.
    p.observedSatellites.emplace_back();
    p.calculatedSatellites.emplace_back();
}

} // namespace

// Sets up the empty window: theme and folder from the host if there is one, the table with its
// header menus, the context menus of the boundary boxes, and the stored size and position. No
// pattern exists yet, so the axes stay hidden until plot_patterns shows them.
PatternEditor_window::PatternEditor_window(QWidget* parent)
    : QDialog(parent), ui(new Ui::PatternEditor_window)
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &PatternEditor_window::setStylesheet);
    for (QWidget* w : {static_cast<QWidget*>(ui->exportButton), static_cast<QWidget*>(ui->pushButton),
                       static_cast<QWidget*>(ui->pushButton_2)})
        w->setFocusPolicy(Qt::NoFocus);

    QString theme = QStringLiteral("Blue");
    if (AppHost* host = appHostOf(parent)) {
        darkMode = host->preferences().darkMode;
        theme = host->preferences().themeColor;
        opendir = host->openDirectory();
        // The plot's font sizes are the preferences'.
        windowlife::follow(this, host->modelNotifier(), [this](const ModelChange& c) {
            if (c.has(ModelChange::Preferences)) applyPlotFonts();
        });
    }
    for (QPushButton* b : {ui->legendButton, ui->sigmaButton, ui->gridButton, ui->xAxisButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setText(QString());
        b->setFixedSize(28, 28);
        b->setIconSize(QSize(24, 24));
    }
    setIcons(theme, darkMode);
    temperatureColumn = 0;
    // A starting value; the first pattern loaded replaces it.
    temperatureRange = QCPRange(0.0, 300.0);

    ui->label_2thmin->setText(QStringLiteral("2") + QChar(0x03B8) + QStringLiteral("<sub>min</sub> ="));
    ui->label_2thmax->setText(QStringLiteral("2") + QChar(0x03B8) + QStringLiteral("<sub>max</sub> ="));
    ui->label_ymin->setText(QStringLiteral("y<sub>min</sub> ="));
    ui->label_ymax->setText(QStringLiteral("y<sub>max</sub> ="));
    ui->patternPlot->xAxis->setVisible(false);
    ui->patternPlot->yAxis->setVisible(false);
    ui->patternPlot->setZoomMode(false);
    ui->patternPlot->plotType = QStringLiteral("patternEditor");
    ui->minSlider->hide();
    ui->maxSlider->hide();

    QTableWidget* t = ui->patternTable;
    t->setColumnCount(12);
    t->setHorizontalHeaderLabels(headerLabels());
    // Both headers and the four boundary boxes report right clicks through a signal, and the slots
    // build their menus at that moment from the current rows.
    t->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    t->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(t->horizontalHeader(), SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(on_customHHeaderContextMenuRequested(QPoint)));
    connect(t->verticalHeader(), SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(on_customVHeaderContextMenuRequested(QPoint)));
    for (QWidget* box : {static_cast<QWidget*>(ui->tthMin), static_cast<QWidget*>(ui->tthMax),
                         static_cast<QWidget*>(ui->yMin), static_cast<QWidget*>(ui->yMax)}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, SIGNAL(customContextMenuRequested(QPoint)), this,
                SLOT(boundaries_customContextMenuRequested(QPoint)));
    }

    // Reads back what closeEvent stores, so group and key names must agree in the two places.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    // Without a stored size the form's own (a 200 × 200 default would open it squeezed to its minimum).
    if (settings.contains(QStringLiteral("PEsize")))
        resize(settings.value(QStringLiteral("PEsize")).toSize());
    move(settings.value(QStringLiteral("PEpos"), QPoint(200, 200)).toPoint());
    // Without a stored state the table gets room for its twelve columns.
    defaultSplit =
        !ui->splitter->restoreState(settings.value(QStringLiteral("PEsplitterState")).toByteArray());
    settings.endGroup();
    // Done last, when the plot and all buttons exist, because it recolours them and redraws.
    setStylesheet(theme, darkMode);
}

PatternEditor_window::~PatternEditor_window()
{
    // The cell finder reads the patterns through this window: it goes first.
    windowlife::deleteChildWindows(*this);
    // The placeholder phases are members and are released after this body has run, so the phases
    // are still there while the patterns are deleted.
    for (PowderPattern* p : patterns)
        delete p;
    delete ui;
}

// The one place that decides which of the three temperatures counts as the row's temperature. Any
// temperatureColumn other than 1 or 2 means Tsamp.
double PatternEditor_window::temperatureOf(const PowderPattern& p) const
{
    return temperatureColumn == 1 ? p.Treg : temperatureColumn == 2 ? p.Tset : p.Tsamp;
}

// The conditional yields a reference to the chosen field, so the assignment writes into the
// pattern. The method can be const because the window itself does not change.
void PatternEditor_window::setTemperatureOf(PowderPattern& p, double t) const
{
    (temperatureColumn == 1 ? p.Treg : temperatureColumn == 2 ? p.Tset : p.Tsamp) = t;
}

// The border depends on darkMode, so after a change of mode the styles have to be built again for
// every button, as setStylesheet does.
QString PatternEditor_window::buttonStyle(const QColor& colour) const
{
    return QStringLiteral("QToolButton{ background: %1; border: 1px solid %2; border-radius: 4px;} "
                          "QToolButton:pressed { border-width: 2px;}")
        .arg(colour.name(),
             darkMode ? QStringLiteral("rgb(100,100,100)") : QStringLiteral("rgb(205,205,205)"));
}

// ---- loading

void PatternEditor_window::on_loadButton_clicked()
{
    bool ok = false;
    const QString item = QInputDialog::getItem(this, QStringLiteral("Load pattern(s)"),
                                               QStringLiteral("Format:"), formats, 0, false, &ok);
    if (!ok || item.isEmpty()) return;
    const QStringList files = fileQuestion.openSeveral(this, QStringLiteral("Load pattern(s)"), opendir,
                                                       QStringLiteral("Pattern files (*)"));
    // The chosen text is turned back into its list position, which is the format number loadFiles
    // expects.
    loadFiles(int(formats.indexOf(item)), files);
}

// Reads the files one by one with the same format. A file that fails is listed for one message at
// the end and the rest go on loading; a good one widens the common ranges and becomes a new row.
void PatternEditor_window::loadFiles(int format, const QStringList& files)
{
    if (!files.isEmpty()) opendir = patternedit::directoryPart(files.first());
    // The heading doubles as the mark for "no error": the text differs from it once a file has
    // failed.
    const QString start = QStringLiteral("Wrong file format!\n\n");
    QString errors = start;
    QStringList notices; // of the files read with something to tell
    CalculationProgress progress(*this, QStringLiteral("Loading patterns..."), int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        auto* p = new PowderPattern(files[i], format);
        if (p->fileError) {
            errors += patternedit::fileNamePart(files[i]);
            if (!p->fileErrorReason.isEmpty()) errors += QStringLiteral(" (") + p->fileErrorReason + QLatin1Char(')');
            errors += QLatin1Char('\n');
            // Nothing else refers to the failed pattern yet, so it can be deleted on the spot.
            delete p;
        } else {
            if (!p->fileNotice.isEmpty())
                notices << patternedit::fileNamePart(files[i]) + QStringLiteral(":\n") + p->fileNotice;
            const PowderPattern::Range counts = countRange(*p);
            p->fullYRange = p->plotYRange = counts;
            const double t = temperatureOf(*p);
            // The first pattern sets the ranges, later ones just widen them: with 10 to 90 in
            // place, a file from 5 to 80 gives 5 to 90. The temperature starts with 0.01 to either
            // side so that the range is not empty.
            if (patterns.empty()) {
                xRange = QCPRange(p->fullXRange.lower, p->fullXRange.upper);
                yRange = QCPRange(counts.lower, counts.upper);
                temperatureRange = QCPRange(t - 0.01, t + 0.01);
            } else {
                xRange.lower = std::min(xRange.lower, p->fullXRange.lower);
                xRange.upper = std::max(xRange.upper, p->fullXRange.upper);
                yRange.lower = std::min(yRange.lower, counts.lower);
                yRange.upper = std::max(yRange.upper, counts.upper);
                if (t < temperatureRange.lower)
                    temperatureRange.lower = t;
                else if (t > temperatureRange.upper)
                    temperatureRange.upper = t;
            }
            addPlaceholderPhase(*p, placeholderPhases);
            // The pattern goes into the list before addToTable appends its widgets, so that both
            // end up at the same index.
            patterns.push_back(p);
            addToTable(p);
        }
        // Breaking here keeps the patterns already read; they are shown like a completed load.
        if (progress.advance(i + 1)) break;
    }
    progress.dialog().close();
    // If the window is coming to its end, its widgets must not be used any more, so neither
    // messages nor redrawing follow.
    if (progress.windowEnding()) return;
    if (errors != start) messages::error(this, errors);
    if (!notices.isEmpty())
        messages::warn(this, QStringLiteral("Read, but:\n\n") + notices.join(QStringLiteral("\n\n")));
    afterRowsChanged();
    if (patterns.size() == 1) ui->cellFinderButton->setEnabled(true);
}

// What loading and creating do once the rows are in: leave the map, set the boxes, redraw.
void PatternEditor_window::afterRowsChanged()
{
    const int n = visiblePatterns();
    if (n <= 0) return;
    // The map is left before the boxes are set, because the y boxes hold temperatures while it is
    // shown and counts afterwards. setChecked emits no clicked signal, so the handler is called
    // directly.
    if (ui->pushButton->isChecked()) {
        ui->pushButton->setChecked(false);
        on_pushButton_clicked(false);
    }
    // Data inspection is offered for up to five visible patterns and switched off beyond that.
    ui->patternPlot->setDataInspectionMode(n <= 5);
    fullTemperatureRange = temperatureRange;
    setBoundaryBoxes();
    plot_patterns();
    enableLoaded(true);
    // The map needs more than one visible pattern.
    ui->pushButton->setEnabled(n != 1);
}

// Fills the boundary boxes from xRange and yRange. The signals stay blocked, as the handlers would
// write half-set box values back into those same ranges.
void PatternEditor_window::setBoundaryBoxes()
{
    const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax), b3(ui->yMin), b4(ui->yMax);
    // The first pattern decides the outer limits: angles from -180 to 360 for a constant
    // wavelength, 0 to 500000 for time of flight. An empty table counts as the angular case.
    if (patterns.empty() || patterns.front()->constantWavelength) {
        ui->tthMin->setMinimum(-180);
        ui->tthMax->setMaximum(360);
    } else {
        ui->tthMin->setMinimum(0);
        ui->tthMax->setMaximum(500000);
    }
    ui->tthMax->setMinimum(xRange.lower + 0.1);
    ui->tthMin->setValue(xRange.lower);
    ui->tthMin->setMaximum(xRange.upper - 0.1);
    ui->tthMax->setValue(xRange.upper);
    ui->yMin->setMinimum(-1000000);
    ui->yMin->setValue(yRange.lower);
    ui->yMax->setMaximum(1000000);
    ui->yMax->setValue(yRange.upper);
}

// Switches the buttons that need patterns. Switching them off also ends peak mode, while switching
// them on leaves the cell finder button alone.
void PatternEditor_window::enableLoaded(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->exportButton), static_cast<QWidget*>(ui->saveButton),
                       static_cast<QWidget*>(ui->clearButton), static_cast<QWidget*>(ui->legendButton),
                       static_cast<QWidget*>(ui->sigmaButton), static_cast<QWidget*>(ui->gridButton),
                       static_cast<QWidget*>(ui->xAxisButton)})
        w->setEnabled(on);
    if (on) return;
    // Without patterns there is nothing to index: the finder closes with the mode.
    if (ui->cellFinderButton->isChecked()) {
        ui->cellFinderButton->setChecked(false);
        // setChecked alone does not run the clicked handler, and it is the handler that closes the
        // finder and clears the bars.
        on_cellFinderButton_clicked(false);
    }
    ui->cellFinderButton->setEnabled(false);
}

// Appends one row: creates its twelve widgets, fills them from the pattern, adds them to the lists
// and connects them. The widgets start with their values before any connection exists, so filling
// them does not count as an edit.
void PatternEditor_window::addToTable(PowderPattern* p)
{
    QTableWidget* t = ui->patternTable;
    const int row = t->rowCount();
    t->setRowCount(row + 1);
    QStringList numbers;
    // The labels are rebuilt for all rows, counting from 1, because setVerticalHeaderLabels takes
    // the whole list.
    for (int i = 1; i <= row + 1; ++i)
        numbers << QString::number(i);
    t->setVerticalHeaderLabels(numbers);

    auto* name = new CustomLineEdit;
    name->setText(patternedit::fileNamePart(p->file));
    name->setAlignment(Qt::AlignCenter);
    // Five decimals, as the main window's wavelength box: a rounded wavelength shifts every d spacing.
    auto* wave = rowBox(0.1, p->constantWavelength ? 10.0 : 999999.9, 5,
                        p->constantWavelength ? p->lambda : p->deltaX, 50);
    customwidgets::showWholeValues(wave);
    auto* temp = rowBox(0, 3000, 2, temperatureOf(*p), 50);
    auto* dx = rowBox(-180, 180, 2, 0, 50);
    auto* dy = rowBox(-1000000, 1000000, 0, 0, 50);
    // penStyle compares these texts literally, so a changed entry here needs the same change
    // there. The empty entry stands for markers without a line.
    auto* line = rowCombo({QStringLiteral("___"), QStringLiteral("---"), QStringLiteral("..."),
                           QStringLiteral("-.-"), QStringLiteral("-..-"), QString()},
                          60);
    auto* width = rowSpin(1, 40);
    // rowScatter selects by position in this list, not by symbol.
    auto* marker = rowCombo({QString(QChar(0x25CF)), QString(QChar(0x25CB)), QString(QChar(0x25A0)),
                             QString(QChar(0x25A1)), QString(QChar(0x25B3))},
                            50);
    auto* size = rowSpin(4, 30);
    // Black is used when there is no host or it offers no colours. Otherwise the colours repeat:
    // with 8 of them, the tenth row has index 9 and takes colour 1, the same as the second row.
    QColor colour = Qt::black;
    if (AppHost* host = appHostOf(parentWidget()); host && !host->defaultColours().empty())
        colour = host->defaultColours()[std::size_t(row) % host->defaultColours().size()];
    auto* button = new QToolButton;
    button->setMaximumSize(16, 16);
    button->setStyleSheet(buttonStyle(colour));
    auto* show = new QCheckBox;
    show->setChecked(true);
    auto* legend = new CustomLineEdit;
    legend->setAlignment(Qt::AlignCenter);

    // One entry per list, all at index row. removeRow and on_clearButton_clicked have to treat the
    // same lists, or the rows after a removal would be mixed up.
    nameEdits.push_back(name);
    wavelengthBoxes.push_back(wave);
    temperatureBoxes.push_back(temp);
    xOffsetBoxes.push_back(dx);
    yOffsetBoxes.push_back(dy);
    lineStyleBoxes.push_back(line);
    lineWidthBoxes.push_back(width);
    markerBoxes.push_back(marker);
    markerSizeBoxes.push_back(size);
    colorButtons.push_back(button);
    colors.push_back(colour);
    showBoxes.push_back(show);
    legendEdits.push_back(legend);

    // All editable cells report to one slot, which works out row and column from the sender. The
    // colour button is the exception, as it opens a dialog first.
    for (QLineEdit* e : {static_cast<QLineEdit*>(name), static_cast<QLineEdit*>(legend)})
        connect(e, SIGNAL(textChanged(QString)), this, SLOT(parameterChanged()));
    for (QDoubleSpinBox* b : {wave, temp, dx, dy})
        connect(b, SIGNAL(valueChanged(double)), this, SLOT(parameterChanged()));
    for (QComboBox* b : {static_cast<QComboBox*>(line), static_cast<QComboBox*>(marker)})
        connect(b, SIGNAL(currentIndexChanged(int)), this, SLOT(parameterChanged()));
    for (QSpinBox* b : {static_cast<QSpinBox*>(width), static_cast<QSpinBox*>(size)})
        connect(b, SIGNAL(valueChanged(int)), this, SLOT(parameterChanged()));
    connect(show, SIGNAL(stateChanged(int)), this, SLOT(parameterChanged()));
    connect(button, SIGNAL(clicked()), this, SLOT(oncolor_clicked()));

    t->setCellWidget(row, 0, name);
    t->setCellWidget(row, 1, wave);
    t->setCellWidget(row, 2, temp);
    t->setCellWidget(row, 3, dx);
    t->setCellWidget(row, 4, dy);
    t->setCellWidget(row, 5, line);
    t->setCellWidget(row, 6, width);
    t->setCellWidget(row, 7, marker);
    t->setCellWidget(row, 8, size);
    // The button and the checkbox sit in a container here; the lists hold the inner widgets.
    t->setCellWidget(row, 9, centred(button));
    t->setCellWidget(row, 10, centred(show));
    t->setCellWidget(row, 11, legend);

    t->resizeColumnsToContents();
    // The name column as wide as the longest name (a line edit's own hint is much wider).
    int widest = t->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Pattern"));
    for (const CustomLineEdit* e : nameEdits)
        widest = std::max(widest, e->fontMetrics().horizontalAdvance(e->text()));
    t->setColumnWidth(0, widest + 24);
    // Columns 1 to 10 follow their contents. The name and legend columns can be dragged by the
    // user, and the last one takes up the remaining width.
    for (int c = 1; c < 11; ++c)
        t->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    t->horizontalHeader()->setSectionResizeMode(11, QHeaderView::Interactive);
    t->setColumnWidth(11, 70);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    t->horizontalHeader()->setStretchLastSection(true);
}

// ---- editing

int PatternEditor_window::rowOf(QObject* widget, int* column) const
{
    // Finds a widget by its address in one list and returns its index, or -1. The cast to QObject
    // makes lists of different widget types comparable with the sender.
    const auto find = [widget](const auto& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (static_cast<QObject*>(list[i]) == widget) return int(i);
        return -1;
    };
    // The first number of each pair is the table column. A widget is in one list at most, so at
    // most one pair has a row that is not -1.
    const std::pair<int, int> hits[] = {
        {0, find(nameEdits)},      {1, find(wavelengthBoxes)}, {2, find(temperatureBoxes)},
        {3, find(xOffsetBoxes)},   {4, find(yOffsetBoxes)},    {5, find(lineStyleBoxes)},
        {6, find(lineWidthBoxes)}, {7, find(markerBoxes)},     {8, find(markerSizeBoxes)},
        {9, find(colorButtons)},   {10, find(showBoxes)},      {11, find(legendEdits)}};
    for (const auto& [c, r] : hits)
        if (r >= 0) {
            *column = c;
            return r;
        }
    *column = -1;
    // Row and column are both -1 for a widget that is in no list, which parameterChanged takes as
    // nothing to do.
    return -1;
}

// The slot behind the cells of the table. It carries the new value into the pattern or the graph,
// marks the pattern as unsaved where a saved value changed, and redraws as little as the column
// needs.
void PatternEditor_window::parameterChanged()
{
    int column = -1;
    const int r = rowOf(sender(), &column);
    if (r < 0 || std::size_t(r) >= patterns.size()) return;
    PowderPattern& p = *patterns[std::size_t(r)];
    QCustomPlot* plot = ui->patternPlot;
    const bool map = mapShown();
    switch (column) {
    case 0:
        // Just the file name part is exchanged; the folder the pattern came from stays, and with
        // it the place where it will be saved.
        p.file = patternedit::directoryPart(p.file) + nameEdits[std::size_t(r)]->text();
        break;
    case 1:
        (p.constantWavelength ? p.lambda : p.deltaX) = wavelengthBoxes[std::size_t(r)]->value();
        hold(p);
        break;
    case 2:
        setTemperatureOf(p, temperatureBoxes[std::size_t(r)]->value());
        hold(p);
        // A new temperature can widen or narrow the range of the visible rows, and with the map
        // open it also moves the pattern in the map.
        resetTempBoundaries();
        break;
    case 3:
    case 4:
        hold(p); // the offsets are written into the row's file
        // The offset lives in its box, not in the pattern, so refilling the graph from the
        // unshifted data is enough. With the map open this step is left out.
        if (!map && r < plot->graphCount()) fillGraph(r, plot->graph(r));
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        setColor(r);
        break;
    case 10:
        if (map) {
            // The map is built from the visible rows, so a ticked or cleared box means building it
            // again.
            updateMap();
        } else if (r < plot->graphCount()) {
            const bool on = showBoxes[std::size_t(r)]->isChecked();
            // Graph, error bars and legend entry are switched together; a hidden row would
            // otherwise leave its sigmas or its name behind.
            plot->graph(r)->setVisible(on);
            if (std::size_t(r) < errorBars.size() && errorBars[std::size_t(r)])
                errorBars[std::size_t(r)]->setVisible(on);
            if (on)
                plot->graph(r)->addToLegend();
            else
                plot->graph(r)->removeFromLegend();
        }
        break;
    case 11:
        if (!map && r < plot->graphCount()) plot->graph(r)->setName(legendEdits[std::size_t(r)]->text());
        break;
    default:
        break;
    }
    plot->replot();
}

// ---- create

void PatternEditor_window::on_lineEdit_textChanged(const QString& text)
{
    // An empty field is not an error: creating is disabled, but the text is not marked red.
    if (text.trimmed().isEmpty()) {
        ui->createButton->setEnabled(false);
        return;
    }
    patternedit::Combination c;
    // The expression is checked against the number of rows at this moment, which is why
    // on_createButton_clicked reads it again.
    const bool ok = patternedit::parseCombination(text, ui->patternTable->rowCount(), &c);
    // A failed parse empties both lists, so factors and rows from an earlier, valid text cannot be
    // used by mistake.
    combinationFactors = ok ? c.factors : std::vector<double>();
    combinationRows = ok ? c.rows : std::vector<int>();
    ui->lineEdit->setStyleSheet(ok ? QStringLiteral("color: green;") : QStringLiteral("color: red;"));
    ui->createButton->setEnabled(ok);
}

void PatternEditor_window::on_createButton_clicked()
{
    // The rows may have changed since the expression was read: read it again against the table of now.
    on_lineEdit_textChanged(ui->lineEdit->text());
    if (!ui->createButton->isEnabled()) {
        messages::warn(this, QStringLiteral("The expression names a row the table does not have."));
        return;
    }
    patternedit::Combination c{combinationFactors, combinationRows};
    // combinePatterns gets the patterns in table order, so the row numbers in the combination
    // index this list directly.
    std::vector<const PowderPattern*> all(patterns.begin(), patterns.end());
    // The copy of the first named row supplies everything that is not combined, such as folder and
    // wavelength; combinePatterns then works on it or gives the reason why it cannot.
    auto* made = new PowderPattern(*patterns[std::size_t(c.rows.front())]);
    QString why;
    if (!patternedit::combinePatterns(all, c, made, &why)) {
        delete made;
        messages::warn(this, QStringLiteral("Nothing was created: ") + why + QLatin1Char('.'));
        return;
    }
    // Its own name, so that saving it does not overwrite the pattern it was made from.
    QStringList taken;
    // Taken are the paths the rows would be saved to now, including names edited in the table, not
    // just the files they were read from.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        taken << patternedit::savePath(patterns[i]->file, nameEdits[i]->text());
    const QString dir = patternedit::directoryPart(made->file);
    made->file = dir + patternedit::combinationName(patternedit::fileNamePart(made->file), dir, taken);
    // The placeholder phase of the first term is shared by pointer; the copy gets one of its own.
    made->phases.clear();
    // The per-phase lists are emptied along with the phases, so that addPlaceholderPhase leaves
    // each of them with a single entry again.
    for (auto* v : {&made->a, &made->b, &made->c, &made->alpha, &made->beta, &made->gamma, &made->qx,
                    &made->qy, &made->qz, &made->Bov})
        v->clear();
    made->nuclearContribution.clear();
    made->magneticContribution.clear();
    made->nuclearContributionType.clear();
    made->magneticContributionType.clear();
    // Peaks picked on the first term are not carried over to the new pattern.
    made->observedSatellites.clear();
    made->calculatedSatellites.clear();
    addPlaceholderPhase(*made, placeholderPhases);
    patterns.push_back(made);
    unsaved.push_back(made); // only this window holds it until it is saved
    addToTable(made);
    plot_patterns();
}

// ---- header menus

QMenu* PatternEditor_window::headerMenu(int column)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's slots take no arguments, so the column is remembered here for sortColumn,
    // setAllAsFirst and setGradient, which read it when an entry is chosen.
    menuColumn = column;
    const int rows = ui->patternTable->rowCount();
    const auto sortMenu = [&] {
        QMenu* sort = menu->addMenu(QStringLiteral("Sort"));
        connect(sort->addAction(QStringLiteral("ascending")), SIGNAL(triggered()), this, SLOT(sortColumn()));
        connect(sort->addAction(QStringLiteral("descending")), SIGNAL(triggered()), this, SLOT(sortColumn()));
    };
    const auto asFirst = [&] {
        QAction* a = menu->addAction(QStringLiteral("Set as first"));
        a->setEnabled(rows >= 2);
        connect(a, SIGNAL(triggered()), this, SLOT(setAllAsFirst()));
    };
    const auto gradient = [&] {
        QAction* a = menu->addAction(QStringLiteral("Set gradient"));
        // A gradient keeps the first and last visible row as they are, so it takes a third row
        // between them to change anything.
        a->setEnabled(visiblePatterns() > 2);
        connect(a, SIGNAL(triggered()), this, SLOT(setGradient()));
    };
    switch (column) {
    case 0:
        sortMenu();
        break;
    case 1:
        sortMenu();
        asFirst();
        break;
    case 2: {
        sortMenu();
        QMenu* temp = menu->addMenu(QStringLiteral("Temperature"));
        temp->setEnabled(rows > 0);
        const QStringList kinds = {QStringLiteral("sample"), QStringLiteral("regulation"),
                                   QStringLiteral("setpoint")};
        for (int i = 0; i < 3; ++i) {
            QAction* a = temp->addAction(kinds[i]);
            a->setCheckable(true);
            // The three entries are in the order of temperatureColumn, so the index tells which
            // one is in use.
            a->setChecked(i == temperatureColumn);
            connect(a, SIGNAL(triggered()), this, SLOT(setTdisp()));
        }
        asFirst();
        gradient();
        break;
    }
    case 3:
    case 4:
    case 9:
        asFirst();
        gradient();
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        asFirst();
        break;
    case 10:
        // setPatternsShow tells the entries apart by these texts, as setLegend does with "Set
        // file".
        for (const char* text : {"Show all", "Show every nth", "Hide all"})
            connect(menu->addAction(QLatin1String(text)), SIGNAL(triggered()), this, SLOT(setPatternsShow()));
        break;
    case 11:
        for (const char* text : {"Set file", "Set T"})
            connect(menu->addAction(QLatin1String(text)), SIGNAL(triggered()), this, SLOT(setLegend()));
        break;
    default:
        break;
    }
    // With fewer than two rows there is nothing to sort or copy, so the whole menu is greyed out
    // for the first three columns. A click outside the columns has index -1 and yields an empty
    // menu.
    if (column >= 0 && column <= 2 && rows < 2) menu->setEnabled(false);
    return menu;
}

// Remembers the row for removePattern and savePattern, which have no argument to receive it.
QMenu* PatternEditor_window::rowMenu(int row)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menuRow = row;
    connect(menu->addAction(QStringLiteral("Remove pattern")), SIGNAL(triggered()), this,
            SLOT(removePattern()));
    connect(menu->addAction(QStringLiteral("Save pattern")), SIGNAL(triggered()), this, SLOT(savePattern()));
    return menu;
}

void PatternEditor_window::on_customHHeaderContextMenuRequested(const QPoint& pos)
{
    QHeaderView* h = ui->patternTable->horizontalHeader();
    // The position is relative to the header's viewport, and it is used twice: to find the column
    // and, mapped to the screen, to place the menu.
    headerMenu(h->logicalIndexAt(pos))->popup(h->viewport()->mapToGlobal(pos));
}

void PatternEditor_window::on_customVHeaderContextMenuRequested(const QPoint& pos)
{
    QHeaderView* h = ui->patternTable->verticalHeader();
    rowMenu(h->logicalIndexAt(pos))->popup(h->viewport()->mapToGlobal(pos));
}

// Switches which of the three temperatures the table shows and the rest of the window uses through
// temperatureOf. The texts must match those in headerMenu, and their order that of
// temperatureNames.
void PatternEditor_window::setTdisp()
{
    auto* a = qobject_cast<QAction*>(sender());
    if (!a) return;
    const QStringList kinds = {QStringLiteral("sample"), QStringLiteral("regulation"),
                               QStringLiteral("setpoint")};
    const int kind = int(kinds.indexOf(a->text()));
    if (kind < 0) return;
    temperatureColumn = kind;
    ui->patternTable->horizontalHeaderItem(2)->setText(temperatureNames[kind]);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // This is a change of view, not an edit. Unblocked, parameterChanged would take each new
        // number for an input and mark the row as unsaved.
        const QSignalBlocker block(temperatureBoxes[i]);
        temperatureBoxes[i]->setValue(temperatureOf(*patterns[i]));
    }
}

// Sorts by file, wavelength or temperature. The patterns are put in a new order and the first
// three columns are rewritten to match; the widgets themselves are not moved, so line style and
// colour stay with the position in the table.
void PatternEditor_window::sortColumn()
{
    auto* a = qobject_cast<QAction*>(sender());
    const int column = menuColumn;
    if (!a || column < 0 || column > 2 || patterns.empty()) return;
    const bool ascending = a->text() == QLatin1String("ascending");
    const QCPRange xr = ui->patternPlot->xAxis->range(), yr = ui->patternPlot->yAxis->range();
    std::vector<int> order;
    if (column == 0) {
        QStringList keys;
        // The key is the full path, so patterns from different folders are grouped by folder
        // before their names count.
        for (const PowderPattern* p : patterns)
            keys << p->file;
        order = patternedit::insertionOrder(keys, ascending);
    } else {
        std::vector<double> keys;
        for (const PowderPattern* p : patterns)
            keys.push_back(column == 1 ? (p->constantWavelength ? p->lambda : p->deltaX) : temperatureOf(*p));
        order = patternedit::insertionOrder(keys, ascending);
    }
    std::vector<PowderPattern*> sorted;
    // order lists old indices in their new sequence: {2, 0, 1} brings the third row to the top,
    // followed by the first and the second.
    for (int i : order)
        sorted.push_back(patterns[std::size_t(i)]);
    patterns = sorted;
    for (std::size_t r = 0; r < patterns.size(); ++r) {
        const PowderPattern& p = *patterns[r];
        // Without the blockers, rewriting the cells would look like edits and mark every changed
        // row as unsaved.
        const QSignalBlocker b1(nameEdits[r]), b2(wavelengthBoxes[r]), b3(temperatureBoxes[r]);
        nameEdits[r]->setText(patternedit::fileNamePart(p.file));
        // The limit is changed before the value. A row that held a wavelength ends at 10, and a
        // larger D1 moving into it would be cut off there.
        wavelengthBoxes[r]->setMaximum(p.constantWavelength ? 10.0 : 999999.9);
        wavelengthBoxes[r]->setValue(p.constantWavelength ? p.lambda : p.deltaX);
        temperatureBoxes[r]->setValue(temperatureOf(p));
    }
    if (mapShown()) return;
    plot_patterns();
    ui->patternPlot->xAxis->setRange(xr);
    ui->patternPlot->yAxis->setRange(yr);
    ui->patternPlot->replot();
}

// Copies the value of the first row into all others for the column whose menu was opened. The
// boxes are changed with their signals blocked, so marking as unsaved and writing into the pattern
// are done here.
void PatternEditor_window::setAllAsFirst()
{
    const int column = menuColumn;
    if (patterns.size() < 2 || column < 1) return;
    const QCPRange xr = ui->patternPlot->xAxis->range(), yr = ui->patternPlot->yAxis->range();
    for (std::size_t r = 1; r < patterns.size(); ++r) {
        PowderPattern& p = *patterns[r];
        switch (column) {
        case 1: {
            // The first pattern's own value, not the box's rounding of it.
            const PowderPattern& first = *patterns[0];
            const double value = first.constantWavelength ? first.lambda : first.deltaX;
            const QSignalBlocker b(wavelengthBoxes[r]);
            wavelengthBoxes[r]->setValue(value);
            // A reference to the field that applies to this row, which can differ from the first
            // row's: a wavelength for one, D1 for the other.
            double& own = p.constantWavelength ? p.lambda : p.deltaX;
            // Rows that already have the value are not marked, so they do not turn up in the
            // question about unsaved patterns.
            if (own != value) hold(p);
            own = value;
            break;
        }
        case 2: {
            // As the wavelength: the first pattern's own value.
            const double value = temperatureOf(*patterns[0]);
            const QSignalBlocker b(temperatureBoxes[r]);
            temperatureBoxes[r]->setValue(value);
            if (temperatureOf(p) != value) hold(p);
            setTemperatureOf(p, value);
            break;
        }
        case 3:
        case 4: {
            auto& boxes = column == 3 ? xOffsetBoxes : yOffsetBoxes;
            const QSignalBlocker b(boxes[r]);
            // Compared before the box is overwritten; afterwards the two values would be equal and
            // the change would go unnoticed.
            if (boxes[r]->value() != boxes[0]->value()) hold(p);
            boxes[r]->setValue(boxes[0]->value());
            break;
        }
        case 5:
        case 7: {
            auto& boxes = column == 5 ? lineStyleBoxes : markerBoxes;
            const QSignalBlocker b(boxes[r]);
            boxes[r]->setCurrentIndex(boxes[0]->currentIndex());
            break;
        }
        case 6:
        case 8: {
            auto& boxes = column == 6 ? lineWidthBoxes : markerSizeBoxes;
            const QSignalBlocker b(boxes[r]);
            boxes[r]->setValue(boxes[0]->value());
            break;
        }
        case 9:
            colors[r] = colors[0];
            // The mode is read again from the host because buttonStyle chooses the border by it.
            if (AppHost* host = appHostOf(parentWidget())) darkMode = host->preferences().darkMode;
            colorButtons[r]->setStyleSheet(buttonStyle(colors[0]));
            break;
        default:
            // The Show and Legend columns have no common value to copy, so nothing is redrawn
            // either.
            return;
        }
    }
    if (mapShown()) {
        updateMap();
        return;
    }
    plot_patterns();
    ui->patternPlot->xAxis->setRange(xr);
    ui->patternPlot->yAxis->setRange(yr);
    ui->patternPlot->replot();
}

// ---- saving and export

bool PatternEditor_window::saveRow(int r, bool withComposition)
{
    // Writes one row to the path made of its folder and the name in the table. It returns false
    // for an invalid row, for content the format cannot hold and for a failed write; the last two
    // are reported to the user.
    if (r < 0 || std::size_t(r) >= patterns.size()) return false;
    const QString path =
        patternedit::savePath(patterns[std::size_t(r)]->file, nameEdits[std::size_t(r)]->text());
    const PowderPattern& p = *patterns[std::size_t(r)];
    // Save all writes the COMP line, Save pattern only for a composition that is not 0.
    patternfile::Header header = patternfile::headerOf(p);
    header.withComposition = withComposition;
    const double dx = xOffsetBoxes[std::size_t(r)]->value(), dy = yOffsetBoxes[std::size_t(r)]->value();
    // unwritable gives a reason or an empty text. The file is opened just in the latter case, so a
    // pattern that cannot be written does not destroy an existing file.
    QString why = patternfile::unwritable(p, header, dx, dy);
    if (why.isEmpty() && patternedit::writeTextFile(path, patternfile::text(p, header, dx, dy), &why)) {
        // From here on the file holds the edited values, so the pattern no longer counts as
        // unsaved.
        unsaved.erase(std::remove(unsaved.begin(), unsaved.end(), &p), unsaved.end());
        return true;
    }
    messages::error(this, QStringLiteral("Row %1 was not saved: ").arg(r + 1) + why);
    return false;
}

// Saves the given rows, with a check for shared paths before the first write. It stops at the
// first row that fails; rows written before it stay written and are off the unsaved list.
bool PatternEditor_window::saveRows(const std::vector<int>& rows)
{
    QStringList paths;
    // The paths of all rows are compared, not just those to be saved, because writing one row
    // could also overwrite the file of another that is left alone.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        paths << patternedit::savePath(patterns[i]->file, nameEdits[i]->text());
    const auto saved = [&rows](int r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
    QString text;
    // A clash counts if at least one of its two rows is about to be written. Row numbers in the
    // message start at 1, like those in the table.
    for (const auto& [a, b] : patternedit::clashingSavePaths(paths))
        if (saved(a) || saved(b)) text += QStringLiteral("\nrows %1 and %2: %3").arg(a + 1).arg(b + 1).arg(paths[a]);
    if (!text.isEmpty()) {
        messages::error(this, QStringLiteral("Nothing was saved: these rows would be written to one file. "
                                             "Rename one of each pair.\n") +
                                  text);
        return false;
    }
    for (int r : rows)
        if (!saveRow(r, true)) return false;
    return true;
}

void PatternEditor_window::on_saveButton_clicked()
{
    // All rows from 0 upwards, saved or not, so the button also writes unchanged patterns to their
    // files.
    std::vector<int> rows(patterns.size());
    std::iota(rows.begin(), rows.end(), 0);
    saveRows(rows);
}

// Marks a pattern as unsaved, once, however often it is edited. Its address is kept and not its
// row, so sorting does not disturb the list; removeRow has to take the address out before the
// pattern is deleted.
void PatternEditor_window::hold(const PowderPattern& p)
{
    // An edited value is in no file until the row is saved (a loaded pattern's own file keeps the old one).
    if (std::find(unsaved.begin(), unsaved.end(), &p) == unsaved.end()) unsaved.push_back(&p);
}

// Translates the held addresses into row numbers of the current table order, which saveRows and
// the question need.
std::vector<int> PatternEditor_window::unsavedRows() const
{
    std::vector<int> rows;
    for (std::size_t r = 0; r < patterns.size(); ++r)
        if (std::find(unsaved.begin(), unsaved.end(), patterns[r]) != unsaved.end()) rows.push_back(int(r));
    return rows;
}

bool PatternEditor_window::settleHeldWork()
{
    return settleUnsaved(QStringLiteral("No drops them with this window; Cancel keeps the window open."));
}

// Asks what to do with unsaved patterns and returns whether the caller may go on. Without any it
// returns true and shows nothing. The argument explains what No and Cancel mean in the caller's
// situation.
bool PatternEditor_window::settleUnsaved(const QString& answers)
{
    const std::vector<int> rows = unsavedRows();
    if (rows.empty()) return true;
    QStringList names;
    for (int r : rows)
        names << QStringLiteral("row %1: %2").arg(r + 1).arg(
                     patternedit::savePath(patterns[std::size_t(r)]->file, nameEdits[std::size_t(r)]->text()));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved patterns"),
                    QStringLiteral("Patterns made or edited in the pattern editor are not saved:\n") + names.join(QLatin1Char('\n')),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Do you want to save them to these files? ") + answers);
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return saveRows(rows); // a row not written keeps the window and its patterns
    case QMessageBox::No:
        // No leaves the list of unsaved patterns as it is; the caller goes on to drop the patterns
        // themselves.
        return true;
    default:
        // Cancel and closing the question with Esc both end up here and stop the caller.
        return false;
    }
}

void PatternEditor_window::savePattern()
{
    // The row under the last opened row menu. It can be -1 after a removal, hence the check before
    // saving.
    const int r = menuRow;
    if (r >= 0 && std::size_t(r) < patterns.size()) saveRow(r, false);
}

void PatternEditor_window::on_exportButton_clicked()
{
    const QString name =
        fileQuestion.save(this, QStringLiteral("Save plot..."), opendir, QStringLiteral("*.pdf"));
    if (!name.isEmpty()) exportPlot(name);
}

void PatternEditor_window::exportPlot(const QString& fileName)
{
    QString why;
    if (!plotpdf::save(*ui->patternPlot, fileName, 0, 0, QCP::epAllowCosmetic, &why)) messages::error(this, why);
}

// ---- removing, clearing, closing

void PatternEditor_window::removePattern()
{
    removeRow(menuRow);
    // The rows below have moved up, so the old number would now point to another pattern.
    menuRow = -1;
}

// Removes a row from the list of patterns, all widget lists and the table, then redraws in the
// mode that still makes sense for the rest. The view the user had zoomed to is kept in the
// overlay.
void PatternEditor_window::removeRow(int r)
{
    if (r < 0 || std::size_t(r) >= patterns.size()) return;
    const QCPRange xr = ui->patternPlot->xAxis->range(), yr = ui->patternPlot->yAxis->range();
    // Must come before the delete: the list holds plain addresses, and a later pattern could even
    // be allocated at the same one.
    unsaved.erase(std::remove(unsaved.begin(), unsaved.end(), patterns[std::size_t(r)]), unsaved.end());
    delete patterns[std::size_t(r)];
    // The same index leaves every per-row list, so the rows after it stay aligned. A list added to
    // addToTable needs its line here too.
    const auto drop = [r](auto& list) { list.erase(list.begin() + r); };
    drop(patterns);
    drop(temperatureBoxes);
    drop(wavelengthBoxes);
    drop(xOffsetBoxes);
    drop(yOffsetBoxes);
    drop(lineWidthBoxes);
    drop(markerSizeBoxes);
    drop(nameEdits);
    drop(legendEdits);
    drop(lineStyleBoxes);
    drop(markerBoxes);
    drop(colorButtons);
    drop(colors);
    drop(showBoxes);
    // The table deletes its cell widgets with the row; by now no list refers to them any more.
    ui->patternTable->removeRow(r);
    QStringList numbers;
    for (int i = 1; i <= ui->patternTable->rowCount(); ++i)
        numbers << QString::number(i);
    ui->patternTable->setVerticalHeaderLabels(numbers);

    const int n = visiblePatterns();
    // The map continues with two or more visible patterns. With fewer it is switched off and the
    // overlay drawn instead.
    if (mapShown() && n > 1) {
        updateMap();
    } else {
        if (mapShown()) mapOff();
        ui->patternPlot->setDataInspectionMode(n <= 5);
        plot_patterns();
    }
    if (n == 0)
        enableLoaded(false);
    else
        fullTemperatureRange = temperatureRange;
    if (n <= 1) ui->pushButton->setEnabled(false);
    // Fits ranges and boxes to the remaining rows. It also moves the axes, which is why the
    // overlay's saved ranges are put back right after it.
    resetBoundaries();
    if (!mapShown()) {
        ui->patternPlot->xAxis->setRange(xr);
        ui->patternPlot->yAxis->setRange(yr);
        ui->patternPlot->replot();
    }
}

void PatternEditor_window::on_clearButton_clicked()
{
    // The question comes before anything is touched, so Cancel, or a row that could not be saved,
    // leaves the table complete.
    if (!settleUnsaved(QStringLiteral("No drops them with the other rows; Cancel keeps every row."))) return;
    // The map is left while the patterns it was drawn from still exist.
    if (mapShown()) mapOff();
    for (PowderPattern* p : patterns)
        delete p;
    patterns.clear();
    // These addresses are invalid after the deletion above and must not outlive it.
    unsaved.clear();
    temperatureBoxes.clear();
    wavelengthBoxes.clear();
    xOffsetBoxes.clear();
    yOffsetBoxes.clear();
    lineWidthBoxes.clear();
    markerSizeBoxes.clear();
    nameEdits.clear();
    legendEdits.clear();
    lineStyleBoxes.clear();
    markerBoxes.clear();
    colorButtons.clear();
    colors.clear();
    showBoxes.clear();
    // Deletes the cell widgets of all rows; the lists that pointed to them are already empty.
    ui->patternTable->setRowCount(0);
    enableLoaded(false);
    ui->pushButton->setEnabled(false);
    ui->patternPlot->setDataInspectionMode(true);
    // With no patterns this removes the old graphs and leaves empty axes.
    plot_patterns();
}

// Leaves the map from code: unticks the button and runs its handler, since setChecked does not
// emit the clicked signal.
void PatternEditor_window::mapOff()
{
    ui->pushButton->setChecked(false);
    on_pushButton_clicked(false);
}

void PatternEditor_window::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Applies the default split once, at the first showing and not in the constructor, because it
    // needs the window's final width. A restored splitter state skips it.
    if (!defaultSplit) return;
    defaultSplit = false;
    // The table gets 730 pixels and the plot the rest, but at least 400: a width of 1200 gives 470
    // and 730. If the sum exceeds the width, the splitter scales both down.
    ui->splitter->setSizes({std::max(400, width() - 730), 730});
}

// Closing by Esc comes through here. The question is skipped if it was already answered or if the
// window was marked by a command of the main window; Cancel leaves the window open.
void PatternEditor_window::reject()
{
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) return;
    // Set before the base class runs, so a close event that follows does not ask a second time.
    closeAsked = true;
    QDialog::reject();
}

void PatternEditor_window::closeEvent(QCloseEvent* event)
{
    // A command of the main window that closes it asked first (and marked it), and so did Esc.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        // An ignored close event keeps the window open with all its patterns.
        event->ignore();
        return;
    }
    closeAsked = true;
    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    // Size, position and splitter are stored once the closing is settled, for the constructor to
    // read next time.
    settings.setValue(QStringLiteral("PEsize"), size());
    settings.setValue(QStringLiteral("PEpos"), pos());
    settings.setValue(QStringLiteral("PEsplitterState"), ui->splitter->saveState());
    settings.endGroup();
    // The host is told before the close is accepted, so it does not go on holding a window that is
    // about to disappear.
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
