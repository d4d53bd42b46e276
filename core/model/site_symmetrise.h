#pragma once

// Displacement tensors and magnetic moments made to respect the symmetry of their site: the average over
// the operations that keep the site (cctbx's site_symmetry.average_u_star for a tensor, the projection onto
// the allowed directions for a moment). Without widgets or the model's phase: the operations are given.

#include <Eigen/Core>
#include <vector>

#include <QStringList>

#include "symmetry/symmetry_operator.h"

class MagMode;

namespace sitesymmetry {

// The operations among `operations` that carry `position` onto itself up to a lattice translation, the
// image within `tolerance` Å in the cell of metric tensor `metric` (G_ij = a_i . a_j); each rotation (and
// time reversal) once.
std::vector<Symmetry_operator> siteOperations(const std::vector<Symmetry_operator>& operations,
                                              const Eigen::Matrix3d& metric, const Eigen::Vector3d& position,
                                              double tolerance = 2e-3);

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

} // namespace sitesymmetry
