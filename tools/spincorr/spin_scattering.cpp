/*
 * Turns finished pair sums into sampled curves. intensity and mpdf each evaluate one point by
 * running over all shells, and intensityCurve and mpdfCurve check the inputs, lay out the grid and
 * call them point by point. A Pacer carries progress to the monitor and brings a cancel back, in
 * which case the points made so far are kept. The configuration itself is not needed here: the
 * sums, the scale and the form-factor coefficients are enough.
 */
#include "spin_scattering.h"

#include <chrono>
#include <cmath>

namespace spincorr {

namespace {

// Calls the monitor at most every 0.1 s.
class Pacer
{
public:
    // The clock starts at construction, so the first call of advance comes no sooner than one pace
    // after the loop begins.
    explicit Pacer(SpinCorrMonitor* m) : monitor(m) {}
    bool cancelled(long long done)
    {
        if (!monitor) return false;
        const auto now = std::chrono::steady_clock::now();
        // Between two due times the answer is false, so a cancel is noticed only at the next call
        // that reaches the monitor.
        if (now - last < monitor->pace()) return false;
        last = now;
        return monitor->advance(done);
    }

private:
    SpinCorrMonitor* monitor;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
};

bool refuse(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

const QString kNoSpin = QStringLiteral("There are no spins to compute from.");

} // namespace

double formFactorJ0(const std::array<double, 7>& c, double Q)
{
    const double s = Q / 12.566370614359172;
    const double s2 = s * s;
    return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

double sinc(double x)
{
    // Avoids 0/0 at x = 0; the first term left out, x^4/120, is below 1e-14 here.
    if (std::abs(x) < 1e-3) return 1.0 - x * x / 6.0;
    return std::sin(x) / x;
}

double j1OverX(double x)
{
    // Series below 0.05: the two terms cancel to 1/3 there.
    if (std::abs(x) < 0.05) {
        const double x2 = x * x;
        return 1.0 / 3.0 - x2 / 30.0 + x2 * x2 / 840.0;
    }
    return std::sin(x) / (x * x * x) - std::cos(x) / (x * x);
}

double intensity(const PairSums& sums, double scale, const std::array<double, 7>& j0, double Q)
{
    if (sums.spinsSummed <= 0) return 0.0;
    // The self term does not depend on Q, so it is the starting value and the shells add their
    // oscillating parts to it.
    double sum = 2.0 / 3.0 * sums.selfSum;
    for (const Shell& s : sums.shells) {
        const double x = Q * s.r;
        sum += s.sumA * sinc(x) + s.sumB * j1OverX(x);
    }
    const double f = formFactorJ0(j0, Q);
    return kMagneticPrefactor * scale * f * f * sum / double(sums.spinsSummed);
}

double gaussPeak(double x, double w)
{
    // sqrt(ln 2 / pi) and 4 ln 2.
    return (2.0 * 0.46971863934982566 / w) * std::exp(-2.772588722239781 * x * x / (w * w));
}

double smoothStep(double x, double w)
{
    const double sigma = w / 2.3548200450309493;
    return 0.5 * std::erfc(x / (sigma * 1.4142135623730951));
}

double mpdf(const PairSums& sums, double scale, double r, double w)
{
    if (sums.spinsSummed <= 0) return 0.0;
    double sum = 0.0;
    // Divides by r and by the shell radius cubed, so both must be above zero: mpdfCurve skips r <=
    // 0, and pairSums starts above rmin + 1e-5.
    for (const Shell& s : sums.shells)
        sum += s.sumA / r * gaussPeak(r - s.r, w) + s.sumB * r / (s.r * s.r * s.r) * smoothStep(r - s.r, w);
    return kMagneticPrefactor * scale * sum / double(sums.spinsSummed);
}

bool intensityCurve(const PairSums& sums, double scale, const std::array<double, 7>& j0, double qmin, double qmax,
                    double dq, Curve& out, QString* why, SpinCorrMonitor* monitor)
{
    // Written as a negated comparison so that a NaN step is refused as well.
    if (!(dq >= 0.001)) return refuse(why, QStringLiteral("The Q step must be at least 0.001."));
    if (sums.spinsSummed <= 0) return refuse(why, kNoSpin);
    Curve c;
    // The 1e-5 keeps the end point despite rounding: 0.3 to 7.0 in steps of 0.1 gives
    // floor(6.70001 / 0.1) + 1 = 68 points. A reversed range gives none.
    const long long points = qmax + 1e-5 >= qmin ? (long long)std::floor((qmax + 1e-5 - qmin) / dq) + 1 : 0;
    if (monitor) monitor->begin(QStringLiteral("Calculating I(Q)..."), points);
    Pacer pacer(monitor);
    for (long long n = 0; n < points; ++n) {
        const double Q = qmin + double(n) * dq;
        c.x.push_back(Q);
        c.y.push_back(intensity(sums, scale, j0, Q));
        // Asked after the point is stored, so a stopped curve still holds x and y of equal length.
        if (pacer.cancelled(n + 1)) {
            c.cancelled = true;
            break;
        }
    }
    if (monitor) monitor->end();
    out = c;
    return true;
}

bool mpdfCurve(const PairSums& sums, double scale, double rmin, double rmax, double dr, double fwhm, Curve& out,
               QString* why, SpinCorrMonitor* monitor)
{
    if (!(dr >= 0.001)) return refuse(why, QStringLiteral("The r step must be at least 0.001."));
    if (!(fwhm >= kMinimumFwhm)) return refuse(why, QStringLiteral("The FWHM must be at least 0.001."));
    if (sums.spinsSummed <= 0) return refuse(why, kNoSpin);
    Curve c;
    // The grid starts one step above rmin: 0 to 18 in steps of 0.1 gives floor(17.90001 / 0.1) + 1
    // = 180 points, from 0.1 to 18.
    const double first = rmin + dr;
    const long long points = rmax + 1e-5 >= first ? (long long)std::floor((rmax + 1e-5 - first) / dr) + 1 : 0;
    if (monitor) monitor->begin(QStringLiteral("Calculating mPDF..."), points);
    Pacer pacer(monitor);
    for (long long n = 0; n < points; ++n) {
        const double r = first + double(n) * dr;
        if (r <= 0) continue;
        c.x.push_back(r);
        c.y.push_back(mpdf(sums, scale, r, fwhm));
        if (pacer.cancelled(n + 1)) {
            c.cancelled = true;
            break;
        }
    }
    if (monitor) monitor->end();
    out = c;
    return true;
}

Curve within(const Curve& c, double lo, double hi)
{
    Curve out;
    for (std::size_t i = 0; i < c.x.size(); ++i)
        if (c.x[i] >= lo && c.x[i] <= hi) {
            out.x.push_back(c.x[i]);
            out.y.push_back(c.y[i]);
        }
    return out;
}

} // namespace spincorr
