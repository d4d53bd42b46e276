// Observed intensities of a perfect fit: when the observation is the calculated pattern, the partition gives
// back each reflection's calculated intensity, which holds only if it spreads the counts with the very
// profile the calculation used (also for magnetic reflections, which have their own shape and widths, and
// for time-of-flight shapes).

#include "powder_test_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
double ifac(const PowderPattern::Reflection& r)
{
    return r.F2 * r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity;
}

void observeTheCalculation(PowderPattern& p)
{
    p.calcBackground();
    p.calcPattern();
    p.y = p.yCalc;
    for (int i = 0; i < p.y.size(); ++i)
        p.sigma[i] = std::sqrt(std::max(p.y[i], 1e-6));
    p.yVec = Eigen::Map<const Eigen::VectorXd>(p.y.constData(), p.y.size());
    p.sigmaVec = Eigen::Map<const Eigen::VectorXd>(p.sigma.constData(), p.sigma.size());
    p.calcPattern();
    p.calcIobs();
    p.calcRfs();
}
} // namespace

TEST(PowderPartitionCheck, OverlappingNuclearAndMagneticPeaksOfDifferentShapes)
{
    struct Case
    {
        int nuclear, magnetic;
    };
    const Case cases[] = {{0, 1}, {1, 0}, {0, 4}, {5, 0}, {6, 2}};
    for (const Case& c : cases) {
        PowderPattern p(10.0, 60.0, 0.01);
        p.source = "neutron";
        p.lambda = p.lambda2 = 1.5;
        p.peakProfileRange = 40;
        appendPhaseEntry(p, c.nuclear);
        p.peakFunctionMag[0] = c.magnetic;
        p.magneticContribution[0] = true;
        p.w[0] = 0.04;
        p.deltaW[0] = 0.12; // magnetic peaks twice as wide
        p.eta[0] = c.nuclear == 6 || c.magnetic == 6 ? 1.5 : 0.3;
        p.X[0] = 0.01;
        p.Y[0] = 0.05;
        p.nuclearReflections[0].push_back(reflectionAt(30.0, 1.5, 100.0, 6));
        p.nuclearReflections[0].push_back(reflectionAt(44.0, 1.5, 40.0, 8));
        PowderPattern::Reflection m = reflectionAt(30.12, 1.5, 20.0, 2);
        m.type = 2;
        p.magneticReflections[0].push_back(m);
        m = reflectionAt(43.8, 1.5, 35.0, 2);
        m.type = 0;
        p.magneticReflections[0].push_back(m);
        p.backgroundX = {10.0};
        p.backgroundCounts = {15.0};
        observeTheCalculation(p);
        for (const auto* list : {&p.nuclearReflections[0], &p.magneticReflections[0]}) {
            for (const auto& r : *list) {
                EXPECT_NEAR(r.Iobs / ifac(r), 1.0, 1e-9) << "profiles " << c.nuclear << "/" << c.magnetic
                                                         << " type " << r.type << " at " << r.position;
            }
        }
        ASSERT_EQ(p.Rf.size(), 1u);
        ASSERT_EQ(p.Rfmag.size(), 1u);
        EXPECT_NEAR(p.Rf[0], 0.0, 1e-6);
        EXPECT_NEAR(p.Rfmag[0], 0.0, 1e-6);
    }
}

TEST(PowderPartitionCheck, TimeOfFlightShapes)
{
    for (const int profile : {0, 9, 10}) {
        PowderPattern p(5000.0, 25000.0, 2.0);
        p.source = "neutron";
        p.deltaX = 10000.0;
        p.twoThetaM = 90.0;
        p.peakProfileRange = 60;
        appendPhaseEntry(p, profile);
        p.w[0] = 100.0;
        p.X[0] = 2.0;
        p.A1[0] = profile == 10 ? 5.0 : 0.1;
        p.A3[0] = profile == 10 ? 30.0 : 0.05;
        p.A4[0] = profile == 10 ? 2.0 : 0.0;
        for (const double d : {1.5, 1.503, 1.2}) {
            PowderPattern::Reflection r(1, 1, 1, Eigen::Vector3d::Zero(), 1, 10000.0 * d, d, 10.0 * d, -1,
                                        QString(), 8);
            r.lambda = 2.0 * d * std::sin(45.0 * 3.141592653589793 / 180);
            p.nuclearReflections[0].push_back(r);
        }
        p.backgroundX = {5000.0};
        p.backgroundCounts = {2.0};
        observeTheCalculation(p);
        for (const auto& r : p.nuclearReflections[0])
            EXPECT_NEAR(r.Iobs / ifac(r), 1.0, 1e-9) << "profile " << profile << " at " << r.position;
        EXPECT_NEAR(p.Rf[0], 0.0, 1e-6) << profile;
    }
}

TEST(PowderPartitionCheck, PeaksAcrossAGapWiderThanAStepWindow)
{
    // Points 10 .. 14.9 and 30 .. 39.9 (step 0.1), nothing in between: every position still finds its
    // window, a peak after the gap holds its intensity and its partition is exact, and a peak inside the
    // gap adds nothing.
    QVector<double> xs;
    for (int i = 0; i < 50; ++i)
        xs << 10.0 + 0.1 * i;
    for (int i = 0; i < 100; ++i)
        xs << 30.0 + 0.1 * i;
    PowderPattern p(10.0, 60.0, 0.01);
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.peakProfileRange = 40;
    appendPhaseEntry(p, 0);
    p.w[0] = 0.25; // H = 0.5: five points per width
    p.x = xs;
    p.y = p.sigma = QVector<double>(xs.size(), 1.0);
    p.yVec = p.sigmaVec = Eigen::VectorXd::Ones(xs.size());
    p.includedRanges << 0, int(xs.size()) - 1;
    p.analyzeStepSize();
    ASSERT_FALSE(p.constantStep);
    p.nuclearReflections[0].push_back(reflectionAt(12.0, 1.5, 10.0));
    p.nuclearReflections[0].push_back(reflectionAt(22.0, 1.5, 10.0)); // in the gap
    p.nuclearReflections[0].push_back(reflectionAt(35.03, 1.5, 10.0));
    p.calcPattern();
    for (const auto& r : p.nuclearReflections[0]) {
        if (r.position > 15 && r.position < 30) continue;
        double sum = 0.0;
        for (int i = 1; i < xs.size(); ++i)
            if (std::fabs(xs[i] - r.position) < 5.0 && xs[i] - xs[i - 1] < 1.0)
                sum += 0.5 * (p.nuclearCurves[0][i] + p.nuclearCurves[0][i - 1]) * (xs[i] - xs[i - 1]);
        EXPECT_NEAR(sum / ifac(r), 1.0, 2e-3) << r.position;
    }
    // Nothing of the peak in the gap reaches the points on either side.
    const double atEdge = p.nuclearCurves[0][49] + p.nuclearCurves[0][50];
    PowderPattern q = p;
    q.nuclearReflections[0].erase(q.nuclearReflections[0].begin() + 1);
    q.calcPattern();
    EXPECT_NEAR(atEdge, q.nuclearCurves[0][49] + q.nuclearCurves[0][50], 1e-12);
    observeTheCalculation(p);
    EXPECT_NEAR(p.nuclearReflections[0][0].Iobs / ifac(p.nuclearReflections[0][0]), 1.0, 1e-9);
    EXPECT_NEAR(p.nuclearReflections[0][2].Iobs / ifac(p.nuclearReflections[0][2]), 1.0, 1e-9);
}
