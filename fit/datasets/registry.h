#pragma once

// The data sets of one kind as the fit window holds them, without the window: adding or replacing a
// set, deleting one, and the texts the data-table viewer shows for a record.

#include "datasets_common.h"

#include <vector>

namespace datasets {

// Adds `records` as a new set (index -1) or in place of set `index`; every record gets the set's
// position as `datasetIndex` and, for a user's load, every set of the kind the weight 1/N. False with a
// message for an empty set or an index that names no set; nothing changes then.
bool addSet(std::vector<Dataset>& sets, Dataset records, int index, bool interactive, QString* why);

// Removes set `index`; the sets behind it are renumbered. False for an index that names no set.
bool removeSet(std::vector<Dataset>& sets, int index);

// Polarimetry and flipping-ratio sets cannot be mixed: false with the message when `flippingRatios`
// does not match the sets already loaded.
bool canAddPolarisationSet(const std::vector<Dataset>& sets, bool setsAreFlippingRatios, bool flippingRatios,
                           QString* why);

// "+x" ... "-z" for the six axes (compared exactly), otherwise "yz" and the angle to z in whole degrees,
// negative for a negative y component; "0" for a zero vector.
QString directionLabel(const Eigen::Vector3d& v);

// "+q" / "-q" of a propagation-vector number 2j - 1 / 2j, with the arm j appended when the star has more
// than one arm; empty for 0 and "?" for a number beyond the star.
QString propagationLabel(int code, int arms);

} // namespace datasets
