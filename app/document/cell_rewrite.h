#pragma once

// Rows of the site and spin tables for a phase rewritten without symmetry: every atom of the unit cell
// as a site of a P1 phase, or the cell enlarged na x nb x nc times and filled with translated copies of
// its atoms. The spin values are taken in the representation the phase uses (Cartesian or spherical
// components, basis-vector coefficients, local susceptibility tensors). Counts are taken in 64 bits and
// held to what the window holds. Without widgets: the main window's commands (P1, supercell, reset of a
// setting) are p1Edit, supercellEdit and resetEdit, each giving the record it commits in one edit.

#include "phase_edit.h"

#include "model/rgbacolor.h"
#include "tables/elementtables.h"

#include <Eigen/Dense>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AtomInfo;
class MagMode;
class MagneticSpaceGroups;
class MagneticSuperSpaceGroups;
class SpaceGroupSymbols;

namespace cellrewrite {

constexpr int kMaxSiteRows = 100000; // the sites the window holds (sitetable::kLoadedSites)

enum class Representation { Cartesian, Spherical, BasisVectors, Susceptibility };
// localSusceptibility before useBasisVectors before sphericalCoordinates.
Representation representationOf(const MagMode& phase);

// One site-table row and, for a magnetic label (the spin table's test, sitecalc::labelIsMagnetic), the
// values of its spin row.
struct SiteRow
{
    std::string label;
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    double B = 0.0, occupancy = 1.0;
    int sourceSite = 0; // site of the phase the atom came from
    bool plot = true;
    RgbaColor colour;   // invalid: the phase has no colour for the site (opaque when set)
    int atomSize = 10;
    double spinSize = 1.0;
    bool magnetic = false;
    bool spinKnown = false; // false: the spin row keeps its values
    std::array<double, 7> spin{};
};

// The seven spin boxes of a moment (real and imaginary part along the unit cell axes, phase in turns)
// or of a local susceptibility tensor (with the length of the applied field as the seventh).
std::array<double, 7> spinBoxes(const MagMode& phase, Representation r, const Eigen::Vector3d& re,
                                const Eigen::Vector3d& im, double phaseTurns, const Eigen::Matrix3d& chi);

// Refused (false, why) above kMaxSiteRows or below 1.
bool checkRowCount(std::int64_t rows, QString* why);

// P1 rows: one per cell atom, in order; display settings of the atom's site; a magnetic atom's spin from
// the atom of the first magnetic domain at the same position (within 1e-6) with the same label, in the
// representation r (the conversion switches basis vectors off, so r is never BasisVectors there).
// Refused when the cell holds no atom or more than kMaxSiteRows.
bool p1Rows(const MagMode& phase, const std::map<std::string, Element>& userElements, Representation r,
            std::vector<SiteRow>& rows, QString* why);

struct Multiples
{
    int na = 1, nb = 1, nc = 1;
};
// Three whole numbers, the first two each ended by a non-digit ("2 x 2 x 1", "2x2x2"); a number not
// found counts as 1 ("3" gives 1, 1, 1). Refused: a multiple of 0 or above kMaxSiteRows.
bool parseMultiples(const QString& text, Multiples& out, QString* why);

std::int64_t supercellRowCount(const Multiples& m, std::size_t cellAtoms);

// Supercell rows: for i < na, k < nb, l < nc (l innermost) every cell atom at ((i + x)/na, (k + y)/nb,
// (l + z)/nc); spin values from the atom's moment parameters in the phase's own representation.
// Refused when the count leaves 1..kMaxSiteRows.
bool supercellRows(const MagMode& phase, const std::map<std::string, Element>& userElements, const Multiples& m,
                   std::vector<SiteRow>& rows, QString* why);

// Rows of a list of site records (display settings and magnetic-site order by list position), spin
// values from the records' moment parameters in the phase's representation.
std::vector<SiteRow> siteRows(const MagMode& phase, const std::vector<AtomInfo>& sites,
                              const std::map<std::string, Element>& userElements);

// Undoing a setting transformation: what is carried into the standard setting.
struct ResetMode
{
    bool cell = false, positions = false;
};
// From an entry text: "lattice" the cell, "atomic" the positions, "both", anything else neither.
ResetMode resetModeFromText(const QString& text);
// The transformation undone (the magnetic group's setting, the superspace group's, else the inverse of
// the space-group setting), the sites split under it with no operation (each site once, its position
// carried over and brought into the cell when positions are converted, the phase's cell constants
// recomputed when the cell is), and the settings set to the identity. Returns the new site list; the
// phase's own site records are not replaced (resetEdit gives them to the commit as a record).
std::vector<AtomInfo> resetSetting(MagMode& phase, const ResetMode& mode);

// The propagation vector in the reciprocal units of the enlarged cell: k_i * n_i.
Eigen::Vector3d scaledPropagationVector(const Eigen::Vector3d& k, const Multiples& m);

// The tables the space-group entry reads a symbol from.
struct GroupTables
{
    SpaceGroupSymbols& symbols; // records what it read last, as the entry's does
    MagneticSpaceGroups& magnetic;
    MagneticSuperSpaceGroups& superSpace;
};

// The group of a text read into the phase as the entry reads a typed one (blanks and numbers, the default
// origin or axes choice completed, the phase's setting). False, the phase unchanged, when not understood.
bool readGroup(MagMode& phase, const QString& text, const GroupTables& tables);

// The panels' record with what every rewrite replaces taken from the phase's stored record: the site and
// spin rows and their irrep assignments, and with `group` the group entry and the Brillouin-zone mark. A
// command first commits this (when it differs from the stored record), so that what a person typed in the
// other fields is applied rather than dropped.
phaseedit::PhaseEdit keptPanels(phaseedit::PhaseEdit panels, const phaseedit::PhaseEdit& stored, bool group);

// The commands as edits. Each writes into `phase` the settings that precede its record and gives in
// `record` what the commit then writes: the phase's own record (recordOf) with the new site rows, their
// spin values as committed (never bounded by a box) and each new magnetic row's irrep assignment that of
// the site it came from. A magnetic row whose moment is not known gets none. Refused: false with why, the
// phase unchanged.
//
// P1: the group P1 as the entry writes it, the representation analysis reset and basis vectors off; the
// rows of p1Rows in the representation without basis vectors, the operator table the identity alone (each
// moment is a site's now), the Brillouin-zone mark of k in P1.
bool p1Edit(MagMode& phase, const phaseedit::Surroundings& around, const GroupTables& tables,
            phaseedit::PhaseEdit& record, QString* why);
// Supercell: before the record the domain and twin operations written in the enlarged cell's axes and the
// phase's own basis vectors given to every magnetic row; the rows of supercellRows, the cell lengths times
// the multiples and the propagation vector in the units of the enlarged cell.
bool supercellEdit(MagMode& phase, const phaseedit::Surroundings& around, const Multiples& m,
                   phaseedit::PhaseEdit& record, QString* why);
// Reset: resetSetting, then the phase's own group read again in the identity setting; the rows of the
// sites it gives (refused when there are none), the cell as it left it, the Brillouin-zone mark of k.
bool resetEdit(MagMode& phase, const phaseedit::Surroundings& around, const GroupTables& tables,
               const ResetMode& mode, phaseedit::PhaseEdit& record, QString* why);

} // namespace cellrewrite
