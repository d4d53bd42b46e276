#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The calibrated instrument settings of the program, one table read by the powder simulator and by the fit
// window's "Instruments" menu, and the laboratory X-ray lines. Widget-free.
namespace powderpresets {

// One calibrated setting: a monochromator configuration of a constant-wavelength diffractometer or a
// detector bank of a time-of-flight one.
struct Preset
{
    QString institute, instrument, configuration;
    bool timeOfFlight = false;
    // Constant wavelength: the two wavelengths (Å) and their intensity ratio.
    double lambda1 = 0, lambda2 = 0, ratio = 0;
    // Peak widths u, v, w and the profile X, Y; S/L and D/L of the axial divergence.
    double u = 0, v = 0, w = 0, X = 0, Y = 0, SL = 0, DL = 0;
    // Time of flight: peak function, D1, D2, zero (µs), bank angle 2θ (degrees), rise and decay α0, α1, β0,
    // β1 (κ for the Ikeda-Carpenter profile).
    int peakFunction = 7;
    double D1 = 0, D2 = 0, zero = 0, twoTheta = 0;
    double alpha0 = 0, alpha1 = 0, beta0 = 0, beta1 = 0;
};

// Every setting, instruments in menu order and their settings in chooser order.
const std::vector<Preset>& presets();
// The settings of one instrument in chooser order (empty for an unknown one).
std::vector<const Preset*> settingsOf(const QString& instrument);
// The setting of an instrument by its text; null when there is none.
const Preset* find(const QString& instrument, const QString& configuration);
// The instruments in menu order, and the two kinds.
QStringList instrumentNames();
bool isTimeOfFlight(const QString& instrument);
bool isConstantWavelength(const QString& instrument);

// The time range (µs) a simulation of a detector bank covers; false for a pair that is no bank.
bool tofRange(const QString& instrument, const QString& configuration, double* minimum, double* maximum);

// The laboratory X-ray lines in menu order (0 Cu, 1 Mo, 2 Ag, 3 Cr, 4 Fe), Kα1 and Kα2 from the core's table.
int xrayLineCount();
QString xrayLineName(int index); // "CuKα" ...
bool xrayLine(int index, double* kAlpha1, double* kAlpha2);
// The line whose Kα1 and Kα2, rounded to `decimals`, equal the two shown values; -1 for none.
int identifyXrayLine(double lambda1, double lambda2, int decimals = 4);

} // namespace powderpresets
