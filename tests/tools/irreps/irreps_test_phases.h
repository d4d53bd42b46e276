#pragma once

// Phases for the tests of the irreducible-representations window, built as the structure editor builds
// them: operations from the program's space-group tables, sites, magnetic sites, the unit cell.

#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"

#include <memory>
#include <string>
#include <vector>

namespace irreps_phases {

struct Site
{
    std::string label;
    Eigen::Vector3d position;
    bool magnetic;
    double B = 0.5, occupancy = 1.0;
};

inline std::unique_ptr<MagMode> phase(const QString& symbol, const Eigen::Vector3d& k, const std::vector<Site>& sites)
{
    auto p = std::make_unique<MagMode>();
    SpaceGroupSymbols tables;
    tables.getGenerators(symbol);
    p->spaceGroup = symbol;
    p->centringLetter = symbol.left(1);
    p->operators = tables.operators;
    p->propagationVector = k;
    p->a = p->b = p->c = 5;
    p->alpha = p->beta = p->gamma = 90;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        p->sites.push_back(new AtomInfo(sites[i].label, sites[i].position, 0.5, 0, sites[i].occupancy, sites[i].B));
        if (sites[i].magnetic) p->magneticSites.push_back(int(i));
    }
    p->rebuildCell = true;
    p->gencell();
    return p;
}

// P2/m (unique axis b) at k = (0, 0.3, 0): the little group keeps 1 and 2y and loses -1 and m, so a
// general site's four atoms fall into two orbits {r, 2y r} and {-r, m r}.
inline std::unique_ptr<MagMode> splitting(const std::vector<Site>& sites)
{
    return phase("P2/m", Eigen::Vector3d(0, 0.3, 0), sites);
}

inline const Eigen::Vector3d general(0.11, 0.23, 0.37);

} // namespace irreps_phases
