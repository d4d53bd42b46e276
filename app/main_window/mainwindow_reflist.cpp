// The reflection-list generator's launcher and what it reads of the main window (ReflistHost).
#include "mainwindow.h"

#include "shown_values.h"
#include "ui_mainwindow.h"

#include "tools/maps/reflist.h"
#include "tools/maps/reflist_host.h"
#include "widgets/messages.h"
#include "widgets/window_place.h"

class MainWindow::MainWindowReflistHost : public ReflistHost
{
public:
    explicit MainWindowReflistHost(MainWindow& m) : mw(m) {}
    Eigen::Matrix3d orientationMatrix() const override { return mw.project.orientationMatrix(); }
    Eigen::Vector3d verticalSampleAxis() const override { return mw.project.verticalSampleAxis(); }
    Eigen::Vector3d directVerticalAxis(const Eigen::Matrix3d& UB) const override
    {
        return mw.getDirectVerticalAxis(UB);
    }

private:
    MainWindow& mw;
};

// A new generator per request, preset from the model as the apply step leaves it; earlier ones stay open.
// Closed, a generator is gone with its result windows.
void MainWindow::addReflistWindows(toolwindows::Factories& table)
{
    table.add({QStringLiteral("actionReflection_list"), toolwindows::Instances::NewEach,
               [this](QWidget*, int) {
                   auto* generator = new Reflist(this, std::make_unique<MainWindowReflistHost>(*this));
                   generator->setAttribute(Qt::WA_DeleteOnClose);
                   windowplace::keepOnTop(*generator);
                   return generator;
               },
               [this](QWidget* generator) {
                   if (project.orientationMatrix().isZero(0))
                       messages::warn(generator, settings.instrument.scattGeom != QLatin1String("normal beam")
                                                     ? tr("UB matrix not set!\nInstrument angles are ignored and "
                                                          "polarization values cannot be calculated!")
                                                     : tr("UB matrix not set!\nInstrument angles are ignored!"));
               }});
}

void MainWindow::on_actionReflection_list_triggered()
{
    on_actionTest_action_triggered();
    if (shownvalues::exact(ui->lambda) == 0) {
        messages::warn(this, tr("No wavelength given!"));
        return;
    }
    openTool(QStringLiteral("actionReflection_list"));
}
