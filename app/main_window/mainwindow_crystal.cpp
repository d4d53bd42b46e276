// The crystallographic tools' launchers and what the tool windows read of the main window (CrystalHost).
#include "mainwindow.h"

#include "tools/crystal/crystal_host.h"
#include "tools/crystal/crystalcalculator.h"
#include "tools/crystal/phasetransition_window.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "view3d/glwidget.h"
#include "widgets/window_place.h"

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

// Each exists once, kept on top; a request while one is open raises it.
void MainWindow::addCrystalWindows(toolwindows::Factories& table)
{
    using toolwindows::Instances;
    auto onTop = [](QWidget* w) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        windowplace::keepOnTop(*w);
        return w;
    };
    // The calculator follows the shown phase, UB and the instrument.
    table.add({QStringLiteral("actionCrystal_calculator"), Instances::RaiseOpen,
               [this, onTop](QWidget*, int) {
                   auto* w = new CrystalCalculator(this, std::make_unique<MainWindowCrystalHost>(*this));
                   w->setWindowTitle(tr("Crystal calculator"));
                   return onTop(w);
               },
               {}});
    // The tables window is bound to the phase shown when it opens; closed, it is gone.
    table.add({QStringLiteral("actionSpace_group_tables"), Instances::RaiseOpen,
               [this, onTop](QWidget*, int) {
                   return onTop(new SpaceGroupInfo_window(this, magneticSpaceGroups,
                                                          std::make_unique<MainWindowCrystalHost>(*this)));
               },
               {}});
    // The plotter follows the model: the apply step and every model change recompute it.
    table.add({QStringLiteral("actionPhase_transitions"), Instances::RaiseOpen,
               [this, onTop](QWidget*, int) {
                   return onTop(new PhaseTransition_window(this, std::make_unique<MainWindowCrystalHost>(*this)));
               },
               {}});
}

void MainWindow::on_actionCrystal_calculator_triggered() { openTool(QStringLiteral("actionCrystal_calculator")); }

void MainWindow::on_actionSpace_group_tables_triggered() { openTool(QStringLiteral("actionSpace_group_tables")); }

void MainWindow::on_actionPhase_transitions_triggered() { openTool(QStringLiteral("actionPhase_transitions")); }
