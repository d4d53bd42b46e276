// The stored fit constraints follow the edits of the structure editor (rules in constraint_upkeep.h).
#include "mainwindow.h"

#include "constraint_upkeep.h"

#include <algorithm>

Eigen::Vector4i MainWindow::updateFitConstraints(QString reason, int siteIndex, int magneticSiteIndex,
                                                 int phaseIndex)
{
    constraintupkeep::Request request;
    if (!constraintupkeep::editFromReason(reason, request.edit)) return Eigen::Vector4i::Zero();
    request.phase = currentPhase();
    request.site = siteIndex;
    request.magneticSite = magneticSiteIndex;
    if (phaseIndex >= int(phases.size())) return Eigen::Vector4i::Zero(); // names no phase
    request.deletedPhase = std::max(phaseIndex, -1);
    // One row list per phase, whatever a reader left.
    if (fitConstraints.size() < phases.size()) fitConstraints.resize(phases.size());
    const constraintupkeep::Counts c = constraintupkeep::update(fitConstraints, phases, request);
    return Eigen::Vector4i(c.deleted, c.modified, c.domainsDeleted, c.twinsDeleted);
}
