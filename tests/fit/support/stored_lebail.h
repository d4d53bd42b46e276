#pragma once

// A stored powder pattern of a LeBail fit, for the tests of its recovery when the fit window opens: on a
// document's host (tests/fit) and through the main window (tests/app/main_window).
#include "fit/pattern_panel_calc.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/powderpattern_links.h"
#include "symmetry/spacegroupsymbols.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <vector>

namespace fitfixture {

// The fixture's first phase in `group` with its operators (the fixture leaves them to the space-group
// setup of the main window) and a right-angled cell.
inline void makeGroup(MagMode& p, const char* group, const char* system, double a, double c)
{
    SpaceGroupSymbols sg;
    sg.getGenerators(group);
    p.spaceGroup = QString::fromLatin1(group);
    p.operators = sg.operators;
    p.setCenteringLabel();
    p.crystalSystem = QString::fromLatin1(system);
    p.setCell(a, a, c, 90.0, 90.0, 90.0);
}

// The same as a cubic Pm-3m cell.
inline void makeCubic(MagMode& p, double a)
{
    makeGroup(p, "Pm-3m", "cubic", a, a);
}

// The first stored pattern of `m` (the fixture's full model, its patterns given measured data) made a
// pattern of the cubic phase fitted by LeBail, and in *target the chi^2 its recovery has to come back to.
template <class M> void storeLeBailPattern(M& m, double* target)
{
    makeCubic(*m.phases[0], 4.12);
    PowderPattern* p = m.powderPatterns[0];
    p->source = QStringLiteral("neutron");
    p->lambda = p->lambda2 = 1.5;
    p->ratio = 0.0;
    p->weight = p->powderWeight = 1.0;
    // A plain pseudo-Voigt profile for the cubic phase; the other two phases stay out of it.
    for (std::vector<double>* v : p->perPhaseParameters())
        (*v)[0] = 0.0;
    p->a[0] = p->b[0] = p->c[0] = 4.12;
    p->alpha[0] = p->beta[0] = p->gamma[0] = 90.0;
    p->u[0] = p->w[0] = 0.05;
    p->eta[0] = 0.3;
    p->asymmetryLimit[0] = 180.0;
    p->peakFunction[0] = 5;
    p->prefFunction[0] = p->absModel[0] = -1;
    p->prefVector[0] = Eigen::Vector3d(0, 0, 1);
    for (std::size_t j = 0; j < p->phases.size(); ++j)
        p->magneticContribution[j] = p->nuclearContribution[j] = j == 0;
    p->magneticContribution[0] = false;
    p->backgroundType = 1;
    p->origin = 50;
    p->polyCoefficients.setZero();
    p->polyCoefficients(0) = 120;
    p->polyCoefficients(1) = -5;
    p->storedBackgroundX = {20, 40, 70};
    p->storedBackgroundCounts = {110, 100, 90};
    p->storedBackgroundFlags = {0, 1, 0};
    p->storedExcludedRegions = {{50, 55}};
    p->nuclearContribution[0] = true;
    p->nuclearContributionType[0] = QStringLiteral("LeBail");
    patternpanel::updateContributionSummary(*p);
    // The χ² the recovery has to come back to: twenty cycles from the reset intensities.
    PowderPattern probe(*p);
    probe.backgroundX = probe.storedBackgroundX;
    probe.backgroundCounts = probe.storedBackgroundCounts;
    probe.excludedRegions = probe.storedExcludedRegions;
    patternpanel::applySplit(probe, patternpanel::splitRegions(probe));
    patternlinks::applyPatternLinks({&probe}, true);
    probe.chiSquare = -1e300; // never reached: count the cycles ourselves
    probe.initReflections();
    ASSERT_FALSE(probe.nuclearReflections.empty());
    ASSERT_FALSE(probe.nuclearReflections[0].empty());
    for (auto& r : probe.nuclearReflections[0])
        r.F2 = r.Iobs = 1.0;
    for (int i = 0; i < 21; ++i)
        patternpanel::doPatternSequence(probe, false);
    ASSERT_TRUE(patternpanel::chiSquare(probe, target));
    p->chiSquare = *target;
}

} // namespace fitfixture
