/*
 * Fits a complex moment with real coefficients of up to six basis vectors, after reading that
 * moment from a calculated site. momentOf strips the site's phase through turnFactor and returns
 * the layout coefficientsFor expects, real half before imaginary half. The fit is a least-squares
 * solve in Cartesian space, and setParameters stores six values with the same split.
 */
#include "moment_coefficients.h"

#include "atominfo.h"

#include <cmath>
#include <complex>

namespace momentcoefficients {

std::complex<double> turnFactor(double turns)
{
    const double quarters = 4 * turns;
    if (std::abs(quarters - std::round(quarters)) < 1e-12) {
        static const std::complex<double> exact[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        // Adding 4 after the remainder keeps the index in 0..3 for negative phases: turns = -0.25
        // gives quarters = -1, remainder -1, index 3, which is -i.
        return exact[((std::llround(quarters) % 4) + 4) % 4];
    }
    return std::exp(std::complex<double>(0, 2 * 3.141592653589793 * turns));
}

Eigen::Matrix<double, 6, 1> momentOf(const AtomInfo& site)
{
    const Eigen::Vector3cd m = site.moment * turnFactor(-site.totalPhase);
    Eigen::Matrix<double, 6, 1> out;
    out << m.real(), m.imag();
    return out;
}

Eigen::Matrix<double, 6, 1> coefficientsFor(const Eigen::MatrixXd& vectors, const Eigen::Matrix<double, 6, 1>& moment,
                                            const std::array<Eigen::Vector3d, 3>& axes)
{
    Eigen::Matrix3d unit;
    for (int i = 0; i < 3; ++i) {
        const double n = axes[std::size_t(i)].norm();
        // A zero-length axis becomes a zero column instead of a division by zero.
        unit.col(i) = n > 0 ? Eigen::Vector3d(axes[std::size_t(i)] / n) : Eigen::Vector3d::Zero();
    }
    const Eigen::Index n = std::min<Eigen::Index>(vectors.rows(), 6);
    const Eigen::Index cols = std::min<Eigen::Index>(vectors.cols(), 6);
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(6, n);
    for (Eigen::Index u = 0; u < n; ++u) {
        Eigen::Matrix<double, 6, 1> v = Eigen::Matrix<double, 6, 1>::Zero();
        v.head(cols) = vectors.row(u).head(cols).transpose();
        // Both halves are made Cartesian before the fit, because on oblique axes differences of
        // components do not measure distance.
        A.col(u).head<3>() = unit * v.head<3>();
        A.col(u).tail<3>() = unit * v.tail<3>();
    }
    Eigen::Matrix<double, 6, 1> target;
    target << unit * moment.head<3>(), unit * moment.tail<3>();
    Eigen::Matrix<double, 6, 1> out = Eigen::Matrix<double, 6, 1>::Zero();
    if (n > 0) out.head(n) = A.colPivHouseholderQr().solve(target);
    return out;
}

void setParameters(AtomInfo& site, const Eigen::Matrix<double, 6, 1>& values)
{
    site.momentReal = values.head<3>();
    site.momentImag = values.tail<3>();
}

} // namespace momentcoefficients
