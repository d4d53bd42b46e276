#pragma once

// A primitive orthorhombic magnet (a 5, b 6, c 7 Å, one Mn moment) and a neutron pattern of it at 2.4 Å
// with the satellites a known q puts on it picked at their exact positions: the propagation-vector
// search's tests, the satellites window's tests and the search's benchmark start from them.

#include "../../core/model/powder_test_helpers.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "tools/powder/qvec_search.h"

#include <cmath>
#include <memory>
#include <set>

namespace satellitefixture {

inline std::unique_ptr<MagMode> orthorhombicMagnet()
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(5.0, 6.0, 7.0, 90, 90, 90);
    SpaceGroupSymbols sg;
    sg.getGenerators("P1");
    phase->spaceGroup = "P1";
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = "triclinic";
    AtomInfo atom("MN", Eigen::Vector3d(0, 0, 0), 0.5, 0.0, 1.0, 0.0);
    atom.momentReal = Eigen::Vector3d(1, 1, 1);
    phase->sites.push_back(new AtomInfo(atom));
    phase->cellAtoms.push_back(new AtomInfo(atom));
    phase->sites.back()->cellAtomEnd = 1;
    phase->magneticSites.push_back(0);
    phase->rebuildCell = true;
    return phase;
}

// The first `count` satellites of q between 2θ 6° and 69° picked; the pattern's own q is then `start`.
// With `counts` the pattern holds 100 + 2θ and the picks their heights, otherwise zeros and 100.
inline std::unique_ptr<PowderPattern> withSatellites(MagMode* phase, const Eigen::Vector3d& q, int count,
                                                     const Eigen::Vector3d& start = Eigen::Vector3d::Zero(),
                                                     bool counts = false)
{
    auto p = std::make_unique<PowderPattern>(5.0, 70.0, 0.02);
    p->source = "neutron";
    p->lambda = p->lambda2 = 2.4;
    p->ratio = 0;
    appendPhaseEntry(*p, 0);
    p->a[0] = 5.0, p->b[0] = 6.0, p->c[0] = 7.0;
    p->magneticContribution[0] = true;
    p->nuclearContribution[0] = false;
    p->phases = {phase};
    if (counts)
        for (int i = 0; i < p->x.size(); ++i)
            p->y[i] = 100 + p->x[i];
    p->qx[0] = q[0], p->qy[0] = q[1], p->qz[0] = q[2];
    p->initReflections();
    std::set<double> positions;
    for (const auto& r : p->magneticReflections[0])
        positions.insert(std::round(qvecsearch::calculatedPosition(*p, r) * 1e6) / 1e6);
    for (double x : positions) {
        if (int(p->observedSatellites[0].size()) == count) break;
        if (x > 6 && x < 69) p->observedSatellites[0].insert(x, counts ? 100.0 + x : 100.0);
    }
    p->qx[0] = start[0], p->qy[0] = start[1], p->qz[0] = start[2];
    return p;
}

} // namespace satellitefixture
