// The Fit button, Stop, the run's report and result plot, Undo, and the exports of the results. The run
// itself (data mode, refusals, observations, the refinement on copies, the write-back) is fit_run's;
// the report's text is fit_report's.
#include "fit_window.h"

#include "fit_report.h"
#include "fit_run.h"
#include "fit_window_run_rawruns.h"
#include "pattern_panel_calc.h"
#include "result_export.h"
#include "ui_fit_window.h"

#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/messages.h"
#include "fit/datasets/savefile.h"
#include "fit/parameters/constraint_rows.h"
#include "model/fit_monitor.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/file_question.h"
#include "widgets/plot_pdf.h"
#include "app/window_life.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <new>
#include <qcustomplot.h>

// The log, the stop request and the event processing of a run, all through the window. A close, deletion
// or Esc of the window that the events bring is held by `hold` and stops the run.
class Fit_window::WindowMonitor : public FitMonitor
{
public:
    // Keeps references only, so the window, the prepared run and the hold must outlive the
    // monitor. In on_fitButton_clicked they do, being created before it.
    WindowMonitor(Fit_window& w, const fitrun::Prepared& run, const windowlife::Calculation& hold)
        : window(w), run(run), hold(hold)
    {
    }
    void insertPlainText(const QString& text) override
    {
        QTextEdit* log = window.ui->textEdit;
        const QSignalBlocker block(log); // messages redraw nothing
        // Text goes in at the cursor, which a click in the log may have moved. The second move
        // brings the new text into view.
        log->moveCursor(QTextCursor::End);
        log->insertPlainText(text);
        log->moveCursor(QTextCursor::End);
    }
    void insertHtml(const QString& html) override
    {
        QTextEdit* log = window.ui->textEdit;
        {
            // The inner scope ends the blocking before the plot is drawn.
            const QSignalBlocker block(log);
            log->moveCursor(QTextCursor::End);
            log->insertHtml(html);
            log->moveCursor(QTextCursor::End);
        }
        // One line per step: the plot follows the run's own entry.
        if (run.history) window.plotState(*run.history);
    }
    // Two sources count as a stop: the flag set by the Stop button, and the hold that notices the
    // window being closed or deleted.
    bool stopRequested() override { return window.stopRequested || hold.stopAsked(); }
    void keepAlive() override { window.keepAlive(); }
    // The poll comes first, so a Stop click delivered during its event pass is already part of the
    // answer returned for this evaluation.
    bool evaluated(int k, int n) override
    {
        window.evaluationPoll(k, n);
        return stopRequested();
    }

private:
    Fit_window& window;
    const fitrun::Prepared& run;
    const windowlife::Calculation& hold;
};

namespace {

// The powder plot uses entry 0 for observed points, 1 for the calculated curve and 10 for the
// difference. The nine matrix elements use 0 to 8, so reordering the colours changes those plots
// too.
const QColor kPalette[12] = {Qt::blue,     Qt::red,      QColor(0, 140, 0),  QColor(230, 120, 0),
                             Qt::magenta,  Qt::darkCyan, Qt::darkYellow,     QColor(120, 60, 20),
                             Qt::darkBlue, Qt::darkRed,  QColor(90, 90, 90), QColor(150, 0, 200)};

QColor colourOf(int i)
{
    // Adding 12 before the second remainder keeps the index valid for negative numbers: -1 gives
    // 11, and 14 gives 2.
    return kPalette[((i % 12) + 12) % 12]; // the colours cycle for any number of sets
}

// A graph of points with vertical error bars.
QCPGraph* pointsWithErrors(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                           const QVector<double>& e, const QColor& colour, const QString& name)
{
    QCPGraph* g = plot->addGraph();
    g->setName(name);
    // The last argument promises that x is already ascending, so the graph does not sort it.
    // Callers have to pass sorted x values.
    g->setData(x, y, true);
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, colour, 5));
    g->setPen(QPen(colour));
    // Bars are drawn only when there is one error for each point. An empty list is the normal way
    // to ask for points alone.
    if (e.size() == y.size() && !e.isEmpty()) {
        // The constructor registers the bars with the plot, which owns them from then on and
        // deletes them in clearPlottables.
        auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
        bars->setDataPlottable(g);
        bars->setData(e);
        bars->setPen(QPen(colour));
        bars->removeFromLegend();
    }
    return g;
}

// One mode can hold several kinds: "fliAndIntAndPowder" answers true to fli, int and powder, while
// "both" answers true to fli and int but not to powder. A kind not listed here must equal the mode
// exactly.
bool hasKind(const QString& mode, const char* kind)
{
    const QString k = QLatin1String(kind);
    if (k == QLatin1String("fli"))
        return mode == QLatin1String("fli") || mode == QLatin1String("both") ||
               mode.startsWith(QLatin1String("fliAnd"));
    if (k == QLatin1String("int"))
        return mode == QLatin1String("int") || mode == QLatin1String("both") ||
               mode == QLatin1String("intAndPowder") || mode == QLatin1String("fliAndIntAndPowder");
    // Leaving out the first letter matches "powder" as well as the capital in "intAndPowder".
    if (k == QLatin1String("powder")) return mode.contains(QLatin1String("owder"));
    return mode == k;
}

} // namespace

// ---- set-up

void Fit_window::setUpFitRun()
{
    // Meant to be called once per window: a second call would add another label and another
    // shortcut on the same keys.
    evaluationLabel = new QLabel(this);
    evaluationLabel->setObjectName(QStringLiteral("evaluationLabel"));
    if (QLayout* lay = ui->frame_18->layout()) lay->addWidget(evaluationLabel);
    evaluationLabel->hide();
    undoShortcut = new QShortcut(QKeySequence::Undo, this);
    connect(undoShortcut, &QShortcut::activated, this, [this] {
        // The shortcut does not depend on the button being enabled, so the conditions are checked
        // here as well. lockForRun disables the button but not the shortcut.
        if (!fitRunning() && fitCount() > 0) on_undoButton_clicked();
    });
    ui->undoButton->setText(tr("Undo"));
}

// Gathers what the run needs from the form, the session and the host's preferences in one pass.
// Phases and patterns go in as pointers to the working ones, so edits still waiting in the window
// must be stored before this is called.
fitrun::Input Fit_window::runInput() const
{
    fitrun::Input in;
    in.phases = session->phases();
    in.patterns = session->patterns();
    in.polSets = fliData;
    in.intSets = intData;
    in.flippingRatios = flippingRatioMode;
    in.fromListFiles = polarisationFromFile;
    in.weights = {ui->weightPolar->value(), ui->weightInts->value(), ui->weightPatterns->value()};
    in.refineNuclear = ui->refinenuc->isChecked();
    // Either the panel's check box or the preference is enough to switch the form factors on.
    in.formFactors = ui->useMPs->isChecked() || host->preferences().useMultipolesWithInts;
    in.firstPhaseOnly = host->preferences().ignoreSCphases;
    in.beamPolarisation = host->preferences().p0;
    const MainValues main = host->dataSetDefaults();
    in.verticalAxis = main.verticalSampleAxis;
    in.orientationMatrix = main.orientationMatrix;
    in.instrument = host->preferences().instrument;
    in.currentPhase = host->currentPhase();
    in.maxIterations = host->preferences().maxiter;
    in.convergence = host->preferences().convcrit;
    in.constrainLattice = host->preferences().constrainLattice;
    in.constrainPropagationVector = host->preferences().constrainKvec;
    in.absorptionPaths = absorptionApplies();
    in.applyAbsorption = onTheFlyAbsorption();
    const auto& stored = session->setup().constraints;
    // The list gets one entry per phase. Stored rows beyond the last phase are ignored, and a
    // phase without stored rows gets an empty list: with three stored lists and two phases, the
    // third list is dropped.
    in.constraints.resize(session->phases().size());
    for (std::size_t p = 0; p < stored.size() && p < in.constraints.size(); ++p)
        for (const QStringList& row : stored[p]) {
            fitparams::ConstraintRow r;
            // A row that readRow does not accept is left out of the run without a message.
            if (fitparams::readRow(row, r, nullptr)) in.constraints[p].push_back(r);
        }
    return in;
}

// ---- the run

void Fit_window::prepareFormFactorModels()
{
    // Edits of the form-factor panel reach the sites only through the change cycle; a run started right
    // after one must still compute with the model the panel shows.
    const bool polar = flippingRatioMode && ui->useMPs->isChecked() && fitrun::takesPart(ui->weightPolar->value());
    // Intensities need only the preference and a weight that takes part. Polarisation data also
    // need flipping-ratio mode and the panel's check box.
    const bool ints = host->preferences().useMultipolesWithInts && fitrun::takesPart(ui->weightInts->value());
    // When neither data kind uses the models, or no valid phase is selected, the stored models
    // stay untouched.
    if (!(polar || ints) || multipoleModels.empty() || currentPhase < 0 ||
        std::size_t(currentPhase) >= session->phases().size())
        return;
    for (Multipoles& m : multipoleModels) {
        m.buildCs();
        m.buildOrbNormCs();
    }
    // Must follow the loop, so that the rebuilt models are the ones stored.
    storeModels();
}

// One button starts and stops. The first click stays in this function until the run has ended. A
// Stop click arrives as a nested call through the monitor's event passes, sets the flag and
// returns at once. The outer call then decides whether the result is kept, written back and
// reported.
void Fit_window::on_fitButton_clicked()
{
    // Taking the focus ends the editing of a value box still being typed in, so its number is
    // committed before runInput reads the form.
    ui->fitButton->setFocus(Qt::TabFocusReason);
    if (fitRunning()) { // the Stop role: the run sees the flag at its next evaluation
        stopRequested = true;
        return;
    }
    if (const QString held = host->fitRefusal(); !held.isEmpty()) return messages::warn(this, held);
    if (!settleStaleCopies(QStringLiteral("run"))) return;
    // Leave the pattern-plot selection modes, so the pattern's runs of points are rebuilt first.
    if (ui->bgrSelect->isChecked()) ui->bgrSelect->click();
    if (ui->excludedRegionsSelect->isChecked()) ui->excludedRegionsSelect->click();

    // Has to come before runInput and prepare, because the run copies the phases as they are at
    // that moment.
    prepareFormFactorModels();
    if (!prepareBeamPaths()) return;
    QString why;
    std::unique_ptr<fitrun::Prepared> run;
    try {
        // The run works on copies of the working phases and patterns.
        run = fitrun::prepare(runInput(), &why);
        // The assignment inside the condition reuses why. A non-empty answer drops the prepared
        // run, so "nothing to fit" takes the same refusal path as a failed preparation.
        if (run && !(why = fitrun::nothingToFit(*run)).isEmpty()) run.reset();
    } catch (const std::bad_alloc&) {
        run.reset();
        why = tr("There is not enough memory to prepare the refinement: nothing was changed.");
    }
    if (!run) { // refused before anything changed
        // The kind of refusal is recognised from its translated text, so these phrases must stay
        // the same as in the messages that prepare returns, in each language.
        const bool constraint = why.startsWith(tr("Error in constraint"));
        if (constraint || why.contains(tr("cannot be co-refined"))) {
            QMessageBox::warning(this, tr("Constraints"), why);
            // The loop condition includes constraint, so a co-refinement refusal shows its box but
            // does not switch to the Constraints tab.
            for (int i = 0; constraint && i < ui->tabWidget->count(); ++i)
                if (ui->tabWidget->tabText(i) == tr("Constraints")) {
                    ui->tabWidget->setCurrentIndex(i);
                    break;
                }
        } else {
            messages::warn(this, why);
        }
        return;
    }

    // Held until the run and its report are done: a close or deletion the run's event passes bring comes
    // afterwards, and the window stays whole under it.
    const windowlife::Calculation hold(*this);
    // Remembered so that a window that was already hidden at the start is not taken for one hidden
    // during the run.
    const bool shown = isVisible();
    // A flag left over from the previous run would stop this one at its first check.
    stopRequested = false;
    // The running state is set before the event pass below, so a click delivered there takes the
    // Stop branch and does not start a second run.
    runningFit = run.get();
    host->setFitRunning(true);
    lockForRun(true);
    preparePlot(run->mode.mode, false);
    ui->fitButton->setText(tr("Stop!"));
    pollClock.start();
    // Shows the Stop text and the emptied plot before the calculation occupies the thread.
    QCoreApplication::processEvents();

    WindowMonitor monitor(*this, *run, hold);
    fitresults r;
    bool shortOfMemory = false;
    try {
        r = fitrun::execute(*run, &monitor);
    } catch (const std::bad_alloc&) {
        // The run never writes the working model: it stays as it was before the run.
        r = fitresults();
        r.end = FitEnd::Failed;
        shortOfMemory = true;
    }

    // The running state is cleared and the widgets are unlocked before a message box can open,
    // because a box runs its own event loop in which the window must already be in its normal
    // state.
    ui->fitButton->setText(tr("Fit"));
    evaluationLabel->hide();
    runningFit = nullptr;
    host->setFitRunning(false);
    lockForRun(false);

    if (shortOfMemory)
        messages::warn(this, tr("There is not enough memory to go on with the refinement: it was stopped, and the "
                                "working model is as it was before it."));
    // Closed, deleted or hidden mid-run: nobody waits for the result, and the working model stays.
    const bool ending = hold.windowEnding() || (shown && !isVisible());
    // Four outcomes follow. A bad result logs its end line, a stop with no completed step or with
    // the window going away is dropped without a question, a stop after completed steps asks the
    // user, and a run that ended by itself is kept.
    bool keep = fitrun::goodResult(r);
    if (!keep) {
        ui->textEdit->moveCursor(QTextCursor::End);
        ui->textEdit->insertHtml(fitreport::endLine(r.end, std::max(0, r.iterations)));
        ui->textEdit->moveCursor(QTextCursor::End);
        // The plot still shows the rejected run, so it goes back to the newest kept one or is
        // emptied when there is none.
        if (fitCount() > 0)
            plot_fit(parameterStates.back().mode, false);
        else
            clearFitPlot();
    } else if (r.end == FitEnd::Stopped && (ending || r.iterations == 0)) {
        keep = false; // no step completed: the working model stays as it was
    } else if (r.end == FitEnd::Stopped) {
        QMessageBox box(QMessageBox::Question, tr("Fit stopped"),
                        tr("The refinement was stopped after %n completed step(s).", nullptr, r.iterations),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(tr("Keep the result of the last completed step?"));
        box.setDefaultButton(QMessageBox::Yes);
        keep = box.exec() == QMessageBox::Yes;
    }
    // Up to here the refined values exist only in the run's copies. If the write-back refuses,
    // keep turns false and none of the bookkeeping below happens.
    if (keep && !fitrun::writeBack(*run, r, session->phases(), session->patterns(), &why)) {
        messages::warn(this, why);
        keep = false;
    }
    if (keep) {
        fitLayout = fitparams::layoutBlocks(session->phases()); // as the write-back laid them out
        lastFitResult = r;
        fitParameterNames = run->names;
        // Must follow the write-back, because the report recalculates the working patterns and
        // expects the refined values in them.
        writeRunReport(*run, r);
        resultsForHandBack = true;
        // parameterStates and historyRecords grow together here and shrink together in the undo,
        // so entry i of one belongs to entry i of the other.
        parameterStates.push_back(std::move(*run->history));
        historyRecords.emplace_back(run->polRecords, run->intRecords);
        // The entry has been moved out, so the pointer is cleared: run is still used below, and
        // the monitor tests this pointer before drawing.
        run->history.reset();
        ui->undoButton->setText(tr("Undo (%1)").arg(fitCount()));
        // The export button for results is missing from this list because showExportState sets it
        // in both directions.
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui->undoButton, ui->viewres, ui->exportgraph, ui->acceptButton})
            w->setEnabled(true);
        showExportState();
        handOverResults(true);
        // The corrected intensity set needs each record's calculated parts at the refined values.
        if (run->mode.ints)
            keepFitReflections(fitrun::calculatedReflections(*run, r, session->phases()), run->observations.counts(0));
        else
            keepFitReflections({}, 0);
        updateViewCorrected(ui->plotData_int->currentIndex());
        resultsSaved = false;
        // Filling the form with the refined values would otherwise reach the slots that treat a
        // change as the user's edit.
        connect_signals(false);
        showFirstPhase();
        connect_signals(true);
        emit modelWrittenBack();
        // A pattern outside the run still shows its curve at the refined crystal values.
        showWrittenPattern(!run->mode.patterns);
    } else if (r.end == FitEnd::Stopped) {
        ui->textEdit->moveCursor(QTextCursor::End);
        ui->textEdit->insertHtml(
            tr("<br><b>The stopped run was discarded: the model is as before it.</b><br>"));
        if (fitCount() > 0)
            plot_fit(parameterStates.back().mode, false);
        else
            clearFitPlot();
    }
}

// Fills the members that prepareFitOutput reads, then logs the summary followed by the full
// report. Those members stay behind, so the report can be built again later without the run.
void Fit_window::writeRunReport(const fitrun::Prepared& run, const fitresults& r)
{
    fitResults = fitreport::recordOf(r);
    fitreport::Summary s;
    s.end = r.end;
    s.held = r.heldAtLimit;
    s.heldAt = r.heldAt;
    s.iterationLimit = r.reachedIterationLimit;
    s.iterations = r.iterations;
    s.chi2 = r.chi2;
    s.reducedChi2 = r.reducedChi2;
    // For a refused or failed run the end message is not passed on as a warning.
    if (r.end != FitEnd::Refused && r.end != FitEnd::Failed) s.warning = r.endMessage;
    // The factors need a calculated value for the whole observation list: with 130 observations
    // and only 120 calculated values, Rf stays empty.
    if (run.observations.counts(1) > 0 && r.ycal.size() >= Eigen::Index(run.observations.list.size())) {
        // One size per set, in the order of intData, so the intensities can be split back into
        // their sets.
        std::vector<int> sizes;
        for (const Dataset& set : intData)
            sizes.push_back(int(set.size()));
        s.Rf = fitreport::intensityRFactors(run.observations.observed, r.ycal, run.observations.counts(0),
                                            sizes);
    }
    if (run.mode.patterns)
        for (PowderPattern* p : session->patterns()) {
            p->updateReflections(); // the refined cell, offsets and widths may reach other reflections
            p->calcReflections();
            p->calcMu();
            p->calcBackground();
            p->calcPattern();
            p->calcIobs();
            p->calcRfs();
            // Read straight after calcRfs, which comes last in the sequence. The four lists get
            // one entry per pattern in session order, so position i means the same pattern in
            // each.
            s.RfPowder.push_back(p->Rf);
            s.RfmagPowder.push_back(p->Rfmag);
            s.nuclear.push_back(p->nuclearContribution);
            s.magnetic.push_back(p->magneticContribution);
        }
    fitPolarisationCount = run.observations.counts(0);
    fitIntensityCount = run.observations.counts(1);
    // Starts from an empty layout, so no setting of the previous run survives in a field not set
    // below.
    reportLayout = fitreport::ReportInput();
    reportLayout.powder = run.mode.patterns;
    reportLayout.phaseParameters = run.phaseParameters;
    reportLayout.refineNuclear = run.layout.nuclear;
    reportLayout.formFactors = run.layout.formFactors;
    reportLayout.dataSets = run.layout.dataSets;
    reportLayout.intensitySets = int(intData.size());
    // The factors were gathered in the summary and must be in fitResults before prepareFitOutput
    // receives it as the record.
    fitResults.Rf = s.Rf;
    fitResults.RfPowder = s.RfPowder;
    fitResults.RfmagPowder = s.RfmagPowder;
    QString html = fitreport::summaryText(s) + prepareFitOutput(fitResults);
    ui->textEdit->moveCursor(QTextCursor::End);
    {
        const QSignalBlocker block(ui->textEdit);
        ui->textEdit->insertHtml(html);
    }
    ui->textEdit->moveCursor(QTextCursor::End);
}

// The layout and counts are those stored for the last reported run, while phases and patterns are
// taken from the session at the time of the call.
QString Fit_window::prepareFitOutput(const ErrorPos& results) const
{
    fitreport::ReportInput in = reportLayout;
    in.record = results;
    in.phases = session->phases();
    // If powder data took no part, the patterns are left out even when some are loaded.
    in.patterns = in.powder ? session->patterns() : std::vector<PowderPattern*>();
    in.polarisationCount = fitPolarisationCount;
    in.intensityCount = fitIntensityCount;
    return fitreport::fullReport(in);
}

void Fit_window::evaluationPoll(int k, int n)
{
    // Limits event processing to about one pass per 50 ms. With evaluations of 2 ms, roughly one
    // in 25 gets through and the others return at once. A clock that was never started lets the
    // call through.
    if (pollClock.isValid() && pollClock.elapsed() < 50) return;
    evaluationLabel->setText(tr("evaluation %1/%2").arg(k).arg(n));
    evaluationLabel->show();
    keepAlive();
}

// Events handled here can run other slots of this window in the middle of a calculation. The
// locked widgets and the running state keep such calls from disturbing it.
void Fit_window::keepAlive()
{
    QCoreApplication::processEvents();
    // Restarted after the pass, so the 50 ms are counted from its end and a slow redraw does not
    // trigger the next pass immediately.
    pollClock.restart();
}

// Calls must come in pairs. Locking twice would record a widget first as enabled and then as
// disabled, and the unlock, going through the list in order, would leave it disabled.
void Fit_window::lockForRun(bool on)
{
    if (!on) {
        // Puts back the recorded state instead of enabling everything, so a widget that was
        // disabled before the run stays disabled.
        for (auto& [w, enabled] : lockedWidgets)
            if (w) w->setEnabled(enabled);
        lockedWidgets.clear();
        return;
    }
    // Everything but Stop, the log and the plots.
    std::vector<QWidget*> locked;
    for (int i = 0; i < ui->tabWidget->count(); ++i) {
        QWidget* page = ui->tabWidget->widget(i);
        if (page != ui->tab_fit && page != ui->patterns) locked.push_back(page);
    }
    // The fit button is not in this list, because it has to stay usable as Stop.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->styledFrame, ui->scrollArea, ui->frame_16, ui->fitTriangle, ui->plotDataFrame, ui->viewres,
             ui->exportres, ui->viewCorrected, ui->viewCorr, ui->fitPlotType, ui->exportgraph, ui->undoButton,
             ui->acceptButton})
        locked.push_back(w);
    for (QWidget* w : locked) {
        // The state has to be recorded before the next line overwrites it.
        lockedWidgets.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
}

// ---- undo

void Fit_window::on_undoButton_clicked()
{
    // Checked here too, because back() on an empty list is undefined.
    if (fitRunning() || parameterStates.empty()) return;
    // A reference into the list: it is valid only until the entry is moved out and popped below,
    // so what is needed later is copied before that.
    const ParameterState& newest = parameterStates.back();
    // Element 2 is the patterns' weight, after polarisation and intensities, in the order runInput
    // sets them.
    const bool patternsTookPart = newest.weights(2) >= fitrun::kMinimumWeight;
    // The start of the newest run back into the working model, by value.
    fitparams::LayoutOptions o;
    o.nuclear = ui->refinenuc->isChecked();
    o.formFactors = ui->useMPs->isChecked() || host->preferences().useMultipolesWithInts;
    o.dataSets = std::max<int>(1, int(std::max(fliData.size(), intData.size())));
    const std::vector<MagMode*>& phases = session->phases();
    // Which of the run's parameters (in its own layout) really come back, for the log.
    std::vector<bool> cameBack(std::size_t(std::max<Eigen::Index>(0, newest.parameters.size())), false);
    std::vector<int> leftPhases;
    int runOffset = 0;
    // Walks the phases while counting their place in the parameter vector. With 40 and 25
    // parameters, the first phase covers 0 to 39 and the second 40 to 64, and the pattern blocks
    // start at 65.
    for (std::size_t p = 0; p < newest.phases.size(); ++p) {
        const MagMode& from = newest.phases[p];
        const int first = runOffset;
        // The layout the pattern blocks below are written with: the working phases' counts.
        runOffset += p < phases.size() ? phases[p]->totalParameterCount : from.totalParameterCount;
        // Old values fit only a phase of the same shape. One that was removed or changed is noted
        // for the log and left as it is, while the others are still restored.
        if (p >= phases.size() || !(fitsession::shapeOf(*phases[p]) == fitsession::shapeOf(from))) {
            leftPhases.push_back(int(p)); // sites changed since
            continue;
        }
        fitsession::writeAcceptedMembers(from, *phases[p]);
        // Bounded by the recorded vector as well, because the counts come from the working phases
        // and may reach past its end.
        for (int i = first; i < runOffset && std::size_t(i) < cameBack.size(); ++i)
            cameBack[std::size_t(i)] = true;
    }
    int phaseParameters = 0;
    for (const MagMode* p : phases)
        phaseParameters += p->totalParameterCount;
    // A vector longer than the phases' share means that pattern parameters follow. They are
    // written back only if the patterns had weight in that run.
    if (newest.parameters.size() > phaseParameters && patternsTookPart) {
        fitrun::writePatternBlocks(session->patterns(), newest.parameters, phaseParameters);
        for (std::size_t i = std::size_t(std::max(0, runOffset)); i < cameBack.size(); ++i)
            cameBack[i] = true;
    }
    // Taken before the pop, so it is the number of the run being undone. With three kept runs and
    // two accepted, undoing run 3 leaves accepted false. Undoing run 2 makes it true and lowers
    // acceptedFits to 1.
    const int undoneFit = fitCount();
    // The model keeps what an Accept gave it; only the next one writes the values back here into it.
    const bool accepted = undoneFit <= acceptedFits;
    // The stored names are cleared by an undo, so a second undo in a row finds no matching list
    // and builds the names from the current model.
    const QStringList names = fitParameterNames.size() == newest.parameters.size()
                                  ? fitParameterNames
                                  : fitreport::parameterNames(session->phases(), session->patterns(),
                                                              int(newest.parameters.size()));
    // Moved out before the pop, because the restored plot and the log text below still need the
    // entry. From here on newest must not be used.
    ParameterState undone = std::move(parameterStates.back());
    parameterStates.pop_back();
    historyRecords.pop_back();
    // The result before the undone run: the previous entry's start is no result, so none is kept.
    lastFitResult = fitresults();
    keepFitReflections({}, 0); // they belong to the undone run
    fitResults = ErrorPos();
    fitLayout.clear();
    fitParameterNames.clear();
    resultsForHandBack = true; // an accept now hands over no uncertainties of the undone run
    if (accepted) {
        acceptedFits = fitCount();
        resultsSaved = false; // the window now differs from the model: closing asks
    }
    if (fitCount() > 0) {
        preparePlot(parameterStates.back().mode, false);
        plot_fit(parameterStates.back().mode, false);
        ui->undoButton->setText(tr("Undo (%1)").arg(fitCount()));
    } else {
        ui->undoButton->setText(tr("Undo"));
        ui->undoButton->setEnabled(false);
    }
    handOverResults(false);
    // As after a run, the form is refilled with its slots disconnected, so the restored values are
    // not taken for edits.
    connect_signals(false);
    showFirstPhase();
    connect_signals(true);
    emit modelWrittenBack();
    // Must come before plotRestoredPatterns, which skips the shown pattern on the understanding
    // that its curve has just been calculated.
    showWrittenPattern(patternsTookPart);
    // Once the last run is undone there is no kept entry to plot. The start of the undone run is
    // drawn if it was a powder run and its patterns still match, otherwise the plot is emptied.
    if (fitCount() == 0 && !plotRestoredPatterns(undone)) clearFitPlot();
    showExportState();
    // The log ends with the undo, not with the undone run's result.
    ui->textEdit->moveCursor(QTextCursor::End);
    {
        const QSignalBlocker block(ui->textEdit);
        ui->textEdit->insertHtml(
            fitreport::undoneText(undoneFit, undone.fitFlags, undone.parameters, names, fitCount(), cameBack,
                                  leftPhases, accepted));
    }
    ui->textEdit->moveCursor(QTextCursor::End);
}

// An empty text from exportWaitsFor means that export is possible. Otherwise the text both
// disables the three buttons and explains why in their tips.
void Fit_window::showExportState()
{
    const QString waits = resulttables::exportWaitsFor(fitCount());
    ui->exportres->setEnabled(waits.isEmpty());
    // View results and Export graph follow the kept runs too; while one is kept, what enabled them rules.
    for (QPushButton* b : {ui->exportres, ui->viewres, ui->exportgraph}) {
        if (!waits.isEmpty()) b->setEnabled(false);
        // Both places are filled in one pass, so a percent sign followed by a digit in the
        // button's text is not mistaken for a place.
        const QString tip = waits.isEmpty() ? QString() : tr("%1 (%2)").arg(b->text(), waits);
        b->setToolTip(tip);
        b->setStatusTip(tip);
    }
}

// Returns false when it has drawn nothing, which leaves the caller to clear the plot. Applies to
// pure powder runs only, not to combined modes.
bool Fit_window::plotRestoredPatterns(ParameterState& entry)
{
    if (entry.mode != QLatin1String("powder")) return false;
    const std::vector<PowderPattern*>& patterns = session->patterns();
    if (int(patterns.size()) != entry.patternX.size()) return false; // patterns loaded or deleted since
    Eigen::Index points = 0;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // The x values must be identical, since the observed points kept in the entry are going to
        // be drawn against curves calculated now.
        if (patterns[i]->x != entry.patternX[int(i)]) return false;
        points += patterns[i]->x.size();
    }
    // One vector holds the patterns end to end in session order: with 3000 and 2000 points, the
    // second pattern starts at index 3000.
    Eigen::VectorXd calculated(points);
    Eigen::Index at = 0;
    const PowderPattern* shown = shownPattern(); // showWrittenPattern has calculated it
    for (PowderPattern* p : patterns) {
        if (p != shown) patternpanel::doPatternSequence(*p, false);
        // A curve with more points than x would write past the end of the vector, and a shorter
        // one would leave part of it unset.
        if (p->yCalc.size() != p->x.size()) return false;
        for (double v : p->yCalc)
            calculated(at++) = v;
    }
    // The entry is changed: it takes in the new curves before plotState reads them from it.
    entry.addData(calculated);
    preparePlot(entry.mode, false);
    plotState(entry);
    return true;
}

// ---- plots

void Fit_window::clearFitPlot()
{
    // Also deletes the error bars, which are plottables of their own. Axis labels and ranges stay.
    ui->fitplot->clearPlottables();
    ui->fitplot->clearItems();
    ui->fitplot->replot();
}

// Empties the plot and sets the labels for a data mode. The drawing itself is plotState's, which
// relies on these labels for the polarimetry and powder plots.
void Fit_window::preparePlot(const QString& dataMode, bool previous)
{
    (void)previous;
    QCustomPlot* plot = ui->fitplot;
    plot->clearPlottables();
    plot->clearItems();
    plot->xAxis->setVisible(true);
    plot->yAxis->setVisible(true);
    // Polarimetry installs a ticker with reflection names. A fresh numeric one keeps those names
    // from appearing on another kind of plot.
    plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    // The powder labels are for powder alone. In a combined mode the single-crystal data are
    // plotted, with polarisation ahead of intensities.
    if (hasKind(dataMode, "powder") && !hasKind(dataMode, "fli") && !hasKind(dataMode, "int")) {
        plot->xAxis->setLabel(QStringLiteral("2") + QChar(0x03b8) + QStringLiteral(" (deg)"));
        plot->yAxis->setLabel(tr("counts"));
    } else if (hasKind(dataMode, "fli")) {
        plot->xAxis->setLabel(tr("reflection"));
        plot->yAxis->setLabel(tr("polarisation"));
    } else {
        plot->xAxis->setLabel(tr("observed"));
        plot->yAxis->setLabel(tr("calculated"));
    }
    plot->legend->setVisible(false);
    plot->replot();
}

void Fit_window::plot_fit(const QString& dataMode, bool previous)
{
    (void)dataMode;
    // With three kept runs the newest has index 2 and the previous one 1. With a single run,
    // asking for the previous one gives -1 and clears the plot.
    const int index = fitCount() - (previous ? 2 : 1);
    if (index < 0 || index >= fitCount()) return clearFitPlot();
    plotState(parameterStates[std::size_t(index)]);
}

// Draws one state from its own stored data, whether it is a kept entry or that of the run in
// progress. The mode picks one of four pictures: raw polarisation runs, polarimetry by matrix
// element, intensities, or powder.
void Fit_window::plotState(const ParameterState& state)
{
    QCustomPlot* plot = ui->fitplot;
    plot->clearPlottables();
    plot->clearItems();
    const QString& mode = state.mode;
    const bool rawRuns = hasKind(mode, "fli") && !state.fromListFiles;
    if (rawRuns) {
        drawRawRunCurves(plot, fitplot::rawRunCurves(state, plotChoice().polarisationSet));
    } else if (hasKind(mode, "fli")) {
        // Polarimetry: one colour per matrix element, ticks at the reflections' labels.
        QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
        const fitplot::Choice choice = plotChoice();
        double shift = 0;
        for (int set = 0; set < state.labelTexts.size(); ++set) {
            // A hidden set also skips the shift at the end of the loop, so the shown sets stand
            // side by side without a gap.
            if (!fitplot::shows(choice.polarisationSet, set)) continue;
            for (int i = 0; i < state.labelTexts[set].size(); ++i)
                ticker->addTick(shift + i, state.labelTexts[set][i]);
            for (int e = 0; e < 9; ++e) {
                const auto& b = state.elementSeries[std::size_t(e)];
                // A set without measurements for this element adds no graph.
                if (set >= b.observed.size() || b.observed[set].isEmpty()) continue;
                QVector<double> x = b.xLeft[set];
                for (double& v : x)
                    v += shift + 0.2;
                pointsWithErrors(plot, x, b.observed[set], b.errors.value(set), colourOf(e), QString());
                // Crosses in the element's colour are added only if there is one calculated value
                // per point, so a state without results still shows its measurements.
                if (set < b.calculated.size() && b.calculated[set].size() == x.size()) {
                    QCPGraph* c = plot->addGraph();
                    c->setData(x, b.calculated[set], true);
                    c->setLineStyle(QCPGraph::lsNone);
                    c->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, colourOf(e), 8));
                }
            }
            // The next set starts after this one's reflections, not after its measurements.
            shift += state.labelTexts[set].size();
        }
        plot->xAxis->setTicker(ticker);
        plot->xAxis->setTickLabelRotation(60);
    } else if (hasKind(mode, "int") || mode == QLatin1String("FRs")) {
        // One colour per set: observed against calculated with the diagonal, or obs/cal with the line at 1.
        const fitplot::Choice choice = plotChoice();
        double top = 0, left = 0, right = 0;
        for (int set = 0; set < state.observedValues.size(); ++set) {
            if (!fitplot::shows(choice.intensitySet, set)) continue;
            if (set >= state.calculatedValues.size()) continue;
            // value() gives an empty list for a set that has no errors or angles stored, where
            // indexing would be out of range.
            const fitplot::Series s = fitplot::intensitySeries(
                state.observedValues[set], state.calculatedValues[set], state.observedErrors.value(set),
                state.sinThetaOverLambda.value(set), choice.type);
            if (s.x.isEmpty()) continue;
            QCPGraph* g = plot->addGraph();
            g->setData(s.x, s.y, false);
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colourOf(set), colourOf(set), 5));
            auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
            bars->setDataPlottable(g);
            bars->setData(s.e);
            bars->setPen(QPen(colourOf(set)));
            for (double v : s.y)
                top = std::max(top, v);
            for (double v : s.x) {
                left = std::min(left, v);
                right = std::max(right, v);
            }
        }
        QCPGraph* guide = plot->addGraph();
        guide->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        if (choice.type == 0) {
            // The diagonal reaches 5 % past the larger of the two maxima: observed up to 200 and
            // calculated up to 210 end the line at 220.5. On it, observed equals calculated.
            top = std::max(top, state.maxCalculated) * 1.05;
            guide->setData(QVector<double>{0, top}, QVector<double>{0, top}, true);
            plot->xAxis->setLabel(tr("calculated"));
            plot->yAxis->setLabel(tr("observed"));
        } else {
            // Since left and right both start at 0, the line at ratio 1 also covers the origin,
            // even if the points begin further right.
            guide->setData(QVector<double>{left, right}, QVector<double>{1, 1}, true);
            plot->xAxis->setLabel(choice.type == 1 ? QStringLiteral("sin(") + QChar(0x03b8) +
                                                         QStringLiteral(")/") + QChar(0x03bb)
                                                   : tr("peak number"));
            plot->yAxis->setLabel(tr("obs/cal"));
        }
    }
    if (hasKind(mode, "powder") && !hasKind(mode, "fli") && !hasKind(mode, "int")) {
        const int chosen = plotChoice().pattern;
        for (int p = 0; p < state.patternX.size(); ++p) {
            // With three patterns and the choice 1, only the second is drawn. A choice past the
            // last pattern matches none and draws all three.
            if (p != chosen && chosen < state.patternX.size()) continue; // the chosen pattern only
            pointsWithErrors(plot, state.patternX[p], state.patternObserved.value(p), {}, colourOf(0),
                             tr("observed"));
            // Curves are optional: before a calculation has been stored, the observed points
            // appear alone.
            if (p < state.patternCalculated.size()) {
                QCPGraph* c = plot->addGraph();
                c->setData(state.patternX[p], state.patternCalculated[p], true);
                c->setPen(QPen(colourOf(1)));
            }
            if (p < state.patternDifference.size()) {
                QCPGraph* d = plot->addGraph();
                d->setData(state.patternX[p], state.patternDifference[p], true);
                d->setPen(QPen(colourOf(10)));
            }
        }
    }
    // Fits the axes to what was drawn, so the fixed ranges for raw runs have to be set afterwards
    // or they would be overwritten.
    plot->rescaleAxes();
    if (rawRuns) {
        // Angles run over the half circle and polarisations over [-1, 1], whatever was measured.
        plot->xAxis->setRange(-90, 90);
        // The extra 0.01 keeps points at exactly 1 or -1 from being cut by the frame.
        plot->yAxis->setRange(-1.01, 1.01);
    }
    plot->replot();
}

void Fit_window::on_textEdit_textChanged()
{
    // The run redraws the plot itself after every step; nothing to do otherwise.
}

// ---- exports

void Fit_window::on_exportgraph_clicked()
{
    const QString name =
        fileQuestion.save(this, tr("Save document..."), host->openDirectory(), QStringLiteral("*.pdf"));
    // An empty name means that the dialog was cancelled, which is not an error.
    if (name.isEmpty()) return;
    QString why;
    if (!plotpdf::save(*ui->fitplot, name, 0, 0, QCP::epAllowCosmetic, &why)) messages::error(this, why);
}

void Fit_window::on_exportres_clicked()
{
    if (parameterStates.empty()) {
        messages::warn(this, tr("There is no fit whose results could be exported."));
        return;
    }
    const QString name =
        fileQuestion.save(this, tr("Save dat-file..."), host->openDirectory(), QStringLiteral("*.dat"));
    // The window is brought back to the front once the file dialog has closed, even after a
    // cancel.
    raise();
    activateWindow();
    if (name.isEmpty()) return;
    // The export covers the newest kept run only, so undoing a run first exports the one before
    // it.
    const ParameterState& last = parameterStates.back();
    std::vector<const PowderPattern*> patterns;
    // A pattern weight of 0 leaves the list empty, and the export then gets no patterns even if
    // some are loaded.
    if (last.weights(2) >= 0.001)
        for (PowderPattern* p : session->patterns()) {
            // Has to run before exportText reads the patterns, and it changes the working pattern
            // itself, not a copy.
            p->joinReflections();
            patterns.push_back(p);
        }
    QString why;
    if (!datasets::saveBytes(name, resulttables::exportText(last, patterns), &why)) messages::error(this, why);
}
