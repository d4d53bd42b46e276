#include "mainwindow.h"
#include "mainwindow_batch.h"
#include "mainwindow_datared.h"

#include "ui_mainwindow.h"

#include "widgets/messages.h"

#include "fit/datasets/rawdata.h"
#include "fit/fit_opening.h"
#include "fit/fit_window.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"

#include <QMessageBox>
#include <QTimer>
#include <algorithm>

// The main window's side of an open fit window.
class MainWindow::MainWindowFitHost : public FitHost
{
public:
    explicit MainWindowFitHost(MainWindow& m) : mw(m) {}

    App_settings& preferences() override { return mw.settings; }
    const std::vector<MagMode*>& phases() override { return mw.phases; }
    int currentPhase() const override { return mw.getCurrentPhase(); }
    const std::vector<PowderPattern*>& patterns() override { return mw.powderPatterns; }
    QString openDirectory() const override { return mw.opendir; }

    MainValues dataSetDefaults() const override
    {
        MainValues v;
        v.wavelength = mw.wavelength;
        v.orientationMatrix = mw.orientationMatrix;
        v.verticalSampleAxis = mw.verticalSampleAxis;
        if (!mw.settings.instrument.trans.isZero()) v.axisTransform = mw.settings.instrument.trans;
        return v;
    }

    fitsession::StoredSetup storedSetup() const override
    {
        fitsession::StoredSetup s;
        s.constraints = mw.fitConstraints;
        s.fliFile = mw.fliFile;
        s.intFile = mw.intFile;
        for (const Rawdata* r : mw.fliFiles)
            if (r) s.fliFiles.push_back(*r);
        for (const Rawdata* r : mw.intFiles)
            if (r) s.intFiles.push_back(*r);
        s.refineFlippingRatios = mw.refineFlippingRatios;
        s.useMultipoles = mw.useMultipoles;
        s.refineNuclear = mw.refineNuclear;
        s.purelyMagnetic = mw.purelyMagnetic;
        s.fitWeight = mw.fitWeight;
        std::copy(std::begin(mw.fitWeights), std::end(mw.fitWeights), std::begin(s.weights));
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
        const fitsession::StoredSetup& s = h.setup;
        mw.fitConstraints = s.constraints;
        mw.fliFile = s.fliFile;
        mw.intFile = s.intFile;
        replaceRecords(mw.fliFiles, s.fliFiles);
        replaceRecords(mw.intFiles, s.intFiles);
        mw.refineFlippingRatios = s.refineFlippingRatios;
        mw.useMultipoles = s.useMultipoles;
        mw.refineNuclear = s.refineNuclear;
        mw.purelyMagnetic = s.purelyMagnetic;
        mw.fitWeight = s.fitWeight;
        std::copy(std::begin(s.weights), std::end(s.weights), std::begin(mw.fitWeights));
        for (PowderPattern* p : mw.powderPatterns)
            delete p;
        mw.powderPatterns.clear();
        for (auto& p : h.patterns)
            mw.powderPatterns.push_back(p.release());
    }

    void takeFitResults(const ErrorPos& results, const std::vector<fitparams::PhaseBlock>& layout) override
    {
        // The exports and the sample file read the record through the run's blocks: nothing of the
        // phases changes.
        mw.fitResults = results;
        mw.fitLayout = layout;
    }

    const std::vector<ErrorPos>& batchFitResults() const override { return mw.batchFitResults; }
    void clearBatchFitResults() override { mw.batchFitResults.clear(); }

    QString fitRefusal() const override { return batchRunRefusesFit(mw); }
    void fitWindowClosed() override { mw.fitWindow = nullptr; }

private:
    static void replaceRecords(std::vector<Rawdata*>& list, const std::vector<Rawdata>& records)
    {
        for (Rawdata* r : list)
            delete r;
        list.clear();
        for (const Rawdata& r : records)
            list.push_back(new Rawdata(r));
    }

    MainWindow& mw;
};

void MainWindow::on_actionFit_triggered()
{
    if (const QString held = batchRunRefusesFit(*this); !held.isEmpty()) return messages::warn(this, held);
    // The wavelength box commits to the model as it is edited, so the model's value is what it shows.
    const fitopening::Refusal r =
        fitopening::check(wavelength, settings.instrument.scattGeom, orientationMatrix);
    if (r.refused) {
        QMessageBox::warning(this, r.title, r.text);
        return;
    }
    if (fitWindow) {
        fitWindow->raise();
        fitWindow->activateWindow();
        return;
    }
    // Integration files, flipping-ratio lists and corrected sets are reduced before they join the fit
    // (a factory set already, a test's, stays).
    if (!Fit_window::dataReductionFactory) Fit_window::dataReductionFactory = openDataReduction;
    auto host = std::make_unique<MainWindowFitHost>(*this);
    fitWindow = fitWindowMaker ? fitWindowMaker(this, std::move(host)) : new Fit_window(this, std::move(host));
    fitWindow->show();
    fitWindow->raise();
    fitWindow->activateWindow();
    QCoreApplication::processEvents();
    if (structureView) structureView->resetView();
}

// The settings dialog has set the stored patterns already; an open fit window's copies follow.
void MainWindow::setFitPatternOptions(const PatternOptions& options)
{
    if (fitWindow)
        fitWindow->setPatternOptions(options.constrainLattice, options.constrainPropagationVector,
                                     options.peakProfileRange, options.calcPatternExcluded);
}

void MainWindow::disableFitBVcoefficients()
{
    if (fitWindow) fitWindow->disableBVcoefficients(fitWindow->shownPhase());
}
