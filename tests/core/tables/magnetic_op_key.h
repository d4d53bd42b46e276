#pragma once

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <tuple>

// Comparable key of one operation, for set comparisons of whole groups:
// (rotation row by row, translation in 24ths in [0, 24), time reversed).
using OpKey = std::tuple<std::array<int, 9>, std::array<int, 3>, bool>;

inline OpKey keyOf(const Eigen::Matrix3d& r, const Eigen::Vector3d& t, int timeReversal)
{
    std::array<int, 9> rot{};
    for (int i = 0; i < 9; ++i)
        rot[i] = static_cast<int>(std::lround(r(i / 3, i % 3)));
    std::array<int, 3> tr{};
    for (int i = 0; i < 3; ++i) {
        const long v = std::lround(t[i] * 24.0);
        tr[i] = static_cast<int>(((v % 24) + 24) % 24);
    }
    return {rot, tr, timeReversal == -1};
}
