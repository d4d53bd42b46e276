#pragma once

#include <Eigen/Dense>

// A matrix acting on fractional components, re-expressed for moment components along the unit cell axes
// (m = sum of mu_i a_i/|a_i|): L U L^-1 with L = diag(a, b, c). It differs from U only where an operation
// mixes axes of unequal length (a hexagonal group in an orthohexagonal cell, say). Lengths that are not
// all positive and finite leave U as it is.
inline Eigen::Matrix3d onUnitAxes(const Eigen::Matrix3d& U, const Eigen::Vector3d& lengths)
{
    if (!(lengths.minCoeff() > 0.0) || !lengths.allFinite()) return U;
    return lengths.asDiagonal() * U * lengths.cwiseInverse().asDiagonal();
}
