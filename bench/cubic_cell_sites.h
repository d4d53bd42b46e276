#pragma once

#include <Eigen/Core>
#include <vector>

// Site positions whose orbits under m-3m (no translations) hold exactly the requested number of atoms:
// general positions (48 each) and, for a remainder of 24, one site on the mirror x = y.
inline std::vector<Eigen::Vector3d> cubicCellSites(int atoms)
{
    std::vector<Eigen::Vector3d> sites;
    for (int i = 0; i < atoms / 48; ++i)
        sites.emplace_back(0.11 + 0.005 * i, 0.23, 0.37);
    if (atoms % 48 == 24) sites.emplace_back(0.3, 0.3, 0.05);
    return sites;
}
