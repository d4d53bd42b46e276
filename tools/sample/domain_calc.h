#pragma once

#include "model/domain.h"
#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

class MagMode;

// What the domains window computes, without widgets: the operation choices of its boxes, the share left
// for the reference row, the sum checks and the edit its OK makes on the phases.
namespace domaincalc {

// The texts a domain row's box for component `component` (0 x, 1 y, 2 z) offers: 38 for x and y, 36 for z.
QStringList operatorChoices(int component);

// 1 minus the sum of values[1..], clamped to 0..1: what the reference row (values[0]) shows.
double referenceShare(const std::vector<double>& values);

// The warning for a list whose sum is above 1 ("phase volumes", "domain populations", "twin
// populations"); empty when the sum is at most 1.
QString sumWarning(const std::vector<double>& values, const QString& what);

// An arm index the star holds: within 0 .. arms - 1 (0 for an empty star).
int boundedArm(int index, int arms);

// What the window holds of one phase, by the phase's identity.
struct PhaseCopy
{
    unsigned long long phaseId = 0;
    std::vector<Eigen::Vector3d> star;
    std::vector<Domain> domains, twins;
    double tolerance = 0.0;
    double volumeFraction = 1.0;
};

// The copies of every phase, in the model's order.
std::vector<PhaseCopy> copiesOf(PhaseView phases);

// Writes the copies into the phases: stars, domains (arm indices bounded to the star), twins, tolerances
// and, with more than one phase, the volume fractions (one phase: 1). Refused, with nothing changed, when
// the phases are no longer those the copies were taken of. `countsChanged` tells whether any phase's number
// of domains or twins differs from before, which makes the last fit's results no longer fit the model.
bool writeCopies(const std::vector<PhaseCopy>& copies, std::vector<MagMode*>& phases, bool* countsChanged, QString* why);

// The copies OK writes when the phases may have been changed elsewhere while the window was open. Each
// phase's star, domains, twins, tolerance and volume fraction that the window still holds as it showed them
// (`shown`: the copies `opened` as the window's boxes read them back) take the phase's value now; those the
// person changed (`edited`) are the window's. `clashes` gets the names of the window's changes whose value
// was changed otherwise elsewhere since. Phases no longer those of the copies: `edited` as it is (writeCopies
// refuses it). A domain's or twin's refinement flag is not the window's and is left out of the comparison.
std::vector<PhaseCopy> merged(const std::vector<PhaseCopy>& opened, const std::vector<PhaseCopy>& shown,
                              const std::vector<PhaseCopy>& edited, PhaseView now, QStringList* clashes);

} // namespace domaincalc
