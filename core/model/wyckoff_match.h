#pragma once

// The Wyckoff position of a site, from its coordinates: the most special position of the group whose
// orbit passes within a distance of the site, modulo lattice translations. A position found this way
// needs no exact coordinates (published files give 1/3 as 0.3333) and no choice of cell for the site
// (0.849, 0.698, 1/4 is x, 2x, 1/4 with x = 0.849 one cell over).

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>
#include <vector>

#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"

namespace wyckoff {

struct Match
{
    QString coordinates = QStringLiteral("x, y, z"); // triple of the orbit member, or the general one
    QString symbol;                                  // multiplicity and letter ("6h"); empty when none fits
    // Indices of the position, of the orbit member and of the centring translation; -1 when none fits.
    Eigen::Vector3i index = Eigen::Vector3i::Constant(-1);
};

// The distance within which a site lies on a special position: the cell generation makes images of a
// site closer than this one atom.
constexpr double kTolerance = 0.01; // Å

// `cell` holds the lattice vectors a, b, c (Å) as columns; `centring` is the lattice letter whose
// translations complete each orbit member (P, A, B, C, I, F, R). Positions of equal multiplicity are
// tried in the given order.
Match identify(const Eigen::Matrix3d& cell, const QString& centring, const Eigen::Vector3d& position,
               QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance = kTolerance);

// identify for many sites of one cell and group: the triples, the order of the positions and each
// member's projector are made once, so that a site costs only its distance tests.
class Matcher
{
public:
    Matcher(const Eigen::Matrix3d& cell, const QString& centring,
            QVector<MagneticSpaceGroups::WyckoffPosition> positions, double tolerance = kTolerance);
    Match identify(const Eigen::Vector3d& position) const;
    // The most special position of the given multiplicity that holds the site: the one whose orbit the site's
    // images make where they lie farther apart than the tolerance though the site is within it of a more
    // special one (a site 0.007 Å off a mirror, a nearly flat cell whose axes' lattice images lie close).
    Match identify(const Eigen::Vector3d& position, int multiplicity) const;

private:
    struct Member
    {
        int position = 0, index = 0;
        Eigen::Vector3d offset;
        Eigen::Matrix3d normal;             // projector off the member's free directions
        Eigen::Matrix3d toNormal;           // normal * cell, for the quick test
        Eigen::Matrix<double, 3, 27> shift; // toNormal times the 27 neighbouring lattice translations
    };
    Eigen::Matrix3d cell_;
    double tolerance_;
    QVector<MagneticSpaceGroups::WyckoffPosition> positions_;
    std::vector<Eigen::Vector3d> centrings_;
    std::vector<Member> members_; // in the order they are tried
};

// ---- a group given by its own operations
//
// A phase read from a file in a setting the tables do not hold keeps the file's operations. Its sites are
// named by their orbits: the multiplicity is the number of distinct positions the operations carry a site
// to, and the letter is the one of the table group that these operations are in other coordinates, where
// there is one: a key of the same operations first, then a key with the axes turned as the Tables turn
// them and the origin kept, then any origin (the grid of eighths first), and last any change of cell (a
// centred cell, a supercell, a sheared basis), searched from the reduced basis of the listed lattice.

// Whether `operations` are the same set as `other` (rotations, and translations modulo whole cells within
// 1e-4; time reversal not compared).
bool sameOperationSet(const std::vector<Symmetry_operator>& operations, const std::vector<Symmetry_operator>& other);

// The number of distinct positions, modulo lattice translations, that `operations` (the whole group modulo
// lattice translations, centring copies included) carry `position` to; images closer than `tolerance` (Å)
// to one counted already count once.
int orbitMultiplicity(const Eigen::Matrix3d& cell, const std::vector<Symmetry_operator>& operations,
                      const Eigen::Vector3d& position, double tolerance = kTolerance);

// The free coordinates of the site's position under `operations` (as orbitMultiplicity takes them), as a
// table's triples write them: the operations that carry the site onto itself within `tolerance` (Å, up to
// a lattice translation) fix a point, line or plane through it; a coordinate that moves freely in it is
// named by its letter, the others by the free ones and a constant in [0, 1) ("x, 2x, 1/4", "1/4, y, z",
// "0, 1/2, 0"). The letters name the coordinates that may be refined.
QString freeCoordinates(const Eigen::Matrix3d& cell, const std::vector<Symmetry_operator>& operations,
                        const Eigen::Vector3d& position, double tolerance = kTolerance);

// The crystal-system word (as SpaceGroupSymbols::getSystem names it, the cell ties follow it) of a group
// given by its operations: the system of their point group, named in the cell's axes where the system's
// metric (a = b for tetragonal, a = b and 120 degrees for hexagonal axes, ...) is one the operations keep;
// "triclinic" (no ties) where the operations' axes are not the cell's.
QString systemOfOperations(const std::vector<Symmetry_operator>& operations);

// A table group whose operations, in the coordinates x' = P x + p of the listed ones (P a signed
// permutation of the axes of determinant +1; p any origin, one of the grid of eighths where one fits), are
// the listed operations.
struct TableSetting
{
    QString key; // empty: no table group fits
    Eigen::Matrix3d P = Eigen::Matrix3d::Identity();
    Eigen::Vector3d p = Eigen::Vector3d::Zero();
};
// The table setting of the operations, among `keys` (the whole table when empty), in the order ListedMatcher
// takes whatever the keys' order: a key of the same operations, then a key's axes turned with the origin
// kept, then an origin shift, the standard keys before the others at each step.
TableSetting tableSettingOf(const std::vector<Symmetry_operator>& operations, const QStringList& keys = {});

// The magnetic table's record of the group of a space-group key (the symbol as the entry gives it, "_OC1" or
// "_RH1" added for a first choice) carried by (P, p) as MagneticSpaceGroups::getMSG takes them. A key whose
// setting has no record of its own (Pbnm, Pcmn, Pnam: Pnma with its axes turned) gets the record of the key
// whose group it is in other coordinates, carried into the key's axes first: its Wyckoff letters are the
// tabled group's. The monoclinic cell choices whose table record is carried by another cell change than the
// Tables' get the positions of the Tables' cell change. An empty record for a text that is no key.
MagneticSpaceGroups::MagneticSpaceGroup spaceGroupRecord(MagneticSpaceGroups& groups, const QString& key,
                                                         const Eigen::Matrix3d& P, const Eigen::Vector3d& p);

// MagneticSpaceGroups::getMSG of a magnetic label, carried by (P, p): a label of one of the monoclinic cell
// choices above (the type-I group of "I12/m1") gets the positions of the Tables' cell change, as
// spaceGroupRecord gives the key's.
MagneticSpaceGroups::MagneticSpaceGroup magneticGroupRecord(MagneticSpaceGroups& groups, const QString& label,
                                                            const Eigen::Matrix3d& P, const Eigen::Vector3d& p);

// The setting (P', p') in which the label's BNS number gives magneticGroupRecord(groups, label, P, p): its
// operations and, for the cell choices above, its Wyckoff positions. A magnetic CIF names the group by its
// number in this setting. (P, p) itself for a label of no other setting
// (MagneticSpaceGroups::settingOfLabel); `family` is the space-group number of the label's group.
Symmetry_operator magneticLabelSetting(const QString& label, int family, const Eigen::Matrix3d& P,
                                       const Eigen::Vector3d& p);

// The Wyckoff positions of the label of another setting that names `g` (labelOfSetting), in place of g's own:
// a group carried onto a labelled setting by a transformation that differs from the label's by an element of
// the group's normaliser has the label's operations and its positions with letters exchanged. g keeps its
// own where no label names it. magneticGroupRecord, and spaceGroupRecord for a setting other than the key's
// own, do this already.
void takeSettingPositions(MagneticSpaceGroups& groups, MagneticSpaceGroups::MagneticSpaceGroup& g);

// The label of another setting (MagneticSpaceGroups::labelsOfOtherSettings) whose group is `g`, its BNS
// number in some setting: the same number and the same operations, time reversal included, modulo the
// lattice, by whatever transformation the number was carried there (a magnetic CIF's may be another than
// magneticLabelSetting). The name the group has when typed by that label. Empty when none is: a group of
// no label (the monoclinic groups of type III among them) is named by its BNS number in its setting.
QString labelOfSetting(MagneticSpaceGroups& groups, const MagneticSpaceGroups::MagneticSpaceGroup& g);

// Symbols of the sites of a phase whose group is its own list of operations: "4a" where the table group in
// other coordinates gives the letter, "4" where none does.
class ListedMatcher
{
public:
    ListedMatcher(const Eigen::Matrix3d& cell, std::vector<Symmetry_operator> operations, MagneticSpaceGroups& groups,
                  double tolerance = kTolerance);
    QString symbol(const Eigen::Vector3d& position) const;
    // freeCoordinates of the site under the listed operations.
    QString coordinates(const Eigen::Vector3d& position) const;
    // The table group the letters come from; an empty key when the sites get their multiplicity alone.
    const TableSetting& setting() const { return setting_; }

private:
    Eigen::Matrix3d cell_;
    std::vector<Symmetry_operator> operations_;
    double tolerance_;
    TableSetting setting_;
    std::optional<Matcher> tabled_; // in the table group's coordinates
};

} // namespace wyckoff
