#pragma once

// What the crystallographic windows need beyond AppHost, read from a ProjectHost: its document's UB and
// vertical axis, its preferences' instrument and an empty superspace table. There is no structure view
// here; a window that asks for it stops the test.
#include "project_host.h"
#include "tables/magneticsuperspacegroups.h"
#include "tools/crystal/crystal_host.h"

#include <QtGlobal>

class ProjectCrystalHost : public CrystalHost
{
public:
    explicit ProjectCrystalHost(ProjectHost& h) : host(h) {}
    Eigen::Matrix3d orientationMatrix() const override { return host.project.orientationMatrix(); }
    Eigen::Matrix3d instrumentTransformation() const override { return host.settings.instrument.trans; }
    Eigen::Vector3d verticalSampleAxis() const override { return host.project.verticalSampleAxis(); }
    GLWidget& structureView() override { qFatal("no structure view on a document's host"); }
    void redrawStructure() override { ++redraws; }
    MagneticSuperSpaceGroups& superSpaceGroups() override { return superSpace; }

    int redraws = 0;

private:
    ProjectHost& host;
    MagneticSuperSpaceGroups superSpace;
};
