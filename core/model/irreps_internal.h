#pragma once

// Constants and small helpers shared by the stages of the representation analysis.

#include <Eigen/Core>
#include <cmath>
#include <complex>
#include <vector>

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
