// Intensity corrections against their closed forms.

#include "powder_test_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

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
    // x = ext·(F2/scale)·(λ/V)² = 1: the large-x Laue branch, E_L = 0.66776, E_B = 0.70711.
    t.ext[0] = 1.0;
    r.F2 = 1.0;
    r.lambda = 2.0;
    r.volume = 2.0;
    t.twoThetaM = 90.0;
    EXPECT_NEAR(t.getExtCorr(r, 0), 0.5 * 0.66776 + 0.5 * 0.70711, 1e-5);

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
