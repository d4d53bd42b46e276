#include "site_symmetrise.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace sitesymmetry {

std::vector<Symmetry_operator> siteOperations(const std::vector<Symmetry_operator>& operations,
                                              const Eigen::Matrix3d& metric, const Eigen::Vector3d& position,
                                              double tolerance)
{
    std::vector<Symmetry_operator> site;
    for (const Symmetry_operator& o : operations) {
        Eigen::Vector3d d = o.rotation * position + o.translation - position;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        const double distance = std::sqrt(std::max(0.0, d.dot(metric * d)));
        if (!(distance <= tolerance)) continue;
        const bool known = std::any_of(site.begin(), site.end(), [&o](const Symmetry_operator& s) {
            return s.timeReversal == o.timeReversal && (s.rotation - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
        });
        if (!known) site.push_back(o);
    }
    return site;
}

Eigen::Matrix3d averagedBeta(const std::vector<Symmetry_operator>& site, const Eigen::Matrix3d& beta)
{
    // Each rotation once: a rotation listed with both time reversals acts on the tensor alike.
    std::vector<Eigen::Matrix3d> rotations;
    for (const Symmetry_operator& o : site)
        if (std::none_of(rotations.begin(), rotations.end(), [&o](const Eigen::Matrix3d& R) {
                return (R - o.rotation).cwiseAbs().maxCoeff() < 1e-9;
            }))
            rotations.push_back(o.rotation);
    if (rotations.empty()) return beta;
    Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
    for (const Eigen::Matrix3d& R : rotations)
        sum += R * beta * R.transpose();
    return sum / double(rotations.size());
}

Eigen::Vector3d averagedMoment(const std::vector<Symmetry_operator>& site, const Eigen::Vector3d& lengths,
                               const Eigen::Vector3d& moment)
{
    if (site.empty()) return moment;
    const Eigen::Matrix3d L = lengths.asDiagonal();
    const Eigen::Matrix3d Li = lengths.cwiseInverse().asDiagonal();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Symmetry_operator& o : site)
        sum += o.timeReversal * o.rotation.determinant() * (L * o.rotation * Li * moment);
    return sum / double(site.size());
}

Eigen::Matrix3d metricOf(double a, double b, double c, double alpha, double beta, double gamma)
{
    constexpr double degree = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(alpha * degree), cb = std::cos(beta * degree), cg = std::cos(gamma * degree);
    Eigen::Matrix3d G;
    G << a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c;
    return G;
}

} // namespace sitesymmetry
