#pragma once

#include <Eigen/Core>
#include <vector>

// Integer lattice arithmetic shared by the searches that carry one group's operations onto another's.
namespace intlattice {

// A basis (columns) of the lattice of whole cells and the given pure translations (fractions of 24ths; others
// are left out): integer column reduction to three columns that span the same lattice.
Eigen::Matrix3d basisOf(const std::vector<Eigen::Vector3d>& translations);

// The origins u in [0, 1) (up to the lattice) with A u = d modulo whole numbers, A integer (m x 3): A is
// brought to a diagonal D = U A V by unimodular row and column operations, so that D (V^-1 u) = U d.
// Directions A does not fix are left at 0; at most 4,097 solutions.
std::vector<Eigen::Vector3d> congruenceSolutions(Eigen::MatrixXd A, Eigen::VectorXd d);

} // namespace intlattice
