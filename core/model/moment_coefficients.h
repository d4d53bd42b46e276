#pragma once

// Basis-vector coefficients for a moment given by components, and the components back: what a phase
// switching between the two keeps, so that it calculates the moments it did before.
#include <Eigen/Dense>
#include <array>
#include <complex>

class AtomInfo;

namespace momentcoefficients {

// The moment a site's parameters gave at its last calculation, without its phase factors: real then
// imaginary cell-axis components.
Eigen::Matrix<double, 6, 1> momentOf(const AtomInfo& site);

// The real coefficients of the rows of `vectors` (Re x, Re y, Re z, Im x, Im y, Im z in cell-axis
// components; fewer than six columns are zeros) whose sum is nearest the moment in Cartesian length; six
// values, zero past the vectors. `axes` are the cell's edge vectors.
Eigen::Matrix<double, 6, 1> coefficientsFor(const Eigen::MatrixXd& vectors, const Eigen::Matrix<double, 6, 1>& moment,
                                            const std::array<Eigen::Vector3d, 3>& axes);

// exp(2 pi i turns), exact at quarter turns: a phase of 1/2 gives -1, not -1 with a trace of i.
std::complex<double> turnFactor(double turns);

// Writes six parameters into a site's moment slots.
void setParameters(AtomInfo& site, const Eigen::Matrix<double, 6, 1>& values);

} // namespace momentcoefficients
