#include "mainwindow.h"
#include "mainwindow_batch.h"
#include "mainwindow_datared.h"

#include "fit/datasets/rawdata.h"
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
    const std::vector<PowderPattern*>& patterns() override { return mw.project.powderPatterns(); }
    QString openDirectory() const override { return mw.opendir; }

    MainValues dataSetDefaults() const override
    {
        MainValues v;
        v.wavelength = mw.project.wavelength();
        v.orientationMatrix = mw.project.orientationMatrix();
        v.verticalSampleAxis = mw.project.verticalSampleAxis();
        if (!mw.settings.instrument.trans.isZero()) v.axisTransform = mw.settings.instrument.trans;
        return v;
    }

    fitsession::StoredSetup storedSetup() const override
    {
        fitsession::StoredSetup s;
        s.constraints = mw.project.fitConstraints();
        s.fliFile = mw.project.fliFile();
        s.intFile = mw.project.intFile();
        for (const Rawdata* r : mw.project.fliFiles())
            if (r) s.fliFiles.push_back(*r);
        for (const Rawdata* r : mw.project.intFiles())
            if (r) s.intFiles.push_back(*r);
        s.refineFlippingRatios = mw.project.refineFlippingRatios();
        s.useMultipoles = mw.project.useMultipoles();
        s.refineNuclear = mw.project.refineNuclear();
        s.purelyMagnetic = mw.project.purelyMagnetic();
        s.fitWeight = mw.project.fitWeight();
        std::copy(std::begin(mw.project.fitWeights()), std::end(mw.project.fitWeights()), std::begin(s.weights));
        return s;
    }

    bool changeModel(const std::function<bool(std::vector<MagMode*>& phases, QString* why)>& edit,
                     QString* why) override
    {
        // An accept may touch every phase: each is regenerated and the shown one filled afresh.
        return mw.changeModel(
            [&edit](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* reason) {
                if (!edit(phases, reason)) return false;
                for (int i = 0; i < int(phases.size()); ++i)
                    changed.push_back(i);
                return true;
            },
            why);
    }

    void takeFitSetup(fitsession::HandBack h) override
    {
        mw.project.edit([&h](Project::Contents& m, ModelChange& change, QString*) {
            const fitsession::StoredSetup& s = h.setup;
            m.fitConstraints = s.constraints;
            m.fliFile = s.fliFile;
            m.intFile = s.intFile;
            replaceRecords(m.fliFiles, s.fliFiles);
            replaceRecords(m.intFiles, s.intFiles);
            m.refineFlippingRatios = s.refineFlippingRatios;
            m.useMultipoles = s.useMultipoles;
            m.refineNuclear = s.refineNuclear;
            m.purelyMagnetic = s.purelyMagnetic;
            m.fitWeight = s.fitWeight;
            std::copy(std::begin(s.weights), std::end(s.weights), std::begin(m.fitWeights));
            Project::clearOwned(m.powderPatterns);
            for (auto& p : h.patterns)
                m.powderPatterns.push_back(p.release());
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        }, nullptr, Project::Mark::Keep);
    }

    void takeFitResults(const ErrorPos& results, const std::vector<fitparams::PhaseBlock>& layout) override
    {
        // The exports and the sample file read the record through the run's blocks: nothing of the
        // phases changes.
        mw.project.edit([&](Project::Contents& m, ModelChange& change, QString*) {
            m.fitResults = results;
            m.fitLayout = layout;
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        }, nullptr, Project::Mark::Keep);
    }

    const std::vector<ErrorPos>& batchFitResults() const override { return mw.project.batchFitResults(); }
    void clearBatchFitResults() override
    {
        mw.project.edit([](Project::Contents& m, ModelChange& change, QString*) {
            m.batchFitResults.clear();
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        }, nullptr, Project::Mark::Keep);
    }

    QString fitRefusal() const override { return batchRunRefusesFit(mw); }
    void fitWindowClosed() override { mw.toolWindows.forget(mw.openFitWindow()); }

private:
    static void replaceRecords(std::vector<Rawdata*>& list, const std::vector<Rawdata>& records)
    {
        Project::clearOwned(list);
        for (const Rawdata& r : records)
            list.push_back(new Rawdata(r));
    }

    MainWindow& mw;
};

void MainWindow::on_actionFit_triggered() { openTool(QStringLiteral("actionFit")); }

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
