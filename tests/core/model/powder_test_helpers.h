#pragma once

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "symmetry/spacegroupsymbols.h"

#include <memory>
#include <utility>

// Appends one phase entry with neutral values to every per-phase container of a pattern.
inline void appendPhaseEntry(PowderPattern& p, int profile = 0)
{
    for (std::vector<double>* v : p.perPhaseParameters())
        v->push_back(0.0);
    p.a.back() = p.b.back() = p.c.back() = 5.0;
    p.alpha.back() = p.beta.back() = p.gamma.back() = 90.0;
    p.asymmetryLimit.back() = 180.0;
    p.prefVector.push_back(Eigen::Vector3d(0, 0, 1));
    p.prefVectorMag.push_back(Eigen::Vector3d(0, 0, 1));
    p.peakFunction.push_back(profile);
    p.peakFunctionMag.push_back(profile);
    p.prefFunction.push_back(-1);
    p.prefFunctionMag.push_back(-1);
    p.absModel.push_back(-1);
    p.nuclearContribution.push_back(true);
    p.magneticContribution.push_back(false);
    p.nuclearContributionType.push_back("Rietveld");
    p.magneticContributionType.push_back("Rietveld");
    p.phaseFlags.push_back(std::vector<int>(45, 0));
    p.phaseConstraints.emplace_back();
    p.observedSatellites.emplace_back();
    p.calculatedSatellites.emplace_back();
    p.nuclearReflections.emplace_back();
    p.magneticReflections.emplace_back();
}

// A nuclear reflection at 2θ (degrees) with d from Bragg's law at wavelength lambda.
inline PowderPattern::Reflection reflectionAt(double twoTheta, double lambda, double F2, int multiplicity = 1,
                                              int phase = -1)
{
    const double d = lambda / (2.0 * std::sin(twoTheta / 2.0 * 3.141592653589793 / 180.0));
    PowderPattern::Reflection r(1, 0, 0, Eigen::Vector3d::Zero(), 1, twoTheta, d, F2, phase, QString(),
                                multiplicity);
    r.lambda = lambda;
    return r;
}

// A CsCl-type cell (Pm-3m, lattice constant a) with two sites of known scattering lengths, its cell
// generated from the sites as the apply step would.
inline std::unique_ptr<MagMode> csclPhase(double a = 4.12)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(a, a, a, 90.0, 90.0, 90.0);
    SpaceGroupSymbols sg;
    sg.getGenerators("Pm-3m");
    phase->spaceGroup = "Pm-3m";
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = "cubic";
    for (auto site : {std::make_pair(Eigen::Vector3d(0, 0, 0), 0.542),
                      std::make_pair(Eigen::Vector3d(0.5, 0.5, 0.5), 0.9577)}) {
        AtomInfo atom("X", site.first, site.second, 0.0, 1.0, 0.0);
        phase->sites.push_back(new AtomInfo(atom));
        phase->cellAtoms.push_back(new AtomInfo(atom));
        phase->sites.back()->cellAtomEnd = int(phase->cellAtoms.size());
    }
    phase->rebuildCell = true;
    return phase;
}
