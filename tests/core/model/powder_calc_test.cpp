// Calculated pattern, background, intensity partition, R factors and chi-square.

#include "powder_fcj_integral.h"
#include "powder_test_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;

// One-phase neutron pattern on a 2θ grid with Caglioti widths that give H = sqrt(W) at every angle.
PowderPattern onePhase(int profile, double W = 0.09, double xmin = 10.0, double xmax = 60.0,
                       double step = 0.01)
{
    PowderPattern p(xmin, xmax, step);
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.peakProfileRange = 40;
    appendPhaseEntry(p, profile);
    p.w[0] = W;
    return p;
}

double sumOfCurve(const PowderPattern& p, const QVector<double>& curve)
{
    double s = 0.0;
    for (int i = 0; i < curve.size(); ++i)
        s += curve[i];
    return s * p.stepSize;
}

double ifac(const PowderPattern::Reflection& r)
{
    return r.F2 * r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity;
}
} // namespace

namespace {
// Thompson, Cox & Hastings, J. Appl. Cryst. 20, 79 (1987): the pseudo-Voigt's FWHM and mixing of a Gaussian
// FWHM HG and a Lorentzian HL.
void tch(double HG, double HL, double& fwhm, double& eta)
{
    fwhm = std::pow(std::pow(HG, 5) + 2.69269 * std::pow(HG, 4) * HL + 2.42843 * std::pow(HG, 3) * HL * HL +
                        4.47163 * HG * HG * std::pow(HL, 3) + 0.07842 * HG * std::pow(HL, 4) + std::pow(HL, 5),
                    0.2);
    const double q = HL / fwhm;
    eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
}

// ∫ from −∞ to u of the unit pseudo-Voigt of FWHM w.
double pvBelow(double u, double w, double eta)
{
    return eta * (0.5 + std::atan(2.0 * u / w) / kPi) +
           (1.0 - eta) * 0.5 * std::erfc(-2.0 * std::sqrt(std::log(2.0)) * u / w);
}
} // namespace

// Every constant-wavelength profile spreads exactly the reflection's integrated intensity over the grid.
TEST(PowderCalc, IntegratedIntensityOfEveryProfileEqualsItsArea)
{
    for (int profile = 0; profile <= 8; ++profile) {
        PowderPattern p = onePhase(profile);
        p.eta[0] = 0.3;
        if (profile == 4) {
            p.X[0] = 0.2;  // f1
            p.Y[0] = 0.1;  // f2
            p.S1[0] = 0.5; // separation S1/(cos θ·d)
        }
        if (profile == 6) p.eta[0] = 2.0;
        if (profile == 7) {
            p.X[0] = 0.05;
            p.S_L[0] = 0.02;
            p.D_L[0] = 0.02;
        }
        if (profile == 8) {
            p.S_L[0] = 0.02;
            p.D_L[0] = 0.03;
        }
        p.nuclearReflections[0].push_back(reflectionAt(35.0, 1.5, 100.0, 4));
        p.calcBackground();
        p.calcPattern();
        const PowderPattern::Reflection& r = p.nuclearReflections[0][0];
        EXPECT_NEAR(r.lorentz, 1.0 / (std::sin(17.5 * kPi / 180) * std::sin(35.0 * kPi / 180)), 1e-12);
        const double I = ifac(r);
        // Lorentzian-type tails beyond the 40-width window hold at most a few per mille.
        const double tol =
            (profile == 1 || profile == 4 || profile == 5 || profile == 7 || profile == 8) ? 2e-2 : 2e-3;
        EXPECT_NEAR(sumOfCurve(p, p.nuclearCurves[0]) / I, 1.0, tol) << "profile " << profile;
    }
}

// Point by point, the calculated curve is the reflection's intensity times the shape functions of the record
// (the calculation folds their constants once per reflection): every pseudo-Voigt family, with and without
// axial divergence, with the asymmetry factor.
TEST(PowderCalc, CurveEqualsTheShapeFunctionsPointByPoint)
{
    for (int profile : {4, 5, 7, 8}) {
        PowderPattern p = onePhase(profile, 0.04, 10.0, 60.0, 0.01);
        p.peakProfileRange = 15;
        p.eta[0] = 0.35;
        p.X[0] = profile == 4 ? 0.2 : 0.01;
        p.Y[0] = profile == 4 ? 0.1 : 0.02;
        p.S1[0] = 0.3;
        p.S_L[0] = 0.02;
        p.D_L[0] = 0.03;
        p.A1[0] = 0.04;
        p.A3[0] = -0.02;
        p.asymmetryLimit[0] = 50.0;
        p.nuclearReflections[0].push_back(reflectionAt(25.0, 1.5, 100.0, 4));
        p.calcPattern();
        const PowderPattern::Reflection& r = p.nuclearReflections[0][0];
        const double P = r.position, H = r.fwhm, th = P / 2.0 * kPi / 180.0;
        ASSERT_GT(r.halfWidth, 10);
        if (profile == 7) {
            double w = 0.0, eta = 0.0;
            tch(0.2, 0.01 * std::tan(th) + 0.02 / std::cos(th), w, eta);
            EXPECT_NEAR(H, w, 1e-12); // the asymmetry's z below is Δ over this width
        }
        for (int k = r.centreIndex - r.halfWidth; k <= r.centreIndex + r.halfWidth; k += 7) {
            const double dx = p.x[k] - P;
            if (std::fabs(dx) > 0.96 * 15.0 * H) continue; // the window's tapered end: see the walks below
            double f = 0.0;
            if (profile == 4)
                f = PowderPattern::tripledPseudoVoigt(dx, H, 0.35, 0.2, 0.1, 0.3 / (std::cos(th) * r.d));
            if (profile == 5) f = PowderPattern::PseudoVoigt(dx, H, 0.35 + 0.01 * P);
            // TCH: the Gaussian width is Caglioti's √W; the reflection's FWHM (and the asymmetry's z) its own.
            if (profile == 7)
                f = p.TCHPseudoVoigt(dx, P, 0.2, 0.01 * std::tan(th) + 0.02 / std::cos(th), 0.02, 0.03);
            if (profile == 8) f = p.PseudoVoigtFCJ(dx, P, H, 0.35 + 0.01 * P, 0.02, 0.03);
            const double expected = ifac(r) * f * PowderPattern::Asymmetry(dx / H, P, 0.04, 0.0, -0.02, 0.0);
            EXPECT_NEAR(p.nuclearCurves[0][k], expected, 1e-13 * std::fabs(expected) + 1e-30)
                << "profile " << profile << " at " << dx;
        }
    }
}

// Each peak is drawn over ± range × its own FWHM, and over the whole axial-divergence tail down to 2φmin: the
// area drawn is what that window promises, to 1e-3. The promise is the paper's profile integrated over the
// window (for the divergence, the pseudo-Voigt's window area under the divergence integral).
TEST(PowderCalc, EveryPeakKeepsTheAreaItsWindowPromises)
{
    struct Case
    {
        int profile;
        double twoTheta, HG, HL, SL, DL;
    };
    // HL is the TCH Lorentzian width (profile 7); for the other profiles η = 0.4 (profiles 5, 8).
    const Case cases[] = {
        {7, 30.0, 0.02, 0.168, 0, 0},      {7, 30.0, 0.0, 0.168, 0, 0},      {7, 60.0, 0.3, 0.01, 0, 0},
        {7, 10.0, 0.04, 0.02, 0.05, 0.05}, {7, 150.0, 0.1, 0.05, 0.03, 0.02}, {8, 15.3, 0.1, 0, 0.05, 0.05},
        {8, 150.0, 0.1, 0, 0.03, 0.03},     {8, 40.0, 0.02, 0, 0.01, 0.01},   {0, 40.0, 0.1, 0, 0, 0},
        {1, 40.0, 0.1, 0, 0, 0},            {5, 100.0, 0.05, 0, 0, 0}};
    for (const Case& c : cases) {
        PowderPattern p = onePhase(c.profile, c.HG * c.HG, 2.0, 178.0, 0.002);
        p.peakProfileRange = 15;
        p.eta[0] = 0.4;
        const double th = c.twoTheta / 2.0 * kPi / 180.0;
        p.Y[0] = c.HL * std::cos(th);
        p.S_L[0] = c.SL;
        p.D_L[0] = c.DL;
        p.nuclearReflections[0].push_back(reflectionAt(c.twoTheta, 1.5, 100.0));
        p.calcPattern();
        const PowderPattern::Reflection& r = p.nuclearReflections[0][0];
        double w = c.HG, eta = 0.4;
        if (c.profile == 7) tch(c.HG, c.HL, w, eta);
        if (c.profile == 0) eta = 0.0;
        if (c.profile == 1) eta = 1.0;
        EXPECT_NEAR(r.fwhm, w, 1e-12 * w) << c.profile << " " << c.twoTheta;
        const double R = 15.0 * w;
        double promise = pvBelow(R, w, eta) - pvBelow(-R, w, eta);
        if (std::fabs(c.SL) + std::fabs(c.DL) > 0) {
            const fcjtest::FcjIntegral fcj(c.twoTheta, w, eta, c.SL, c.DL);
            // The window: the tail's side reaches on to 2φmin and R beyond; the other side R (a symmetric
            // window holds both, the far side of it beyond the peak's reach).
            const double tail = std::fabs(c.twoTheta - fcj.phiMin);
            promise = fcj.integral([&](double s) { return pvBelow(R + tail + s, w, eta) - pvBelow(-R - tail + s, w, eta); }) /
                      fcj.norm;
        }
        const double drawn = sumOfCurve(p, p.nuclearCurves[0]) / ifac(r);
        EXPECT_NEAR(drawn, promise, 1e-3 * promise) << "profile " << c.profile << " at " << c.twoTheta << " HG "
                                                    << c.HG << " HL " << c.HL << " S/L " << c.SL;
    }
}

namespace {
using Slot = std::vector<double> PowderPattern::*;

// The pattern calculated at `steps` + 1 values of one shape value from `from` to `to`: the largest step of
// any point between neighbouring values beyond three times the larger of that point's steps either side
// (a smooth change gives none: a step of one point stands out only where it jumps), over the peak value;
// the scan's first and last steps, which have a neighbour on one side only, are not judged.
double largestJump(PowderPattern p, Slot slot, double from, double to, int steps = 160)
{
    std::vector<QVector<double>> curves;
    double peak = 0.0;
    for (int i = 0; i <= steps; ++i) {
        (p.*slot)[0] = from + (to - from) * i / steps;
        p.calcPattern();
        curves.push_back(p.nuclearCurves[0]);
        for (double c : curves.back())
            peak = std::max(peak, std::fabs(c));
    }
    double worst = 0.0;
    for (int i = 2; i < steps; ++i)
        for (int k = 0; k < curves[0].size(); ++k) {
            const double here = std::fabs(curves[i][k] - curves[i - 1][k]);
            const double before = std::fabs(curves[i - 1][k] - curves[i - 2][k]);
            const double after = std::fabs(curves[i + 1][k] - curves[i][k]);
            worst = std::max(worst, here - 3.0 * std::max(before, after));
        }
    return worst / peak;
}

// ∫ over |Δ| < R of back-to-back exponentials (rise α below the centre, decay β above, unit area) convolved
// with (1 − η)·Gaussian of variance σ² + η·Lorentzian of FWHM H: the exponentials' integral, t = ∓u/rate,
// against the symmetric kernel's share of the window, by Simpson's rule in u on [0, 60].
double b2bWindowArea(double R, double alpha, double beta, double sigma2, double H, double eta)
{
    auto share = [&](double t) {
        const double s = std::sqrt(2.0 * sigma2);
        const double g = 0.5 * (std::erf((R - t) / s) - std::erf((-R - t) / s));
        const double l = (std::atan(2.0 * (R - t) / H) - std::atan(2.0 * (-R - t) / H)) / kPi;
        return (1.0 - eta) * g + eta * l;
    };
    const int n = 60000;
    const double h = 60.0 / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double u = i * h, wt = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += wt * std::exp(-u) * (beta * share(-u / alpha) + alpha * share(u / beta));
    }
    return sum * h / 3.0 / (alpha + beta);
}

// A time-of-flight bank (difc 5000, 5000-15000 µs by 1.5 µs) with three reflections.
PowderPattern tofBank(int profile)
{
    PowderPattern p(5000.0, 15000.0, 1.5);
    p.source = "neutron";
    p.deltaX = 5000.0;
    p.twoThetaM = 90.0;
    p.peakProfileRange = 15;
    appendPhaseEntry(p, profile);
    p.v[0] = 16.0;
    p.A1[0] = profile == 9 ? 0.1 : 1.0;
    p.A2[0] = profile == 9 ? 0.1 : 2.0;
    p.A3[0] = profile == 9 ? 0.03 : 30.0;
    p.A4[0] = profile == 9 ? 0.01 : 400.0;
    for (double d : {1.2, 1.6, 2.1}) {
        PowderPattern::Reflection r(1, 0, 0, Eigen::Vector3d::Zero(), 1, 5000.0 * d, d, 10.0, -1, QString(), 6);
        r.lambda = 2.0 * d * std::sin(45.0 * kPi / 180.0);
        p.nuclearReflections[0].push_back(r);
    }
    return p;
}
} // namespace

// Every shape value scanned finely: the calculated pattern changes continuously, no point appearing or
// vanishing at the window's end or where its value falls low (before, the time-of-flight walk stopped at
// the first point below 1e-6, so Lorentzian tail points came and went with X and Y).
TEST(PowderCalc, ThePatternIsContinuousInEveryShapeValue)
{
    struct Case
    {
        int profile;
        const char* name;
        Slot slot;
        double from, to;
    };
    using P = PowderPattern;
    const Case cases[] = {
        {0, "W", &P::w, 0.04, 0.05},     {1, "W", &P::w, 0.04, 0.05},     {2, "W", &P::w, 0.04, 0.05},
        {3, "W", &P::w, 0.04, 0.05},     {4, "W", &P::w, 0.04, 0.05},     {4, "eta", &P::eta, 0.3, 0.4},
        {4, "S1", &P::S1, 0.3, 0.4},     {5, "W", &P::w, 0.04, 0.05},     {5, "eta", &P::eta, 0.3, 0.4},
        {5, "X", &P::X, 0.0, 0.005},     {6, "W", &P::w, 0.04, 0.05},     {6, "m", &P::eta, 1.5, 3.0},
        {6, "X", &P::X, 0.0, 0.5},       {7, "W", &P::w, 0.04, 0.05},     {7, "U", &P::u, 0.0, 0.02},
        {7, "X", &P::X, 0.0, 0.05},      {7, "Y", &P::Y, 0.0, 0.05},      {7, "S_L", &P::S_L, 0.01, 0.03},
        {7, "D_L", &P::D_L, 0.01, 0.03}, {8, "W", &P::w, 0.04, 0.05},     {8, "eta", &P::eta, 0.3, 0.4},
        {8, "S_L", &P::S_L, 0.01, 0.03}, {9, "W", &P::w, 0.0, 4.0},       {9, "V", &P::v, 16.0, 20.0},
        {9, "U", &P::u, 0.0, 0.5},       {9, "eta", &P::eta, 0.0, 0.5},   {9, "X", &P::X, 0.0, 0.02},
        {9, "Y", &P::Y, 0.0, 0.05},      {9, "Ig", &P::Ig, 0.0, 0.01},    {9, "A1", &P::A1, 0.1, 0.13},
        {9, "A2", &P::A2, 0.1, 0.13},    {9, "A3", &P::A3, 0.03, 0.04},   {9, "A4", &P::A4, 0.01, 0.013},
        {10, "W", &P::w, 0.0, 4.0},      {10, "X", &P::X, 0.0, 0.02},     {10, "Y", &P::Y, 0.0, 0.05},
        {10, "A1", &P::A1, 1.0, 1.3},    {10, "A3", &P::A3, 30.0, 33.0},  {10, "A4", &P::A4, 400.0, 440.0}};
    for (const Case& c : cases) {
        PowderPattern p = c.profile <= 8 ? onePhase(c.profile, 0.04, 10.0, 60.0, 0.01) : tofBank(c.profile);
        if (c.profile <= 8) {
            p.peakProfileRange = 15;
            p.eta[0] = c.profile == 6 ? 2.0 : 0.35;
            p.X[0] = c.profile == 4 ? 0.2 : 0.0;
            p.Y[0] = c.profile == 4 ? 0.1 : (c.profile == 7 ? 0.02 : 0.0);
            p.S1[0] = 0.3;
            p.S_L[0] = c.profile >= 7 ? 0.02 : 0.0;
            p.D_L[0] = c.profile >= 7 ? 0.02 : 0.0;
            p.asymmetryLimit[0] = 50.0;
            for (double tt : {25.0, 40.0, 55.0})
                p.nuclearReflections[0].push_back(reflectionAt(tt, 1.5, 100.0, 4));
        }
        EXPECT_LT(largestJump(p, c.slot, c.from, c.to), 1e-12) << "profile " << c.profile << " " << c.name;
    }
}

// A time-of-flight peak keeps the area its window promises, to 1e-3: back-to-back exponentials ⊗
// pseudo-Voigt over ± the range × its FWHM, or 14 lengths of its slower exponential where that is farther;
// the promise integrated in the test. Lorentzian-rich peaks, a slow decay, a sharp and a broad Gaussian.
TEST(PowderCalc, ATimeOfFlightPeakKeepsTheAreaItsWindowPromises)
{
    struct Case
    {
        double sigma2, gamma, alpha, beta;
    };
    const Case cases[] = {{16.0, 0.0, 0.2, 0.05},  {1.0, 20.0, 0.2, 0.05}, {16.0, 8.0, 0.5, 0.1},
                          {100.0, 2.0, 0.05, 0.01}, {4.0, 4.0, 1.0, 0.02}, {0.5, 30.0, 0.3, 0.3}};
    for (const Case& c : cases) {
        PowderPattern p(2000.0, 30000.0, 0.5);
        p.source = "neutron";
        p.deltaX = 10000.0;
        p.twoThetaM = 90.0;
        p.peakProfileRange = 15;
        appendPhaseEntry(p, 9);
        p.w[0] = c.sigma2;
        p.Y[0] = c.gamma;
        p.A1[0] = c.alpha;
        p.A3[0] = c.beta;
        PowderPattern::Reflection r(1, 0, 0, Eigen::Vector3d::Zero(), 1, 15000.0, 1.5, 10.0, -1, QString(), 6);
        r.lambda = 2.0 * 1.5 * std::sin(45.0 * kPi / 180.0);
        p.nuclearReflections[0].push_back(r);
        p.calcPattern();
        double H = 0.0, eta = 0.0;
        tch(std::sqrt(8.0 * std::log(2.0) * c.sigma2), c.gamma, H, eta);
        const double R = std::max(15.0 * H, 14.0 / std::min(c.alpha, c.beta));
        const double promise = b2bWindowArea(R, c.alpha, c.beta, c.sigma2, H, eta);
        const double drawn = sumOfCurve(p, p.nuclearCurves[0]) / ifac(p.nuclearReflections[0][0]);
        EXPECT_NEAR(drawn, promise, 1e-3 * promise)
            << "sigma2 " << c.sigma2 << " gamma " << c.gamma << " alpha " << c.alpha << " beta " << c.beta;
    }
}

TEST(PowderCalc, TimeOfFlightProfilesIntegrateToTheirIntensity)
{
    for (int profile : {0, 9, 10}) {
        PowderPattern p(5000.0, 25000.0, 2.0);
        p.source = "neutron";
        p.deltaX = 10000.0;
        p.twoThetaM = 90.0;
        p.peakProfileRange = 60;
        appendPhaseEntry(p, profile);
        p.w[0] = 100.0; // σ² in µs²
        p.X[0] = 2.0;   // Lorentzian width
        p.A1[0] = 0.1;
        p.A3[0] = 0.05;
        if (profile == 10) {
            p.A1[0] = 5.0;
            p.A3[0] = 30.0;
            p.A4[0] = 2.0;
        }
        PowderPattern::Reflection r(1, 1, 1, Eigen::Vector3d::Zero(), 1, 15000.0, 1.5, 10.0, -1, QString(),
                                    8);
        r.lambda = 2.0 * 1.5 * std::sin(45.0 * kPi / 180);
        p.nuclearReflections[0].push_back(r);
        p.calcPattern();
        const PowderPattern::Reflection& c = p.nuclearReflections[0][0];
        EXPECT_NEAR(c.lorentz, std::pow(1.5, 4) * std::sin(45.0 * kPi / 180), 1e-12);
        EXPECT_NEAR(sumOfCurve(p, p.nuclearCurves[0]) / ifac(c), 1.0, profile == 0 ? 2e-3 : 5e-2) << profile;
    }
}

// A time-of-flight peak whose exponential decay outlasts the window the Gaussian's width sets (σ = 3 µs,
// β = 0.01/µs: 15 FWHM = 106 µs, e^{-1.06} of the decay left there) is drawn over its tail and listed where
// only the tail reaches the data: the back-to-back exponentials have unit area, and (3 3 1) of a 4.12 Å
// cubic cell, centred 274 µs below the first point, still puts e^{-2.7} of its decay into it.
TEST(PowderCalc, ATimeOfFlightPeakIsDrawnAndListedOverItsExponentialTail)
{
    constexpr double kDifc = 5000.0, kFirst = 5000.0;
    PowderPattern p(kFirst, 9000.0, 1.0);
    p.source = "neutron";
    p.deltaX = kDifc;
    p.twoThetaM = 90.0;
    p.ratio = 0.0;
    appendPhaseEntry(p, 9);
    p.w[0] = 9.0;   // σ² in µs²
    p.A1[0] = 0.2;  // rise α
    p.A3[0] = 0.01; // decay β
    ASSERT_EQ(p.peakProfileRange, 15);
    PowderPattern::Reflection r(1, 1, 1, Eigen::Vector3d::Zero(), 1, 7000.0, 1.4, 10.0, -1, QString(), 8);
    r.lambda = 2.0 * 1.4 * std::sin(45.0 * kPi / 180);
    p.nuclearReflections[0].push_back(r);
    p.calcPattern();
    EXPECT_NEAR(sumOfCurve(p, p.nuclearCurves[0]) / ifac(p.nuclearReflections[0][0]), 1.0, 1e-3);

    auto phase = csclPhase(4.12);
    p.phases = {phase.get()};
    p.a[0] = p.b[0] = p.c[0] = 4.12;
    p.initReflections();
    const double t331 = kDifc * 4.12 / std::sqrt(19.0);
    ASSERT_LT(t331, kFirst - 270.0);
    bool listed = false;
    for (const PowderPattern::Reflection& l : p.nuclearReflections[0])
        listed = listed || std::fabs(l.position - t331) < 1e-6;
    EXPECT_TRUE(listed);
}

// The time-of-flight curves point by point: every point of the window equals the profile function at its
// distance from the peak (parameters derived here from the widths as the pattern defines them) times the
// window's weight, 1 up to 96 % of its reach and a quintic step to 0 at the reach; the reach is range ×
// FWHM, or 14 lengths of the slowest exponential where that is farther. Nothing is drawn beyond it, and
// nothing is cut inside it where the profile falls low.
namespace {
double taper(double delta, double reach)
{
    const double u = std::fabs(delta) / reach;
    if (u <= 0.96) return 1.0;
    if (u >= 1.0) return 0.0;
    const double t = (1.0 - u) / 0.04;
    return 10.0 * t * t * t - 15.0 * t * t * t * t + 6.0 * t * t * t * t * t;
}

void expectTofWalks(int profile, const std::vector<double>& positions, int range)
{
    PowderPattern p(5000.0, 25000.0, 0.7);
    p.source = "neutron";
    p.deltaX = 10000.0;
    p.twoThetaM = 150.0;
    p.peakProfileRange = range;
    appendPhaseEntry(p, profile);
    p.v[0] = 40.0;
    p.X[0] = 2.0;
    p.A1[0] = profile == 9 ? 0.0 : 1.0;
    p.A2[0] = profile == 9 ? 0.5 : 2.0;
    p.A3[0] = profile == 9 ? 0.03 : 30.0;
    p.A4[0] = profile == 9 ? 0.01 : 400.0;
    for (double t0 : positions) {
        const double d = t0 / p.deltaX, lambda = 2.0 * d * std::sin(75.0 * kPi / 180.0);
        PowderPattern::Reflection r(1, 0, 0, Eigen::Vector3d::Zero(), 1, t0, d, 10.0, -1, QString(), 6);
        r.lambda = lambda;
        p.nuclearReflections[0].push_back(r);
    }
    p.calcPattern();
    std::vector<double> expected(std::size_t(p.x.size()), 0.0);
    int tapered = 0;
    for (const PowderPattern::Reflection& c : p.nuclearReflections[0]) {
        const double d = c.d, lambda = c.lambda;
        // σ² = V·d², γ = X·d; the pseudo-Voigt width and mixing of the two.
        const double sigma2 = 40.0 * d * d, gamma = 2.0 * d;
        const double HG = std::sqrt(8.0 * std::log(2.0) * sigma2), HL = gamma;
        const double H = std::pow(
            std::pow(HG, 5) + 2.69269 * std::pow(HG, 4) * HL + 2.42843 * std::pow(HG, 3) * HL * HL +
                4.47163 * HG * HG * std::pow(HL, 3) + 0.07842 * HG * std::pow(HL, 4) + std::pow(HL, 5),
            0.2);
        const double q = HL / H, eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
        const double alpha = profile == 9 ? 0.5 / d : 1.0 / (1.0 + 2.0 * lambda);
        const double beta = profile == 9 ? 0.03 + 0.01 / std::pow(d, 4) : 1.0 / 30.0;
        const double slow = std::min(profile == 9 ? alpha : 0.95 * alpha, beta);
        const double reach = std::max(range * H, 14.0 / slow);
        auto f = [&](double dx) {
            if (profile == 9) return PowderPattern::PseudoVoigtB2BTOF1(dx, H, eta, alpha, beta, sigma2, gamma);
            return PowderPattern::PseudoVoigtIkedaCarpenterTOF(dx, H, eta, alpha, beta, sigma2, gamma,
                                                               std::exp(-81.799 / (400.0 * lambda * lambda)));
        };
        const double P = p.delta0 + p.deltaX * c.d + p.deltaY * c.d * c.d, I = ifac(c);
        for (int k = 0; k < p.x.size(); ++k) {
            const double dx = p.x[k] - P;
            if (std::fabs(dx) >= reach) continue;
            expected[std::size_t(k)] += I * f(dx) * taper(dx, reach);
            tapered += std::fabs(dx) > 0.96 * reach;
        }
    }
    // The parameters are derived here with other roundings, which the Ikeda-Carpenter weights (nearly
    // cancelling in the tails) amplify: to 1e-12 of each point's value beside 1e-14 of the peak value.
    const double peak = *std::max_element(expected.begin(), expected.end());
    for (int k = 0; k < p.x.size(); ++k) {
        EXPECT_NEAR(p.nuclearCurves[0][k], expected[std::size_t(k)],
                    1e-12 * std::fabs(expected[std::size_t(k)]) + 1e-14 * peak)
            << "profile " << profile << " at " << p.x[k];
        if (expected[std::size_t(k)] == 0.0) {
            EXPECT_EQ(p.nuclearCurves[0][k], 0.0) << p.x[k]; // beyond every window
        }
    }
    EXPECT_GT(tapered, 10);
}
} // namespace

TEST(PowderCalc, TimeOfFlightCurvesEqualTheProfilePointByPoint)
{
    for (int profile : {9, 10}) {
        // A peak inside the pattern, one whose window runs past its end, narrow and wide peaks together
        // (windows set by the exponential's length and by the range).
        for (double t0 : {9000.0, 24950.0})
            expectTofWalks(profile, {t0}, 15);
        expectTofWalks(profile, {6000.0, 20000.0, 21000.0}, profile == 9 ? 40 : 8);
    }
}

TEST(PowderCalc, WindowsMarkersAndLimits)
{
    PowderPattern p = onePhase(0, 0.09, 10.0, 60.0, 0.05);
    p.peakProfileRange = 15;
    auto& list = p.nuclearReflections[0];
    list.push_back(reflectionAt(31.004, 1.5, 10.0));
    list.push_back(reflectionAt(30.996, 1.5, 10.0));
    list.push_back(reflectionAt(5.0, 1.5, 10.0)); // centre left of the data
    p.calcPattern();
    EXPECT_DOUBLE_EQ(list[0].fwhm, 0.3);
    EXPECT_EQ(list[0].halfWidth, 91);
    EXPECT_EQ(p.nuclearLabels[0].values(31.0).size(), 2);
    EXPECT_TRUE(p.nuclearLabels[0].values(31.0).contains("(1 0 0) m = 1"));
    EXPECT_EQ(p.nuclearPositions[0].size(), 3);
    EXPECT_LT(list[2].centreIndex, 0);
    EXPECT_NEAR(sumOfCurve(p, p.nuclearCurves[0]), ifac(list[0]) + ifac(list[1]), 1e-3 * ifac(list[0]));

    // Width limit: 10 is drawn, 10.5 is passed over without marker.
    for (double H : {10.0, 10.5}) {
        PowderPattern q = onePhase(0, H * H, 10.0, 200.0, 0.1);
        q.nuclearReflections[0].push_back(reflectionAt(60.0, 1.5, 10.0));
        q.calcPattern();
        EXPECT_EQ(q.nuclearPositions[0].size(), H > 10.0 ? 0 : 1) << H;
    }
}

TEST(PowderCalc, TotalsBackgroundOnceAndIncludedRanges)
{
    PowderPattern p(0.0, 29.0, 1.0);
    p.source = "neutron";
    appendPhaseEntry(p);
    appendPhaseEntry(p);
    p.backgroundX = {0.0};
    p.backgroundCounts = {5.0};
    p.y = QVector<double>(30, 7.0);
    p.yVec = Eigen::VectorXd::Constant(30, 7.0);
    p.sigma = QVector<double>(30, 2.0);
    p.sigmaVec = Eigen::VectorXd::Constant(30, 2.0);
    p.weight = 4.0;
    p.includedRanges.resize(2, 2);
    p.includedRanges << 0, 9, 20, 29;
    p.calcBackground();
    p.calcPattern();
    ASSERT_EQ(p.yCalc.size(), 30);
    EXPECT_DOUBLE_EQ(p.yCalc[3], 5.0);
    EXPECT_DOUBLE_EQ(p.difference[3], 2.0);
    ASSERT_EQ(p.weightedResiduals.size(), 20);
    EXPECT_DOUBLE_EQ(p.weightedResiduals(0), (7.0 - 5.0) / 2.0 * 2.0);
    EXPECT_DOUBLE_EQ(p.sigmaIncluded(19), 2.0);
    EXPECT_DOUBLE_EQ(p.yCalcIncluded(10), 5.0);
    EXPECT_EQ(p.phaseCurves.size(), 2u);
    p.calcRfs();
    EXPECT_DOUBLE_EQ(p.chiSquare, 4.0 / 4.0); // each residual 2: 4 / 1 point / weight 4
}

TEST(PowderCalc, MagneticReflectionsUseSummedWidthsAndTheirOwnProfile)
{
    PowderPattern p = onePhase(0, 0.04);
    p.deltaW[0] = 0.05; // H = sqrt(0.09) = 0.3 for the magnetic reflection
    p.peakFunctionMag[0] = 1;
    PowderPattern::Reflection m = reflectionAt(30.0, 1.5, 10.0, 2);
    m.type = 2;
    p.magneticReflections[0].push_back(m);
    p.nuclearReflections[0].push_back(reflectionAt(40.0, 1.5, 10.0, 2));
    p.calcPattern();
    EXPECT_DOUBLE_EQ(p.magneticReflections[0][0].fwhm, 0.3);
    EXPECT_DOUBLE_EQ(p.nuclearReflections[0][0].fwhm, 0.2);
    const int i0 = p.magneticReflections[0][0].centreIndex;
    EXPECT_NEAR(p.magneticCurves[0][i0],
                ifac(p.magneticReflections[0][0]) * PowderPattern::Lorentzian(0.0, 0.3),
                1e-6 * p.magneticCurves[0][i0]);
    EXPECT_DOUBLE_EQ(p.phaseCurves[0][i0], p.magneticCurves[0][i0] + p.nuclearCurves[0][i0]);
}

TEST(PowderBackground, Models)
{
    PowderPattern p(0.0, 10.0, 1.0);
    p.calcBackground();
    EXPECT_EQ(p.backgroundCurve, QVector<double>(11, 0.0));
    p.backgroundX = {4.0};
    p.backgroundCounts = {3.0};
    p.calcBackground();
    EXPECT_EQ(p.backgroundCurve, QVector<double>(11, 3.0));
    p.backgroundX = {2.0, 4.0};
    p.backgroundCounts = {1.0, 2.0};
    p.calcBackground();
    for (int i = 0; i <= 10; ++i)
        EXPECT_DOUBLE_EQ(p.backgroundCurve[i], 1.0 + (i - 2.0) / 2.0);
    p.backgroundX = {2.0, 4.0, 8.0};
    p.backgroundCounts = {1.0, 2.0, 0.0};
    p.calcBackground();
    EXPECT_DOUBLE_EQ(p.backgroundCurve[4], 2.0);
    EXPECT_DOUBLE_EQ(p.backgroundCurve[6], 1.0);
    EXPECT_DOUBLE_EQ(p.backgroundCurve[10], -1.0);
    p.backgroundX = {8.0, 2.0, 4.0}; // not ascending: every point still gets a number
    p.backgroundCounts = {0.0, 1.0, 2.0};
    p.calcBackground();
    for (double v : p.backgroundCurve)
        EXPECT_TRUE(std::isfinite(v));

    p.origin = 5.0;
    p.backgroundType = 1;
    p.polyCoefficients.setZero();
    p.polyCoefficients(0) = 1.0;
    p.polyCoefficients(2) = 2.0;
    p.calcBackground();
    EXPECT_DOUBLE_EQ(p.backgroundCurve[5], 1.0); // t = 0, t^0 = 1
    EXPECT_DOUBLE_EQ(p.backgroundCurve[10], 3.0);
    p.backgroundType = 2;
    p.polyCoefficients(9) = 4.0;
    p.calcBackground();
    EXPECT_DOUBLE_EQ(p.backgroundCurve[10], 3.0 + 0.4);
    p.backgroundType = 3;
    p.polyCoefficients.setZero();
    p.debyeCoefficients(0) = 1.0;
    p.lambda = 1.0;
    p.calcBackground();
    const double Q = 4 * kPi * std::sin(10.0 / 2 * kPi / 180);
    EXPECT_NEAR(p.backgroundCurve[10], std::sin(Q) / Q + 5.0 * std::sin(Q) / Q * 0.0, 1e-15);
    p.debyeRadii(1) = 0.0;
    p.debyeCoefficients(1) = 1.0;
    p.calcBackground();
    // A radius of 0 gives the limit 1 of sin(Qr)/(Qr), not 0/0.
    EXPECT_NEAR(p.backgroundCurve[10], std::sin(Q) / Q + 1.0, 1e-15);
    const QVector<double> kept = p.backgroundCurve;
    p.backgroundType = 7;
    p.calcBackground();
    EXPECT_EQ(p.backgroundCurve.size(), kept.size());
}

// With the calculated pattern as the observation, every reflection's observed intensity is its calculated
// one and every R factor vanishes. Overlapping peaks make the partition depend on the profile: it must be
// the profile of the calculation for every profile function (mixing and Pearson terms included).
TEST(PowderPartition, PerfectFitGivesCalculatedIntensities)
{
    for (int profile = 0; profile <= 8; ++profile) {
        PowderPattern p = onePhase(profile);
        p.eta[0] = profile == 6 ? 1.5 : 0.2;
        p.X[0] = 0.01;
        p.Y[0] = 0.05;
        auto& list = p.nuclearReflections[0];
        list.push_back(reflectionAt(30.0, 1.5, 100.0, 6));
        list.push_back(reflectionAt(30.15, 1.5, 30.0, 12));
        list.push_back(reflectionAt(45.0, 1.5, 50.0, 8));
        p.backgroundX = {10.0};
        p.backgroundCounts = {20.0};
        p.calcBackground();
        p.calcPattern();
        p.y = p.yCalc;
        for (int i = 0; i < p.y.size(); ++i)
            p.sigma[i] = std::sqrt(p.y[i]);
        p.yVec = Eigen::Map<const Eigen::VectorXd>(p.y.constData(), p.y.size());
        p.calcPattern();
        p.calcIobs();
        for (const auto& r : list) {
            EXPECT_NEAR(r.Iobs / ifac(r), 1.0, 1e-9) << "profile " << profile << " at " << r.position;
            EXPECT_GT(r.sigmaIobs, 0.0);
        }
        p.calcRfs();
        ASSERT_EQ(p.Rf.size(), 1u);
        EXPECT_NEAR(p.Rf[0], 0.0, 1e-6) << profile;
        EXPECT_TRUE(std::isnan(p.Rfmag[0])); // no magnetic reflections: 0/0
        EXPECT_NEAR(p.chiSquare, 0.0, 1e-20);
    }
}

TEST(PowderPartition, ExcludedAndBelowBackground)
{
    PowderPattern p = onePhase(0);
    auto& list = p.nuclearReflections[0];
    list.push_back(reflectionAt(30.0, 1.5, 100.0));
    list.push_back(reflectionAt(45.0, 1.5, 100.0));
    p.backgroundX = {10.0};
    p.backgroundCounts = {20.0};
    p.calcBackground();
    p.calcPattern();
    p.y = QVector<double>(p.x.size(), 10.0); // below the background everywhere
    p.excludedRegions = {PowderPattern::Range(28.0, 32.0)};
    p.calcIobs();
    EXPECT_EQ(list[0].Iobs, 0.0);
    EXPECT_EQ(list[0].sigmaIobs, 0.0);
    EXPECT_EQ(list[1].Iobs, 0.0);
    EXPECT_TRUE(p.peakIsExcluded(28.0));
    EXPECT_TRUE(p.peakIsExcluded(32.0));
    EXPECT_FALSE(p.peakIsExcluded(32.01));

    // A reflection exactly on a bound is still counted by the R factor.
    PowderPattern q = onePhase(0);
    q.nuclearReflections[0].push_back(reflectionAt(30.0, 1.5, 100.0));
    q.calcPattern();
    q.nuclearReflections[0][0].Iobs = 4.0 * ifac(q.nuclearReflections[0][0]);
    q.excludedRegions = {PowderPattern::Range(30.0, 32.0)};
    q.calcRfs();
    EXPECT_NEAR(q.Rf[0], 50.0, 1e-9); // Fo = 2 Fc
    q.excludedRegions = {PowderPattern::Range(29.0, 32.0)};
    q.calcRfs();
    EXPECT_TRUE(std::isnan(q.Rf[0]));
}

TEST(PowderPartition, TwoPhasesGiveTwoMagneticEntries)
{
    PowderPattern p = onePhase(0);
    appendPhaseEntry(p);
    PowderPattern::Reflection m = reflectionAt(25.0, 1.5, 10.0, 2);
    m.type = 2;
    p.magneticReflections[0].push_back(m);
    p.nuclearReflections[1].push_back(reflectionAt(40.0, 1.5, 10.0, 2));
    p.calcPattern();
    for (auto* list : {&p.magneticReflections[0], &p.nuclearReflections[1]})
        for (auto& r : *list)
            r.Iobs = ifac(r);
    p.calcRfs();
    ASSERT_EQ(p.Rf.size(), 2u);
    ASSERT_EQ(p.Rfmag.size(), 2u);
    EXPECT_NEAR(p.Rfmag[0], 0.0, 1e-12);
    EXPECT_TRUE(std::isnan(p.Rfmag[1]));
    EXPECT_TRUE(std::isnan(p.Rf[0]));
    EXPECT_NEAR(p.Rf[1], 0.0, 1e-12);
}

// Unequal steps: the centre is found through the step windows, and the peak still holds its intensity.
TEST(PowderCalc, UnequalStepsUseTheStepWindows)
{
    PowderPattern p = onePhase(0);
    QVector<double> xs;
    for (int i = 0; i < 1000; ++i)
        xs << 10.0 + 0.02 * i; // up to 29.98
    for (int i = 0; i < 600; ++i)
        xs << 30.0 + 0.05 * i; // 30 .. 59.95
    p.x = xs;
    p.y = p.sigma = QVector<double>(xs.size(), 1.0);
    p.yVec = p.sigmaVec = Eigen::VectorXd::Ones(xs.size());
    p.includedRanges << 0, int(xs.size()) - 1;
    p.analyzeStepSize();
    ASSERT_FALSE(p.constantStep);
    p.nuclearReflections[0].push_back(reflectionAt(20.013, 1.5, 10.0));
    p.nuclearReflections[0].push_back(reflectionAt(45.01, 1.5, 10.0));
    p.calcPattern();
    for (const auto& r : p.nuclearReflections[0]) {
        ASSERT_GE(r.centreIndex, 1);
        EXPECT_GE(p.x[r.centreIndex], r.position); // first point not below the peak
        EXPECT_LT(p.x[r.centreIndex - 1], r.position);
        double sum = 0.0;
        for (int i = 1; i < xs.size(); ++i)
            if (std::fabs(xs[i] - r.position) < 5.0)
                sum += 0.5 * (p.nuclearCurves[0][i] + p.nuclearCurves[0][i - 1]) * (xs[i] - xs[i - 1]);
        EXPECT_NEAR(sum / ifac(r), 1.0, 1e-3) << r.position;
    }
}

namespace {
// The joined list as built by repeated insertion (nuclear reflections before the first one strictly
// higher, satellites after the last element below their position + 1e-6, scanning from the end).
std::vector<PowderPattern::Reflection> joinByInsertion(const std::vector<PowderPattern::Reflection>& nuc,
                                                       const std::vector<PowderPattern::Reflection>& mag)
{
    std::vector<PowderPattern::Reflection> L;
    for (const auto& r : nuc) {
        auto it = L.begin();
        while (it != L.end() && !(it->position > r.position))
            ++it;
        L.insert(it, r);
    }
    for (const auto& r : mag) {
        std::size_t pos = 0;
        for (std::size_t k = L.size(); k-- > 0;)
            if (L[k].position < r.position + 1e-6) {
                pos = k + 1;
                break;
            }
        L.insert(L.begin() + long(pos), r);
    }
    return L;
}

// The background by the plain rule: extend the end segments, else the last interval in list order that
// holds x, else the count of the first nearest point.
double backgroundByScan(const QVector<double>& bx, const QVector<double>& by, double x)
{
    const int n = bx.size();
    if (x < bx[0]) return by[0] + (x - bx[0]) * (by[1] - by[0]) / (bx[1] - bx[0]);
    if (x > bx[n - 1]) return by[n - 1] + (x - bx[n - 1]) * (by[n - 1] - by[n - 2]) / (bx[n - 1] - bx[n - 2]);
    double val = 0.0;
    bool found = false;
    for (int e = 0; e + 1 < n; ++e)
        if (bx[e] <= x && x <= bx[e + 1]) {
            val = by[e] + (x - bx[e]) * (by[e + 1] - by[e]) / (bx[e + 1] - bx[e]);
            found = true;
        }
    if (found) return val;
    int best = 0;
    for (int e = 1; e < n; ++e)
        if (std::fabs(bx[e] - x) < std::fabs(bx[best] - x)) best = e;
    return by[best];
}

// A small deterministic generator, so that the cases are the same on every run.
struct Lcg
{
    std::uint64_t s = 12345;
    double next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(s >> 11) / 9007199254740992.0;
    }
};
} // namespace

// The joined list against repeated insertion, on lists full of equal positions and of positions within
// 1e-6 of each other (where a satellite's place depends on the list built so far), with reflections in
// excluded regions, outside the data and of the second wavelength left out.
TEST(PowderJoin, SameOrderAsRepeatedInsertion)
{
    Lcg rng;
    for (int round = 0; round < 40; ++round) {
        PowderPattern p(10.0, 60.0, 0.5);
        appendPhaseEntry(p);
        appendPhaseEntry(p);
        p.excludedRegions = {PowderPattern::Range(30.0, 31.0)};
        const int nNuc = round % 7 == 0 ? 0 : 1 + int(rng.next() * 60);
        const int nMag = round % 5 == 0 ? 0 : int(rng.next() * 60);
        for (std::size_t ph = 0; ph < 2; ++ph) {
            for (int i = 0; i < nNuc + nMag; ++i) {
                // Positions on a coarse grid, some nudged by less than 1e-6, a few outside the data.
                double pos = 9.0 + 0.25 * int(rng.next() * 210);
                const double u = rng.next();
                if (u < 0.3) pos += (rng.next() - 0.5) * 1.6e-6;
                PowderPattern::Reflection r = reflectionAt(pos, 1.5, 1.0 + i, 1, int(ph));
                r.h = i;
                r.type = i < nNuc ? 1 : 2;
                r.F2 = 1.0 + i;
                if (u > 0.95) r.suffix = QString::fromUtf8(" \u03bb2");
                (i < nNuc ? p.nuclearReflections : p.magneticReflections)[ph].push_back(r);
            }
        }
        p.joinReflections();
        ASSERT_EQ(p.joinedReflections.size(), 2u);
        for (std::size_t ph = 0; ph < 2; ++ph) {
            auto usable = [&](const std::vector<PowderPattern::Reflection>& list) {
                std::vector<PowderPattern::Reflection> out;
                for (const auto& r : list)
                    if (r.position >= 10.0 && r.position <= 60.0 &&
                        !(r.position > 30.0 && r.position < 31.0) &&
                        !r.suffix.contains(QString::fromUtf8("\u03bb2")))
                        out.push_back(r);
                return out;
            };
            const auto expected =
                joinByInsertion(usable(p.nuclearReflections[ph]), usable(p.magneticReflections[ph]));
            const auto& joined = p.joinedReflections[ph];
            ASSERT_EQ(joined.size(), expected.size()) << round;
            for (std::size_t k = 0; k < joined.size(); ++k) {
                EXPECT_EQ(joined[k].type, expected[k].type) << round << " " << k;
                EXPECT_EQ(joined[k].h, expected[k].h) << round << " " << k;
                EXPECT_EQ(joined[k].position, expected[k].position) << round << " " << k;
                EXPECT_EQ(joined[k].F2nuclear, joined[k].type == 1 ? joined[k].F2 : 0.0);
                EXPECT_EQ(joined[k].F2magnetic, joined[k].type == 1 ? 0.0 : joined[k].F2);
            }
        }
    }
    // A position that is not a number lies in no range: left out.
    PowderPattern p(10.0, 60.0, 0.5);
    appendPhaseEntry(p);
    p.nuclearReflections[0].push_back(reflectionAt(20.0, 1.5, 1.0));
    p.nuclearReflections[0].push_back(reflectionAt(20.0, 1.5, 1.0));
    p.nuclearReflections[0].back().position = std::nan("");
    p.joinReflections();
    EXPECT_EQ(p.joinedReflections[0].size(), 1u);
}

// Background interpolation by bisection (points in order) or one sweep (points out of order) against the
// plain scan of every interval at every point: the same values, exactly.
TEST(PowderBackground, InterpolationMatchesThePlainScan)
{
    Lcg rng;
    const double nan = std::nan("");
    const QVector<QVector<double>> fixed = {{2.0, 4.0, 4.0, 8.0},
                                            {8.0, 2.0, 4.0},
                                            {5.0, 3.0, 9.0, 1.0, 6.0, 6.0},
                                            {1.0, 7.0, 3.0, 3.0, 8.0},
                                            {nan, 2.0, 9.0},
                                            {1.0, nan, 9.0},
                                            {1.0, 5.0, nan}};
    QVector<QVector<double>> sets = fixed;
    for (int round = 0; round < 30; ++round) {
        QVector<double> bx;
        const int n = 2 + int(rng.next() * 40);
        for (int i = 0; i < n; ++i)
            bx << 0.5 * int(rng.next() * 24); // repeated positions too
        if (round % 3 == 0) std::sort(bx.begin(), bx.end());
        sets << bx;
    }
    for (const QVector<double>& bx : sets) {
        PowderPattern p(-1.0, 13.0, 0.125);
        p.x << nan; // a position that is not a number takes a count as well
        p.backgroundX = bx;
        p.backgroundCounts.clear();
        for (int i = 0; i < bx.size(); ++i)
            p.backgroundCounts << 10.0 + 3.0 * std::sin(1.7 * i);
        p.calcBackground();
        ASSERT_EQ(p.backgroundCurve.size(), p.x.size());
        for (int i = 0; i < p.x.size(); ++i) {
            const double ref = backgroundByScan(bx, p.backgroundCounts, p.x[i]);
            if (std::isnan(ref)) {
                EXPECT_TRUE(std::isnan(p.backgroundCurve[i])) << i;
            } else {
                EXPECT_EQ(p.backgroundCurve[i], ref) << "x = " << p.x[i] << " of " << bx.size() << " points";
            }
        }
    }
}
