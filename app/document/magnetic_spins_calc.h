#pragma once

// What the spin table's representations compute without the window: the column captions and tool tips of
// each representation, the entries of the header menu, the values and ranges a row's boxes take when the
// representation changes, and the ties between local-susceptibility elements under a site symmetry.

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <array>

class AtomInfo;
class MagMode;
class TensorRestriction;

namespace spincalc {

enum class Representation { Cartesian, Spherical, BasisVectors, LocalSusceptibility };

// Susceptibility before basis vectors (the caller's choice, not necessarily the phase's flag) before
// spherical components.
Representation representation(bool localSusceptibility, bool basisVectors, bool spherical);

// Captions and tool tips of the eight columns (the spin label, six values, the seventh box).
struct ColumnHeaders
{
    QStringList labels, tips;
};
ColumnHeaders columnHeaders(Representation r);

// Entries of the header menu of column 0: the component conversion (none for a susceptibility tensor),
// then the switch between moments and tensor.
QStringList headerMenuEntries(bool localSusceptibility, bool spherical);

// What a header-menu entry asks for, told apart by words of its text (case-sensitive, in this order).
enum class Conversion { ToSpherical, ToCartesian, ToSpinVector, ToTensor, None };
Conversion conversionOf(const QString& entryText);

// One box after a conversion: its range, then its value (in that order, so a value is never clamped by the
// range it is leaving). `touched` false: the box keeps range and value.
struct BoxSetting
{
    bool touched = false;
    double lo = 0, hi = 0, value = 0;
};
using RowValues = std::array<double, 7>;
using RowSetting = std::array<BoxSetting, 7>;

// The seven boxes of one spin row after conversion `c` of phase `phase` (its flags as before the
// conversion): `shown` holds the boxes' values, `site` the row's site record (stored moments, phase and
// tensor; null for a row without one, which then shows zeros).
RowSetting convertedRow(const MagMode& phase, Conversion c, const RowValues& shown, const AtomInfo* site);
// The representation flags after conversion `c`.
void setFlags(MagMode& phase, Conversion c);

// Local susceptibility elements in box order: chi11, chi22, chi33, chi12, chi13, chi23.
using Chi = std::array<double, 6>;
// The elements tied to `changed` (0 .. 5) under site-symmetry code `code`, recomputed from the others;
// other combinations return the values unchanged.
Chi tieChi(int code, int changed, Chi chi);

// The susceptibility cells of a site: which take a person's edit (free), and each cell as a combination of
// the free ones (row c of `ties`: a unit row for a free cell, zero for one held at 0).
struct ChiLocks
{
    std::array<bool, 6> free{{true, true, true, true, true, true}};
    Eigen::Matrix<double, 6, 6> ties = Eigen::Matrix<double, 6, 6>::Identity();
    bool heldAtZero(int c) const { return !free[std::size_t(c)] && ties.row(c).isZero(0.0); }
};
// The locks of a site whose tensors `allowed` describes (components in the local frame, as the cells hold
// them): the named pattern of site code `code` where it describes exactly those tensors (its free cells the
// ones a person has always typed), else the restriction's own ties (an oblique frame, where a pattern named
// along the crystal axes is not the pattern of the local components, or a code no pattern names).
ChiLocks chiLocks(int code, const TensorRestriction& allowed);
// The locks of `site` under the operations of `phase` that keep it (sitesymmetry::localChiRestriction): the
// ties Apply averages the tensor into; every cell free where the phase's table generates no group.
ChiLocks siteChiLocks(const MagMode& phase, const AtomInfo& site);
// The cells after cell `changed` (0 .. 5) was typed: those that follow it recomputed from the free ones,
// the others as they are.
Chi tiedChi(const ChiLocks& locks, int changed, Chi chi);

} // namespace spincalc
