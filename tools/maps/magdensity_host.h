#pragma once

#include <Eigen/Dense>
#include <QString>

// What the magnetisation-density window needs of the main window beyond AppHost: the vertical sample
// axis and the orientation matrix (the field direction of the measured data), and the stored fit setup's
// intensity file, where "Load data" starts. The main window gives each window an implementation.
class MagDensityHost
{
public:
    virtual ~MagDensityHost() = default;
    virtual Eigen::Vector3d verticalSampleAxis() const = 0; // reciprocal-lattice components
    virtual Eigen::Matrix3d orientationMatrix() const = 0;  // all zero when none is set
    virtual QString intensityFile() const = 0;
};
