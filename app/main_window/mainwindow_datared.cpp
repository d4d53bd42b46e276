// The data-reduction windows: the converter of Tools, and the window's side of the fit window and of the
// main window behind it.
#include "mainwindow_datared.h"
#include "mainwindow.h"

#include "app/app_host.h"
#include "fit/fit_window.h"
#include "tools/datared/datared_window.h"
#include "tools/datared/fliconverter.h"
#include "tools/sample/faces_host.h"
#include "tools/sample/faces_window.h"
#include "widgets/app_settings.h"

#include <QPointer>
#include <memory>

namespace {

class FitDataredHost : public DataredHost
{
public:
    FitDataredHost(AppHost& app, Fit_window& fit) : app(app), fit(&fit) {}

    const App_settings& preferences() const override { return app.preferences(); }
    PhaseView phases() const override { return app.phaseList(); }
    int currentPhase() const override { return app.currentPhase(); }
    ModelNotifier& modelNotifier() override { return app.modelNotifier(); }
    MainValues mainValues() const override { return fit ? fit->mainValues() : MainValues{}; }
    Instrument instrument() const override { return app.preferences().instrument; }
    QWidget* openFaces(QWidget* parent, std::function<void()> onAccepted) override
    {
        // The editor's host lives exactly as long as the editor.
        std::unique_ptr<FacesHost> faces = facesHostOf(app);
        auto* editor = new Faces_window(*faces, QStringLiteral("datared"), std::move(onAccepted), parent);
        FacesHost* owned = faces.release();
        QObject::connect(editor, &QObject::destroyed, [owned] { delete owned; });
        editor->show();
        editor->raise();
        editor->activateWindow();
        return editor;
    }
    QString dataFileName() const override { return fit ? fit->lastIntensityFile() : QString(); }
    void setDataFileName(const QString& file) override
    {
        if (fit) fit->setLastIntensityFile(file);
    }
    void takeMergedData(const QString& kind, const QString& file, std::vector<Rawdata*> records) override
    {
        if (fit) {
            fit->setcoltoint(kind, file, std::move(records));
            return;
        }
        for (Rawdata* r : records)
            delete r;
    }
    void reductionClosed(const QString& kind) override
    {
        if (!fit) return;
        fit->enableLoadButton(kind);
        fit->raise();
    }

private:
    AppHost& app;
    // The data-reduction window is the fit window's child and is deleted before it (windowlife), but a
    // window on its way out must not reach one that has gone.
    QPointer<Fit_window> fit;
};

} // namespace

QWidget* openDataReduction(Fit_window* fit, const QString& kind, const Dataset& records, const QString& file,
                           bool inNoFile)
{
    AppHost* app = fit ? appHostOf(fit) : nullptr;
    if (!app) return nullptr;
    auto* w = new Datared_window(fit, kind, records, file, std::make_unique<FitDataredHost>(*app, *fit));
    if (inNoFile) w->holdArrivedRecords();
    return w;
}

// The converter's dialogs start at the stored fit setup's polarimetry file.
void MainWindow::addDataWindows(toolwindows::Factories& table)
{
    table.add({QStringLiteral("action_fli_file_2"), toolwindows::Instances::RaiseOpen,
               [this](QWidget*, int) {
                   auto* w = new FliConverter(this, project.fliFile());
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               {}});
}
