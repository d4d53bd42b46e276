// Intensity corrections against their closed forms.

#include "powder_test_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {
constexpr double kPi = 3.141592653589793;

PowderPattern timeOfFlight(int absModel)
{
    PowderPattern p(1000.0, 2000.0, 10.0);
    p.source = "neutron";
    appendPhaseEntry(p);
    p.absModel[0] = absModel;
    return p;
}
} // namespace

TEST(PowderCorrections, LorentzPolarisation)
{
    PowderPattern p(10.0, 20.0, 0.5);
    p.source = "neutron";
    const PowderPattern::Reflection r = reflectionAt(40.0, 1.5, 1.0);
    const double neutron = 1.0 / (std::sin(20.0 * kPi / 180) * std::sin(40.0 * kPi / 180));
    EXPECT_NEAR(p.getLorCorr(r, 40.0), neutron, 1e-14);
    p.source = "xray";
    p.K = 0.0;
    EXPECT_NEAR(p.getLorCorr(r, 40.0), neutron, 1e-14);
    p.K = 0.5;
    const double c2m = std::pow(std::cos(26.58 * kPi / 180), 2), c2 = std::pow(std::cos(40.0 * kPi / 180), 2);
    EXPECT_NEAR(p.getLorCorr(r, 40.0), (0.5 + 0.5 * c2m * c2) * neutron, 1e-14);
    PowderPattern t = timeOfFlight(-1);
    t.constantWavelength = false;
    t.twoThetaM = 90.0;
    PowderPattern::Reflection q = r;
    q.d = 2.0;
    EXPECT_NEAR(t.getLorCorr(q, 0.0), 16.0 * std::sin(kPi / 4), 1e-14);
}

TEST(PowderCorrections, Absorption)
{
    PowderPattern p(10.0, 20.0, 0.5);
    p.source = "neutron";
    appendPhaseEntry(p);
    PowderPattern::Reflection r = reflectionAt(40.0, 1.5, 1.0);
    EXPECT_DOUBLE_EQ(p.getAbsCorr(r, 0, 40.0), 1.0); // μR = 0
    p.mu = 0.2;
    p.mu2 = 0.4;
    p.sampleRadius = 2.0;
    const double s = std::sin(20.0 * kPi / 180);
    auto cyl = [&](double muR) {
        return std::exp(-(1.7133 - 0.0368 * s * s) * muR + (0.0927 + 0.375 * s * s) * muR * muR);
    };
    EXPECT_NEAR(p.getAbsCorr(r, 0, 40.0), cyl(0.4), 1e-15);
    r.suffix = QString::fromUtf8("+ \u03bb2");
    EXPECT_NEAR(p.getAbsCorr(r, 0, 40.0), cyl(0.8), 1e-15);
    p.source = "xray";
    EXPECT_DOUBLE_EQ(p.getAbsCorr(r, 0, 40.0), 1.0);

    PowderPattern t = timeOfFlight(0);
    t.constantWavelength = false;
    PowderPattern::Reflection q = r;
    q.lambda = 1.0;
    t.abs1[0] = 0.5;
    EXPECT_NEAR(t.getAbsCorr(q, 0, 0.0), 1.0 - std::exp(-1.0), 1e-15); // Model 1, x = 0.5: 0.6321
    t.abs1[0] = 0.0005;
    EXPECT_NEAR(t.getAbsCorr(q, 0, 0.0), 1.0 - 0.0005 + 2.0 * 0.0005 * 0.0005 / 3.0, 1e-15);
    t.absModel[0] = 2;
    EXPECT_NEAR(t.getAbsCorr(q, 0, 0.0), std::exp(-0.0005), 1e-15);
    // Model 4 at x = 3 and s = 0 (2θ of the bank 0): the two branches meet within about 1 %.
    t.absModel[0] = 3;
    t.twoThetaM = 0.0;
    t.abs1[0] = 3.0 - 1e-9;
    const double below = t.getAbsCorr(q, 0, 0.0);
    t.abs1[0] = 3.0;
    const double above = t.getAbsCorr(q, 0, 0.0);
    EXPECT_NEAR(below, 0.01419, 5e-5);
    EXPECT_NEAR(above, 0.01434, 5e-5);
    t.absModel[0] = 9;
    EXPECT_DOUBLE_EQ(t.getAbsCorr(q, 0, 0.0), 1.0);
}

TEST(PowderCorrections, ExtinctionAndPreferredOrientation)
{
    PowderPattern t = timeOfFlight(-1);
    PowderPattern::Reflection r = reflectionAt(40.0, 1.5, 1.0);
    EXPECT_DOUBLE_EQ(t.getExtCorr(r, 0), 1.0); // constant wavelength
    t.constantWavelength = false;
    EXPECT_DOUBLE_EQ(t.getExtCorr(r, 0), 1.0); // ext 0
    // x = ext·(F2/scale)·(λ/V)² = 1: E_L = e^-1 (I0(1) + I1(1)) = 0.6736700, E_B = 1/√2.
    t.ext[0] = 1.0;
    r.F2 = 1.0;
    r.lambda = 2.0;
    r.volume = 2.0;
    t.twoThetaM = 90.0;
    EXPECT_NEAR(t.getExtCorr(r, 0), 0.5 * 0.6736700 + 0.5 * 0.7071068, 1e-7);

    PowderPattern p(10.0, 20.0, 0.5);
    appendPhaseEntry(p);
    const Eigen::Vector3d n(0, 0, 1);
    EXPECT_DOUBLE_EQ(p.getPrefCorr(r, 0, n), 1.0); // no model
    p.prefFunction[0] = 1;
    p.P1[0] = 1.0;
    p.P2[0] = 0.5;
    EXPECT_DOUBLE_EQ(p.getPrefCorr(r, 0, n), 1.0); // March with P1 = 1
    p.prefFunction[0] = 0;
    p.P1[0] = 0.0;
    EXPECT_DOUBLE_EQ(p.getPrefCorr(r, 0, n), 1.0); // exponential with P1 = 0
    p.P2[0] = 1.0;
    p.P1[0] = 0.3;
    EXPECT_DOUBLE_EQ(p.getPrefCorr(r, 0, n), 1.0); // P2 = 1
}

// Sabine's extinction of a time-of-flight bank, E = E_L cos²θ + E_B sin²θ with the exact Laue form
// E_L = e^-x (I0(x) + I1(x)) and E_B = (1 + x)^-1/2 (International Tables C, 6.4.8), across x = 1 where the
// two series of the tables meet, and far into the strong limit.
TEST(PowderCorrections, TimeOfFlightExtinctionEqualsSabinesExactForm)
{
    PowderPattern t = timeOfFlight(-1);
    t.constantWavelength = false;
    PowderPattern::Reflection r = reflectionAt(40.0, 1.5, 1.0);
    r.lambda = 1.0;
    r.volume = 1.0;
    t.ext[0] = 1.0;
    for (double x : {1e-6, 0.01, 0.3, 0.99, 1.0 - 1e-12, 1.0, 1.01, 2.5, 10.0, 49.99, 50.0, 50.01, 300.0, 1e4})
        for (double twoTheta : {0.0, 30.0, 90.0, 145.0, 180.0}) {
            r.F2 = x; // x = ext·F²·(λ/V)² with ext, λ, V = 1 and the scale 1
            t.twoThetaM = twoTheta;
            const double th = twoTheta / 2.0 * kPi / 180.0;
            const double EL = x < 500.0 ? std::exp(-x) * (std::cyl_bessel_i(0.0, x) + std::cyl_bessel_i(1.0, x))
                                        : std::sqrt(2.0 / (kPi * x)) * (1.0 - 1.0 / (8.0 * x));
            const double EB = 1.0 / std::sqrt(1.0 + x);
            const double E = EL * std::cos(th) * std::cos(th) + EB * std::sin(th) * std::sin(th);
            EXPECT_NEAR(t.getExtCorr(r, 0), E, x < 500.0 ? 1e-12 : 1e-9) << "x " << x << " 2θ " << twoTheta;
        }
}

namespace {

// The pattern's preferred-orientation factor of every listed (h k l) against G2 + (1 - G2) times the mean of
// `factor` over the 48 signed permutations of it (a cubic cell: Cartesian ∥ indices), for each direction, G1
// and G2.
void expectFamilyMeans(PowderPattern& p, const std::vector<std::array<int, 3>>& lists, const std::vector<double>& G1s,
                       const std::function<double(const Eigen::Vector3d&, const Eigen::Vector3d&, double)>& factor)
{
    const Eigen::Vector3d directions[] = {{0, 0, 1}, {1, 1, 1}, {1, 2, 0}};
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const Eigen::Vector3d& n : directions)
        for (double G1 : G1s)
            for (double G2 : {0.0, 0.4})
                for (const auto& hkl : lists) {
                    p.P1[0] = G1;
                    p.P2[0] = G2;
                    double sum = 0.0;
                    int count = 0;
                    for (const auto& pm : perms)
                        for (int signs = 0; signs < 8; ++signs) {
                            const Eigen::Vector3d v((signs & 1 ? -1 : 1) * hkl[pm[0]], (signs & 2 ? -1 : 1) * hkl[pm[1]],
                                                    (signs & 4 ? -1 : 1) * hkl[pm[2]]);
                            sum += factor(v, n, G1);
                            ++count;
                        }
                    PowderPattern::Reflection r = reflectionAt(30.0, 1.5, 1.0);
                    r.h = hkl[0];
                    r.k = hkl[1];
                    r.l = hkl[2];
                    const double expected = G2 + (1.0 - G2) * sum / count;
                    EXPECT_NEAR(p.getPrefCorr(r, 0, n.normalized()), expected, 1e-12)
                        << hkl[0] << hkl[1] << hkl[2] << " G1 " << G1 << " n " << n.transpose();
                }
}

} // namespace

// March-Dollase for a listed reflection is the mean over its family of equivalent reflections, each at its
// own angle to the preferred direction (Dollase, J. Appl. Cryst. 19, 267 (1986)): a direct mean over the
// 48 signed permutations of (h k l) in a cubic cell, whichever member is listed.
TEST(PowderCorrections, MarchDollaseIsTheMeanOverTheFamily)
{
    auto phase = csclPhase(4.12);
    PowderPattern p(10.0, 20.0, 0.5);
    p.phases.push_back(phase.get());
    appendPhaseEntry(p);
    p.prefFunction[0] = 1;
    auto march = [](const Eigen::Vector3d& v, const Eigen::Vector3d& n, double G1) {
        const double c = v.normalized().dot(n.normalized());
        return std::pow(G1 * G1 * c * c + (1.0 - c * c) / G1, -1.5);
    };
    expectFamilyMeans(p, {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 1, 0}, {0, 1, 2}, {3, 2, 1}}, {0.8, 1.3, 0.3}, march);
    // The figures of the case met: {100} with G1 = 0.8 along [001] is 1.1281, not (1 0 0)'s own 0.7155.
    p.P1[0] = 0.8;
    p.P2[0] = 0.0;
    PowderPattern::Reflection r = reflectionAt(30.0, 1.5, 1.0);
    EXPECT_NEAR(p.getPrefCorr(r, 0, Eigen::Vector3d(0, 0, 1)), (2 * std::pow(0.8, 1.5) + std::pow(0.64, -1.5)) / 3,
                1e-12);
}

// The exponential function, exp(-G1 α²) with α the acute angle between the scattering vector and the
// direction (Rietveld 1969), is averaged over the family the same way: a direct mean over the 48 signed
// permutations of (h k l) in a cubic cell, whichever member is listed, Friedel mates included.
TEST(PowderCorrections, ExponentialIsTheMeanOverTheFamily)
{
    auto phase = csclPhase(4.12);
    PowderPattern p(10.0, 20.0, 0.5);
    p.phases.push_back(phase.get());
    appendPhaseEntry(p);
    p.prefFunction[0] = 0;
    auto exponential = [](const Eigen::Vector3d& v, const Eigen::Vector3d& n, double G1) {
        const double alpha = std::acos(std::min(1.0, std::fabs(v.normalized().dot(n.normalized()))));
        return std::exp(-G1 * alpha * alpha);
    };
    expectFamilyMeans(p, {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {2, 1, 0}, {0, -1, 2}, {3, 2, 1}}, {0.5, 2.0, -0.3}, exponential);
    // {100} with G1 = 0.5 along [001]: (0 0 ±1) at α = 0, the four others at π/2.
    p.P1[0] = 0.5;
    p.P2[0] = 0.0;
    PowderPattern::Reflection r = reflectionAt(30.0, 1.5, 1.0);
    EXPECT_NEAR(p.getPrefCorr(r, 0, Eigen::Vector3d(0, 0, 1)), (1.0 + 2.0 * std::exp(-0.5 * kPi * kPi / 4)) / 3,
                1e-12);
}

// The linear absorption uses the pattern's own lattice of the phase (here a triclinic one) and leaves the
// phase's cell, volume and reciprocal vectors exactly as they were.
TEST(PowderCorrections, AbsorptionUsesThePatternLatticeAndLeavesThePhaseCell)
{
    auto phase = csclPhase(4.12);
    for (AtomInfo* atom : phase->cellAtoms) {
        atom->sigmaAbs = 2.5;
        atom->sigmaInc = 0.4;
        atom->occupancy = 1.0;
    }
    phase->volumeFraction = 1.0;
    PowderPattern p(10.0, 20.0, 0.5);
    p.source = "neutron";
    p.lambda = 1.5;
    p.lambda2 = 0.75;
    p.phases.push_back(phase.get());
    appendPhaseEntry(p);
    p.a[0] = 4.2, p.b[0] = 4.3, p.c[0] = 4.4, p.alpha[0] = 85, p.beta[0] = 95, p.gamma[0] = 100;
    const std::array<double, 6> cell = phase->cell();
    const double volume = phase->volume;
    const auto reciprocal = phase->reciprocalBasisVectors;
    p.calcMu();
    const double ca = std::cos(85 * kPi / 180), cb = std::cos(95 * kPi / 180), cg = std::cos(100 * kPi / 180);
    const double V = 4.2 * 4.3 * 4.4 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double perCell = 2 * (2.5 * 1.5 / 1.798197 + 0.4), perCell2 = 2 * (2.5 * 0.75 / 1.798197 + 0.4);
    EXPECT_NEAR(p.mu, perCell / V / 10, 1e-12);
    EXPECT_NEAR(p.mu2, perCell2 / V / 10, 1e-12);
    EXPECT_EQ(phase->cell(), cell);
    EXPECT_EQ(phase->volume, volume);
    EXPECT_EQ(phase->reciprocalBasisVectors, reciprocal);
}
