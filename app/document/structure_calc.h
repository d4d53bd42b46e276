#pragma once

// What the structure editor's apply step and phase operations compute, without the window: the cell test,
// the snapping of typed propagation vectors, the magnetic-label test, the renaming of parameter references
// in stored fit-constraint rows, the centring rows of the operator table and the multi-q test.

#include "model/phase_view.h"
#include "tables/elementtables.h"
#include "tables/magneticspacegroups.h"

#include <Eigen/Dense>
#include <QMap>
#include <map>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

class MagMode;

namespace structurecalc {

using Cell = Eigen::Matrix<double, 6, 1>; // a, b, c (angstrom), alpha, beta, gamma (degrees)

// A cell spans a volume: every length and angle above 1e-5 and the metric factor
// 1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ (V² / (abc)²) above zero. A flat cell (α = 180°,
// α = β = γ = 120°, α = β + γ) is refused with "Cell volume is 0!", and an edge beyond the boxes' range
// (settingranges::cellLength) with its length.
bool cellIsUsable(const Cell& cell, QString* why);

// The inputs show three decimals: ±0.333 and ±0.667 stand for the exact thirds.
double snapThird(double q);
Eigen::Vector3d snapPropagationVector(const Eigen::Vector3d& k);

// Element-table key of a site label: every byte upper-cased.
std::string elementKey(const std::string& label);
// A label names a magnetic ion when the <j0> coefficients of its entry in the built-in or the user table
// have a norm above 0.001 (an absent key has none).
bool isMagneticLabel(const std::string& label, const std::map<std::string, Element>& userDefined);

// ---- stored fit-constraint rows (lists of texts)
// Indices of the entries of a row that name parameters. A row starting with "*" is a relation: with q the
// last entry holding "=", entries 1 .. q-1 and q+2 are references. In any other row every entry except
// 1, 2, 4 and 5 is one.
std::vector<int> referenceEntries(const QStringList& row);
// Appends "_ph<phaseNumber>" to every non-empty reference of every row.
void appendPhaseSuffix(std::vector<QStringList>& rows, int phaseNumber);
// Replaces the suffix "_ph<from>" by "_ph<to>" in every reference; the whole number must match, so
// "_ph12" is not taken for "_ph1".
void repointPhase(std::vector<QStringList>& rows, int from, int to);

// Centring translations appended to every irrep block of the magnetic operator lists, in this order.
std::vector<Eigen::Vector3d> operatorTableCentrings(const QString& letter);

// The phases describe one multi-q structure: at least two, pairwise propagation vectors at least 0.001
// apart, and the same generated atom positions (within 1e-5) in every phase.
bool isMultiqStructure(PhaseView phases);

// Unit vector of the vertical sample axis (components along the unit reciprocal axes) in the crystal frame
// x along a*, z along c, y = z × x; zero when the axis or the cell gives no direction.
Eigen::Vector3d fieldDirection(const MagMode& phase, const Eigen::Vector3d& verticalAxis);

// One line for each site that lies within `tolerance` (angstrom) of a special position of `source` without
// standing on it: its number, the distance to the position, the position's Wyckoff symbol (multiplicity and
// letter of the phase's setting) and coordinates, and the shortest distance between the site and its images.
// A phase of its own listed operations (no positions in `source`) has the position named by its orbit, as
// its sites are, when `groups` is given.
QStringList specialPositionWarnings(const MagMode& phase,
                                    const MagneticSpaceGroups::MagneticSpaceGroup& source, double tolerance,
                                    MagneticSpaceGroups* groups = nullptr);

} // namespace structurecalc
