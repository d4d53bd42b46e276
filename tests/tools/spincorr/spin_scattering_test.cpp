// I(Q) and the mPDF against independent computations: a direct average of the scattered intensity over
// Q directions for a small cluster, the 2/3 C f^2 of uncorrelated spins, and the sine transform of the
// pair term for the mPDF.
#include "tools/spincorr/spin_scattering.h"

#include "spincorr_fixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace spincorr;
using namespace spincorr_test;

namespace {

const std::array<double, 7> kJ0{{0.42, 15.0, 0.58, 5.5, -0.02, 0.5, 0.02}};

// A cluster of spins in a box so large that the periodic images lie beyond every pair.
Configuration cluster()
{
    Configuration c;
    c.cell = {{60, 60, 60, 90, 90, 90}};
    cellAxes(c.cell, c.axes);
    c.nx = c.ny = c.nz = 1;
    c.sitePositions = {Eigen::Vector3d::Zero()};
    const std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> spins = {
        {{0, 0, 0}, {0, 0, 1}},   {{3.1, 0, 0}, {0.6, 0, -0.8}}, {{0.4, 2.7, 0.3}, {0, 1, 0}},
        {{1.5, 1.2, 3.3}, {-0.48, 0.6, 0.64}}, {{-2.0, 0.5, 1.0}, {1, 0, 0}}};
    for (const auto& [r, s] : spins) {
        Site site;
        site.position = (r + Eigen::Vector3d(10, 10, 10)) / 60.0;
        site.cartesian = c.axes * site.position;
        site.cartesianSpin = s;
        c.spins.push_back(site);
    }
    return c;
}

// Gauss-Legendre nodes and weights on [-1, 1] (Newton on the Legendre recursion).
void gaussLegendre(int n, std::vector<double>& x, std::vector<double>& w)
{
    x.assign(std::size_t(n), 0.0);
    w.assign(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(M_PI * (i + 0.75) / (n + 0.5)), dp = 0.0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1.0, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1) * z * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::abs(dz) < 1e-15) break;
        }
        x[std::size_t(i)] = z;
        w[std::size_t(i)] = 2.0 / ((1 - z * z) * dp * dp);
    }
}

// C f^2 / N <|sum_j S_perp,j e^{i Q.r_j}|^2> over directions of Q: Gauss-Legendre in cos(theta), the
// trapezoid rule in phi.
double directIntensity(const Configuration& c, double Q)
{
    const int nu = 120, nphi = 200;
    std::vector<double> us, ws;
    gaussLegendre(nu, us, ws);
    double total = 0.0;
    for (int iu = 0; iu < nu; ++iu) {
        const double u = us[std::size_t(iu)], st = std::sqrt(1 - u * u), weight = ws[std::size_t(iu)] / 2.0;
        for (int ip = 0; ip < nphi; ++ip) {
            const double phi = (ip + 0.5) * 2 * M_PI / nphi;
            const Eigen::Vector3d q(st * std::cos(phi), st * std::sin(phi), u);
            Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
            for (const Site& s : c.spins) {
                const Eigen::Vector3d perp = s.cartesianSpin - q * q.dot(s.cartesianSpin);
                F += perp.cast<cd>() * std::polar(1.0, Q * q.dot(s.cartesian));
            }
            total += weight * F.squaredNorm();
        }
    }
    const double f = formFactorJ0(kJ0, Q);
    return kMagneticPrefactor * f * f * total / nphi / double(c.spins.size());
}

PairSums oneShell(double R, double A, double B)
{
    PairSums s;
    s.spinsSummed = 1;
    s.selfSum = 1;
    Shell shell;
    shell.r = R;
    shell.count = 1;
    shell.sumA = A;
    shell.sumB = B;
    s.shells = {shell};
    return s;
}

} // namespace

TEST(SpinScattering, ClusterMatchesTheDirectionAverage)
{
    const Configuration c = cluster();
    const PairSums sums = pairSums(c, 0.0, 30.0);
    ASSERT_EQ(sums.shells.size(), 10u);
    for (double Q : {0.0, 0.3, 1.0, 2.5, 4.0, 7.0}) {
        const double direct = directIntensity(c, Q);
        EXPECT_NEAR(intensity(sums, 1.0, kJ0, Q), direct, 1e-4 * std::abs(direct) + 1e-7) << Q;
    }
}

TEST(SpinScattering, UncorrelatedSpinsScatterTwoThirds)
{
    // Random unit spins on 12^3 sites: the pair terms average out, the self term stays: 2/3 C f^2.
    Configuration c = buildSupercell(simpleCubic(3.0, Eigen::Vector3d::Zero()), 18.0);
    std::mt19937 random(11);
    std::normal_distribution<double> g;
    for (Site& s : c.spins) s.cartesianSpin = Eigen::Vector3d(g(random), g(random), g(random)).normalized();
    const PairSums sums = pairSums(c, 0.0, 18.0);
    double mean = 0.0;
    int n = 0;
    for (double Q = 1.0; Q <= 7.0; Q += 0.1, ++n) {
        const double f = formFactorJ0(kJ0, Q);
        const double reduced = intensity(sums, 1.0, kJ0, Q) / (kMagneticPrefactor * f * f);
        EXPECT_NEAR(reduced, 2.0 / 3.0, 0.15) << Q;
        mean += reduced;
    }
    EXPECT_NEAR(mean / n, 2.0 / 3.0, 0.03);
}

TEST(SpinScattering, ScaleAndSpinCountNormalise)
{
    // A ferromagnet with 2.5 times the scale scatters 2.5 times as much; its peak lies near 2 pi / a.
    const Configuration c = buildSupercell(simpleCubic(4.0, Eigen::Vector3d::Zero()), 9.0);
    const PairSums sums = pairSums(c, 0.0, 9.0);
    EXPECT_NEAR(intensity(sums, 2.5, kJ0, 1.7), 2.5 * intensity(sums, 1.0, kJ0, 1.7), 1e-12);
    PairSums none;
    Curve curve;
    QString why;
    EXPECT_FALSE(intensityCurve(none, 1, kJ0, 0.3, 7, 0.1, curve, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(mpdfCurve(none, 1, 0, 18, 0.1, 1, curve, &why));
    EXPECT_FALSE(mpdfCurve(sums, 1, 0, 18, 0.1, 0.0, curve, &why));
    EXPECT_TRUE(why.contains(QLatin1String("FWHM")));
}

TEST(SpinScattering, SmallArgumentsHaveTheirLimits)
{
    for (double x : {0.0, 1e-4, 0.049, 0.051, 0.2}) {
        const double exactSinc = x == 0 ? 1.0 : std::sin(x) / x;
        EXPECT_NEAR(sinc(x), exactSinc, 1e-12) << x;
        // j1(x)/x from its series to x^6.
        const double x2 = x * x;
        EXPECT_NEAR(j1OverX(x), 1.0 / 3 - x2 / 30 + x2 * x2 / 840 - x2 * x2 * x2 / 45360, 1e-10) << x;
    }
    // At Q = 0 I is finite: f = A + B + C + D.
    const PairSums s = oneShell(3.0, 1.0, 0.5);
    EXPECT_NEAR(intensity(s, 1.0, kJ0, 0.0), kMagneticPrefactor * 1.0 * (2.0 / 3.0 + 1.0 + 0.5 / 3.0), 1e-12);
}

TEST(SpinScattering, GridsOfTheStartValues)
{
    const PairSums s = oneShell(3.0, 1.0, 0.5);
    Curve iq, m;
    ASSERT_TRUE(intensityCurve(s, 1, kJ0, 0.3, 7.0, 0.1, iq, nullptr));
    ASSERT_EQ(iq.x.size(), 68u);
    EXPECT_NEAR(iq.x.back(), 7.0, 1e-9);
    ASSERT_TRUE(mpdfCurve(s, 1, 0.0, 18.0, 0.1, 1.0, m, nullptr));
    ASSERT_EQ(m.x.size(), 180u);
    EXPECT_NEAR(m.x.front(), 0.1, 1e-12);
    EXPECT_NEAR(m.x.back(), 18.0, 1e-9);
    StopAfter stop(5);
    ASSERT_TRUE(intensityCurve(s, 1, kJ0, 0.3, 7.0, 0.1, iq, nullptr, &stop));
    EXPECT_TRUE(iq.cancelled);
    EXPECT_EQ(iq.x.size(), 5u);
    EXPECT_EQ(stop.max, 68);
    const Curve part = within(m, 1.0, 2.0);
    ASSERT_EQ(part.x.size(), 11u);
    EXPECT_NEAR(part.x.front(), 1.0, 1e-9);
}

TEST(SpinScattering, OneShellOfTheMpdf)
{
    const double R = 3.5, w = 0.3;
    // B = 0: A/r times a Gaussian of area 1 and FWHM w at R.
    const PairSums a = oneShell(R, 2.0, 0.0);
    EXPECT_NEAR(mpdf(a, 1, R, w), kMagneticPrefactor * 2.0 / R * 2 * std::sqrt(std::log(2.0) / M_PI) / w, 1e-12);
    EXPECT_NEAR(mpdf(a, 1, R + w / 2, w) / mpdf(a, 1, R, w), 0.5 * R / (R + w / 2), 1e-12);
    // A = 0: B r / R^3 well below R, B / (2 R^2) at R, nearly 0 well above.
    const PairSums b = oneShell(R, 0.0, 1.0);
    EXPECT_NEAR(mpdf(b, 1, 2.0, w), kMagneticPrefactor * 2.0 / (R * R * R), 1e-12);
    EXPECT_NEAR(mpdf(b, 1, R, w), kMagneticPrefactor / (2 * R * R), 1e-12);
    EXPECT_LT(std::abs(mpdf(b, 1, 5.0, w)), 1e-12);
    // The step falls over the same width as the peak: 1/2 erfc(1/sqrt 2) one sigma above R.
    EXPECT_NEAR(smoothStep(w / 2.3548200450309493, w), 0.15865525393145707, 1e-12);
}

TEST(SpinScattering, MpdfIsTheSineTransformOfThePairTerm)
{
    // f(r) = 2/pi int Q P(Q) sin(Q r) dQ, P(Q) the pair part of I(Q) / (C f^2); a Gaussian damping
    // exp(-Q^2 sigma^2 / 2) of the integrand broadens it by the mPDF's Gaussian of the same sigma.
    const Configuration c = cluster();
    const PairSums sums = pairSums(c, 0.0, 30.0);
    const double w = 0.1, sigma = w / 2.3548200450309493;
    PairSums pairsOnly = sums;
    pairsOnly.selfSum = 0.0;
    const std::array<double, 7> noFormFactor{{0, 0, 0, 0, 0, 0, 1}};
    const double dQ = 0.002, Qmax = 120.0;
    std::vector<double> P;
    for (double Q = dQ / 2; Q < Qmax; Q += dQ)
        P.push_back(intensity(pairsOnly, 1.0, noFormFactor, Q) / kMagneticPrefactor);
    double largest = 0.0;
    std::vector<std::pair<double, double>> values;
    for (double r = 0.5; r <= 8.0; r += 0.05) {
        double transform = 0.0;
        for (std::size_t i = 0; i < P.size(); ++i) {
            const double Q = (double(i) + 0.5) * dQ;
            transform += Q * P[i] * std::exp(-Q * Q * sigma * sigma / 2) * std::sin(Q * r) * dQ;
        }
        transform *= 2.0 / M_PI;
        const double direct = mpdf(sums, 1.0, r, w) / kMagneticPrefactor;
        values.push_back({transform, direct});
        largest = std::max(largest, std::abs(direct));
    }
    for (const auto& [transform, direct] : values) EXPECT_NEAR(direct, transform, 0.03 * largest);
}
