#pragma once

// What the sample windows' tests open them on: a sample host over a ProjectHost's document, read as the
// main window reads its own (file name, last fit, fit options), with the crystal-faces editor as the main
// window opens it unless a test hands another opener; and the bcc iron phase the tests type.
#include "model/errorpos.h"
#include "project_host.h"
#include "tools/sample/faces_host.h"
#include "tools/sample/faces_window.h"
#include "tools/sample/sample_host.h"

#include <functional>
#include <memory>

class DocumentSampleHost : public SampleHost
{
public:
    explicit DocumentSampleHost(ProjectHost& d, FacesOpener opener = {}) : doc(d), faces(std::move(opener)) {}
    QString sampleFileName() const override { return doc.project.fileName(); }
    const ErrorPos& fitResults() const override { return doc.project.fitResults(); }
    void forgetFitResults() override
    {
        doc.project.edit(
            [](Project::Contents& m, ModelChange& change, QString*) {
                m.fitResults = ErrorPos();
                change.merge(ModelChange::of(ModelChange::FitResults));
                return true;
            },
            nullptr, Project::Mark::Keep);
    }
    samplereport::FitOptions fitOptions() const override
    {
        samplereport::FitOptions o;
        o.refineNuclear = doc.project.refineNuclear();
        o.refineFlippingRatios = doc.project.refineFlippingRatios();
        o.useMultipoles = doc.project.useMultipoles();
        o.useMultipolesWithInts = doc.settings.useMultipolesWithInts;
        for (const fitparams::PhaseBlock& b : doc.project.fitLayout())
            o.layout.push_back({b.first, b.total, b.nuclear});
        return o;
    }
    FacesOpener facesOpener() const override
    {
        if (faces) return faces;
        ProjectHost* d = &doc;
        // The editor's host lives exactly as long as the editor.
        return [d](QWidget* parent, std::function<void()> onAccepted) -> QWidget* {
            std::unique_ptr<FacesHost> host = facesHostOf(*d);
            auto* editor =
                new Faces_window(*host, QStringLiteral("sampleinfo"), std::move(onAccepted), parent);
            FacesHost* owned = host.release();
            QObject::connect(editor, &QObject::destroyed, [owned] { delete owned; });
            editor->show();
            return editor;
        };
    }

private:
    ProjectHost& doc;
    FacesOpener faces;
};

// Bcc iron as typed into the panels and applied: Im-3m, a = 2.8665 angstrom, Fe at the origin with B 0.35,
// propagation vector k; committed into phase `index` (one past the last adds a phase). Empty when done.
inline QString commitBccIron(ProjectHost& doc, const Eigen::Vector3d& k = Eigen::Vector3d::Zero(),
                             int index = 0, double a = 2.8665)
{
    phaseedit::PhaseEdit record =
        doc.recordOfGroup(QStringLiteral("Im-3m"), (structurecalc::Cell() << a, a, a, 90, 90, 90).finished());
    record.k = k;
    record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Eigen::Vector3d::Zero(), 0.35)};
    return doc.commitPhase(record, index);
}

// Runs `change` on the document's fit results and setup, as a fit accepted or a file read stores them.
inline void storeFit(ProjectHost& doc, const std::function<void(Project::Contents&)>& change)
{
    doc.project.edit(
        [&change](Project::Contents& m, ModelChange& what, QString*) {
            change(m);
            what.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        },
        nullptr, Project::Mark::Keep);
}
