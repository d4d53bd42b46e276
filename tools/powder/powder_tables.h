#pragma once

#include "model/atominfo.h"
#include "tables/magneticspacegroups.h"
#include "widgets/widget_rows.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

class MagMode;

// The simulator's atom and magnetic parameter tables without widgets: which coordinates of each site are
// offered, how the others follow from its Wyckoff position, which magnetic parameters are offered and in
// what range.
//
// Calling order: orbitsOf (once per snapshot, from the sites as they were then), crystalRows and
// magneticRows; then rederived for every coordinate change.
namespace powdertables {

// The orbit member a site lies on: position = A·θ + τ, θ the free parameters (x, y, z) of the position.
struct Orbit
{
    bool known = false;
    Eigen::Matrix3d A = Eigen::Matrix3d::Identity();
    Eigen::Vector3d tau = Eigen::Vector3d::Zero();
};
// The member named by the site's Wyckoff indices in the group's list, its centring translation added;
// unknown when the indices name no member (-1, or beyond the group's lists).
Orbit orbitOf(const MagneticSpaceGroups::MagneticSpaceGroup& group, const QString& centring, const AtomInfo& site);

// The coordinates a site offers (0 x, 1 y, 2 z), ascending: on a known member, one coordinate per free
// parameter (each that depends on a parameter the coordinates before it do not fix), so "0, x, 0" offers
// y and "x, 2x, 1/4" offers x only; else those whose letter the site's coordinate text holds.
std::vector<int> offeredCoordinates(const AtomInfo& site, const Orbit& orbit);

// The site's position after its offered coordinates were set to those of `edited`: the free parameters
// solved from the offered coordinates, the others derived from the member, each kept in the lattice cell
// it was in (`before`). Unknown member: `edited` as it is.
Eigen::Vector3d rederived(const Orbit& orbit, const std::vector<int>& offered, const Eigen::Vector3d& before,
                          const Eigen::Vector3d& edited);

struct CrystalRow
{
    int site = 0, coordinate = 0;
};
std::vector<CrystalRow> crystalRows(const std::vector<std::vector<int>>& offered);

// The parameter slots offered per magnetic site: the six moment components, or one coefficient per basis
// vector of the site, at most six (the seventh slot is the phase).
constexpr int kMostBasisSlots = 6;
struct MagneticRow
{
    int site = 0;     // index in the phase's sites
    int magnetic = 0; // index in the phase's magnetic sites
    int slot = 0;     // 0..5
    bool basisVector = false;
    Eigen::Matrix<double, 1, 6> basis = Eigen::Matrix<double, 1, 6>::Zero(); // Re x, y, z, Im x, y, z
};
std::vector<MagneticRow> magneticRows(const MagMode& phase);
// The basis vectors of magnetic site n as the moments are made of them (rows Re x, y, z, Im x, y, z).
Eigen::MatrixXd basisMatrix(const MagMode& phase, int n);
// The range ±W of the magnetic boxes: ceil(1.5·max(3, largest |slot 0..5| of the magnetic sites)).
double magneticRange(const MagMode& phase);
// The row's parameter name and its tool tip (basis vectors only).
QString magneticRowName(const MagneticRow& row);
QString magneticRowTip(const MagneticRow& row);

// The most rows a parameter table lists (five widgets a row).
constexpr std::size_t kMostTableRows = widgetrows::kMostRows;
// Why a table of `rows` rows of `what` ("coordinates", "magnetic parameters") is not listed, or an empty
// text when it is.
QString unlistedReason(std::size_t rows, const QString& what);

// Slot 0..6 of a site: Rx, Ry, Rz, Ix, Iy, Iz (or C1..C6), phase.
double slotValue(const AtomInfo& site, int slot);
void setSlot(AtomInfo& site, int slot, double value);

} // namespace powdertables
