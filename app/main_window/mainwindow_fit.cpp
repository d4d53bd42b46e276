#include "mainwindow.h"
#include "mainwindow_batch.h"
#include "mainwindow_datared.h"
#include "shown_values.h"

#include "ui_mainwindow.h"

#include "widgets/messages.h"

#include "fit/datasets/rawdata.h"
#include "fit/fit_document_host.h"
#include "fit/fit_host.h"
#include "fit/fit_windows.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"

#include <algorithm>

// The main window's side of an open fit window.
class MainWindow::MainWindowFitHost : public FitHost
{
public:
    explicit MainWindowFitHost(MainWindow& m) : mw(m) {}

    const App_settings& preferences() const override { return mw.settings; }
    PhaseView phases() override { return mw.project.phases(); }
    int currentPhase() const override { return mw.getCurrentPhase(); }
    ModelNotifier* modelNotifier() override { return &mw.modelNotifier(); }
    std::vector<const PowderPattern*> patterns() override
    {
        return {mw.project.powderPatterns().begin(), mw.project.powderPatterns().end()};
    }
    QString openDirectory() const override { return mw.opendir; }

    MainValues dataSetDefaults() const override
    {
        return fitdocument::dataSetDefaults(mw.project, mw.settings);
    }

    fitsession::StoredSetup storedSetup() const override { return fitdocument::storedSetup(mw.project); }

    bool changeModel(const std::function<bool(std::vector<MagMode*>& phases, QString* why)>& edit,
                     QString* why) override
    {
        // An accept may touch every phase: each is regenerated and the shown one filled afresh.
        return mw.changeModel(fitdocument::everyPhase(edit), why);
    }

    void takeFitSetup(fitsession::HandBack back) override
    {
        fitdocument::takeFitSetup(mw.project, std::move(back));
    }

    void takeFitResults(const ErrorPos& results, const std::vector<fitparams::PhaseBlock>& layout) override
    {
        fitdocument::takeFitResults(mw.project, results, layout);
    }

    const std::vector<ErrorPos>& batchFitResults() const override { return mw.project.batchFitResults(); }
    void clearBatchFitResults() override { fitdocument::clearBatchFitResults(mw.project); }

    QString fitRefusal() const override { return batchRunRefusesFit(mw); }
    // Only the one that closed: a newer one may be open by then.
    void fitWindowClosed(const QWidget& window) override { mw.toolWindows.forget(&window); }

private:
    MainWindow& mw;
};

void MainWindow::on_actionFit_triggered()
{
    // The fit reads the wavelength and the axis the boxes show, applied or not; a running one keeps its own.
    if (!fitwindows::fitRunning(openFitWindow()) && !batchRunHoldsModel(*this)) {
        // A box without a wavelength is never taken for one: an open window is only raised, a new one refused.
        const QString refusal = fitwindows::wavelengthBoxRefusal(ui->lambda->cleanText(),
                                                                 shownvalues::exact(ui->lambda), project.wavelength());
        if (refusal.isEmpty())
            commitShownInstrument();
        else if (!openFitWindow())
            return messages::warn(this, refusal);
    }
    openTool(QStringLiteral("actionFit"));
}

std::unique_ptr<FitHost> MainWindow::makeFitHost() { return std::make_unique<MainWindowFitHost>(*this); }

FitWindowsHost::DataReduction MainWindow::dataReduction() const { return openDataReduction; }

void MainWindow::fitWindowShown()
{
    if (structureView) structureView->resetView();
}

// The settings dialog has set the stored patterns already; an open fit window's copies follow.
void MainWindow::setFitPatternOptions(const PatternOptions& options)
{
    fitwindows::setPatternOptions(openFitWindow(), options);
}

void MainWindow::changePatternOptions(const PatternOptions& options)
{
    storePatternOptions(project, options);
}

void MainWindow::disableFitBVcoefficients() { fitwindows::disableBVcoefficients(openFitWindow()); }

QWidget* MainWindow::openFitWindow() const { return toolWindows.latest(QStringLiteral("actionFit")); }
