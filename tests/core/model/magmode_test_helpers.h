#pragma once

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <vector>

#include "model/atominfo.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

namespace magmode_test {

constexpr double kTwoPi = 2.0 * 3.141592653589793;

// The phase factor of a fraction of a full turn.
inline std::complex<double> e(double turns)
{
    return std::exp(std::complex<double>(0.0, kTwoPi * turns));
}

inline Eigen::Matrix3d mat(double a00, double a01, double a02, double a10, double a11, double a12, double a20,
                           double a21, double a22)
{
    Eigen::Matrix3d m;
    m << a00, a01, a02, a10, a11, a12, a20, a21, a22;
    return m;
}

// Where a domain x -> R x + t carries a propagation vector: reciprocal components turn by R^-T (the inverse
// named apart, where GCC sees the one expression as reading an uninitialised value).
inline Eigen::Vector3d turnedK(const Eigen::Matrix3d& R, const Eigen::Vector3d& k)
{
    const Eigen::Matrix3d inverse = R.inverse();
    return inverse.transpose() * k;
}

inline Eigen::Vector3d reduced(Eigen::Vector3d t)
{
    for (int i = 0; i < 3; ++i) {
        t[i] -= std::floor(t[i]);
        if (std::abs(t[i] - 1.0) < 1e-9 || std::abs(t[i]) < 1e-9) t[i] = 0.0;
    }
    return t;
}

// Closes a set of generators (rotation, translation) into the full group, translations modulo 1,
// identity first, products in breadth-first order.
inline std::vector<Symmetry_operator>
closeGroup(const std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>>& generators)
{
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> group{
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}};
    auto known = [&group](const Eigen::Matrix3d& R, const Eigen::Vector3d& t) {
        for (const auto& g : group)
            if ((g.first - R).norm() < 1e-9 && (g.second - t).norm() < 1e-9) return true;
        return false;
    };
    for (size_t i = 0; i < group.size() && group.size() < 400; ++i) {
        for (const auto& gen : generators) {
            const Eigen::Matrix3d R = gen.first * group[i].first;
            const Eigen::Vector3d t = reduced(gen.first * group[i].second + gen.second);
            if (!known(R, t)) group.push_back({R, t});
        }
    }
    std::vector<Symmetry_operator> ops;
    for (const auto& g : group)
        ops.push_back(Symmetry_operator(g.first, g.second, 1));
    return ops;
}

// Sets the cell constants (angles in degrees) and the derived reciprocal metric.
inline void setCell(MagMode& p, double a, double b, double c, double alpha, double beta, double gamma)
{
    p.setCell(a, b, c, alpha, beta, gamma);
}

inline AtomInfo* newAtom(const std::string& label, const Eigen::Vector3d& position)
{
    return new AtomInfo(label, position, 1.0, 0.0, 1.0, 0.5);
}

} // namespace magmode_test
