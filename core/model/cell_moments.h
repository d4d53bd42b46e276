#pragma once

#include "symmetry/symmetry_operator.h"

#include <Eigen/Dense>
#include <complex>
#include <string>
#include <vector>

class MagMode;
class AtomInfo;

// What a phase's magnetic cell gives each atom, read before a change of group that splits the sites and
// given back to the sites after it: each copy goes on carrying what the operations of the group before
// (its operator table, or its magnetic group) gave the atom at its place.
namespace cellmoments {

struct Atom
{
    std::string label;
    Eigen::Vector3d position;
    Eigen::Vector3cd moment; // components along the unit cell axes
    // Where the phase gives its moments by its own basis vectors: the moment each coefficient alone (at 1)
    // gives the atom, so that a copy can take the image of each basis vector.
    std::vector<Eigen::Vector3cd> perCoefficient;
};

struct Cell
{
    std::vector<Atom> atoms; // the first domain's magnetic cell
    Eigen::Vector3d lengths = Eigen::Vector3d::Zero(), k = Eigen::Vector3d::Zero();
    bool empty() const { return atoms.empty(); }
};

// The first domain's magnetic cell of the phase as it stands, built on a copy; empty when it cannot be
// built whole, or when the sites' moments could not be written back as components.
Cell of(MagMode& phase);

// Each magnetic site of a phase that gives its moments as components (or spherical coordinates) takes the
// moment the cell before gave the atom at its place, none where it gave none; with the phase's own basis
// vectors, each vector becomes the image the cell gave it there, the coefficients staying. The sites may
// stand in new axes: `setting` takes their coordinates to those of the cell before (x_before = P x + p), and
// the moment is carried into the phase's axes as they are now (its lattice coefficients by P^-1).
void give(MagMode& phase, const Cell& before, const Symmetry_operator& setting = Symmetry_operator());

// The phase written in new axes (x_before = P x + p) where no cell before could be read: moments given as
// components follow the axes (the lengths before given), and k and its star, reciprocal vectors, become
// P^T k. With `moments` false only k and the star.
void followAxes(MagMode& phase, const Eigen::Matrix3d& P, const Eigen::Vector3d& oldLengths, bool moments);

// Domain operations (on positions) and twins (on reflection indices) written in new axes
// (x_old = P x_new + p): domains P^-1 R P with translation P^-1 (R p + t - p), twins P^T R P^-T.
void turnDomainsAndTwins(MagMode& phase, const Symmetry_operator& setting);

// Components along the unit axes of the cell before carried into the new axes: lattice coefficients
// m_i / |a_i| by P^-1, times the new lengths.
Eigen::Matrix3d momentMap(const Eigen::Matrix3d& P, const Eigen::Vector3d& oldLengths,
                          const Eigen::Vector3d& newLengths);

// The magnetic operator table written in new axes (x_old = P x_new + p): rotations and moment matrices
// P^-1 R P, translations P^-1 (R p + t - p).
void turnOperatorRows(MagMode& phase, const Symmetry_operator& setting);

// Drops the magnetic operator table's rows whose operation is not among `operations` (in a table of two
// irreps, with their partners in the other block).
void keepOperatorRowsOf(MagMode& phase, const std::vector<Symmetry_operator>& operations);

// A site's complex moment (components) times `factor`, as a shift of the internal coordinate of a
// modulation turns it.
void turnMoment(AtomInfo& site, std::complex<double> factor);

// The site's whole amplitude (R + iI) e^(2 pi i (phase + phi0)) conjugated, as a reversed internal coordinate
// asks (phi0 the first operation's phase): the parts conjugated and the site's phase turned to
// -phase - 2 phi0. Its own inverse.
void conjugateMoment(AtomInfo& site, double phi0);

// Why a conversion that splits the sites or changes the axes cannot carry the phase's moments: they are
// given by basis vectors of its representation analysis, which hold for its present group and cell only
// (empty for any other phase). The conversion to P1 takes every atom's moment as components.
std::string irrepsRefusal(const MagMode& phase);

} // namespace cellmoments
