// The magnetisation-density maps' launcher and what their windows read of the main window.
#include "mainwindow.h"

#include "tools/maps/magdensity_host.h"
#include "tools/maps/magdensity_window.h"
#include "widgets/messages.h"

class MainWindow::MainWindowDensityHost : public MagDensityHost
{
public:
    explicit MainWindowDensityHost(MainWindow& m) : mw(m) {}
    Eigen::Vector3d verticalSampleAxis() const override { return mw.project.verticalSampleAxis(); }
    Eigen::Matrix3d orientationMatrix() const override { return mw.project.orientationMatrix(); }
    QString intensityFile() const override { return mw.project.intFile(); }

private:
    MainWindow& mw;
};

// A new window per request, from the model as the apply step leaves it.
void MainWindow::addDensityWindows(toolwindows::Factories& table)
{
    table.add({QStringLiteral("actionMagnetization_density_map"), toolwindows::Instances::NewEach,
               [this](QWidget*, int) {
                   auto* w = new MagDensity_window(this, std::make_unique<MainWindowDensityHost>(*this));
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               {}});
}

void MainWindow::on_actionMagnetization_density_map_triggered()
{
    on_actionTest_action_triggered();
    if (project.wavelength() == 0) {
        messages::warn(this, tr("No wavelength given!"));
        return;
    }
    openTool(QStringLiteral("actionMagnetization_density_map"));
}
