#pragma once

#include "model/atominfo.h"
#include "model/magmode.h"
#include "tables/elementtables.h"

#include <Eigen/Core>
#include <memory>
#include <string>

// Phases with magnetic sites for the form-factor tests: a site of a table key whose magnetic-cell copies
// (one per magnetic domain) stand where the magnetic-cell generation would put them.
namespace fffixture {

inline AtomInfo ionAtom(const std::string& key, const Eigen::Vector3d& position)
{
    const Element& e = ElementTables::_table.at(key);
    AtomInfo atom(key, position, e.scatteringLength.real(), e.scatteringLength.imag(), 1.0, 0.0);
    atom.j0Coefficients = e.magneticFormFactor;
    atom.j2Coefficients = e.j2Coefficients;
    atom.j4Coefficients = e.j4Coefficients;
    atom.j6Coefficients = e.j6Coefficients;
    atom.xrayCoefficients = e.xrayFormFactor;
    atom.hasMagneticFormFactor = true;
    return atom;
}

inline void cubicCell(MagMode& phase, double a)
{
    phase.setCell(a, a, a, 90, 90, 90);
}

// Appends a magnetic site with its magnetic-cell copies (`withCell` false: the cell is not generated yet).
inline void addMagneticSite(MagMode& phase, const AtomInfo& atom, bool withCell = true)
{
    // A new phase's one site row has no record yet: the first site typed takes that row.
    if (phase.sites.size() == 1 && !phase.sites[0]) phase.sites.clear();
    phase.sites.push_back(new AtomInfo(atom));
    phase.magneticSites.push_back(int(phase.sites.size()) - 1);
    if (!withCell) return;
    phase.magneticCellAtoms.resize(std::max<std::size_t>(1, phase.magneticDomains.size()));
    for (auto& list : phase.magneticCellAtoms)
        list.push_back(new AtomInfo(atom));
    phase.sites.back()->magneticCellAtomEnd = int(phase.magneticCellAtoms[0].size());
}

} // namespace fffixture
