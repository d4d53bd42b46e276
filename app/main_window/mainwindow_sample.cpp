// The sample windows' launchers and what they read of the main window (SampleHost).
#include "mainwindow.h"

#include "model/magmode.h"
#include "tools/sample/domain_window.h"
#include "tools/sample/faces_host.h"
#include "tools/sample/faces_window.h"
#include "tools/sample/sample_host.h"
#include "tools/sample/sampleinfo_window.h"

// Gives the sample windows their view of the main window, and registers and opens those windows.
// addSampleWindows stores a factory for each action name, and the triggered slots pass the same
// name to openTool. Each factory hands its window a host of its own, which holds only a reference
// to the main window and asks the project anew at each call, so the main window must outlive it.
class MainWindow::MainWindowSampleHost : public SampleHost
{
public:
    explicit MainWindowSampleHost(MainWindow& m) : mw(m) {}
    QString sampleFileName() const override { return mw.project.fileName(); }
    const ErrorPos& fitResults() const override { return mw.project.fitResults(); }
    void forgetFitResults() override
    {
        // The edit puts a default ErrorPos in place of the results and merges FitResults into the
        // change, so the edit itself says what it touched.
        mw.project.edit([](Project::Contents& m, ModelChange& change, QString*) {
            m.fitResults = ErrorPos();
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        }, nullptr, Project::Mark::Keep);
    }
    samplereport::FitOptions fitOptions() const override
    {
        samplereport::FitOptions o;
        o.refineNuclear = mw.project.refineNuclear();
        o.refineFlippingRatios = mw.project.refineFlippingRatios();
        o.useMultipoles = mw.project.useMultipoles();
        // This one flag comes from the settings; the others come from the project.
        o.useMultipolesWithInts = mw.settings.useMultipolesWithInts;
        // The blocks keep the order of fitLayout, one entry for each.
        for (const fitparams::PhaseBlock& b : mw.project.fitLayout())
            o.layout.push_back({b.first, b.total, b.nuclear});
        return o;
    }
    FacesOpener facesOpener() const override
    {
        if (mw.facesWindowOpener) return mw.facesWindowOpener;
        // The opener captures the main window, not this host, so it still works once the host is
        // gone.
        MainWindow* main = &mw;
        // The editor's host lives exactly as long as the editor.
        return [main](QWidget* parent, std::function<void()> onAccepted) -> QWidget* {
            std::unique_ptr<FacesHost> faces = facesHostOf(*main);
            auto* editor = new Faces_window(*faces, QStringLiteral("sampleinfo"), std::move(onAccepted), parent);
            // The editor takes its host by reference, so someone else must own it. The unique_ptr
            // does until the constructor has returned; then the destroyed signal takes over.
            // QObject's destructor emits it after the editor's own destructor has run, so the host
            // is still there for that.
            FacesHost* owned = faces.release();
            QObject::connect(editor, &QObject::destroyed, [owned] { delete owned; });
            editor->show();
            editor->raise();
            editor->activateWindow();
            return editor;
        };
    }

private:
    MainWindow& mw;
};

void MainWindow::addSampleWindows(toolwindows::Factories& table)
{
    using toolwindows::Instances;
    // One summary at a time, of the phase shown when it opens; a request while it is open only raises it.
    table.add({QStringLiteral("actionSample_info"), Instances::RaiseOpen,
               [this](QWidget*, int) {
                   auto* w = new SampleInfo_window(this, getCurrentPhase(), std::make_unique<MainWindowSampleHost>(*this));
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               {}});
    // One domains window at a time, on copies of every phase taken when it opens, showing the first phase.
    table.add({QStringLiteral("actionMagnetic_domains"), Instances::RaiseOpen,
               [this](QWidget*, int) {
                   auto* w = new Domain_window(this, std::make_unique<MainWindowSampleHost>(*this));
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               [this](QWidget* w) {
                   // The cast holds because the factory above makes nothing but a Domain_window.
                   auto* domains = static_cast<Domain_window*>(w);
                   // front() needs at least one phase in the project.
                   const MagMode& first = *project.phases().front();
                   domains->disp_kvecs(first.propagationVectorStar);
                   domains->disp_dom(first.magneticDomains);
                   domains->disp_twin(first.twins);
               }});
}

// The name must match the one given to the table in addSampleWindows.
void MainWindow::on_actionSample_info_triggered() { openTool(QStringLiteral("actionSample_info")); }

void MainWindow::on_actionMagnetic_domains_triggered() { openTool(QStringLiteral("actionMagnetic_domains")); }
