#pragma once

#include <Eigen/Dense>

class GLWidget;
class MagneticSuperSpaceGroups;

// What the crystallographic tool windows need of the main window beyond AppHost: the orientation matrix,
// the vertical sample axis and the instrument's axis transformation, the main structure view whose
// selection the crystal calculator copies and into whose scene it draws its markers, and the superspace
// table the space-group tables browse. The main window gives
// each window an implementation when it opens it.
class CrystalHost
{
public:
    virtual ~CrystalHost() = default;
    // UB (all zero when none is set) and T, the instrument's Busing-Levy to instrument transformation.
    virtual Eigen::Matrix3d orientationMatrix() const = 0;
    virtual Eigen::Matrix3d instrumentTransformation() const = 0;
    // Reciprocal-lattice components, as the main window stores it (not normalised).
    virtual Eigen::Vector3d verticalSampleAxis() const = 0;
    // The main 3-D view; its scene is rebuilt by redrawStructure (the shown phase's nuclear and magnetic
    // structure, the selection emptied) and then takes the markers.
    virtual GLWidget& structureView() = 0;
    virtual void redrawStructure() = 0;
    // The main window's superspace-group table, read on first use; empty when the program was built
    // without it.
    virtual MagneticSuperSpaceGroups& superSpaceGroups() = 0;
};
