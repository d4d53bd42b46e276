/*
 * Decides whether a fit may start and returns the answer as a Refusal, whose default value means
 * go ahead. Both checks accept a wavelength only when it is finite and above zero, and both take
 * their messages from the MainWindow translation context.
 */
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
    // Precision 0 makes isZero ask for exact zeros, so a matrix with even one tiny entry counts as
    // set.
    if (turnsCrystal && orientationMatrix.isZero(0))
        return {true, tr("4C/Cryocradle"), tr("UB matrix not set!")};
    return {};
}

Refusal checkBox(const QString& text, double value, double modelWavelength)
{
    auto tr = [](const char* t) { return QCoreApplication::translate("MainWindow", t); };
    // The text is tested besides the number, so an empty box refuses even if its value is
    // positive.
    if (!text.trimmed().isEmpty() && std::isfinite(value) && value > 0) return {};
    QString said = tr("No wavelength given! The wavelength box (%1) holds no positive wavelength: type the "
                      "wavelength of the measurement there.")
                       .arg(QChar(0x03bb));
    if (std::isfinite(modelWavelength) && modelWavelength > 0)
        said += QLatin1Char(' ') + tr("The model keeps its wavelength of %1 %2.")
                                       .arg(QString::number(modelWavelength, 'g', 8), QChar(0x212b));
    return {true, tr("Warning"), said};
}

} // namespace fitopening
