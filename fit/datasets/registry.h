#pragma once

// The data sets of one kind as the fit window holds them, without the window: adding or replacing a
// set, deleting one, and the texts the data-table viewer shows for a record.

#include "datasets_common.h"

#include <Eigen/Core>
#include <vector>

class MagMode;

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

// The arm and sign of the star of `phase` that index a polarisation record's measured h, k, l (`kIndex`,
// `pmk`), as the reader gives them: arm -1 off the star, sign -1 for fractional indices it does not reach.
// Without a star (or a phase) every record is indexed: arm -1, sign 1 for integral indices. Returns
// whether the record lies on the star (always true without one).
bool starIndices(const MagMode* phase, Rawdata& r);

// After the model's propagation vectors changed, what a set took from the old star worked out again
// from the reflection each record was measured at; returns how many records the new star misses.
// Polarisation records keep their measured indices and take starIndices. An intensity record holds a main
// reflection H and the code of the arm of `oldStar` it was measured off (kCode 2i+1 at H + k_i, 2i+2 at
// H - k_i): it takes the main reflection and code of that point in the star of `phase`; a point the new
// star misses keeps its measured indices with code -1 (a fit refuses it, a later star may take it in).
// A code naming no arm of `oldStar` is left as it is.
int recodePolarisationSet(Dataset& set, const MagMode* phase);
int recodeIntensitySet(Dataset& set, const std::vector<Eigen::Vector3d>& oldStar, const MagMode& phase);

// "+x" ... "-z" for the six axes (compared exactly), otherwise "yz" and the angle to z in whole degrees,
// negative for a negative y component; "0" for a zero vector.
QString directionLabel(const Eigen::Vector3d& v);

// "+q" / "-q" of a propagation-vector number 2j - 1 / 2j, with the arm j appended when the star has more
// than one arm; empty for 0 and "?" for a number beyond the star.
QString propagationLabel(int code, int arms);

} // namespace datasets
