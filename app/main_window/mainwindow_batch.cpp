// The main window's side of the batch window: the host it gives the window, and the refusal of model
// changes while a batch run holds the phases.
#include "mainwindow.h"
#include "mainwindow_batch.h"

#include "fit/batch/batch_host.h"
#include "fit/batch/batch_windows.h"
#include "model/powderpattern.h"

// Serves the batch window from the main window's project and settings, read afresh at each call,
// and takes results back through a single project edit. The host keeps only a reference, so the
// MainWindow must outlive it; makeBatchHost builds a new host per call. The free functions at the
// end tell other code whether a run holds the phases.
class MainWindow::MainWindowBatchHost : public BatchHost
{
public:
    explicit MainWindowBatchHost(MainWindow& m) : mw(m) {}

    const App_settings& preferences() const override { return mw.settings; }
    PhaseView phases() override { return mw.project.phases(); }
    std::vector<const PowderPattern*> patterns() override
    {
        // begin and end come from two separate calls, so powderPatterns() must refer to the same
        // container both times, not a fresh copy. The raw pointers handed out own nothing.
        return {mw.project.powderPatterns().begin(), mw.project.powderPatterns().end()};
    }
    QString openDirectory() const override { return mw.opendir; }
    const std::vector<QColor>& defaultColours() const override { return mw.defaultColours(); }

    batchfit::StoredFit storedFit() const override
    {
        batchfit::StoredFit s;
        s.constraints = mw.project.fitConstraints();
        s.refineNuclear = mw.project.refineNuclear();
        s.refineFlippingRatios = mw.project.refineFlippingRatios();
        s.fitWeight = mw.project.fitWeight();
        return s;
    }

    const std::vector<ErrorPos>& batchResults() const override { return mw.project.batchFitResults(); }

    // The model holds them now, and the file will once it is saved: Reset, Open and Quit ask first.
    void takeBatchResults(batchfit::BatchHandOver h) override
    {
        // h is captured by reference and its records are moved out, so the edit has to run before
        // this method returns.
        mw.project.edit([&h](Project::Contents& m, ModelChange& change, QString*) {
            m.batchFitResults = std::move(h.records);
            // Only the first pattern receives the names; with no pattern, or a null first one, the
            // records are still stored and the names dropped.
            if (!m.powderPatterns.empty() && m.powderPatterns.front()) {
                m.powderPatterns.front()->parameterNames = h.parameterNames;
                m.powderPatterns.front()->phaseParameterNames = h.phaseParameterNames;
            }
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        });
    }

    void batchWindowClosed(const QWidget& window) override { mw.toolWindows.forget(&window); }

private:
    MainWindow& mw;
};

void MainWindow::on_actionBatch_fit_triggered() { openTool(QStringLiteral("actionBatch_fit")); }

std::unique_ptr<BatchHost> MainWindow::makeBatchHost() { return std::make_unique<MainWindowBatchHost>(*this); }

// Looks up the same action name that on_actionBatch_fit_triggered opens, so the two strings must
// change together.
QWidget* MainWindow::openBatchWindow() const { return toolWindows.latest(QStringLiteral("actionBatch_fit")); }

bool batchRunHoldsModel(const MainWindow& m) { return batchwindows::runHoldsModel(&m); }

QString batchRunRefusesFit(const MainWindow& m)
{
    if (!batchRunHoldsModel(m)) return {};
    return QObject::tr("A batch refinement is running: stop it in the batch window before fitting.");
}
