// The sample windows' launchers and what they read of the main window (SampleHost).
#include "mainwindow.h"

#include "model/magmode.h"
#include "tools/sample/domain_window.h"
#include "tools/sample/faces_host.h"
#include "tools/sample/faces_window.h"
#include "tools/sample/sample_host.h"
#include "tools/sample/sampleinfo_window.h"

class MainWindow::MainWindowSampleHost : public SampleHost
{
public:
    explicit MainWindowSampleHost(MainWindow& m) : mw(m) {}
    QString sampleFileName() const override { return mw.project.fileName(); }
    const ErrorPos& fitResults() const override { return mw.project.fitResults(); }
    void forgetFitResults() override
    {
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
        o.useMultipolesWithInts = mw.settings.useMultipolesWithInts;
        for (const fitparams::PhaseBlock& b : mw.project.fitLayout())
            o.layout.push_back({b.first, b.total, b.nuclear});
        return o;
    }
    FacesOpener facesOpener() const override
    {
        if (mw.facesWindowOpener) return mw.facesWindowOpener;
        MainWindow* main = &mw;
        // The editor's host lives exactly as long as the editor.
        return [main](QWidget* parent, std::function<void()> onAccepted) -> QWidget* {
            std::unique_ptr<FacesHost> faces = facesHostOf(*main);
            auto* editor = new Faces_window(*faces, QStringLiteral("sampleinfo"), std::move(onAccepted), parent);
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

// One summary at a time, of the phase shown when it opens; a request while it is open only raises it.
void MainWindow::on_actionSample_info_triggered()
{
    if (sampleInfoWindow) {
        sampleInfoWindow->raise();
        return;
    }
    sampleInfoWindow = new SampleInfo_window(this, getCurrentPhase(), std::make_unique<MainWindowSampleHost>(*this));
    sampleInfoWindow->setAttribute(Qt::WA_DeleteOnClose);
    sampleInfoWindow->show();
    sampleInfoWindow->raise();
    sampleInfoWindow->activateWindow();
}

// One domains window at a time, on copies of every phase taken when it opens, showing the first phase.
void MainWindow::on_actionMagnetic_domains_triggered()
{
    if (domainWindow) {
        domainWindow->raise();
        return;
    }
    domainWindow = new Domain_window(this, std::make_unique<MainWindowSampleHost>(*this));
    domainWindow->setAttribute(Qt::WA_DeleteOnClose);
    domainWindow->show();
    domainWindow->raise();
    domainWindow->activateWindow();
    const MagMode& first = *project.phases().front();
    domainWindow->disp_kvecs(first.propagationVectorStar);
    domainWindow->disp_dom(first.magneticDomains);
    domainWindow->disp_twin(first.twins);
}
