// Peak shapes: reference values, unit areas by independent numerical integration, limits and identities.

#include "model/powderpattern.h"

#include <QFile>
#include <QStringList>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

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

TEST(PowderProfiles, AsymmetryFactor)
{
    EXPECT_DOUBLE_EQ(PowderPattern::Asymmetry(0.0, 40.0, 0.3, 0.2, 0.1, 0.05), 1.0);
    for (double z = -4; z <= 4; z += 0.25)
        EXPECT_GE(PowderPattern::Asymmetry(z, 20.0, 3.0, 1.0, 2.0, 1.0), 0.0);
    // The divisor is the hyperbolic tangent of θ in radians.
    const double z = 0.5, Fa = 2 * z * std::exp(-z * z);
    EXPECT_NEAR(PowderPattern::Asymmetry(z, 120.0, 0.1, 0.0, 0.0, 0.0),
                1.0 - 0.1 * Fa / std::tanh(60.0 * kPi / 180), 1e-15);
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
        if (tt < 90)
            EXPECT_LT(mean, 0.0);
        else
            EXPECT_GT(mean, 0.0);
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

namespace {
// The axial-divergence convolution written out term by term (Finger, Cox and Jephcoat, J. Appl. Cryst. 27,
// 892 (1994), on the 30-point Gauss-Legendre rule), with the library's exp: the reference for the folded,
// vectorised evaluation.
double fcjDirect(const PowderPattern& p, double x, double twoTheta, double H, double eta, double SL,
                 double DL)
{
    const double deg = kPi / 180.0;
    double S = SL, D = DL;
    if (std::fabs(DL) < 0.0002) {
        S = (SL - DL) / 2.0;
        D = (SL + DL) / 2.0;
    }
    const double c0 = std::cos(twoTheta * deg);
    double infl = twoTheta;
    if (std::fabs(S) >= 1e-6 && std::fabs(D) >= 1e-6 && std::fabs(D - S) >= 0.0002) {
        const double h1 = std::sqrt(1.0 + (D - S) * (D - S));
        if (std::fabs(h1 * c0) <= 1.0 && std::fabs(c0) < std::fabs(h1 * c0)) infl = std::acos(h1 * c0) / deg;
    }
    const double h2 = std::sqrt(1.0 + (S + D) * (S + D));
    const double phiMin =
        std::fabs(h2 * c0) <= 1.0 ? std::acos(h2 * c0) / deg : (twoTheta < 90.0 ? 0.0 : 180.0);
    double sg = 0.0, sp = 0.0;
    for (int i = 0; i < 30; ++i) {
        const double wi = p.gaussLegendre(i, 0), ui = p.gaussLegendre(i, 1);
        const double phi = ((twoTheta - phiMin) * ui + (phiMin + twoTheta)) / 2.0;
        const double ci = std::cos(phi * deg), hi = std::sqrt(ci * ci / (c0 * c0) - 1.0);
        double W;
        if (twoTheta < 90.0)
            W = (phi < phiMin || phi > twoTheta) ? 0.0 : (phi < infl ? S + D - hi : 2.0 * std::min(S, D));
        else
            W = (phi > phiMin || phi < twoTheta) ? 0.0 : (phi > infl ? S + D - hi : 2.0 * std::min(S, D));
        const double g = W * wi / (ci * hi);
        sg += g;
        sp += g * (eta * PowderPattern::Lorentzian(x + twoTheta - phi, H) +
                   (1.0 - eta) * PowderPattern::Gaussian(x + twoTheta - phi, H));
    }
    return sp / sg;
}
} // namespace

TEST(PowderProfiles, AxialDivergenceEqualsTheTermByTermConvolution)
{
    PowderPattern p = grid();
    struct Case
    {
        double twoTheta, H, eta, SL, DL;
    };
    const Case cases[] = {{10.0, 0.2, 0.3, 0.02, 0.03},   {30.0, 0.13, 0.6, 0.02, 0.02},
                          {5.0, 0.1, 0.5, 0.05, 0.05},    {20.0, 0.3, 0.3, 0.04, 0.0},
                          {60.0, 0.05, 1.3, 0.01, 0.03},  {120.0, 0.4, 0.2, 0.02, 0.03},
                          {150.0, 0.25, 0.0, 0.03, 0.01}, {170.0, 0.6, 1.0, 0.02, 0.02}};
    // Gaussian terms below e^-80 of the Gaussian's peak are left out: an absolute 1e-34/H.
    for (const Case& c : cases)
        for (double x = -4.0; x <= 4.0; x += 0.0625) {
            const double ref = fcjDirect(p, x, c.twoTheta, c.H, c.eta, c.SL, c.DL);
            EXPECT_NEAR(p.PseudoVoigtFCJ(x, c.twoTheta, c.H, c.eta, c.SL, c.DL), ref,
                        2e-14 * std::fabs(ref) + 1e-34 / c.H)
                << c.twoTheta << " " << x;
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
