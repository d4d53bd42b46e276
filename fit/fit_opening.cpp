#include "fit_opening.h"

#include <QCoreApplication>
#include <cmath>

namespace fitopening {

Refusal check(double wavelength, const QString& geometry, const Eigen::Matrix3d& orientationMatrix)
{
    auto tr = [](const char* t) { return QCoreApplication::translate("MainWindow", t); };
    if (!std::isfinite(wavelength) || wavelength <= 0)
        return {true, tr("Warning"), tr("No wavelength given!")};
    const bool turnsCrystal =
        geometry == QLatin1String("4 circle") || geometry == QLatin1String("Cryocradle");
    if (turnsCrystal && orientationMatrix.isZero(0))
        return {true, tr("4C/Cryocradle"), tr("UB matrix not set!")};
    return {};
}

} // namespace fitopening
