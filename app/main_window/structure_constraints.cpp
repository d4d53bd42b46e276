// The stored fit constraints follow the edits of the structure editor (rules in constraint_upkeep.h).
#include "mainwindow.h"

#include "app/document/constraint_upkeep.h"

#include <algorithm>

Eigen::Vector4i MainWindow::updateFitConstraints(QString reason, int siteIndex, int magneticSiteIndex,
                                                 int phaseIndex)
{
    constraintupkeep::Request request;
    if (!constraintupkeep::editFromReason(reason, request.edit)) return Eigen::Vector4i::Zero();
    request.phase = currentPhase();
    request.site = siteIndex;
    request.magneticSite = magneticSiteIndex;
    if (phaseIndex >= int(project.phases().size())) return Eigen::Vector4i::Zero(); // names no phase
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

Eigen::Vector4i MainWindow::keepFitConstraints(Project::Contents& m, const constraintupkeep::Request& request)
{
    // One row list per phase, whatever a reader left.
    if (m.fitConstraints.size() < m.phases.size()) m.fitConstraints.resize(m.phases.size());
    const constraintupkeep::Counts c =
        constraintupkeep::update(m.fitConstraints, Project::writablePhases(m), request);
    return Eigen::Vector4i(c.deleted, c.modified, c.domainsDeleted, c.twinsDeleted);
}
