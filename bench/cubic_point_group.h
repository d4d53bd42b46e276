#pragma once

#include <Eigen/Core>
#include <vector>

// The 48 rotations of m-3m, closed from a fourfold about z, a threefold about [111] and the inversion.
inline std::vector<Eigen::Matrix3d> cubicPointGroup()
{
    Eigen::Matrix3d four, three;
    four << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    three << 0, 0, 1, 1, 0, 0, 0, 1, 0;
    std::vector<Eigen::Matrix3d> group{Eigen::Matrix3d::Identity()};
    const Eigen::Matrix3d generators[] = {four, three, -Eigen::Matrix3d::Identity()};
    for (size_t i = 0; i < group.size(); ++i)
        for (const Eigen::Matrix3d& g : generators) {
            const Eigen::Matrix3d r = g * group[i];
            bool known = false;
            for (const Eigen::Matrix3d& h : group)
                known = known || (h - r).norm() < 1e-9;
            if (!known) group.push_back(r);
        }
    return group;
}
