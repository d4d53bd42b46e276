/*
 * Runs the batch window: it loads patterns into a series, fits them one after another, draws them
 * and hands the results back through the host. The window works on its own copies of the phases,
 * which the model pattern and the patterns of the series point at, so replacing the copies means
 * setting these pointers again. The flags running, stopAsked, resultsSaved and closeAsked steer
 * the buttons, the end of a run and the question about unsaved results. A run lets events through,
 * so slots of this window can be entered in the middle of it.
 */
#include "batchfit_window.h"
#include "widgets/file_question.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainterPath>
#include <QScreen>
#include <QSettings>
#include <QTextEdit>
#include <QToolButton>
#include <qcustomplot.h>

#include "app/calculation_progress.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "ui_batchfit_window.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "widgets/plot_pdf.h"
#include "widgets/theme_notifier.h"
#include "widgets/window_place.h"

#include <new>

namespace {

// name is the object name that setIcons looks up in the form, icon a part of the resource file
// name, and size the edge of the icon in pixels.
struct PlotButton
{
    const char* name;
    const char* icon;
    int size;
    const char* toolTip;
};

const std::vector<PlotButton>& plotButtons()
{
    static const std::vector<PlotButton> rows = {
        {"gridButton", "grid", 24, "grid"},           {"legendButton", "legend", 24, "legend"},
        {"chiButton", "chi", 24, "chi square"},       {"exportButton", "export_hover", 27, "export plot"},
        {"gridButton_2", "grid", 24, "grid"},         {"legendButton_2", "legend", 24, "legend"},
        {"exportButton_2", "export_hover", 27, "export plot"}, {"sigmaButton", "sigmas", 24, "error bars"},
    };
    return rows;
}

// Only the four listed themes have separate icons for dark mode; any other theme uses the same
// file in both modes.
QString iconSuffix(const QString& theme, bool dark)
{
    const bool darkAccent = theme == "Purple" || theme == "Red" || theme == "Yellow" || theme == "Graphite";
    return dark && darkAccent ? QStringLiteral("_dark") : QString();
}

// The log box, the Stop request and the event processing of a run, for the refinement. A close, deletion
// or Esc of the window that the events bring is held by `hold` (where the run takes steps) and stops it.
class WindowMonitor : public FitMonitor
{
public:
    // stop is kept as a reference, so a click that sets the window's flag during the run is seen
    // at the next query. The log, the flag and hold must outlive the monitor.
    WindowMonitor(QTextEdit* log, const bool& stop, const windowlife::Calculation* hold)
        : log_(log), stop_(stop), hold_(hold)
    {
    }
    void insertPlainText(const QString& text) override { log_->insertPlainText(text); }
    void insertHtml(const QString& html) override { log_->insertHtml(html); }
    // hold may be null, as in the recalculation of stored results; then the window's flag alone
    // decides.
    bool stopRequested() override { return stop_ || (hold_ && hold_->stopAsked()); }
    void keepAlive() override { QCoreApplication::processEvents(); }

private:
    QTextEdit* log_;
    const bool& stop_;
    const windowlife::Calculation* hold_;
};

const QString kGroup = QStringLiteral("Quorvex");
const char* const kSplitterKeys[][2] = {
    {"splitter", "BFWsplitterState1"}, {"splitter_2", "BFWsplitterState2"}, {"splitter_3", "BFWsplitterState3"}};

// The position in this list is the format number given to the reader, so entries must not be
// reordered or inserted in between.
const QStringList kFormats = {"Quorvex format",   "x y sigma (Ins 10)",  "V4H, V6K (Ins 6)",
                              "V4P, V57 (Ins 3)", "free format (Ins 0)", "DMC, HRPT (Ins 8)"};

// Runs the whole calculation of one pattern in a fixed order, from the reflections to the final
// curve. The constructor calls it for the model and loadFiles for each new pattern, before they
// are first drawn.
void calculate(PowderPattern& p)
{
    p.initReflections();
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
}

} // namespace

// Gives the reason why the window cannot open, or an empty text when it can. The constructor uses
// the first stored pattern without testing for it, so this has to be asked before.
QString BatchFit_window::refusal(BatchHost& host)
{
    const std::vector<const PowderPattern*> patterns = host.patterns();
    if (patterns.empty() || !patterns.front())
        return QStringLiteral("The batch fit needs a stored powder pattern: run a fit on one first.");
    const PowderPattern& first = *patterns.front();
    if (first.x.isEmpty()) return QStringLiteral("Could not open file ") + first.file;
    // fitWeight is a percentage: at 100 the limit is 1, and a pattern with a powderWeight of 0.5
    // is refused.
    if (first.powderWeight < host.storedFit().fitWeight / 100.0)
        return QStringLiteral("The stored fit weights the powder pattern below the integrated intensities; the batch "
                              "fit refines powder patterns only.");
    return QString();
}

// The theme signal is connected before the model exists; redrawCurrent allows for that by
// returning while model is null. The rest follows a fixed order: phase copies, model pattern,
// parameter vector, boundaries, and last the colours, which draw the pattern.
BatchFit_window::BatchFit_window(QWidget* parent, std::unique_ptr<BatchHost> batchHost)
    : QDialog(parent), host(std::move(batchHost)), ui(new Ui::BatchFit_window)
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &BatchFit_window::setStylesheet);
    const App_settings& settings = host->preferences();
    try {
        // A model too large to copy: the launcher says so, and the window goes.
        for (const MagMode* p : host->phases()) {
            phases.push_back(std::make_unique<MagMode>(*p));
            // The ids are kept in phase order, and on_fitButton_clicked compares them with the
            // live model before each run.
            openedOver.push_back(p->id);
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so ui has to be released here;
        // the smart pointers among the members clean up by themselves.
        delete ui;
        throw;
    }
    const batchfit::StoredFit stored = host->storedFit();
    darkMode = settings.darkMode;
    openDir = host->openDirectory();

    const QChar theta(0x03B8);
    ui->label_2thmin->setText(QString("2") + theta + "<sub>min</sub> =");
    ui->label_2thmax->setText(QString("2") + theta + "<sub>max</sub> =");
    ui->label_ymin->setText("y<sub>min</sub> =");
    ui->label_ymax->setText("y<sub>max</sub> =");
    for (QWidget* box : {static_cast<QWidget*>(ui->tthMin), static_cast<QWidget*>(ui->tthMax),
                         static_cast<QWidget*>(ui->ymin), static_cast<QWidget*>(ui->ymax)}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& at) {
            QMenu menu(box);
            menu.addAction("reset boundaries", this, &BatchFit_window::resetPatternBoundaries);
            menu.exec(box->mapToGlobal(at));
        });
    }
    ui->fitPlot->setDataInspectionMode(false);
    ui->fitPlot->setPowderPatternMode(true);
    ui->paramPlot->setDataInspectionMode(true);
    for (QCustomPlot* p : {static_cast<QCustomPlot*>(ui->fitPlot), static_cast<QCustomPlot*>(ui->paramPlot)}) {
        p->xAxis->setVisible(false);
        p->yAxis->setVisible(false);
    }
    chiLabel = new QCPItemText(ui->fitPlot);
    chiLabel->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The position is a fraction of the axis rectangle, so the label stays in the top left corner
    // when the plot is zoomed or moved.
    chiLabel->position->setType(QCPItemPosition::ptAxisRectRatio);
    chiLabel->position->setCoords(0.02, 0.02);
    chiLabel->setFont(QFont(font().family(), settings.chisqFontSize));
    chiLabel->setPadding(QMargins(5, 5, 5, 5));

    model = std::make_unique<PowderPattern>(*host->patterns().front());
    // The copied pattern has to point at the window's own phases, or calculating and fitting would
    // write into the phases of the main program.
    model->phases = phasePointers();
    model->takeStoredLists();
    // This sets the residual vectors to zero, so it belongs before the calculation and not after
    // it.
    batchfit::setExcludedRegions(*model);
    calculate(*model);
    vector = batchfit::batchVector(model->phases.writable(), *model, stored.refineNuclear);
    {
        // Without the blockers each setValue would enter applyBoundaries while the other boxes
        // still hold old values. The limits keep the lower and upper value at least 1 apart.
        const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax), b3(ui->ymin), b4(ui->ymax);
        ui->tthMin->setValue(model->plotXRange.lower);
        ui->tthMax->setMinimum(model->plotXRange.lower + 1);
        ui->tthMax->setValue(model->plotXRange.upper);
        ui->tthMin->setMaximum(model->plotXRange.upper - 1);
        ui->ymin->setValue(model->plotYRange.lower);
        ui->ymax->setMinimum(model->plotYRange.lower + 1);
        ui->ymax->setValue(model->plotYRange.upper);
        ui->ymin->setMaximum(model->plotYRange.upper - 1);
    }
    // Needs the finished model: its last step draws the current pattern, which is the model
    // pattern while no file is loaded.
    setStylesheet(settings.themeColor, darkMode);
    restoreGeometry();
}

void BatchFit_window::showStoredResults()
{
    if (!host->batchResults().empty()) showStoredBatch(host->batchResults());
}

// The stored records go back to the patterns of their files (by name, each in its own format); a record
// whose file cannot be read, or that was made with another parameter layout, stays out.
void BatchFit_window::showStoredBatch(const std::vector<ErrorPos>& records)
{
    // The files are loaded one by one because each record names its own format. A file that cannot
    // be read adds no pattern, so records and rows need not line up, and pairByFileName matches
    // them afterwards.
    for (const ErrorPos& r : records)
        loadFiles({r.fileName}, r.fileFormat);
    sortVariable = records.front().xLabel;
    relabelRows();
    std::vector<int> paired = batchfit::pairByFileName(records, series);
    // An entry of -1 takes the record out of the recalculation and out of the row selection below.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].refined != vector.flags) paired[i] = -1;
    // The files stay loaded and can be fitted, but no table is made.
    if (std::none_of(paired.begin(), paired.end(), [](int k) { return k >= 0; })) return;
    // Each record's values are calculated once more on its own pattern: the chi-square and R factors
    // are not stored with the batch, so they are shown from this pass.
    const batchfit::StoredFit stored = host->storedFit();
    const batchfit::ConstraintTranslation t =
        batchfit::translateConstraints(model->phases.writable(), stored.constraints, stored.refineNuclear);
    // If the stored constraints cannot be translated, an empty matrix with the five columns stands
    // in, which is enough because no parameter is refined in this pass.
    batchfit::BatchRun run(model->phases.writable(), vector, t.ok ? t.matrix : Eigen::MatrixXd(0, 5),
                           runSettings());
    // Nothing is refined here: the run takes no step and lets no events through.
    WindowMonitor monitor(ui->fitOutput, stopAsked, nullptr);
    setRunning(true);
    run.recalculate(series, records, paired, &monitor);
    setRunning(false);
    relabelRows();
    // Goes backwards to select the row of the last paired record. The signal is blocked because
    // redrawCurrent draws that row once the table exists.
    for (size_t i = paired.size(); i-- > 0;)
        if (paired[i] >= 0) {
            const QSignalBlocker block(ui->loadedFiles);
            ui->loadedFiles->setCurrentRow(paired[i]);
            break;
        }
    createParamTable();
    redrawCurrent();
    // These results came from the host's stored batch, so closing the window has nothing to ask
    // about.
    resultsSaved = true;
}

// Collected anew for each run from three places: the stored fit, the preferences and the
// start-value box of the window. A change in any of them therefore counts from the next run on.
batchfit::RunSettings BatchFit_window::runSettings() const
{
    const App_settings& preferences = host->preferences();
    const batchfit::StoredFit stored = host->storedFit();
    batchfit::RunSettings settings;
    settings.refineNuclear = stored.refineNuclear;
    settings.flippingRatios = stored.refineFlippingRatios;
    settings.chain = ui->startValues->isChecked();
    settings.maxIterations = preferences.maxiter;
    settings.convergence = preferences.convcrit;
    settings.sortVariable = sortVariable;
    settings.constrainLattice = preferences.constrainLattice;
    settings.constrainPropagationVector = preferences.constrainKvec;
    return settings;
}

BatchFit_window::~BatchFit_window()
{
    delete ui;
}

// running is set first because updateButtons reads it. The host is told as well, so that the rest
// of the program can see that the model is in use. Each call with true needs its call with false,
// or the window stays locked.
void BatchFit_window::setRunning(bool on)
{
    running = on;
    host->setRunHoldsModel(on);
    ui->fitButton->setText(on ? "Stop!" : "Fit batch");
    updateButtons();
}

void BatchFit_window::setIcons()
{
    const QString theme = host->preferences().themeColor;
    const QString suffix = iconSuffix(theme, darkMode);
    // A button that the form does not contain is passed over.
    for (const PlotButton& b : plotButtons())
        if (auto* button = findChild<QPushButton*>(QString::fromLatin1(b.name))) {
            button->setFocusPolicy(Qt::NoFocus);
            button->setText(QString());
            button->setFixedSize(28, 28);
            button->setIcon(QIcon(":/resources/icons/" + theme + "/icon_" + b.icon + suffix + ".png"));
            button->setIconSize(QSize(b.size, b.size));
            button->setToolTip(QString::fromLatin1(b.toolTip));
        }
}

// Serves both the constructor and a later theme change. darkMode is set first because setIcons and
// plotPattern read it; the icon theme itself comes from the host's preferences and not from the
// argument.
void BatchFit_window::setStylesheet(const QString& themeColor, bool dark)
{
    darkMode = dark;
    // The button's chosen colour is read back from its palette, so restyling for the new mode
    // keeps it.
    for (QToolButton* b : colorButtons)
        b->setStyleSheet(Color_window::buttonStyle(b->palette().color(QPalette::Window), dark));
    const QColor fore = dark ? Qt::white : Qt::black, back = dark ? Qt::black : Qt::white;
    const QPen gridPen(QColor(dark ? Qt::darkGray : Qt::lightGray), 0, Qt::DotLine);
    for (QCustomPlot* p : {static_cast<QCustomPlot*>(ui->fitPlot), static_cast<QCustomPlot*>(ui->paramPlot)}) {
        p->setBackground(QBrush(back));
        p->axisRect()->setBackground(QBrush(back));
        p->xAxis->grid()->setPen(gridPen);
        p->yAxis->grid()->setPen(gridPen);
        for (QCPAxis* a : {p->xAxis, p->yAxis, p->xAxis2, p->yAxis2}) {
            a->setBasePen(QPen(fore));
            a->setTickPen(QPen(fore));
            a->setSubTickPen(QPen(fore));
            a->setTickLabelColor(fore);
            a->setLabelColor(fore);
        }
        p->legend->setTextColor(fore);
        p->legend->setBorderPen(QPen(fore));
        p->legend->setBrush(QBrush(back));
        p->replot();
    }
    chiLabel->setColor(fore);
    chiLabel->setPen(QPen(fore));
    chiLabel->setBrush(QBrush(back));
    (void)themeColor;
    setIcons();
    redrawCurrent();
}

void BatchFit_window::restoreGeometry()
{
    QSettings s;
    s.beginGroup(kGroup);
    // A first opening large enough that the plots read; kept within the screen.
    windowplace::place(*this, s.value("BFWsize", QSize(1100, 760)).toSize(), s.value("BFWpos", QPoint(200, 200)).toPoint());
    // A splitter without a stored state keeps the layout of the form. storeGeometry writes the
    // same keys, so both functions have to change together.
    for (const auto& k : kSplitterKeys)
        if (auto* sp = findChild<QSplitter*>(k[0]); sp && s.contains(k[1])) sp->restoreState(s.value(k[1]).toByteArray());
    s.endGroup();
}

void BatchFit_window::storeGeometry() const
{
    QSettings s;
    s.beginGroup(kGroup);
    s.setValue("BFWsize", size());
    s.setValue("BFWpos", pos());
    for (const auto& k : kSplitterKeys)
        if (auto* sp = findChild<QSplitter*>(k[0])) s.setValue(k[1], sp->saveState());
    s.endGroup();
}

// ---- pattern list

void BatchFit_window::on_loadButton_clicked()
{
    sortVariable = QStringLiteral("file name");
    bool ok = false;
    const QString item = QInputDialog::getItem(this, "Load pattern(s)", "Format:", kFormats, 0, false, &ok);
    if (!ok) return;
    const QStringList files = fileQuestion.openSeveral(this, "Load pattern(s)", openDir, "Pattern files (*)");
    if (files.isEmpty()) return;
    loadFiles(files, kFormats.indexOf(item));
}

void BatchFit_window::loadFiles(const QStringList& files, int format)
{
    if (files.isEmpty()) return;
    // Keeps the path up to and including the last slash as the start of the next file dialog;
    // "a/b/c.dat" gives "a/b/".
    openDir = files.front().left(files.front().lastIndexOf('/') + 1);
    // The patterns are read against the window's own copy of the model.
    CalculationProgress progress(*this, "Loading patterns...", int(files.size()));
    int done = 0;
    // Marks the first new pattern, so that only the added ones are calculated and get a list row.
    const int before = series.size();
    // advance returning true ends the loading; the callback turns this round, since load expects
    // true for going on.
    const batchfit::LoadReport report = series.load(*model, files, format, [&] { return !progress.advance(++done); });
    // The window is about to go, so its widgets are not touched any more and no message is shown.
    if (progress.windowEnding()) return;
    for (int k = before; k < series.size(); ++k)
        calculate(series.pattern(k));
    {
        // Blocked because a change of the current row would start drawing while rows are still
        // being added.
        const QSignalBlocker block(ui->loadedFiles);
        for (int k = before; k < series.size(); ++k)
            ui->loadedFiles->addItem(series.rowLabel(k, sortVariable));
    }
    if (!report.unreadable.isEmpty())
        messages::error(this, "Wrong file format!\n\n" + report.unreadable.join('\n'));
    if (!report.notices.isEmpty())
        messages::warn(this, "Read, but:\n\n" + report.notices.join(QStringLiteral("\n\n")));
    if (series.empty()) return;
    {
        const QSignalBlocker block(ui->loadedFiles);
        ui->loadedFiles->setCurrentRow(0);
    }
    // The reset widens the y range to include the new patterns but also sets x back to the full
    // range, so the user's x limits are saved before it and put back after it.
    const double lo = ui->tthMin->value(), hi = ui->tthMax->value();
    resetPatternBoundaries();
    ui->tthMin->setValue(lo);
    ui->tthMax->setValue(hi);
    // The row was set with signals blocked, so its handler is called by hand, which also draws row
    // 0 when it was current already.
    on_loadedFiles_currentRowChanged(0);
    updateButtons();
}

void BatchFit_window::updateButtons()
{
    ui->clearButton->setEnabled(!series.empty());
    // During a run this is the Stop button and has to stay usable, while loading, clearing and
    // sorting are locked because they would change the series under the run.
    ui->fitButton->setEnabled(running || !series.empty());
    ui->sortButton->setEnabled(!running && series.size() > 1);
    ui->loadButton->setEnabled(!running);
    ui->clearButton->setEnabled(!running && !series.empty());
    ui->startValues->setEnabled(!running);
}

void BatchFit_window::on_sortButton_clicked()
{
    bool ok = false;
    const QString choice =
        QInputDialog::getItem(this, "Sort patterns", "Order:", series.sortChoices(), 0, false, &ok);
    if (ok && !choice.isEmpty()) sortBy(choice);
}

// The results move with their patterns, so labels, table and parameter plot are renewed but
// nothing is calculated again. The selected row number stays the same and may now stand for
// another pattern, hence the redraw at the end.
void BatchFit_window::sortBy(const QString& choice)
{
    if (!series.sort(choice)) return;
    sortVariable = choice;
    relabelRows();
    modifyParamTable();
    if (ui->paramPlot->graphCount() > 0) plotParams();
    redrawCurrent();
}

void BatchFit_window::relabelRows()
{
    const QSignalBlocker block(ui->loadedFiles);
    // Both lengths are checked, as the list widget and the series are filled in separate steps. A
    // failed pattern shows only its failure, even if its fit also names a value held at a limit.
    for (int k = 0; k < series.size() && k < ui->loadedFiles->count(); ++k) {
        const batchfit::PatternResult& r = series.result(k);
        ui->loadedFiles->item(k)->setText(
            series.rowLabel(k, sortVariable) +
            (r.outcome == batchfit::Outcome::Failed ? QStringLiteral(" (not refined)")
             : r.fit.end == FitEnd::HeldAtLimit
                 ? QStringLiteral(" (%1 held at the end of its range)").arg(r.fit.heldAtLimit.join(QStringLiteral(", ")))
                 : QString()));
    }
}

void BatchFit_window::on_clearButton_clicked()
{
    // Asked before anything is dropped, so Cancel leaves series, table and log as they were.
    if (!settleResults(QStringLiteral("No drops them with the loaded patterns; Cancel keeps them all."))) return;
    series.clear();
    resultsSaved = true; // nothing is held once the series is gone
    {
        const QSignalBlocker block(ui->loadedFiles);
        ui->loadedFiles->clear();
    }
    ui->fitOutput->clear();
    clearParamTable();
    ui->xLabel->clear();
    ui->yLabel->clear();
    ui->yLabel2->clear();
    updateButtons();
    plotParams();
    // With the list empty the window falls back to the model pattern, as it does before the first
    // load.
    plotPattern(model.get());
}

void BatchFit_window::on_loadedFiles_currentRowChanged(int row)
{
    // The list reports row -1 when nothing is selected, and then the plot keeps what it shows.
    if (row >= 0 && row < series.size()) plotPattern(&series.pattern(row));
    if (ui->fitParams->rowCount() > 0) modifyParamTable();
}

void BatchFit_window::redrawCurrent()
{
    if (!model) return;
    const int row = ui->loadedFiles->currentRow();
    plotPattern(row >= 0 && row < series.size() ? &series.pattern(row) : model.get());
}

void BatchFit_window::on_fitButton_clicked()
{
    // A second click during the run only raises the flag. The monitor passes it on, and the call
    // that started the run puts the window back in order once the run returns.
    if (running) {
        stopAsked = true;
        return;
    }
    // The stored constraints are read against the model as it is now (laying out its parameters writes
    // the layout into the phases it is given: a copy of them).
    const PhaseView live = host->phases();
    std::vector<std::unique_ptr<MagMode>> now;
    std::vector<MagMode*> nowPointers;
    // Nothing of the window has changed up to here, so running out of memory leaves the previous
    // copies and results usable.
    try {
        for (const MagMode* p : live) {
            now.push_back(std::make_unique<MagMode>(*p));
            nowPointers.push_back(now.back().get());
        }
    } catch (const std::bad_alloc&) {
        messages::error(this, tr("There is not enough memory to read the stored constraints against the model: "
                                 "nothing was refined."));
        return;
    }
    const batchfit::StoredFit stored = host->storedFit();
    const batchfit::ConstraintTranslation t =
        batchfit::translateConstraints(nowPointers, stored.constraints, stored.refineNuclear);
    if (!t.ok) {
        messages::error(this, t.message);
        return;
    }
    // The patterns point at copies of the phases the window opened over: other phases, or another
    // layout of them, need a window opened anew.
    const auto samePhases = [&] {
        // The ids are compared by position, so phases in another order count as a changed model,
        // just as added, removed or null ones do.
        if (live.size() != openedOver.size()) return false;
        for (std::size_t i = 0; i < openedOver.size(); ++i)
            if (!live[i] || live[i]->id != openedOver[i]) return false;
        return true;
    };
    // vector holds the phase parameters before patternStart and the pattern's own behind it, so
    // the number of phase parameters laid out now has to equal patternStart.
    if (!samePhases() || t.layout.values.size() != vector.patternStart) {
        messages::error(this, "The model changed since the batch window opened: close and open it again.");
        return;
    }
    // With nothing free every pattern would be refused alike: the run is, before anything changes.
    if (const QString none = batchfit::nothingFree(vector); !none.isEmpty()) return messages::warn(this, none);
    // The run refines the model as it is now: values edited since the window opened go in.
    phases = std::move(now);
    // Replacing phases has destroyed the old copies, so the model and every pattern of the series
    // get the new pointers at once, before anything draws or calculates with them.
    model->phases = phasePointers();
    for (int k = 0; k < series.size(); ++k)
        series.pattern(k).phases = model->phases;
    const batchfit::RunSettings settings = runSettings();
    // Held until the run and its tables are done: a close or deletion the run's event passes bring comes
    // afterwards, and the window stays whole under it.
    const windowlife::Calculation hold(*this);
    // Cleared before each run; a stop left over from an earlier one would end this run at its
    // first query.
    stopAsked = false;
    setRunning(true);
    WindowMonitor monitor(ui->fitOutput, stopAsked, &hold);
    batchfit::BatchRun run(model->phases.writable(), vector, t.matrix, settings);
    // Each pattern is shown once refined, with its values in the table when the table exists.
    const int refined = run.run(series, &monitor, [this](int k) {
        // setCurrentRow sends its signal only when the row changes. If pattern k is selected
        // already, the handler is called directly, or its new curve and values would not appear.
        if (ui->loadedFiles->currentRow() != k)
            ui->loadedFiles->setCurrentRow(k);
        else
            on_loadedFiles_currentRowChanged(k);
        QCoreApplication::processEvents();
    });
    setRunning(false);
    // A run that refined nothing leaves the flag alone, so earlier unsaved results are still asked
    // about and no question comes up over nothing.
    if (refined > 0) resultsSaved = false;
    relabelRows();
    if (ui->fitParams->rowCount() == 0)
        createParamTable();
    else
        modifyParamTable();
    redrawCurrent();
}

// The pointers are borrowed from phases and end with its contents; whoever stores them has to
// fetch them again after phases is replaced.
std::vector<MagMode*> BatchFit_window::phasePointers() const
{
    std::vector<MagMode*> out;
    for (const std::unique_ptr<MagMode>& p : phases)
        out.push_back(p.get());
    return out;
}

// ---- pattern view

void BatchFit_window::plotPattern(PowderPattern* p)
{
    // Rebuilds the whole pattern plot from p on each call: graphs, marks, axis ranges and
    // chi-square label. Button states and boundaries are read again each time, so callers only
    // change those and redraw.
    if (!p) return;
    CustomPlotZoom* plot = ui->fitPlot;
    plot->clearGraphs();
    plot->graphKinds.clear();
    const QColor fore = darkMode ? Qt::white : Qt::black;
    auto add = [&](const QVector<double>& x, const QVector<double>& y, const QPen& pen, const QString& name,
                   const char* kind) {
        QCPGraph* g = plot->addGraph();
        g->setData(x, y);
        g->setPen(pen);
        g->setName(name);
        // The kind is stored under the graph's index, which is the last one right after addGraph.
        // An empty name marks a further piece of a curve already listed, and it gets no legend
        // entry.
        plot->graphKinds[plot->graphCount() - 1] = kind;
        if (name.isEmpty()) g->removeFromLegend();
        return g;
    };
    // Each stretch is its own graph, so no line is drawn across an excluded region; only the first
    // one carries the legend name.
    for (int s = 0; s < p->includedX.size(); ++s) {
        QCPGraph* g = add(p->includedX[s], p->includedY[s], QPen(Qt::red), s == 0 ? "observed" : "", "POWobs");
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::red, 3), QBrush(Qt::red), 3));
    }
    for (int s = 0; s < p->excludedX.size(); ++s) {
        QCPGraph* g = add(p->excludedX[s], p->excludedY[s], QPen(Qt::gray), s == 0 ? "excluded" : "", "POWobs");
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::gray, 3), QBrush(Qt::gray), 3));
    }
    add(p->calcX, p->yCalc, QPen(fore), "calculated", "POWcal");
    // The observed counts inside the x boundaries set where the marks and the difference curve go.
    double lo = 0, hi = 1;
    bool any = false;
    for (int i = 0; i < p->x.size() && i < p->y.size(); ++i)
        if (p->x[i] >= p->plotXRange.lower && p->x[i] <= p->plotXRange.upper) {
            // The first point inside the boundaries replaces the defaults 0 and 1, which remain
            // only when no point lies inside.
            lo = any ? std::min(lo, p->y[i]) : p->y[i];
            hi = any ? std::max(hi, p->y[i]) : p->y[i];
            any = true;
        }
    const int markRows = int(p->phases.size());
    // Leaves room for one row of marks per phase. With lo = 100, hi = 1100 and two phases, the
    // marks lie at 50 and -10, and the zero line of the difference at -170.
    const double offset = lo - (0.06 * markRows + 0.15) * (hi - lo);
    QVector<double> dif = p->difference;
    for (double& d : dif)
        d += offset;
    plot->powderDifOffset = offset;
    // The x values are cut to the number of differences, so both lists have equal length.
    add(p->calcX.mid(0, dif.size()), dif, QPen(Qt::blue), "difference", "POWdif");
    plot->labelMaps = p->nuclearLabels;
    plot->labelMaps2 = p->magneticLabels;
    QPainterPath bar;
    bar.addRect(0, -2.5, 0.1, 5);
    for (int j = 0; j < markRows; ++j) {
        QVector<double> at;
        // Nuclear and magnetic marks of a phase share one row. Either list may have fewer entries
        // than there are phases.
        if (j < p->nuclearPositions.size()) at += p->nuclearPositions[j];
        if (j < p->magneticPositions.size()) at += p->magneticPositions[j];
        const double height = lo - (0.06 * j + 0.05) * (hi - lo);
        QCPGraph* g = add(at, QVector<double>(at.size(), height), QPen(Qt::green), j == 0 ? "peak position" : "",
                          "POWlab");
        g->setLineStyle(QCPGraph::lsNone);
        QCPScatterStyle mark(bar, QPen(Qt::green), QBrush(Qt::green), 10);
        g->setScatterStyle(mark);
    }
    plot->xAxis->setLabel(p->constantWavelength ? QString("2") + QChar(0x03B8) : QString("TOF"));
    plot->yAxis->setLabel("counts");
    for (QCPAxis* a : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2})
        a->setVisible(true);
    plot->xAxis2->setTicks(false);
    plot->yAxis2->setTicks(false);
    plot->legend->setVisible(ui->legendButton->isChecked());
    plot->setZoomMode(true);
    plot->xAxis->setRange(p->plotXRange.lower, p->plotXRange.upper);
    plot->yAxis->setRange(p->plotYRange.lower, p->plotYRange.upper);
    // The custom plot keeps its own copy of the full range besides the axes, so both are set
    // together.
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    double sum = 0;
    for (Eigen::Index i = 0; i < p->weightedResiduals.size(); ++i)
        sum += p->weightedResiduals(i) * p->weightedResiduals(i);
    // The mean squared residual per fitted point, divided by both weights: a sum of 2500 over 1000
    // points with weights of 1 gives 2.5. The number of free parameters does not enter.
    const double chi = sum / double(p->weightedResiduals.size()) / p->weight / p->powderWeight;
    chiLabel->setText(QString(QChar(0x03C7)) + "2 = " + QString::number(std::round(chi * 100) / 100, 'g', 6));
    chiLabel->setVisible(ui->chiButton->isChecked());
    plot->xAxis->grid()->setVisible(ui->gridButton->isChecked());
    plot->yAxis->grid()->setVisible(ui->gridButton->isChecked());
    plot->replot();
}

// Acts on the plot directly without a rebuild; plotPattern reads the same button later, so the
// choice lasts when another pattern is shown.
void BatchFit_window::on_gridButton_clicked(bool on)
{
    ui->fitPlot->xAxis->grid()->setVisible(on);
    ui->fitPlot->yAxis->grid()->setVisible(on);
    ui->fitPlot->replot();
}

void BatchFit_window::on_legendButton_clicked(bool on)
{
    ui->fitPlot->legend->setVisible(on);
    ui->fitPlot->replot();
}

void BatchFit_window::on_chiButton_clicked(bool on)
{
    chiLabel->setVisible(on);
    ui->fitPlot->replot();
}

void BatchFit_window::applyBoundaries()
{
    const PowderPattern::Range x(ui->tthMin->value(), ui->tthMax->value());
    const PowderPattern::Range y(ui->ymin->value(), ui->ymax->value());
    // All patterns and the model share one range, so the view stays the same when another row is
    // selected.
    for (PowderPattern* p : series.patterns()) {
        p->plotXRange = x;
        p->plotYRange = y;
    }
    model->plotXRange = x;
    model->plotYRange = y;
    redrawCurrent();
}

void BatchFit_window::on_tthMin_valueChanged(double v)
{
    // Moves the limit of the partner box so that the range stays at least 1 wide: with a lower
    // value of 10 the upper one cannot go below 11.
    ui->tthMax->setMinimum(v + 1);
    applyBoundaries();
}

void BatchFit_window::on_tthMax_valueChanged(double v)
{
    ui->tthMin->setMaximum(v - 1);
    applyBoundaries();
}

void BatchFit_window::on_ymin_valueChanged(double v)
{
    ui->ymax->setMinimum(v + 1);
    applyBoundaries();
}

void BatchFit_window::on_ymax_valueChanged(double v)
{
    ui->ymin->setMaximum(v - 1);
    applyBoundaries();
}

void BatchFit_window::resetPatternBoundaries()
{
    // The start values are the wrong way round on purpose: if no pattern has any counts, lo stays
    // above hi and the function returns without changing anything.
    double lo = 1e300, hi = -1e300;
    std::vector<PowderPattern*> all = series.patterns();
    all.push_back(model.get());
    for (PowderPattern* p : all)
        for (double v : p->y) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (lo > hi || model->x.isEmpty()) return;
    // The x range comes from the first and last point of the model pattern alone, while the y
    // range covers the counts of all patterns.
    const PowderPattern::Range x(model->x.first(), model->x.last());
    // The larger margin below makes room for the marks and the difference curve: counts from 0 to
    // 1000 give a range from -350 to 1100.
    const PowderPattern::Range y(lo - 0.35 * (hi - lo), hi + 0.1 * (hi - lo));
    {
        const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax), b3(ui->ymin), b4(ui->ymax);
        // The limits are moved before the values, because a spin box cuts a value to the limits it
        // has at that moment.
        ui->tthMin->setMaximum(x.upper - 1);
        ui->tthMax->setMinimum(x.lower + 1);
        ui->tthMin->setValue(x.lower);
        ui->tthMax->setValue(x.upper);
        ui->ymin->setMaximum(y.upper - 1);
        ui->ymax->setMinimum(y.lower + 1);
        ui->ymin->setValue(y.lower);
        ui->ymax->setValue(y.upper);
    }
    // The boxes were set with signals blocked, so the new range is passed to the patterns here in
    // one step.
    applyBoundaries();
}

// ---- exports

void BatchFit_window::on_exportButton_clicked()
{
    bool ok = false;
    const QString which = QInputDialog::getItem(this, "Export plot", "Pattern selection:",
                                                {"current pattern", "all patterns"}, 0, false, &ok);
    if (!ok) return;
    const QString name = fileQuestion.save(this, "Save plot...", openDir, "*.pdf");
    if (name.isEmpty()) return;
    if (which == "current pattern") {
        QString why;
        if (!plotpdf::save(*ui->fitPlot, name, 0, 0, QCP::epAllowCosmetic, &why)) messages::error(this, why);
        return;
    }
    // There is one file per list row, so all names are checked and confirmed together before the
    // first one is written.
    const QStringList existing = batchfit::existingPatternPdfs(name, ui->loadedFiles->count());
    if (!existing.isEmpty() &&
        QMessageBox::question(this, "Export plot", "Replace these files?\n\n" + existing.join('\n')) != QMessageBox::Yes)
        return;
    const windowlife::Calculation hold(*this); // a close between the files waits for the loop, and ends it
    for (int i = 0; i < ui->loadedFiles->count(); ++i) {
        // Selecting the row draws its pattern through the row handler, and the plot saved below is
        // then the one of pattern i.
        ui->loadedFiles->setCurrentRow(i);
        QCoreApplication::processEvents();
        if (hold.stopAsked()) return;
        const QString file = batchfit::patternPdfName(name, i);
        QString why;
        if (!plotpdf::save(*ui->fitPlot, file, 0, 0, QCP::epAllowCosmetic, &why)) {
            // The first failed file ends the export; those written before it stay.
            messages::error(this, why);
            return;
        }
    }
}

batchfit::ParameterTable BatchFit_window::parameterTable() const
{
    batchfit::ParameterTable t;
    // The label comes from the drawn plot if there is one, then from the text field, and last from
    // the sort key, so a table exported before any plot still gets a heading where the key has
    // one.
    t.xLabel = ui->paramPlot->graphCount() > 0 ? ui->paramPlot->xAxis->label() : QString();
    if (t.xLabel.isEmpty()) t.xLabel = ui->xLabel->text().isEmpty() ? batchfit::defaultXLabel(sortVariable) : ui->xLabel->text();
    t.x = plotX;
    t.y = plotY;
    t.errors = plotYErrors;
    t.names = plotNames;
    return t;
}

bool BatchFit_window::writeAscii(const QString& path, QString* why) const
{
    return batchfit::writeAsciiTable(path, parameterTable(), why);
}

void BatchFit_window::on_exportButton_2_clicked()
{
    bool ok = false;
    const QString format = QInputDialog::getItem(this, "Export plot", "Format:", {"PDF", "ASCII"}, 0, false, &ok);
    if (!ok) return;
    const bool pdf = format == "PDF";
    const QString name = fileQuestion.save(this, "Save plot...", openDir, pdf ? "*.pdf" : "*.dat");
    if (name.isEmpty()) return;
    QString why;
    // Just one of the two writers runs. Both return true on success, and an empty reason is
    // replaced by a message with the file name.
    if (pdf ? !plotpdf::save(*ui->paramPlot, name, 0, 0, QCP::epAllowCosmetic, &why) : !writeAscii(name, &why))
        messages::error(this, why.isEmpty() ? "Could not write " + name : why);
}

// ---- closing

bool BatchFit_window::settleHeldWork()
{
    return settleResults(QStringLiteral("No drops them with this window; Cancel keeps the window open."));
}

// Returns true when the caller may go on and false only for Cancel, which closing the box also
// means. No returns true but leaves resultsSaved as it is, so callers have to remember that the
// question was answered.
bool BatchFit_window::settleResults(const QString& answers)
{
    if (resultsSaved) return true;
    QMessageBox box(QMessageBox::Warning, "Save results", "The last batch fit results are not saved.",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Do you want to save/overwrite the batch fit results? ") + answers);
    box.setDefaultButton(QMessageBox::Yes);
    const int answer = box.exec();
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) {
        // Only refined patterns send a record; the parameter names go along from the model
        // pattern.
        host->takeBatchResults({series.refinedRecords(), model->parameterNames, model->phaseParameterNames});
        resultsSaved = true;
    }
    return true;
}

void BatchFit_window::reject()
{
    // closeAsked is set before the base class acts, so a close event that follows does not ask a
    // second time.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) return;
    closeAsked = true;
    QDialog::reject();
}

void BatchFit_window::closeEvent(QCloseEvent* event)
{
    // A command of the main window that closes it asked first (and marked it), and so did Esc.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        // An ignored event keeps the window open with its results.
        event->ignore();
        return;
    }
    closeAsked = true;
    // Size and splitters are stored and the host is told while the window is still whole, because
    // accepting the event may lead to its deletion.
    storeGeometry();
    host->batchWindowClosed(*this);
    event->accept();
}
