// The main window's side of the batch window: the host it gives the window, the launcher, and the
// refusal of model changes while a batch run holds the phases.
#include "mainwindow.h"
#include "mainwindow_batch.h"

#include "widgets/messages.h"
#include "fit/batch/batchfit_window.h"
#include "model/powderpattern.h"

class MainWindow::MainWindowBatchHost : public BatchHost
{
public:
    explicit MainWindowBatchHost(MainWindow& m) : mw(m) {}

    const App_settings& preferences() const override { return mw.settings; }
    PhaseView phases() override { return mw.project.phases(); }
    const std::vector<PowderPattern*>& patterns() override { return mw.project.powderPatterns(); }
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

    void takeBatchResults(batchfit::BatchHandOver h) override
    {
        mw.project.edit([&h](Project::Contents& m, ModelChange& change, QString*) {
            m.batchFitResults = std::move(h.records);
            if (!m.powderPatterns.empty() && m.powderPatterns.front()) {
                m.powderPatterns.front()->parameterNames = h.parameterNames;
                m.powderPatterns.front()->phaseParameterNames = h.phaseParameterNames;
            }
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        }, nullptr, Project::Mark::Keep);
    }

    void batchWindowClosed() override { mw.toolWindows.forget(mw.openBatchWindow()); }

private:
    MainWindow& mw;
};

// The batch window works on the first stored powder pattern; without a usable one it does not open.
void MainWindow::on_actionBatch_fit_triggered()
{
    if (QWidget* open = openBatchWindow()) {
        open->raise();
        open->activateWindow();
        return;
    }
    if (refuseWhileBatchRuns(*this)) return; // a window still being built runs the stored batch
    auto host = std::make_unique<MainWindowBatchHost>(*this);
    const QString refused = BatchFit_window::refusal(*host);
    if (!refused.isEmpty()) {
        messages::error(this, refused);
        return;
    }
    auto* batch = new BatchFit_window(this, std::move(host));
    keepToolWindow(QStringLiteral("actionBatch_fit"), batch);
    batch->setAttribute(Qt::WA_DeleteOnClose);
    batch->show();
    batch->raise();
    batch->activateWindow();
}

QWidget* MainWindow::openBatchWindow() const { return toolWindows.latest(QStringLiteral("actionBatch_fit")); }

// The window is asked while it is being built too: it recalculates the stored batch before the launcher
// has its pointer, and pending events (a click on New among them) are handled meanwhile.
bool batchRunHoldsModel(const MainWindow& m)
{
    for (const BatchFit_window* w : m.findChildren<BatchFit_window*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->batchHost().runHoldsModel()) return true;
    return false;
}

bool refuseWhileBatchRuns(MainWindow& m)
{
    if (!batchRunHoldsModel(m)) return false;
    messages::warn(&m, QObject::tr("A batch refinement is running: stop it in the batch window before "
                                   "changing the model."));
    return true;
}

QString batchRunRefusesFit(const MainWindow& m)
{
    if (!batchRunHoldsModel(m)) return {};
    return QObject::tr("A batch refinement is running: stop it in the batch window before fitting.");
}
