#pragma once

#include "spin_pairs.h"

#include <array>
#include <vector>

// The curves computed from the pair sums: the powder-averaged magnetic intensity I(Q) and the magnetic
// pair distribution function. Both are normalised per spin summed (PairSums::spinsSummed).
namespace spincorr {

// (gamma r0 / 2)^2 in barn, the prefactor of magnetic neutron scattering per unit spin.
constexpr double kMagneticPrefactor = 0.07265;

// <j0>(Q) from A a B b C c D, s = Q / 4 pi.
double formFactorJ0(const std::array<double, 7>& c, double Q);

// sin(x)/x and j1(x)/x = sin(x)/x^3 - cos(x)/x^2, with their limits 1 and 1/3 near x = 0.
double sinc(double x);
double j1OverX(double x);

// I(Q) = C scale f^2 (2/3 sum |S|^2 + sum_R [A sin(QR)/(QR) + B j1(QR)/(QR)]) / N (Blech & Averbach 1964):
// the self term keeps uncorrelated spins at 2/3 C f^2.
double intensity(const PairSums& sums, double scale, const std::array<double, 7>& j0, double Q);

// A Gaussian of area 1 and full width at half maximum w, and the smoothed step 1/2 erfc(x / (sigma sqrt 2))
// (1 well below 0, 1/2 at 0, 0 well above) of the same width.
double gaussPeak(double x, double w);
double smoothStep(double x, double w);
// The smallest width the broadening accepts (Angstrom).
constexpr double kMinimumFwhm = 0.001;

// mPDF(r) = 2/3 C scale f(r), f(r) of Frandsen, Yang & Billinge (Acta Cryst. A 70, 3, 2014) for unit spins
// without the net-moment term: f(r) = 3/(2N) sum_R [A/r G(r - R) + B r/R^3 step(r - R)].
double mpdf(const PairSums& sums, double scale, double r, double w);

struct Curve
{
    std::vector<double> x, y;
    bool cancelled = false;
};

// I(Q) at Q = qmin + n dq up to qmax (+1e-5); false with the reason (no spin, step below 0.001).
bool intensityCurve(const PairSums& sums, double scale, const std::array<double, 7>& j0, double qmin, double qmax,
                    double dq, Curve& out, QString* why, SpinCorrMonitor* monitor = nullptr);
// mPDF at r = rmin + (n + 1) dr up to rmax (+1e-5); false with the reason (no spin, step below 0.001,
// width below 0.001).
bool mpdfCurve(const PairSums& sums, double scale, double rmin, double rmax, double dr, double fwhm, Curve& out,
               QString* why, SpinCorrMonitor* monitor = nullptr);

// The points of a stored curve with lo <= x <= hi, in stored order.
Curve within(const Curve& c, double lo, double hi);

} // namespace spincorr
