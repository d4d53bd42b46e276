// The data-reduction window's side of the fit window and of the main window behind it.
#include "mainwindow_datared.h"

#include "app/app_host.h"
#include "fit/fit_window.h"
#include "tools/datared/datared_window.h"

#include <memory>

namespace {

class FitDataredHost : public DataredHost
{
public:
    FitDataredHost(AppHost& app, Fit_window& fit) : app(app), fit(fit) {}

    App_settings& preferences() override { return app.preferences(); }
    const std::vector<MagMode*>& phases() const override { return app.phaseList(); }
    int currentPhase() const override { return app.currentPhase(); }
    MainValues mainValues() const override { return fit.mainValues(); }
    QString dataFileName() const override { return fit.lastIntFile; }
    void setDataFileName(const QString& file) override { fit.lastIntFile = file; }
    void takeMergedData(const QString& kind, const QString& file, std::vector<Rawdata*> records) override
    {
        fit.setcoltoint(kind, file, std::move(records));
    }
    void reductionClosed(const QString& kind) override
    {
        fit.enableLoadButton(kind);
        fit.raise();
    }

private:
    AppHost& app;
    // The data-reduction window is the fit window's child: the fit window outlives it.
    Fit_window& fit;
};

} // namespace

QWidget* openDataReduction(Fit_window* fit, const QString& kind, const Dataset& records, const QString& file)
{
    AppHost* app = fit ? appHostOf(fit) : nullptr;
    if (!app) return nullptr;
    return new Datared_window(fit, kind, records, file, std::make_unique<FitDataredHost>(*app, *fit));
}
