// The crystallographic tools' launchers and what the tool windows read of the main window (CrystalHost).
#include "mainwindow.h"

#include "tools/crystal/crystal_host.h"
#include "tools/crystal/crystalcalculator.h"
#include "tools/crystal/phasetransition_window.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "view3d/glwidget.h"

class MainWindow::MainWindowCrystalHost : public CrystalHost
{
public:
    explicit MainWindowCrystalHost(MainWindow& m) : mw(m) {}
    Eigen::Matrix3d orientationMatrix() const override { return mw.project.orientationMatrix(); }
    Eigen::Matrix3d instrumentTransformation() const override { return mw.settings.instrument.trans; }
    Eigen::Vector3d verticalSampleAxis() const override { return mw.project.verticalSampleAxis(); }
    GLWidget& structureView() override { return *mw.structureView; }
    void redrawStructure() override { mw.redrawStructure(); }
    MagneticSuperSpaceGroups& superSpaceGroups() override { return mw.magneticSuperSpaceGroups(); }

private:
    MainWindow& mw;
};

// The calculator takes its snapshot of the shown phase, UB and the instrument when it opens; closed, it is
// gone, and the next request takes a new one.
void MainWindow::on_actionCrystal_calculator_triggered()
{
    if (crystalCalculator) {
        crystalCalculator->raise();
        return;
    }
    crystalCalculator = new CrystalCalculator(this, std::make_unique<MainWindowCrystalHost>(*this));
    crystalCalculator->setAttribute(Qt::WA_DeleteOnClose);
    crystalCalculator->setWindowFlags(crystalCalculator->windowFlags() | Qt::WindowStaysOnTopHint);
    crystalCalculator->setWindowTitle(tr("Crystal calculator"));
    crystalCalculator->show();
    crystalCalculator->raise();
    crystalCalculator->activateWindow();
}

// The tables window is bound to the phase shown when it opens; closed, it is gone.
void MainWindow::on_actionSpace_group_tables_triggered()
{
    if (spaceGroupInfoWindow) {
        spaceGroupInfoWindow->raise();
        return;
    }
    spaceGroupInfoWindow = new SpaceGroupInfo_window(this, magneticSpaceGroups, std::make_unique<MainWindowCrystalHost>(*this));
    spaceGroupInfoWindow->setAttribute(Qt::WA_DeleteOnClose);
    spaceGroupInfoWindow->setWindowFlags(spaceGroupInfoWindow->windowFlags() | Qt::WindowStaysOnTopHint);
    spaceGroupInfoWindow->show();
    spaceGroupInfoWindow->raise();
    spaceGroupInfoWindow->activateWindow();
}

// The plotter follows the model: the apply step and every model change recompute it.
void MainWindow::on_actionPhase_transitions_triggered()
{
    if (phaseTransitionWindow) {
        phaseTransitionWindow->raise();
        return;
    }
    phaseTransitionWindow = new PhaseTransition_window(this, std::make_unique<MainWindowCrystalHost>(*this));
    phaseTransitionWindow->setAttribute(Qt::WA_DeleteOnClose);
    phaseTransitionWindow->setWindowFlags(phaseTransitionWindow->windowFlags() | Qt::WindowStaysOnTopHint);
    phaseTransitionWindow->show();
    phaseTransitionWindow->raise();
    phaseTransitionWindow->activateWindow();
}
