#pragma once

// The edit record of the shown phase: what the structure panels hold, read from them once, checked, and
// written into a phase without any widget. The window reads the record (readForm), refuses it with the
// reason check() gives, and commits it; tests build records and commit them without a window.

#include "structure_calc.h"

#include "model/rgbacolor.h"
#include "tables/magneticspacegroups.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Element;
class MagMode;

namespace phaseedit {

// One row of the site table: the typed label and numbers and the row's display options.
struct SiteRow
{
    QString label;
    bool recognised = false; // the label names a known element or ion
    QString siteLabel;       // the site's own name from its file ("Wat"), which the refusals name
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    double occupancy = 1, B = 0;
    bool show = true;
    RgbaColor colour;
    int atomSize = 10;
    double spinSize = 1;
};

// One row of the operator table as an operation: spatial part, moment part, phase factor.
struct OperatorRow
{
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    Eigen::Matrix3d moment = Eigen::Matrix3d::Identity();
    double phase = 0;
};

struct PhaseEdit
{
    // Of the model rather than the phase: the wavelength (angstrom) and the vertical sample axis.
    double wavelength = 0;
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    // The space-group entry: its text, whether it was understood, and the first origin/axes choice.
    QString groupSymbol;
    bool groupKnown = false;
    bool firstChoice = false;
    structurecalc::Cell cell = (structurecalc::Cell() << 0, 0, 0, 90, 90, 90).finished();
    Eigen::Vector3d k = Eigen::Vector3d::Zero();
    bool inBrillouinZone = false;
    int operatorCount = 1, irrepCount = 1;
    // Row r of irrep block j at j * operatorCount + r; the table may hold fewer rows than the counts.
    std::vector<OperatorRow> operators;
    std::vector<SiteRow> sites;
    // The seven boxes of spin row j (magnetic site j): moments, polar moments, coefficients or the
    // susceptibility tensor and the field, as the phase's representation says.
    std::vector<std::array<double, 7>> spins;
    Eigen::MatrixXi componentIrreps = Eigen::MatrixXi::Zero(0, 6);
    // Why the operator rows read cannot be committed (keepOperatorsBeyondTable); empty when they can.
    QString operatorsRefused;
};

// What a record of a phase needs from around it: the user-defined elements (which labels are known, which
// magnetic), the model's wavelength and vertical axis, and the colours of rows whose phase stores none.
struct Surroundings
{
    const std::map<std::string, Element>* elements = nullptr;
    double wavelength = 0;
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    std::vector<RgbaColor> palette; // row r without a colour of its own takes entry r mod size
};

// The record of a phase as the panels show it, made without them: committing it unchanged regenerates the
// phase and keeps every value (operations the table could not list included). The window fills its
// panels from this record, so what it shows is what a commit reads back.
PhaseEdit recordOf(const MagMode& phase, const Surroundings& around);
// The operator rows of a phase that stores more than the `tableRows` rows per block the operator table
// shows, for the record `edit` read from the table. Rows shown as stored give the record every stored
// row, so that its commit keeps the structure; edited rows would lose the others: the reason, also kept
// in edit.operatorsRefused (and given by check()), and the record's rows as read.
QString keepOperatorsBeyondTable(const MagMode& phase, PhaseEdit& edit, int tableRows);
// The group symbol of the phase as the entry takes it, before an origin or axes choice is split off: a
// magnetic label without apostrophe or underscore is marked by a trailing underscore.
QString entrySymbol(const MagMode& phase);

// The site menus' display commands on a record, before it is committed: the option of row `source`
// copied into `rows` (rows beyond the record are skipped), and the plot flags of "show all", "show only
// nuclear" or "show only magnetic" (`magneticRows`: the rows of magnetic sites; another text changes
// nothing).
enum class DisplayOption { Colour, AtomSize, SpinSize };
void copyDisplayOption(PhaseEdit& edit, DisplayOption option, int source, const std::vector<int>& rows);
void showRows(PhaseEdit& edit, const QString& entry, const std::vector<int>& magneticRows);

// Moments are given along the unit cell axes (the columns of `direct`, normalised: N). The direction of
// the direct-lattice components d in that frame, normalised: N^-1 (d_x a + d_y b + d_z c).
Eigen::Vector3d unitAxisComponents(const Eigen::Matrix3d& direct, const Eigen::Vector3d& d);
// A moment (unit-axis components) turned along the unit-axis direction u keeping its Cartesian length; a
// moment shorter than 0.001 becomes 1 long.
Eigen::Vector3d momentAlong(const Eigen::Matrix3d& direct, const Eigen::Vector3d& moment,
                            const Eigen::Vector3d& u);
// Cartesian length of a vector of unit-axis components.
double cartesianLength(const Eigen::Matrix3d& direct, const Eigen::Vector3d& v);

// "Set moments parallel" on a record of `phase`, before it is committed. Unless the phase holds
// susceptibility tensors, every spin row's moment points along `axis` (direct-lattice components in the
// phase's cell) with its Cartesian length kept and no imaginary part: a row of moments (Cartesian or
// spherical, as the phase's representation says) is turned; with irrep basis vectors the site's first
// vector becomes the unit vector along the axis and its coefficient the length the row's coefficients
// gave, the other coefficients zero. The operator rows become one block of the identity and
// `generators`, all with the identity moment part, each row keeping its phase factor; without
// generators (null) the operator rows stay as they are.
struct ParallelMoments
{
    PhaseEdit record;
    // The phase's irrep basis vectors with the changed first vectors; written before the record when
    // the phase uses basis vectors.
    std::vector<Eigen::MatrixXd> basisVectors;
};
ParallelMoments momentsAlong(const MagMode& phase, PhaseEdit record, const Eigen::Vector3d& axis,
                             const std::vector<OperatorRow>* generators);

// Whether two records hold the same values, field by field (exactly: a record of a phase against one
// of the same phase later).
bool sameRecord(const PhaseEdit& a, const PhaseEdit& b);

// Why the site table's row `row` (from 0) with `label` cannot be committed: the site's number (from 1) and
// its label, so a person finds the row among many.
QString wrongLabel(int row, const QString& label);
// Why the record cannot be committed, in the order the apply step checks: "Space group unknown!", "No atoms
// entered!", the first site with a wrong atom name (`wrongLabel`) or of no element (its row and its own
// name: "Site 5 (Wat) has no element: ...") or the cell's problem, then a propagation vector beyond the
// boxes' range (settingranges::propagation), then edit.operatorsRefused; empty when it can be.
// `phaseHasSites`: the phase holds at least one site record.
QString check(const PhaseEdit& edit, bool phaseHasSites);
// Whether the phase holds a site record or the record a row with a known label (the sites a commit gives it).
bool holdsSites(const PhaseEdit& edit, const MagMode& phase);
// Whether the record passes the check but for rows of no label: a file's site of a type no element fits
// (its record kept) and a row not yet filled in (no record), which the phase is built with all the same.
bool waitsOnlyForLabels(PhaseEdit edit, const MagMode& phase);

// What the commit needs besides the record: the user-defined elements and the magnetic space groups (whose
// Wyckoff positions name the sites).
struct Tables
{
    const std::map<std::string, Element>* elements = nullptr;
    MagneticSpaceGroups* groups = nullptr;
};

// Whether the phase's group is its own list of operations, which its symbol in its setting does not give
// (a file's group in a setting the tables do not hold): its sites are named by their orbits under them, the
// multiplicity with the letter of the table group these operations are in other coordinates, or alone.
bool holdsListedOperations(const MagMode& phase);
// Names every site record by its Wyckoff position, as write() does, in the group of the phase's own
// record: the CIF reader names the sites of the phase it built, which may wait for their elements.
void nameWyckoffPositions(MagMode& phase, const Surroundings& around, MagneticSpaceGroups& groups);

// Writes the record into `phase`: sites with their display options (the magnetic sites as the labels name
// them), cell, propagation vector, operations,
// Wyckoff positions (and group basis vectors), moments or susceptibilities. The cells are not regenerated.
// Returns the warnings to show (sites whose Wyckoff position was not identified).
QStringList write(MagMode& phase, const PhaseEdit& edit, const Tables& tables);

struct CommitResult
{
    bool irrepsReset = false;         // the propagation vector changed: the analysis was reset
    bool irrepsCleared = false;       // the number of magnetic atoms changed: the analysis was cleared
    bool basisVectorsDropped = false; // the moments are no longer described by irrep basis vectors
    bool atomCountsChanged = false;   // sites, magnetic sites or cell atoms changed in number
    QString refused;                  // why nothing was changed (cells too large, out of memory, an operator
                                      // table that gives one operation two moment matrices); also a warning
    QStringList warnings;             // in the order they arose
};

// What the caller sees while the commit runs, in order (each may be empty): every warning as it arises, the
// moment the moments stop being described by irrep basis vectors, and the step between the nuclear and
// the magnetic cell. `beforeWrite` writes what the record does not hold (the moments' representation)
// once the commit is sure to go ahead, before the record is written.
struct Hooks
{
    std::function<void(MagMode&)> beforeWrite;
    std::function<void(const QString&)> warn;
    std::function<void()> basisVectorsDropped;
    std::function<void(MagMode&)> betweenCells;
};

// Why commit() would refuse the record on this phase before writing it (cells beyond the budget of
// cellbudget); empty when it would not.
QString cellProblem(const MagMode& phase, const PhaseEdit& edit, const std::map<std::string, Element>& elements);

// write() and the regeneration of the nuclear and magnetic cells, with the resets of the representation
// analysis that a changed propagation vector or magnetic atom count needs. Cells that would hold more atoms
// than the budget allows (cellbudget) are refused before the phase is changed, and so is a build that runs
// out of memory (the commit works on a copy), and so is an operator table whose rows give one operation two
// moment matrices (sitesymmetry::tableConflict): `refused` says why, and the phase is as it was. The hook
// betweenCells is handed that copy.
CommitResult commit(MagMode& phase, const PhaseEdit& edit, const Tables& tables, const Hooks& hooks = {});

// The operator rows of the record as the phase's operations, the centring operations after each block.
void writeOperators(MagMode& phase, const PhaseEdit& edit);

// The nuclear and the magnetic cell from the phase's sites and operations. Built beside the phase: a
// std::bad_alloc leaves the phase as it was and is passed on.
void regenerate(MagMode& phase);

// What a build that ran out of memory says (the phase's or the record's number of sites).
QString outOfMemory(std::size_t sites);

} // namespace phaseedit
