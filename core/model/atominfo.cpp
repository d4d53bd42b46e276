/*
 * Builds an atom from its label, position, scattering length, occupancy and B; the other members
 * keep the header's defaults.
 */
#include "atominfo.h"

// The zero multipole model is spelled out here because that member has no initializer in the
// class.
AtomInfo::AtomInfo(const std::string& label, const Eigen::Vector3d& position, double scatteringLengthRe,
                   double scatteringLengthIm, double occupancy, double B)
    : scatteringLengthRe(scatteringLengthRe), scatteringLengthIm(scatteringLengthIm), occupancy(occupancy),
      B(B), position(position), label(label),
      multipoles(Multipoles(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(),
                            Eigen::Matrix<double, 5, 1>::Zero(), Eigen::Matrix<double, 7, 1>::Zero(),
                            Eigen::Matrix<double, 9, 1>::Zero(), Eigen::Matrix<double, 6, 1>::Zero(),
                            Eigen::Matrix<double, 6, 1>::Zero()))
{
}
