#pragma once

// Displacement tensors and magnetic moments made to respect the symmetry of their site: the average over
// the operations that keep the site (cctbx's site_symmetry.average_u_star for a tensor, the projection onto
// the allowed directions for a moment). Without widgets or the model's phase: the operations are given.

#include <Eigen/Core>
#include <array>
#include <vector>

#include <QStringList>

#include "magmode_atomgrid.h"
#include "symmetry/symmetry_operator.h"
#include "tensorrestriction.h"

class MagMode;
class AtomInfo;

namespace sitesymmetry {

// An image of a site closer than this (Å) to the site is the site: the distance below which the cell
// generation merges images into one atom.
constexpr double kSiteDistance = cellsearch::kSameAtomDistance;

// The operations among `operations` that carry `position` onto itself up to a lattice translation, the
// image closer than `tolerance` Å in the cell of metric tensor `metric` (G_ij = a_i . a_j); each rotation
// (and time reversal) once.
std::vector<Symmetry_operator> siteOperations(const std::vector<Symmetry_operator>& operations,
                                              const Eigen::Matrix3d& metric, const Eigen::Vector3d& position,
                                              double tolerance = kSiteDistance);

// The rotations of the phase's operations (activeOperators) that keep `position`, as siteOperations finds
// them in the phase's cell, each once: the site symmetry the cell generation merges copies by and
// symmetriseTensors averages over (without usable cell constants, images within 1e-5 in fractions).
std::vector<Eigen::Matrix3d> siteRotations(const MagMode& phase, const Eigen::Vector3d& position);

// The tensor codes (MagMode::getBetaConstraint) of every site of the phase, by site; the phase's operations
// read once for all of them.
std::vector<int> betaCodes(const MagMode& phase);

// The rotations of the operations the phase's operator table generates that keep `position` (siteOperations'
// test), each once: those symmetriseLocalChi averages a local susceptibility tensor over. False where the
// table generates no group (no entries, values that are not numbers, no finite group), which leaves the
// tensor as it is.
bool localChiRotations(const MagMode& phase, const Eigen::Vector3d& position,
                       std::vector<Eigen::Matrix3d>& rotations);

// What localChiRotations allow a local susceptibility tensor at `position` (local frame: x along a*, z along
// c); false as localChiRotations, or without a cell.
bool localChiRestriction(const MagMode& phase, const Eigen::Vector3d& position,
                         TensorRestriction& restriction);

// The pattern code (as TensorRestriction::code, along the crystal axes) of what localChiRestriction allows
// the local susceptibility tensor of `site`, the ties the fit rows and Apply hold it to; the site's own
// betaConstraint where the table generates no group.
int localChiCode(const MagMode& phase, const AtomInfo& site);

// A local susceptibility tensor `chi` (local frame) at `position` averaged as Apply averages it: over the
// rotations localChiRotations gives, each acting as Q chi Q^-1 with Q the rotation in the local frame (chi
// couples two axial vectors: determinants, time reversal and the operations' phase factors drop out, as the
// cell generation turns each copy's tensor). `keeping`: how many rotations keep the site. False where the
// table generates no group or without a cell (Apply then keeps the tensor).
bool averagedLocalChi(const MagMode& phase, const Eigen::Vector3d& position, const Eigen::Matrix3d& chi,
                      Eigen::Matrix3d& averaged, std::size_t& keeping);

// Whether Apply changes `chi` when it averages it to `averaged` (beyond its last digits).
bool breaksLocalChi(const Eigen::Matrix3d& chi, const Eigen::Matrix3d& averaged);

// beta (exp(-h'.beta.h)) averaged over the site's operations: (1/n) sum R beta R^T.
Eigen::Matrix3d averagedBeta(const std::vector<Symmetry_operator>& site, const Eigen::Matrix3d& beta);

// A moment in components along the unit cell axes (lengths a, b, c) averaged over the site's magnetic
// operations: (1/n) sum tau det(R) L R L^-1 m, L = diag(a, b, c). Its projection onto the directions the
// site's magnetic point group allows.
Eigen::Vector3d averagedMoment(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths,
                               const Eigen::Vector3d& moment);

// The metric tensor of a cell.
Eigen::Matrix3d metricOf(double a, double b, double c, double alpha, double beta, double gamma);

// Every anisotropic site's beta of the phase averaged over the operations of the phase (activeOperators)
// that keep the site. What a tensor that broke its site's symmetry became, by site, where it moved by more
// than the digits a file gives (1e-4 A^2 in a U_ij); a rounded tensor is completed without a word.
QStringList symmetriseTensors(MagMode& phase);

// The magnetic operations among `operations` that keep `position`, as siteOperations. The projection of a
// moment onto what they allow, as a matrix on components along the cell axes (lengths a, b, c).
Eigen::Matrix3d momentProjection(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths);

// Whether the phase's moments are components along the cell axes generated by a magnetic space group, the
// phases whose moments symmetriseMoments keeps to their sites.
bool momentsFollowMagneticGroup(const MagMode& phase);

// Whether the phase's moments are components along the cell axes generated by its own operator table (one
// or two irreps, a table whose products give each operation one moment matrix and phase; an operation that
// takes k to neither k nor -k taken as the generation applies it, as one keeping k), the other phases
// symmetriseMoments keeps to their sites. Superspace groups, the irreps' basis vectors and local
// susceptibility are not.
bool momentsFollowOperatorTable(const MagMode& phase);

// Where the phase's operator table (of one irrep's block, for two) gives one operation two moment matrices
// or phases through the products of its rows (with exp(2 pi i k.L) for the lattice translation L between
// them), a message naming the rows and the operation; with two irreps also where each block is consistent
// but a site's components, split between the blocks as the generation splits them, are not (a row carrying
// a part of one irrep into a part of the other): the message names the site and the rows. Empty for a
// consistent table or one the moments do not follow.
QString tableConflict(const MagMode& phase);

// Whether the phase's moments are the first harmonics (components along the cell axes) of a magnetic
// superspace group's modulations, the last phases symmetriseMoments keeps to their sites.
bool momentsFollowSuperspaceGroup(const MagMode& phase);

// Which of the six moment parts (real components along the cell axes, then imaginary) the magnetic
// symmetry of the magnetic site of ordinal `row` lets differ from zero (all six where the phase's moments
// follow no magnetic group, superspace group or operator table).
std::array<bool, 6> freeMomentComponents(const MagMode& phase, int row);

// The projection symmetriseMoments applies to the moment of the magnetic site of ordinal `row`, as a
// real-linear map on its six stored parts (real components along the cell axes, then imaginary): the site's
// magnetic point group on each part, an operator table's projection of the complex moment (the site's and
// the irreps' phases taken off), or a superspace group's map of the first harmonic. False where the phase's
// moments follow none of these or the site's mean is no projection.
bool momentPartsProjection(const MagMode& phase, int row, Eigen::Matrix<double, 6, 6>& P);

// Whether a change of the site phase of the magnetic site of ordinal `row` keeps a moment its site allows
// allowed: false where the site's condition ties the moment to its conjugate (an operation reversing k or
// the internal coordinate keeps the site), so that the phase is held with the moment.
bool sitePhaseKeepsSite(const MagMode& phase, int row);

// Every magnetic site's moment (real and imaginary parts) projected onto what its site allows: for a
// magnetic space group the directions of the site's magnetic point group; for an operator table the mean
// of exp(-2 pi i k.L) A over the operations of the group the table generates that carry the site onto
// itself plus a lattice translation L, A the operation's moment matrix times its phase factor (the
// complex moment, real and imaginary parts tied by it). What a moment that broke its site's symmetry
// became, by site, named before and after wherever a component moved by more than numerical noise (1e-9
// relative): the spin table shows the change, and a typed value is never changed without a word. For a superspace group the first harmonic of the site's modulation, as the
// magnetic cell generation carries it (theta det(R) R m^(*) exp(-2 pi i tau) exp(2 pi i k.(t + L)), m
// conjugated where the operation reverses the internal coordinate), projected onto the mean of these maps
// over the operations keeping the site. With two irreps each part is projected by its irrep's block as the
// generation splits it; an operation that turns k into -k holds the moment S to exp(2 pi i phi) U S*
// (k -> -k), times exp(-2 pi i k.L). For an operator table's phase of the person's own basis vectors, each
// basis vector is projected so (the coefficients kept), with a like word. For local susceptibility each
// site's tensor is averaged over the rotations of the table's operations keeping it (Q chi Q^-1, Q the
// rotation in the local frame), with a word like the moments'. With two irreps each basis vector is projected
// by its irrep's block. Other phases are left as they are.
QStringList symmetriseMoments(MagMode& phase);

} // namespace sitesymmetry
