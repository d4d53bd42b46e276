/*
 * Solves M w = z for the index direction a setting turns onto lab z, writing *v only on success.
 */
#include "setting_vertical.h"

#include <Eigen/Dense>
#include <cmath>

#include "hklobs.h"

bool verticalAtSetting(const Eigen::Matrix3d& TUB, const Instrument& instrument, double chi, double phi,
                       Eigen::Vector3d* v)
{
    const Eigen::Matrix3d M = settingRotation(instrument, 0.0, chi, phi) * TUB;
    // Determinant and cubed norm scale alike, so the singularity cutoff holds whatever the length
    // unit.
    if (!M.allFinite() || M.isZero(0.0) || !(std::abs(M.determinant()) > 1e-12 * std::pow(M.norm(), 3)))
        return false;
    const Eigen::Vector3d w = M.inverse() * Eigen::Vector3d::UnitZ();
    if (!w.allFinite() || w.norm() < 1e-12) return false;
    *v = w.normalized();
    return true;
}
