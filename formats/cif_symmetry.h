#pragma once

// Symmetry texts of CIF files: coordinate triplets ("-x+y,-x,z+1/3", with a time-reversal fourth part
// in magnetic files), Hermann-Mauguin symbols with their setting suffix (":1", ":2", ":H", ":R") and
// International Tables numbers, mapped onto the keys of the core's space-group table ("Pnnn_OC1",
// "R-3m_RH2").

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <vector>

#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"

namespace cif {

// One operation from a triplet such as "x-y,x,z+1/2" or, with magnetic = true, "x,-y,z+1/2,-1" (the
// fourth part is the time reversal). Terms may come in any order with integer or fractional
// coefficients ("-x+y", "x-1/4", "1/6+z", "0.5-x"); the translation is brought into [0, 1). Refused with
// a reason: a malformed part, a missing or extra part, a rotation that is not integral with
// determinant +-1, a time reversal other than +-1.
bool parseTriplet(const QString& text, bool magnetic, Symmetry_operator& op, QString* why);

// A coordinate triplet of any integral rotation: "-x+y,-x,z+1/3", the translation in [0, 1) as a
// fraction of the denominators 2, 3, 4, 6, 8, 12 or as a decimal; ",+1"/",-1" appended when magnetic.
QString tripletText(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int timeReversal, bool magnetic);

// The magnetic tables convert a group by a change of coordinates x' = P x + p; the magCIF setting
// (transform_BNS_Pp_abc, "a',b',c';p") gives the new axes in the old ones, x' = P^-1 (x - p): each is
// the other's inverse. Entries near twelfths (rotation) or 24ths (translation) are snapped; the identity
// stays exact.
Symmetry_operator invertedSetting(const Symmetry_operator& s);

// Same rotation and the same translation modulo whole cells (within 1e-4); time reversal compared when
// asked.
bool sameOperation(const Symmetry_operator& a, const Symmetry_operator& b, bool withTimeReversal);
// The two lists hold the same operations (in any order, without repeats counting).
bool sameOperationSet(const std::vector<Symmetry_operator>& a, const std::vector<Symmetry_operator>& b,
                      bool withTimeReversal);

// Every operation of a table record's group: its operations and, for a grey group (type 2; the table keeps those
// without the time reversal 1'), each again with time reversal.
std::vector<Symmetry_operator> recordOperations(const MagneticSpaceGroups::MagneticSpaceGroup& g);

// The listed operations times the centring translations (the identity taken as a centring too), each
// operation once, translations in [0, 1); time reversals multiply.
std::vector<Symmetry_operator> withCentrings(const std::vector<Symmetry_operator>& ops,
                                             const std::vector<Symmetry_operator>& centrings);
// Whether the operations form a group modulo lattice translations: every product g h (first h, then g)
// is among them, with its time reversal when asked. False with the first missing product named in *why
// ("'a' after 'b' gives 'c', which is not among them").
bool closedUnderComposition(const std::vector<Symmetry_operator>& ops, bool withTimeReversal, QString* why);

// International Tables number of a key of the core table (0 for an unknown key).
int itNumberOfKey(const QString& key);
// Hermann-Mauguin text of a key for CIF: the symbol with ":1"/":2" for origin choices and ":H"/":R" for
// the axes of rhombohedral groups ("Pnnn:1", "R-3m:H").
QString hermannMauguinOfKey(const QString& key);

// The operations of a key (centring copies included); empty for an unknown key.
std::vector<Symmetry_operator> operationsOfKey(const QString& key);

// The table key for a symbol as written in a file ("P 1 21/n 1", "F d -3 m :2", "R -3 m:H", "P21/c"),
// checked against the file's operations when it lists any and falling back to the IT number and then to
// the operations alone. Each fallback adds a warning. Empty key and a reason when nothing fits.
QString resolveSpaceGroup(const QString& symbol, int itNumber, const std::vector<Symmetry_operator>& ops,
                          QStringList& warnings, QString* why);

// The table entry of an IT number whose operations are the listed ones in other coordinates x' = P x + p
// (P a signed permutation of the axes, p on a grid of 1/8): its key and the coordinate change as a
// triplet ("x,y+1/4,z", "z,x,y"). Any number's entry for itNumber 0. Empty when none fits.
QString tableGroupInOtherSetting(int itNumber, const std::vector<Symmetry_operator>& ops, QString* change);

} // namespace cif
