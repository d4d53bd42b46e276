#include "mainwindow.h"

#include "shown_values.h"

#include "ui_mainwindow.h"

#include "app/messages.h"

#include "fit/datasets/rawdata.h"
#include "fit/fit_opening.h"
#include "fit/fit_window.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"

#include <QMessageBox>
#include <QTimer>

namespace {

// The main window's side of an open fit window.
class MainWindowFitHost : public FitHost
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
        return s;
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
        for (PowderPattern* p : mw.powderPatterns)
            delete p;
        mw.powderPatterns.clear();
        for (auto& p : h.patterns)
            mw.powderPatterns.push_back(p.release());
        // The panels first show the written phase: the apply step reads them back into the model, and
        // would otherwise put the values shown before the fit over the accepted ones.
        const int shown = mw.currentPhase();
        if (shown >= 0 && shown < int(mw.phases.size()))
            mw.on_modnum_valueChanged(shown + 1);
        else
            mw.applyModel();
    }

    void takeFitResults(const ErrorPos& results, const std::vector<MagMode*>& laidOut) override
    {
        // The record indexes the run's layout: the phases take its counts so that the exports and the
        // sample file find each phase's entries.
        for (std::size_t i = 0; i < mw.phases.size() && i < laidOut.size(); ++i) {
            MagMode& to = *mw.phases[i];
            const MagMode& from = *laidOut[i];
            to.firstParameterIndex = from.firstParameterIndex;
            to.totalParameterCount = from.totalParameterCount;
            to.nuclearParameterCount = from.nuclearParameterCount;
            to.formFactorParameterCount = from.formFactorParameterCount;
            to.structureParameterCount = from.structureParameterCount;
            to.magneticParameterCount = from.magneticParameterCount;
        }
        mw.fitResults = results;
    }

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

} // namespace

void MainWindow::on_actionFit_triggered()
{
    // The check is of what the wavelength box shows, which the model follows as it is edited.
    wavelength = shownvalues::exact(ui->lambda);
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
    fitWindow = new Fit_window(this, std::make_unique<MainWindowFitHost>(*this));
    fitWindow->show();
    fitWindow->raise();
    fitWindow->activateWindow();
    QCoreApplication::processEvents();
    if (structureView) structureView->resetView();
}

bool MainWindow::refuseWhileFitting()
{
    if (!fitWindow || !fitWindow->fitRunning()) return false;
    messages::warn(this, tr("A refinement is running: stop it in the fit window before changing the model."));
    return true;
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
    if (fitWindow) fitWindow->disableBVcoefficients(fitWindow->currentPhase);
}
