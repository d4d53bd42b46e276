#include "powderpattern_match.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace powdermatch {

PeakOffset peakOffset(const PowderPattern& p, bool zeroMoves, bool spacingMoves, int reach)
{
    PeakOffset out;
    const int N = p.x.size();
    if (N < 20 || p.y.size() != N || p.yCalc.size() != N) return out;
    const bool tof = !p.constantWavelength;
    const bool haveBackground = p.backgroundCurve.size() == N;
    constexpr double deg = 3.141592653589793 / 180.0;
    // The peak shift of a relative change of the spacings: proportional to the time of flight, and to
    // 2 tan θ in 2θ; the zero shift moves every peak alike.
    auto spread = [&](double x) { return tof ? x : 2.0 * std::tan(std::min(x, 170.0) * deg / 2.0) / deg; };
    std::vector<double> o, c, s2, x, g;
    for (int i = 0; i < N; ++i) {
        if (p.peakIsExcluded(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.yCalc[i])) continue;
        const double b = haveBackground ? p.backgroundCurve[i] : 0.0;
        const double s = i < p.sigma.size() ? p.sigma[i] : 0.0;
        x.push_back(p.x[i]);
        g.push_back(spread(p.x[i]));
        o.push_back(p.y[i] - b);
        c.push_back(p.yCalc[i] - b);
        s2.push_back(std::isfinite(s) && s > 0.0 ? s * s : std::max(std::abs(p.y[i]), 1.0));
    }
    const int n = int(x.size());
    if (n < 20 || !(x.back() > x.front())) return out;
    struct Peak
    {
        double at, fwhm;
    };
    std::vector<Peak> peaks;
    for (const auto* lists : {&p.nuclearReflections, &p.magneticReflections})
        for (const auto& list : *lists)
            for (const PowderPattern::Reflection& r : list) {
                const double at = r.position + r.shift;
                if (r.fwhm > 0.0 && std::isfinite(r.fwhm) && at >= x.front() && at <= x.back())
                    peaks.push_back({at, r.fwhm});
            }
    if (peaks.empty()) return out;
    // Shifts as far as `reach` median widths, in steps of half of one: a peak's correlation falls over about
    // a width, so the grid cannot step over a match.
    std::vector<double> widths, relative;
    for (const Peak& q : peaks) {
        widths.push_back(q.fwhm);
        const double gq = spread(q.at);
        if (gq > 0.0) relative.push_back(q.fwhm / gq);
    }
    std::sort(widths.begin(), widths.end());
    std::sort(relative.begin(), relative.end());
    const int steps = 2 * std::max(reach, 1);
    const double zStep = widths[widths.size() / 2] / 2.0;
    const double eStep = relative.empty() ? 0.0 : relative[relative.size() / 2] / 2.0;
    const int nz = zeroMoves ? steps : 0;
    const int ne = eStep > 0.0 && spacingMoves ? steps : 0;
    std::vector<double> shifted(std::size_t(n), 0.0);
    // The calculated net pattern at the moved points, linear between its points and 0 beyond them; the moved
    // points rise with x, so one walk finds each interval.
    auto correlation = [&](int iz, int ie, bool keep) {
        const double z = iz * zStep, e = ie * eStep;
        double sum = 0.0, norm = 0.0;
        std::size_t j = 1;
        for (std::size_t i = 0; i < std::size_t(n); ++i) {
            const double v = x[i] + z + e * g[i];
            double value = 0.0;
            if (v >= x.front() && v <= x.back()) {
                while (j + 1 < std::size_t(n) && x[j] < v)
                    ++j;
                const double x0 = x[j - 1], x1 = x[j], t = x1 > x0 ? (v - x0) / (x1 - x0) : 0.0;
                value = c[j - 1] + t * (c[j] - c[j - 1]);
            }
            if (keep) shifted[i] = value;
            sum += o[i] * value;
            norm += value * value;
        }
        // Normalised: a move that brings stronger calculated peaks into the range gains nothing by it.
        return norm > 0.0 ? sum / std::sqrt(norm) : 0.0;
    };
    const double atZero = correlation(0, 0, false);
    double top = atZero;
    int bz = 0, be = 0;
    for (int iz = -nz; iz <= nz; ++iz)
        for (int ie = -ne; ie <= ne; ++ie) {
            const double v = correlation(iz, ie, false);
            if (v > top) {
                top = v;
                bz = iz;
                be = ie;
            }
        }
    if (bz == 0 && be == 0) return out;
    const double z = bz * zStep, e = be * eStep;
    out.zeroShift = z;
    out.spacing = e;
    // How far that moves each peak, in its own width: the median over the peaks.
    std::vector<double> moved;
    for (const Peak& q : peaks)
        moved.push_back((z + e * spread(q.at)) / q.fwhm);
    std::sort(moved.begin(), moved.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    out.widths = moved[moved.size() / 2]; // the calculated peaks sit this far beyond the observed ones
    if (std::abs(out.widths) <= 1.0) return out;
    // The gain over no shift against what the counting noise of the observed pattern gives it.
    correlation(bz, be, true);
    double a = 0.0, b = 0.0;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        a += shifted[i] * shifted[i];
        b += c[i] * c[i];
    }
    double noise = 0.0;
    if (a > 0.0 && b > 0.0)
        for (std::size_t i = 0; i < std::size_t(n); ++i) {
            const double d = shifted[i] / std::sqrt(a) - c[i] / std::sqrt(b);
            noise += s2[i] * d * d;
        }
    out.significance = noise > 0.0 ? (top - atZero) / std::sqrt(noise) : 0.0;
    out.off = out.significance > 6.0;
    return out;
}

} // namespace powdermatch
