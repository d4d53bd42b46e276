#ifndef QUORVEX_FORMATS_BNS_SETTING_H
#define QUORVEX_FORMATS_BNS_SETTING_H

#include <vector>

#include <QString>

#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"

namespace cif {

// The change of coordinates x' = P x + p (as MagMode::msgTransformation holds it) that carries the standard
// record of the BNS number onto `group` exactly: the group's every operation (centrings and anti-translations
// among them, translations modulo whole cells) with its time reversal. Any setting: turned axes, cells of
// other centrings or sizes, any origin. False where the number names another group.
bool settingOfNumber(MagneticSpaceGroups& table, const QString& number,
                     const std::vector<Symmetry_operator>& group, Symmetry_operator& found);

// Whether the setting x' = P x + p (as MagMode::msgTransformation holds it) is a cell of the group of the BNS
// number: each of its axes a translation of the group without time reversal. A cell edge that is an
// anti-translation, or no translation at all, gives no setting of the group.
bool isCellOfGroup(MagneticSpaceGroups& table, const QString& number, const Symmetry_operator& setting);

// The BNS number of the magnetic space group that `group` forms, and in `found` the setting in which that
// number's record is `group`; empty where the operations form no group of the table (not a group, or
// translations that are not a lattice's).
QString bnsTypeOf(MagneticSpaceGroups& table, const std::vector<Symmetry_operator>& group,
                  Symmetry_operator& found);

} // namespace cif

#endif
