// Peak shapes: reference values, unit areas by independent numerical integration, limits and identities.

#include "powder_fcj_integral.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;

// Area of f over the whole line by x = c·tan(t), midpoint rule in t on (-π/2, π/2) (an open rule: the
// transformed integrand need not vanish at the ends); handles the slowly decaying Lorentzian tails exactly.
double area(const std::function<double(double)>& f, double c = 1.0, int n = 200000)
{
    const double lo = -kPi / 2, hi = kPi / 2, h = (hi - lo) / n;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = lo + (i + 0.5) * h;
        const double ct = std::cos(t);
        s += f(c * std::tan(t)) * c / (ct * ct);
    }
    return s * h;
}

// Plain Simpson rule on a finite interval (for shapes with compact support or fast decay).
double simpson(const std::function<double(double)>& f, double lo, double hi, int n = 20000)
{
    const double h = (hi - lo) / n;
    double s = f(lo) + f(hi);
    for (int i = 1; i < n; ++i)
        s += (i % 2 ? 4.0 : 2.0) * f(lo + i * h);
    return s * h / 3.0;
}

PowderPattern grid()
{
    return PowderPattern(0.0, 1.0, 0.5);
}
} // namespace

TEST(PowderProfiles, ValuesAtCentreAndHalfMaximum)
{
    struct Case
    {
        const char* name;
        double (*f)(double, double);
        double centre;
    };
    const Case cases[] = {
        {"Gaussian", &PowderPattern::Gaussian, 0.9394372786996513},
        {"Lorentzian", &PowderPattern::Lorentzian, 0.6366197723675814},
        {"modified Lorentzian", &PowderPattern::modifiedLorentzian, 0.8194496535636713},
        {"intermediate Lorentzian", &PowderPattern::intermediateLorentzian, 0.7664209365408798}};
    for (const Case& c : cases) {
        EXPECT_NEAR(c.f(0.0, 1.0), c.centre, 1e-15) << c.name;
        for (double H : {0.3, 1.0, 2.5}) {
            EXPECT_NEAR(c.f(H / 2, H) / c.f(0.0, H), 0.5, 1e-12) << c.name;
            EXPECT_NEAR(area([&](double x) { return c.f(x, H); }, H), 1.0, 1e-8) << c.name << " H=" << H;
        }
    }
}

TEST(PowderProfiles, MixturesAndPearson)
{
    for (double x : {0.0, 0.2, 0.7, 3.0}) {
        EXPECT_DOUBLE_EQ(PowderPattern::PseudoVoigt(x, 0.8, 0.0), PowderPattern::Gaussian(x, 0.8));
        EXPECT_DOUBLE_EQ(PowderPattern::PseudoVoigt(x, 0.8, 1.0), PowderPattern::Lorentzian(x, 0.8));
        EXPECT_DOUBLE_EQ(PowderPattern::tripledPseudoVoigt(x, 0.8, 0.3, 0.0, 0.0, 0.4),
                         PowderPattern::PseudoVoigt(x, 0.8, 0.3));
        EXPECT_NEAR(PowderPattern::tripledPseudoVoigt(x, 0.8, 0.3, 0.2, 0.1, 0.0),
                    PowderPattern::PseudoVoigt(x, 0.8, 0.3), 1e-15);
        EXPECT_NEAR(PowderPattern::PearsonVII(x, 0.8, 1.0), PowderPattern::Lorentzian(x, 0.8), 1e-14);
        EXPECT_NEAR(PowderPattern::PearsonVII(x, 0.8, 5000.0), PowderPattern::Gaussian(x, 0.8), 2e-4);
    }
    // Mixing parameter outside [0, 1] is used as it is.
    EXPECT_DOUBLE_EQ(PowderPattern::PseudoVoigt(0.1, 1.0, 1.5),
                     1.5 * PowderPattern::Lorentzian(0.1, 1.0) - 0.5 * PowderPattern::Gaussian(0.1, 1.0));
    for (double m : {1.0, 1.7, 3.0, 10.0, 150.0})
        EXPECT_NEAR(area([&](double x) { return PowderPattern::PearsonVII(x, 0.6, m); }, 0.6), 1.0, 1e-7)
            << m;
    EXPECT_NEAR(area([](double x) { return PowderPattern::PseudoVoigt(x, 0.6, 0.4); }, 0.6), 1.0, 1e-8);
    EXPECT_NEAR(
        area([](double x) { return PowderPattern::tripledPseudoVoigt(x, 0.6, 0.4, 0.2, 0.3, 0.5); }, 0.6),
        1.0, 1e-8);
}

// Bérar & Baldinozzi, J. Appl. Cryst. 26, 128 (1993): 1 − (A1·Fa + A2·Fb)/tan θ − (A3·Fa + A4·Fb)/tan 2θ with
// Fa = 2z e^−z², Fb = (2z² − 3) Fa, held at 0 from below.
TEST(PowderProfiles, AsymmetryFactor)
{
    EXPECT_DOUBLE_EQ(PowderPattern::Asymmetry(0.0, 40.0, 0.3, 0.2, 0.1, 0.05), 1.0);
    for (double z = -4; z <= 4; z += 0.25)
        EXPECT_GE(PowderPattern::Asymmetry(z, 20.0, 3.0, 1.0, 2.0, 1.0), 0.0);
    for (double twoTheta : {8.0, 29.0, 60.0, 75.5, 89.0, 91.0, 120.0, 160.0})
        for (double z : {-2.0, -0.7, 0.3, 1.1})
            for (const auto& A : {std::array<double, 4>{0.02, 0.0, 0.0, 0.0}, std::array<double, 4>{0.0, 0.01, 0.0, 0.0},
                                  std::array<double, 4>{0.0, 0.0, 0.03, 0.0}, std::array<double, 4>{0.0, 0.0, 0.0, -0.02},
                                  std::array<double, 4>{0.01, -0.01, 0.02, 0.005}}) {
                const double th = twoTheta / 2.0 * kPi / 180.0;
                const double Fa = 2 * z * std::exp(-z * z), Fb = (2 * z * z - 3) * Fa;
                const double f = 1.0 - (A[0] * Fa + A[1] * Fb) / std::tan(th) - (A[2] * Fa + A[3] * Fb) / std::tan(2 * th);
                EXPECT_NEAR(PowderPattern::Asymmetry(z, twoTheta, A[0], A[1], A[2], A[3]), std::max(0.0, f), 1e-14)
                    << twoTheta << " " << z;
            }
    // The A1 amplitude goes as 1/tan θ: 3.00 times larger at 29° than at 75.5°; the A3 term turns its sign
    // with tan 2θ beyond 90°.
    const double z = 0.5;
    const double at29 = 1.0 - PowderPattern::Asymmetry(z, 29.0, 0.01, 0, 0, 0);
    const double at75 = 1.0 - PowderPattern::Asymmetry(z, 75.5, 0.01, 0, 0, 0);
    EXPECT_NEAR(at29 / at75, 3.0, 0.01);
    EXPECT_LT(PowderPattern::Asymmetry(z, 60.0, 0, 0, 0.01, 0), 1.0);
    EXPECT_GT(PowderPattern::Asymmetry(z, 120.0, 0, 0, 0.01, 0), 1.0);
}

TEST(PowderProfiles, ThompsonCoxHastingsLimits)
{
    PowderPattern p = grid();
    for (double x : {0.0, 0.3, 1.0}) {
        EXPECT_NEAR(p.TCHPseudoVoigt(x, 40.0, 0.0, 0.7, 0.0, 0.0), PowderPattern::Lorentzian(x, 0.7), 1e-5);
        EXPECT_DOUBLE_EQ(p.TCHPseudoVoigt(x, 40.0, 0.7, 0.0, 0.0, 0.0), PowderPattern::Gaussian(x, 0.7));
    }
    // η at HG = 0 sums to 1.36603 − 0.47719 + 0.11116 = 1.0 exactly.
    EXPECT_DOUBLE_EQ(p.TCHPseudoVoigt(0.2, 40.0, 0.0, 0.7, 0.0, 0.0),
                     PowderPattern::PseudoVoigt(0.2, 0.7, 1.0));
}

TEST(PowderProfiles, AxialDivergenceKeepsUnitArea)
{
    PowderPattern p = grid();
    ASSERT_EQ(p.gaussLegendre.rows(), 30);
    EXPECT_NEAR(p.gaussLegendre(0, 0), 0.1028526528935588, 1e-15);
    EXPECT_NEAR(p.gaussLegendre(0, 1), -0.0514718425553177, 1e-15);
    EXPECT_NEAR(p.gaussLegendre(1, 1), 0.0514718425553177, 1e-15);
    EXPECT_NEAR(p.gaussLegendre(2, 0), 0.1017623897484055, 1e-15);
    EXPECT_NEAR(p.gaussLegendre(29, 1), 0.9968934840746495, 1e-15);
    EXPECT_NEAR(p.gaussLegendre(29, 0), 0.0079681924961666, 1e-15);
    for (double tt : {10.0, 30.0, 150.0}) {
        const double a =
            area([&](double x) { return p.PseudoVoigtFCJ(x, tt, 0.2, 0.3, 0.02, 0.03); }, 0.2, 100000);
        EXPECT_NEAR(a, 1.0, 1e-4) << tt;
        // The divergence pushes intensity towards 90°: the peak's mean moves that way.
        const double mean =
            simpson([&](double x) { return x * p.PseudoVoigtFCJ(x, tt, 0.2, 0.0, 0.02, 0.03); }, -6, 6);
        if (tt < 90) {
            EXPECT_LT(mean, 0.0);
        } else {
            EXPECT_GT(mean, 0.0);
        }
    }
    // D below 0.0002: S is split into two equal halves.
    EXPECT_DOUBLE_EQ(p.PseudoVoigtFCJ(0.05, 20.0, 0.2, 0.3, 0.04, 0.0),
                     p.PseudoVoigtFCJ(0.05, 20.0, 0.2, 0.3, 0.02, 0.02));
    // Near 90° and without divergence the TCH profile is the plain pseudo-Voigt.
    EXPECT_DOUBLE_EQ(p.TCHPseudoVoigt(0.1, 90.05, 0.2, 0.1, 0.02, 0.03),
                     p.TCHPseudoVoigt(0.1, 90.05, 0.2, 0.1, 0, 0));
}

TEST(PowderProfiles, ExponentialIntegral)
{
    using C = std::complex<double>;
    EXPECT_DOUBLE_EQ(PowderPattern::expIntContFract(C(0.0, 0.0)).real(), 1e300);
    // e·E1(1) = 0.5963473623231940 (tabulated).
    EXPECT_NEAR(PowderPattern::expIntContFract(C(1.0, 0.0)).real(), 0.5963473623231940, 1e-14);
    // Series and continued fraction meet on the circle |z| = 10 and, on the negative half plane, at 20.
    for (double ph : {0.0, 0.5, 1.2, 1.5}) {
        const C in = std::polar(9.9999999, ph), out = std::polar(10.0000001, ph);
        EXPECT_NEAR(std::abs(PowderPattern::expIntContFract(in) - PowderPattern::expIntContFract(out)), 0.0,
                    1e-8);
    }
    for (double ph : {2.0, 2.5, 3.0}) {
        const C in = std::polar(19.9999999, ph), out = std::polar(20.0000001, ph);
        const C a = PowderPattern::expIntContFract(in), b = PowderPattern::expIntContFract(out);
        EXPECT_NEAR(std::abs(a - b) / std::abs(a), 0.0, 1e-6) << ph;
    }
    // Negative real axis: the continued fraction adds −iπe^z, as the series' logarithm does.
    const C a = PowderPattern::expIntContFract(C(-19.9999999, 0.0)),
            b = PowderPattern::expIntContFract(C(-20.0000001, 0.0));
    EXPECT_NEAR(a.imag() / b.imag(), 1.0, 1e-5);
}

TEST(PowderProfiles, TimeOfFlightProfilesAreNormalised)
{
    const double sigma2 = 25.0, H = 12.0, gammaL = 3.0;
    for (double eta : {0.0, 1e-7, 0.3}) {
        const double b2b = simpson(
            [&](double x) { return PowderPattern::PseudoVoigtB2BTOF1(x, H, eta, 0.2, 0.05, sigma2, gammaL); },
            -400, 400, 80000);
        EXPECT_NEAR(b2b, 1.0, eta > 0.1 ? 2e-2 : 1e-6) << eta;
        const double ic = simpson(
            [&](double x) {
                return PowderPattern::PseudoVoigtIkedaCarpenterTOF(x, H, eta, 0.2, 0.02, sigma2,
                                                                   gammaL * gammaL, 0.3);
            },
            -400, 1200, 160000);
        EXPECT_NEAR(ic, 1.0, eta > 0.1 ? 3e-2 : 1e-4) << eta;
    }
    // |η| below 1e-6: the Gaussian part alone, continuous with small η.
    const double g0 = PowderPattern::PseudoVoigtB2BTOF1(2.0, H, 0.0, 0.2, 0.05, sigma2, 0.0);
    const double g1 = PowderPattern::PseudoVoigtB2BTOF1(2.0, H, 2e-6, 0.2, 0.05, sigma2, 0.0);
    EXPECT_NEAR(g0, g1, 1e-6);
}

// The convolution against its integral over both sides of 90°, narrow and wide peaks, short and long tails
// (2θ 10° with S/L = H/L = 0.05 reaches 35 FWHM below the peak), on the peak and down its tail.
TEST(PowderProfiles, AxialDivergenceEqualsItsIntegral)
{
    PowderPattern p = grid();
    struct Case
    {
        double twoTheta, H, eta, SL, DL;
    };
    const Case cases[] = {{10.0, 0.05, 0.3, 0.05, 0.05},  {15.3, 0.1, 0.5, 0.05, 0.05},  {29.0, 0.1, 0.5, 0.05, 0.05},
                          {10.0, 0.2, 0.3, 0.02, 0.03},   {30.0, 0.13, 0.6, 0.02, 0.02}, {5.0, 0.1, 0.5, 0.05, 0.05},
                          {20.0, 0.3, 0.3, 0.04, 0.0},    {60.0, 0.05, 1.3, 0.01, 0.03}, {120.0, 0.4, 0.2, 0.02, 0.03},
                          {150.0, 0.25, 0.0, 0.03, 0.01}, {170.0, 0.6, 1.0, 0.02, 0.02}, {8.0, 0.02, 0.0, 0.01, 0.03},
                          {10.0, 0.01, 0.0, 0.05, 0.05},  {165.0, 0.008, 0.2, 0.05, 0.04}};
    for (const Case& c : cases) {
        const fcjtest::FcjIntegral ref(c.twoTheta, c.H, c.eta, c.SL, c.DL);
        const double peak = ref(0.0);
        const double span = std::fabs(c.twoTheta - ref.phiMin);
        const double below = c.twoTheta < 90 ? -1.0 : 1.0;
        double worst = 0.0;
        for (int i = -40; i <= 200; ++i) {
            // from 4 FWHM on the open side to 4 FWHM past the tail's end
            const double x = i < 0 ? below * 4 * c.H * i / 40.0 : below * (span + 4 * c.H) * i / 200.0;
            worst = std::max(worst, std::fabs(p.PseudoVoigtFCJ(x, c.twoTheta, c.H, c.eta, c.SL, c.DL) - ref(x)));
        }
        EXPECT_LT(worst, 1e-5 * peak) << c.twoTheta << " H " << c.H << " S/L " << c.SL;
    }
}

// exp(z)·E1(z) against mpmath (expint_reference.txt, written by make_expint_reference.py) in both
// evaluation regions.
TEST(PowderProfiles, ExponentialIntegralAgainstMpmath)
{
    QFile f(QString(QUORVEX_TEST_DATA) + "/expint_reference.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int seen = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(w.size(), 4);
        const std::complex<double> z(w[0].toDouble(), w[1].toDouble()), ref(w[2].toDouble(), w[3].toDouble());
        EXPECT_LT(std::abs(PowderPattern::expIntContFract(z) - ref), 1e-13 * std::abs(ref))
            << line.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, 16);
}

// exp(z)·E1(z) against scipy.special (expint_scipy_reference.txt, written by make_expint_scipy_reference.py):
// a grid over −100 ≤ Re z ≤ 100 at the imaginary parts of the time-of-flight profiles, the negative real
// axis, and points of the upper half plane out to |z| = 300. Both the full value and the imaginary parts
// (four points at a time, as the profiles ask for them) to 2e-14 of |w|, in every region: the series and
// the converged fraction the profiles used before were off by up to 1e-8 next to |z| = 10 on the right and
// by 1e-6 next to the negative real axis at |z| = 20.
TEST(PowderProfiles, ExponentialIntegralAgainstScipy)
{
    QFile f(QString(QUORVEX_TEST_DATA) + "/expint_scipy_reference.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<std::complex<double>> zs, refs;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(w.size(), 4);
        zs.emplace_back(w[0].toDouble(), w[1].toDouble());
        refs.emplace_back(w[2].toDouble(), w[3].toDouble());
    }
    ASSERT_GT(zs.size(), 1900u);
    for (std::size_t i = 0; i < zs.size(); ++i) {
        const std::complex<double> got = PowderPattern::expIntContFract(zs[i]);
        EXPECT_LT(std::abs(got - refs[i]), 2e-14 * std::abs(refs[i])) << zs[i].real() << " " << zs[i].imag();
        // The lower half plane by conjugation (off the negative real axis).
        if (zs[i].imag() != 0.0) {
            const std::complex<double> lower = PowderPattern::expIntContFract(std::conj(zs[i]));
            EXPECT_LT(std::abs(lower - std::conj(refs[i])), 2e-14 * std::abs(refs[i])) << zs[i].real();
        }
    }
    // Groups of one to four points, in the order of the file.
    for (std::size_t i = 0; i < zs.size();) {
        const int n = int(1 + i % 4);
        double re[4], im[4], out[4];
        int m = 0;
        for (; m < n && i + std::size_t(m) < zs.size(); ++m) {
            re[m] = zs[i + std::size_t(m)].real();
            im[m] = zs[i + std::size_t(m)].imag();
        }
        PowderPattern::expIntImag(re, im, m, out);
        for (int k = 0; k < m; ++k) {
            const std::complex<double> ref = refs[i + std::size_t(k)];
            EXPECT_LT(std::fabs(out[k] - ref.imag()), 2e-14 * std::abs(ref)) << re[k] << " " << im[k];
        }
        i += std::size_t(m);
    }
    // Rows of the points that share an imaginary part (either sign), as the profiles evaluate them: every
    // length from 1 to 100 (more than one pass of the row).
    std::vector<std::size_t> order(zs.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return zs[a].imag() < zs[b].imag(); });
    int rows = 0;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t e = i;
        const std::size_t length = 1 + std::size_t(rows % 100);
        while (e < order.size() && e - i < length && zs[order[e]].imag() == zs[order[i]].imag())
            ++e;
        for (double side : {1.0, -1.0}) {
            if (side < 0.0 && zs[order[i]].imag() == 0.0) continue; // the axis is taken from above
            std::vector<double> re, out(e - i);
            for (std::size_t k = i; k < e; ++k)
                re.push_back(zs[order[k]].real());
            PowderPattern::expIntImagRow(re.data(), side * zs[order[i]].imag(), int(re.size()), out.data());
            for (std::size_t k = i; k < e; ++k) {
                const std::complex<double> ref = refs[order[k]];
                EXPECT_LT(std::fabs(out[k - i] - side * ref.imag()), 2e-14 * std::abs(ref))
                    << re[k - i] << " " << side * zs[order[k]].imag();
            }
        }
        ++rows;
        i = e;
    }
    EXPECT_GT(rows, 100);
}

// Rows far out along the real axis (expint_rows_reference.txt from mpmath, make_expint_rows_reference.py):
// every real part of a row in one call, near and far points mixed and more than one block long, at both
// signs of the imaginary part, to 2e-14 of |w|; real parts on both sides of each change in the number of
// terms of the far evaluation and out to 10^6.
TEST(PowderProfiles, ExponentialIntegralRowsFarFromTheOrigin)
{
    QFile f(QString(QUORVEX_TEST_DATA) + "/expint_rows_reference.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::map<double, std::vector<std::pair<double, std::complex<double>>>> rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_EQ(w.size(), 4);
        rows[w[1].toDouble()].emplace_back(w[0].toDouble(),
                                           std::complex<double>(w[2].toDouble(), w[3].toDouble()));
    }
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& [b, points] : rows) {
        ASSERT_GT(points.size(), 64u);
        std::vector<double> re;
        for (const auto& p : points)
            re.push_back(p.first);
        for (double side : {1.0, -1.0}) {
            if (side < 0.0 && b == 0.0) continue; // the axis is taken from above
            std::vector<double> out(re.size());
            PowderPattern::expIntImagRow(re.data(), side * b, int(re.size()), out.data());
            for (std::size_t k = 0; k < re.size(); ++k) {
                const std::complex<double> ref = points[k].second;
                EXPECT_LT(std::fabs(out[k] - side * ref.imag()), 2e-14 * std::abs(ref))
                    << re[k] << " " << side * b;
            }
        }
    }
}

// The time-of-flight profiles against their formulas written out term by term (every Gaussian term with
// exp·erfc, every Lorentzian term with the complex exponential integral): the evaluation that forms only the
// exponential tails where the Gaussian factor exp(−Δ²/2σ²) is negligible gives the same values out to
// 300 µs either side of the peak, with and without the Lorentzian part. The Ikeda-Carpenter weights nearly
// cancel in the tails, so the comparison is to 1e-14 of the sum of the terms' magnitudes, the rounding
// scale of the formula itself. exp·erfc of each term is taken in long double: in double erfc(y) falls
// below the normal range beyond y ≈ 26.5 and keeps only a few digits there.
TEST(PowderProfiles, TimeOfFlightProfilesEqualTheirTerms)
{
    const double sigma2 = 40.0, H = 16.0;
    const double alpha = 0.4, beta = 0.05, gammaSq = 4.0, R = 0.3;
    for (double eta : {0.0, 0.2}) {
        for (double delta = -300.0; delta <= 300.0; delta += 0.7) {
            const double root = std::sqrt(2.0 * sigma2);
            auto term = [&](double r, double D) {
                const double e = (r / 2.0) * (r * sigma2 - 2.0 * D), y = (r * sigma2 - D) / root;
                return double(std::exp((long double)e) * std::erfc((long double)y));
            };
            auto imE = [](double re, double im) { return PowderPattern::expIntContFract({re, im}).imag(); };
            // Back-to-back exponentials.
            const double N = alpha * beta / (2.0 * (alpha + beta));
            const double b2bGauss = term(alpha, -delta) + term(beta, delta);
            const double b2bLor = imE(alpha * delta, alpha * H / 2.0) + imE(-beta * delta, beta * H / 2.0);
            const double b2b = N * ((1.0 - eta) * b2bGauss - (eta == 0.0 ? 0.0 : 2.0 * eta / kPi * b2bLor));
            const double b2bScale =
                N * ((1.0 - eta) * std::fabs(b2bGauss) + 2.0 * eta / kPi *
                                                             (std::fabs(imE(alpha * delta, alpha * H / 2.0)) +
                                                              std::fabs(imE(-beta * delta, beta * H / 2.0))));
            const double gotB2b = PowderPattern::PseudoVoigtB2BTOF1(delta, H, eta, alpha, beta, sigma2, 0.0);
            EXPECT_NEAR(gotB2b, b2b, 1e-14 * b2bScale + 1e-300) << eta << " " << delta;
            // Ikeda-Carpenter.
            const double k2 = 0.0025, am = 0.95 * alpha, ap = 1.05 * alpha, G = std::sqrt(gammaSq);
            const double Nu = 1.0 - R * am / (am - beta), Nv = 1.0 - R * ap / (ap - beta);
            const double Ns = -2.0 * (1.0 - R * alpha / (alpha - beta));
            const double Nr =
                2.0 * R * alpha * alpha * beta * k2 / ((am - beta) * (alpha - beta) * (ap - beta));
            const double icGauss = Nu * term(am, delta) + Nv * term(ap, delta) + Ns * term(alpha, delta) +
                                   Nr * term(beta, delta);
            const double icLor = Nu * imE(-am * delta, am * G / 2.0) + Nv * imE(-ap * delta, ap * G / 2.0) +
                                 Ns * imE(-alpha * delta, alpha * G / 2.0) +
                                 Nr * imE(-beta * delta, beta * G / 2.0);
            const double Nn = alpha * (1.0 - k2) / (4.0 * k2);
            const double ic = Nn * ((1.0 - eta) * icGauss - (eta == 0.0 ? 0.0 : 2.0 / kPi * eta * icLor));
            const double icScale =
                Nn * ((1.0 - eta) * (std::fabs(Nu * term(am, delta)) + std::fabs(Nv * term(ap, delta)) +
                                     std::fabs(Ns * term(alpha, delta)) + std::fabs(Nr * term(beta, delta))) +
                      2.0 / kPi * eta *
                          (std::fabs(Nu * imE(-am * delta, am * G / 2.0)) +
                           std::fabs(Nv * imE(-ap * delta, ap * G / 2.0)) +
                           std::fabs(Ns * imE(-alpha * delta, alpha * G / 2.0)) +
                           std::fabs(Nr * imE(-beta * delta, beta * G / 2.0))));
            const double gotIc =
                PowderPattern::PseudoVoigtIkedaCarpenterTOF(delta, H, eta, alpha, beta, sigma2, gammaSq, R);
            EXPECT_NEAR(gotIc, ic, 1e-14 * icScale + 1e-300) << eta << " " << delta;
        }
    }
}
