#pragma once

#include "model/atominfo.h"
#include "model/plotcontrols.h"
#include "symmetry/spacegroupsymbols.h"
#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class MagMode;

// What the space-group tables window shows and does, without widgets: the crystal-system filter, the
// reading of a typed group label, the listing of a group's operations by centring block, its Wyckoff
// positions, and the transfer of a group into a phase and the return to the phase as it was.
namespace sginfo {

// ---- the crystallographic groups
// The numbers a system entry of the filter lists ("all", "triclinic", ... "cubic"); any other text gives
// the hexagonal range.
std::pair<int, int> systemRange(const QString& system);
// "n: symbol" for every n of the system's range.
QStringList listItems(const QString& system);
// The system entry of a core system keyword ("monoclinic_b" -> "monoclinic", "trigonal_R" -> "trigonal").
QString filterSystem(const QString& keyword);

// A typed label read: blanks dropped, "62#" read as group 62, and the origin or axes choice of a symbol
// that has one (a typed "_OC1", "_RH2" suffix chooses it, else the second choice).
struct Label
{
    QString key;         // the symbol the tables are asked for, suffix included
    QString shown;       // what the label shows (the symbol without suffix)
    QStringList choices; // the chooser's entries; empty when the symbol has no choice
    int choice = -1;     // the chosen entry
};
Label readLabel(const QString& text);
// The key for a chooser entry of a shown symbol.
QString keyForChoice(const QString& shown, const QStringList& choices, int choice);

// The operations of a group, numbered from 1 in each centring block.
struct Block
{
    QString heading; // "(0 1/2 1/2)+ set"; empty for the one block of a primitive group
    struct Line
    {
        int number;
        QString triplet, symbol; // the symbol with its screw or glide part, location and inversion point
    };
    std::vector<Line> lines;
};
struct Listing
{
    QString title; // "192 operators in space group Fd-3m (Origin choice 2):"
    std::vector<Block> blocks;
};
// `key` the group's symbol with suffix, `settingText` the basis text of a setting that is not the identity
// (empty for the standard setting).
Listing listing(const QString& key, const std::vector<Symmetry_operator>& operations, const QString& settingText);
// The geometric description of one operation as the listing writes it.
QString describe(const Symmetry_operator& op);

struct WyckoffRow
{
    int multiplicity = 0;
    QString letter;
    QStringList triplets;
};
// The Wyckoff positions of a space group key in a setting, from the magnetic tables' grey group; empty
// when the tables hold none.
std::vector<WyckoffRow> wyckoffRows(MagneticSpaceGroups& tables, const QString& key, const Symmetry_operator& setting);

// The group whose Wyckoff positions a space group key has in a setting: the magnetic tables' group of
// the key, the setting applied; an empty group when the tables hold none.
MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroup(MagneticSpaceGroups& tables, const QString& key,
                                                     const Symmetry_operator& setting);

// ---- the magnetic groups
// The table positions (1 to 1651) a system entry lists; any other text gives the tetragonal range.
std::pair<int, int> magneticSystemRange(const QString& system);
// "BNS number: BNS symbol" for every position of the system's range.
QStringList magneticListItems(const MagneticSpaceGroups& tables, const QString& system);
// The group holds time reversal alone as an element (a grey group): the listing shows every operation once
// and once more primed.
bool isGrey(const MagneticSpaceGroups::MagneticSpaceGroup& group);
// The operations by centring block with their time reversal, grey groups a second time primed;
// `settingText` as for listing.
Listing magneticListing(const MagneticSpaceGroups::MagneticSpaceGroup& group, const QString& settingText);
// The Wyckoff positions, each entry the coordinates and the moment they allow ("x,1/4,z [u,0,w]").
std::vector<WyckoffRow> magneticWyckoffRows(MagneticSpaceGroups::MagneticSpaceGroup group);

// ---- the magnetic superspace groups
// "number: symbol" for every group of the table, in table order, whose parent space group (the first
// part of its number) lies in the system's range of systemRange: the full table's system blocks, and
// the right ones in a table that holds only some of the groups.
QStringList superSpaceListItems(const MagneticSuperSpaceGroups& tables, const QString& system);
// A basis text's setting (x_old = P x_new + p) as the tables convert by it (x_new = P^-1 x_old - P^-1 p),
// and back: the inverse, entries on twelfths (translations on 24ths) made exact, the identity kept exact.
Symmetry_operator inverseSetting(const Symmetry_operator& setting);
// The 3-D setting of the basic group that goes with a superspace setting: the setting's 3-D part times
// the basic group's setting in the superspace group.
Symmetry_operator basicSetting(const Symmetry_operator& superSpaceSetting,
                               const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& group);
// The operations by centring block as stored, each with its (3+1)-dimensional triplet; the title names
// the basic group, and its setting when that is not the standard one.
Listing superSpaceListing(const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& group,
                          const Symmetry_operator& setting, const QString& settingText);
// The Wyckoff positions of the basic group, coordinates only.
std::vector<WyckoffRow> superSpaceWyckoffRows(const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& group);

// ---- settings
// The identity to relative precision 1e-6 in its rotation and an exactly zero translation.
bool isIdentity(const Symmetry_operator& setting);
// The basis text of a setting, "(a, b, c; 0, 0, 0)" for the identity.
QString settingText(const Symmetry_operator& setting);
// A (3+1)-dimensional setting: the identity as for isIdentity, on the 4x4 rotation and 4-translation (a
// 3-D operation by its 3-D part); its text "(a, b, c, t; 0, 0, 0, 0)" for the identity.
bool isSuperSpaceIdentity(const Symmetry_operator& setting);
QString superSpaceSettingText(const Symmetry_operator& setting);

// ---- the phase as the window found it, and the transfer
struct Snapshot
{
    unsigned long long phaseId = 0;
    bool useMSG = false, useMSSG = false, useBasisVectors = false, useIrrepsBasisVectors = false;
    bool inBrillouinZone = false, sphericalCoordinates = false;
    // The magnetic operator table, which a transfer that splits the sites shortens.
    int numberOfOperators = 0;
    std::vector<Eigen::Matrix3d> operatorRotations, operatorMomentMatrices;
    std::vector<Eigen::Vector3d> operatorTranslations;
    std::vector<double> operatorPhases;
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    QString spaceGroup, crystalSystem, propagationVectorSystem;
    std::vector<Symmetry_operator> operators;
    Symmetry_operator sgTransformation, msgTransformation, mssgTransformation;
    MagneticSpaceGroups::MagneticSpaceGroup magneticSpaceGroup;
    MagneticSuperSpaceGroups::MagneticSuperSpaceGroup magneticSuperSpaceGroup;
    std::vector<std::optional<AtomInfo>> sites; // copies, in order; a phase row without a record has none
    ::plotControls plotControls;
    std::vector<int> magneticSites;
    Eigen::Vector3d propagationVector = Eigen::Vector3d::Zero();
};
Snapshot snapshotOf(const MagMode& phase);
// The phase as the snapshot has it: group, settings, operations, cell, sites (the list as long as it was),
// display settings, magnetic sites and propagation vector.
void restore(MagMode& phase, const Snapshot& snapshot);
// What differs from `was` to `now`, as a person reads it ("a 5.5367 -> 6.5367", "space group Pnma -> P1",
// "sites 4 -> 8", "Mn1 position"): what a restore of `was` over `now` would overwrite. Empty: the same.
QStringList differences(const Snapshot& was, const Snapshot& now);

struct Transfer
{
    QString symbol; // the key, suffix included
    std::vector<Symmetry_operator> operations;
    Symmetry_operator setting;
    bool splitSites = false, convertLattice = false, convertPositions = false;
};
// Writes the space group in its setting into the phase as it is now, splitting the sites over the
// operations the group lost when asked. False (phase unchanged) when the transfer has no
// operations or no known symbol.
bool transferSpaceGroup(MagMode& phase, const Transfer& transfer, QString* why);

struct MagneticTransfer
{
    MagneticSpaceGroups::MagneticSpaceGroup group; // in its setting
    Symmetry_operator sgSetting, msgSetting;
    QString parentLabel, parentSetting; // the crystallographic tab's label and basis text
    QString settingText;                // the magnetic tab's basis text
    int parentNumber = 0;
    bool splitSites = false, convertLattice = false, convertPositions = false;
};
// Describes the phase as it is now by the magnetic group (its moments by basis vectors),
// the parent group's data kept in the group's record, the sites split over the phase's own operations the
// group lacks when asked, the propagation vector zero. False (phase unchanged) for an empty group, and
// when the lattice or the positions are converted by a crystallographic setting that is neither the
// identity nor the group's own (nor the group's the identity).
bool transferMagneticGroup(MagMode& phase, const MagneticTransfer& transfer, QString* why);

struct SuperSpaceTransfer
{
    MagneticSuperSpaceGroups::MagneticSuperSpaceGroup group; // in its setting
    Symmetry_operator sgSetting, mssgSetting;
    QString parentSetting, settingText; // the crystallographic and the superspace tab's basis texts
    bool splitSites = false, convertLattice = false, convertPositions = false;
};
// Describes the phase as it is now by the superspace group (its moments kept as components), the sites
// split over the phase's own operations the basic group lacks when asked; the magnetic group, its setting and
// the zone flag stay as they are; k is relabelled by the superspace setting's fourth row (the moments
// conjugated where it flips the internal coordinate) and follows lattice and positions into new axes.
// `mssgSetting` is the change of coordinates the table converts by. False (phase unchanged) for an empty
// group, and when the lattice or the positions are converted by a crystallographic setting that is neither
// the identity nor the 3-D part of the group's (nor that part the identity).
bool transferSuperSpaceGroup(MagMode& phase, const SuperSpaceTransfer& transfer, QString* why);

// ---- the preview of the free parameters
// One row of a preview table: a free coordinate (index 0, 1, 2 for x, y, z) of a site, or the coefficient
// of basis vector `index` of a magnetic site.
struct ParameterRow
{
    int site = 0;          // index in the phase's sites
    int index = 0;         // coordinate, or basis vector
    int header = 0;        // the row header: site number, or magnetic-site number
    QString atom, wyckoff; // the site's label and Wyckoff symbol
    QString parameter;     // "x", "y", "z" or "C1" ... "C6"
    QString tip;           // for a coefficient: "BV1: (1 0 0.33) + i(0 0 0)"
    double value = 0;
};
// The free coordinates of every site: the letters x, y, z that its Wyckoff coordinates contain.
std::vector<ParameterRow> crystalParameters(const MagMode& phase);
// The basis-vector coefficients of every magnetic site, as many as the moments use (six; rows beyond are
// no parameter and get none).
std::vector<ParameterRow> magneticParameters(const MagMode& phase);
constexpr int coefficientCount = 6;
double coefficient(const AtomInfo& site, int index);
void setCoefficient(AtomInfo& site, int index, double value);

// Moves every site back onto the member of its Wyckoff position of `group` that the reference site names
// (position, member and centring indices), the coordinates in `free` (site, coordinate) keeping the values
// the site has. A site whose reference names no position or member of the group, does not lie on the
// member it names (indices of another group's lists), or that has no reference, stays where it is.
void projectSites(MagMode& phase, const std::vector<AtomInfo>& reference,
                  const MagneticSpaceGroups::MagneticSpaceGroup& group,
                  const std::vector<std::pair<int, int>>& free);

} // namespace sginfo
