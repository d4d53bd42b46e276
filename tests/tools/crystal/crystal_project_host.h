#pragma once

// What the crystallographic windows need beyond AppHost, read from a ProjectHost: its document's UB and
// vertical axis, its preferences' instrument, the superspace table it is given (else an empty one) and a
// structure view of its own (never shown) whose scene nothing redraws: the markers land in it, no atom is
// there to pick.
#include "project_host.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "tools/crystal/crystal_host.h"
#include "view3d/glwidget.h"

#include <algorithm>
#include <memory>

// The magnetic space groups, read once for the run as the main window reads them once.
inline MagneticSpaceGroups& magneticTablesOfTheRun()
{
    static MagneticSpaceGroups tables;
    return tables;
}

// A ProjectHost whose model change, when it changes the shown phase, commits that phase's own record
// again in the same signal, as the main window's does through its panels: the Wyckoff positions and the
// cells follow the new operations.
class ShownPhaseHost : public ProjectHost
{
public:
    bool changeModel(const ModelEdit& edit, QString* why = nullptr) override
    {
        ModelNotifier::Batch oneSignal(project.notifier());
        bool shownChanged = false;
        const bool done = ProjectHost::changeModel(
            [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* reason) {
                if (!edit(phases, changed, reason)) return false;
                shownChanged = std::find(changed.begin(), changed.end(), shown) != changed.end();
                return true;
            },
            why);
        if (!done || !shownChanged) return done;
        project.edit([this](Project::Contents& m, ModelChange& change, QString*) {
            MagMode& phase = *m.phases[std::size_t(shown)];
            phaseedit::Surroundings around;
            around.elements = &m.userDefinedElements;
            around.wavelength = m.wavelength;
            around.verticalAxis = m.verticalSampleAxis;
            const phaseedit::PhaseEdit record = phaseedit::recordOf(phase, around);
            if (!phaseedit::check(record, phaseedit::holdsSites(record, phase)).isEmpty()) return false;
            phaseedit::commit(phase, record, {&m.userDefinedElements, &magneticTablesOfTheRun()});
            change.merge(ModelChange::ofPhases({shown}));
            return true;
        });
        return true;
    }
};

class ProjectCrystalHost : public CrystalHost
{
public:
    // `table`, when given, is the superspace table in place of the empty one.
    explicit ProjectCrystalHost(ProjectHost& h, MagneticSuperSpaceGroups* given = nullptr)
        : host(h), table(given)
    {
    }
    Eigen::Matrix3d orientationMatrix() const override { return host.project.orientationMatrix(); }
    Eigen::Matrix3d instrumentTransformation() const override { return host.settings.instrument.trans; }
    Eigen::Vector3d verticalSampleAxis() const override { return host.project.verticalSampleAxis(); }
    GLWidget& structureView() override
    {
        if (!view) view = std::make_unique<GLWidget>();
        return *view;
    }
    void redrawStructure() override { ++redraws; }
    MagneticSuperSpaceGroups& superSpaceGroups() override { return table ? *table : superSpace; }

    int redraws = 0;

private:
    ProjectHost& host;
    MagneticSuperSpaceGroups* table;
    MagneticSuperSpaceGroups superSpace;
    std::unique_ptr<GLWidget> view;
};
