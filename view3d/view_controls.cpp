#include "view_controls.h"

#include <algorithm>
#include <cmath>

namespace viewcontrols {

std::optional<ViewBox> cellRangeBox(const CellRange& range, double a, double b, double c, int w, int h)
{
    const double M =
        std::max({(range[1] - range[0]) * a, (range[3] - range[2]) * b, (range[5] - range[4]) * c});
    if (w <= 0 || h <= 0 || !(M > 0) || !std::isfinite(M)) return std::nullopt;
    // The shorter side spans M and the longer one shows more, as the default view box: a wide view no
    // longer cuts a tall block at its top and bottom.
    const double x = w >= h ? M * double(w) / double(h) : M, y = w >= h ? M : M * double(h) / double(w);
    return ViewBox{-x, x, -y, y, -100.0, 100.0};
}

std::optional<Eigen::Matrix3d> viewAlongRotation(const Eigen::Vector3d& direction,
                                                 const Eigen::Vector3d& cStar)
{
    if (!(direction.norm() > 0) || !(cStar.norm() > 0) || !direction.allFinite() || !cStar.allFinite())
        return std::nullopt;
    const Eigen::Matrix3d q = Eigen::Quaterniond::FromTwoVectors(cStar, direction).toRotationMatrix();
    // Nearest proper rotation U V^T, so rounding in the quaternion never leaves a scaled or skewed matrix.
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(q, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d u = svd.matrixU();
    if ((u * svd.matrixV().transpose()).determinant() < 0) u.col(2) = -u.col(2);
    const Eigen::Matrix3d r = u * svd.matrixV().transpose();
    return r.transpose();
}

Eigen::Vector3d scenePosition(const Eigen::Vector3d& fractional, const Eigen::Vector3d& a,
                              const Eigen::Vector3d& b, const Eigen::Vector3d& c, const CellRange& range)
{
    const Eigen::Vector3d middle =
        0.5 * ((range[0] + range[1]) * a + (range[2] + range[3]) * b + (range[4] + range[5]) * c);
    return fractional.x() * a + fractional.y() * b + fractional.z() * c - middle;
}

} // namespace viewcontrols
