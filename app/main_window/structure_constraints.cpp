// The stored fit constraints follow the edits of the structure editor (rules in constraint_upkeep.h).
#include "mainwindow.h"

#include "app/document/constraint_upkeep.h"

#include "model/magmode.h"

#include <algorithm>
#include <memory>

// Turns an edit described by text into a request and runs it as one project edit. An unknown
// reason or a phase index past the end returns four zeros before any edit is opened.
Eigen::Vector4i MainWindow::updateFitConstraints(QString reason, int siteIndex, int magneticSiteIndex,
                                                 int phaseIndex)
{
    constraintupkeep::Request request;
    if (!constraintupkeep::editFromReason(reason, request.edit)) return Eigen::Vector4i::Zero();
    request.phase = currentPhase();
    request.site = siteIndex;
    request.magneticSite = magneticSiteIndex;
    if (phaseIndex >= int(project.phases().size())) return Eigen::Vector4i::Zero(); // names no phase
    // Every negative index collapses to -1, so the request carries a single value for no phase.
    request.deletedPhase = std::max(phaseIndex, -1);
    Eigen::Vector4i c = Eigen::Vector4i::Zero();
    project.edit(
        [&request, &c](Project::Contents& m, ModelChange&, QString*) {
            c = keepFitConstraints(m, request);
            return true;
        },
        nullptr, Project::Mark::Keep);
    return c;
}

// Works on contents already open for editing, so a caller can make it part of a larger edit. The
// result holds, in order, deleted, modified, domains deleted and twins deleted.
Eigen::Vector4i MainWindow::keepFitConstraints(Project::Contents& m, const constraintupkeep::Request& request,
                                               std::vector<int>* changedPhases)
{
    // One row list per phase, whatever a reader left.
    if (m.fitConstraints.size() < m.phases.size()) m.fitConstraints.resize(m.phases.size());
    // Shared copies: only a list the upkeep writes is copied.
    const std::vector<std::vector<QStringList>> rowsBefore = m.fitConstraints;
    // Links are saved before the update because it may rewrite them. A null phase gets an empty
    // map, which keeps the positions equal to the phase indices.
    std::vector<QMap<QString, QPair<int, int>>> linksBefore;
    linksBefore.reserve(m.phases.size());
    for (const std::unique_ptr<MagMode>& p : m.phases)
        linksBefore.push_back(p ? p->constraintLinks : QMap<QString, QPair<int, int>>());
    const constraintupkeep::Counts c =
        constraintupkeep::update(m.fitConstraints, Project::writablePhases(m), request);
    if (changedPhases && c.total() > 0)
        for (std::size_t i = 0; i < m.phases.size(); ++i) {
            // A phase is listed once if its links or its rows differ, even when both do.
            const bool links = m.phases[i] && m.phases[i]->constraintLinks != linksBefore[i];
            if (links || m.fitConstraints[i] != rowsBefore[i]) changedPhases->push_back(int(i));
        }
    return Eigen::Vector4i(c.deleted, c.modified, c.domainsDeleted, c.twinsDeleted);
}
