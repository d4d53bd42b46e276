#pragma once

// The Finger-Cox-Jephcoat axial-divergence profile as the integral it is, for the tests of the profile and
// of the drawn peaks.

#include "model/powderpattern.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace fcjtest {
constexpr double kPi = 3.141592653589793;

// The axial-divergence profile of Finger, Cox and Jephcoat, J. Appl. Cryst. 27, 892 (1994), as the integral it
// is: ∫ W(2φ)/(h cos 2φ) PV(x + 2θ − 2φ) d2φ over 2φmin..2θ divided by ∫ W/(h cos 2φ), h = √(cos²2φ/cos²2θ − 1),
// W = S + D − h beyond the inflection and 2 min(S, D) within it; each integral by tanh-sinh quadrature
// between the ends, the inflection and the peak.
struct FcjIntegral
{
    double twoTheta, H, eta, S, D, infl, phiMin, norm;

    FcjIntegral(double twoTheta_, double H_, double eta_, double SL, double DL) : twoTheta(twoTheta_), H(H_), eta(eta_)
    {
        const double deg = kPi / 180.0;
        S = SL, D = DL;
        if (std::fabs(DL) < 0.0002) {
            S = (SL - DL) / 2.0;
            D = (SL + DL) / 2.0;
        }
        const double c0 = std::cos(twoTheta * deg);
        infl = twoTheta;
        if (std::fabs(S) >= 1e-6 && std::fabs(D) >= 1e-6 && std::fabs(D - S) >= 0.0002) {
            const double h1 = std::sqrt(1.0 + (D - S) * (D - S));
            if (std::fabs(h1 * c0) <= 1.0 && std::fabs(c0) < std::fabs(h1 * c0)) infl = std::acos(h1 * c0) / deg;
        }
        const double h2 = std::sqrt(1.0 + (S + D) * (S + D));
        phiMin = std::fabs(h2 * c0) <= 1.0 ? std::acos(h2 * c0) / deg : (twoTheta < 90.0 ? 0.0 : 180.0);
        norm = integral([](double) { return 1.0; });
    }
    double weight(double phi) const
    {
        const double deg = kPi / 180.0, c0 = std::cos(twoTheta * deg), c = std::cos(phi * deg);
        const double h = std::sqrt(std::max(0.0, c * c / (c0 * c0) - 1.0));
        const bool beyond = twoTheta < 90.0 ? phi < infl : phi > infl;
        const double W = beyond ? S + D - h : 2.0 * std::min(S, D);
        return h > 0.0 ? W / (c * h) : 0.0; // h rounds to 0 only within ~1e-16 of 2θ, where ∫ ~ √1e-16
    }
    // Tanh-sinh quadrature on [a, b]: exact to rounding for a function analytic inside, also with the 1/√
    // end at 2φ = 2θ; the points next to b are placed as b − (b − a)·(1 − u)/2 so that they do not collapse
    // onto it.
    static double tanhSinh(const std::function<double(double)>& f, double a, double b)
    {
        const double hstep = 1.0 / 64.0, r = (b - a) / 2.0;
        double sum = 0.0;
        for (int k = -224; k <= 224; ++k) {
            const double t = k * hstep, sh = kPi / 2 * std::sinh(t), ch = std::cosh(sh);
            const double w = kPi / 2 * std::cosh(t) / (ch * ch);
            const double gap = std::exp(-std::fabs(sh)) / ch; // 1 − |u|
            const double at = k < 0 ? a + r * gap : b - r * gap;
            if (at > a && at < b) sum += w * f(at);
        }
        return sum * r * hstep;
    }
    // ∫ weight·f over the range, split at the inflection and at the peak (2φ = 2θ + x).
    double integral(const std::function<double(double)>& shape, double x = 0.0) const
    {
        const auto f = [&](double phi) { return weight(phi) * shape(x + twoTheta - phi); };
        std::vector<double> cuts{phiMin, twoTheta, infl};
        for (double c : {twoTheta + x - 3 * H, twoTheta + x, twoTheta + x + 3 * H})
            if ((c - phiMin) * (c - twoTheta) < 0) cuts.push_back(c);
        std::sort(cuts.begin(), cuts.end());
        double sum = 0.0;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            if (cuts[i + 1] > cuts[i]) sum += tanhSinh(f, cuts[i], cuts[i + 1]);
        return sum;
    }
    double operator()(double x) const
    {
        return integral([&](double u) { return PowderPattern::PseudoVoigt(u, H, eta); }, x) / norm;
    }
};
} // namespace fcjtest
