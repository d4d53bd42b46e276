#pragma once

// The data-reduction window's host over a document's host, as the program gives the fit window one: the
// document's phases and preferences, the fit window's values (the document's wavelength, orientation
// matrix and vertical axis, the instrument's axis transformation), the crystal-faces editor on the
// document. What the window hands back (the merged records, its closing, the data path) is kept in a
// record the test owns, as the window owns its host.
#include "project_host.h"

#include "fit/datasets/rawdata.h"
#include "tools/datared/datared_host.h"
#include "tools/sample/faces_host.h"
#include "tools/sample/faces_window.h"
#include "widgets/app_settings.h"

#include <QString>
#include <memory>
#include <vector>

// What the window handed its host.
struct DataredHanded
{
    QString dataFile;            // the remembered path of the last data file
    QString kind, file;          // of the merged records taken
    Dataset merged;              // their copies
    int takes = 0;               // how often merged records were handed back
    std::vector<QString> closed; // the kinds of the windows that closed
};

class DocumentDataredHost : public DataredHost
{
public:
    DocumentDataredHost(ProjectHost& app, DataredHanded& handed) : app(app), handed(handed) {}

    const App_settings& preferences() const override { return app.preferences(); }
    PhaseView phases() const override { return app.phaseList(); }
    int currentPhase() const override { return app.currentPhase(); }
    ModelNotifier& modelNotifier() override { return app.modelNotifier(); }
    MainValues mainValues() const override
    {
        // As the main window gives the fit window its data-set defaults, with the fit window's phases.
        MainValues v;
        v.wavelength = app.project.wavelength();
        v.orientationMatrix = app.project.orientationMatrix();
        v.verticalSampleAxis = app.project.verticalSampleAxis();
        if (!app.settings.instrument.trans.isZero()) v.axisTransform = app.settings.instrument.trans;
        const PhaseView list = app.phaseList();
        v.firstPhase = list.front();
        v.currentPhase = list[std::size_t(std::clamp(app.currentPhase(), 0, int(list.size()) - 1))];
        return v;
    }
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
    QString dataFileName() const override { return handed.dataFile; }
    void setDataFileName(const QString& file) override { handed.dataFile = file; }
    void takeMergedData(const QString& kind, const QString& file, std::vector<Rawdata*> records) override
    {
        handed.kind = kind;
        handed.file = file;
        handed.merged.clear();
        for (Rawdata* r : records) {
            if (r) handed.merged.push_back(*r);
            delete r;
        }
        ++handed.takes;
    }
    void reductionClosed(const QString& kind) override { handed.closed.push_back(kind); }

private:
    ProjectHost& app;
    DataredHanded& handed;
};
