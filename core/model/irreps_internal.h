#pragma once

// Constants and small helpers shared by the stages of the representation analysis.

#include <Eigen/Core>
#include <cmath>
#include <complex>
#include <vector>

#include "symmetry/symmetry_operator.h"

namespace irreps_detail {
constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-6;

// Positions and translations are compared modulo the lattice: a product that lands a rounding error
// below 1 (0.9999999999999999 for 1/3 + 2/3) is the same point as 0.
inline double latticeDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        d(i) -= std::round(d(i));
    return d.norm();
}

// One shift by a lattice vector towards the cell (a component far outside stays outside).
inline Eigen::Vector3d singleShift(Eigen::Vector3d r)
{
    for (int i = 0; i < 3; ++i) {
        if (r(i) < -kTol)
            r(i) += 1.0;
        else if (r(i) >= 0.999999)
            r(i) -= 1.0;
    }
    return r;
}

// Whether the operations hold the centring of an R lattice on hexagonal axes, (1/3, 2/3, 2/3) and
// (2/3, 1/3, 1/3), as pure translations: the lattice is read from the operations, never from the group's
// name (a magnetic symbol such as "R-3'm'" names no axes).
inline bool centredOnHexagonalAxes(const std::vector<Symmetry_operator>& ops)
{
    const Eigen::Vector3d obverse[2] = {Eigen::Vector3d(1.0, 2.0, 2.0) / 3.0, Eigen::Vector3d(2.0, 1.0, 1.0) / 3.0};
    bool held[2] = {false, false};
    for (const Symmetry_operator& op : ops) {
        if (op.timeReversal < 0) continue;
        if ((op.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > kTol) continue;
        for (int i = 0; i < 2; ++i)
            if (latticeDistance(op.translation, obverse[i]) < kTol) held[i] = true;
    }
    return held[0] && held[1];
}

// Squared-trace sum of a representation, rounded to the integer the irreducibility criterion compares
// with the group order.
inline int squaredTraceSum(const std::vector<Eigen::MatrixXcd>& rep)
{
    double s = 0;
    for (const Eigen::MatrixXcd& m : rep)
        s += std::norm(m.trace());
    return int(s + 0.5);
}
} // namespace irreps_detail
