#pragma once

#include <Eigen/Dense>

// What the reflection-list windows need of the main window beyond AppHost: the orientation matrix, the
// stored vertical sample axis and the field direction of the flipping ratios. The main window gives each
// generator an implementation when it opens it.
class ReflistHost
{
public:
    virtual ~ReflistHost() = default;
    // UB (all zero when none is set).
    virtual Eigen::Matrix3d orientationMatrix() const = 0;
    // Reciprocal-lattice components, as the main window stores it.
    virtual Eigen::Vector3d verticalSampleAxis() const = 0;
    // The vertical sample axis as a unit vector in direct-lattice components of the shown phase, from UB
    // (or, with UB unset, from the stored axis); zero when there is none.
    virtual Eigen::Vector3d directVerticalAxis(const Eigen::Matrix3d& UB) const = 0;
};
