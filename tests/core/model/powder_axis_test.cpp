// Axis conversion, step analysis and the peak finder.

#include "model/powderpattern.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
constexpr double kPi = 3.141592653589793;

PowderPattern patternAt(const QVector<double>& xs, bool constantWavelength = true)
{
    PowderPattern p(0.0, 1.0, 1.0);
    p.x = xs;
    p.y = QVector<double>(xs.size(), 1.0);
    p.sigma = QVector<double>(xs.size(), 1.0);
    p.constantWavelength = constantWavelength;
    p.analyzeStepSize();
    return p;
}
} // namespace

TEST(PowderAxis, PointConversions)
{
    PowderPattern p(10.0, 20.0, 0.5);
    p.lambda = 1.5;
    EXPECT_DOUBLE_EQ(p.convertPoint(90.0, "toX"), 90.0); // measured axis shown: unchanged
    p.xAxis = 1;
    const double Q = p.convertPoint(90.0, "toX");
    EXPECT_NEAR(Q, 4.0 * kPi * std::sin(kPi / 4.0) / 1.5, 1e-14); // Q = 4π sin θ / λ at 2θ = 90°
    EXPECT_NEAR(p.convertPoint(Q, "fromX"), 90.0, 1e-12);
    EXPECT_DOUBLE_EQ(p.convertPoint(9.0, "fromX"), 180.0); // beyond 4π/λ
    p.xAxis = 2;
    const double d = 1.5 / (2.0 * std::sin(kPi / 4.0)); // Bragg's law at 2θ = 90°
    EXPECT_NEAR(p.convertPoint(90.0, "toX"), d, 1e-14);
    EXPECT_NEAR(p.convertPoint(d, "fromX"), 90.0, 1e-10);

    PowderPattern t(10.0, 20.0, 0.5);
    t.constantWavelength = false;
    t.deltaX = 10000.0;
    t.xAxis = 2;
    EXPECT_DOUBLE_EQ(t.convertPoint(20000.0, "toX"), 2.0);
    t.xAxis = 1;
    EXPECT_NEAR(t.convertPoint(20000.0, "toX"), kPi, 1e-15);
    EXPECT_NEAR(t.convertPoint(kPi, "fromX"), 20000.0, 1e-9);
}

TEST(PowderAxis, RangesStayAscendingAndCycleBack)
{
    PowderPattern p(10.0, 20.0, 0.5);
    p.lambda = 1.5;
    p.xAxis = 2;
    const PowderPattern::Range d = p.convertRange({10.0, 100.0}, "toX");
    EXPECT_DOUBLE_EQ(d.lower, p.convertPoint(100.0, "toX"));
    EXPECT_DOUBLE_EQ(d.upper, p.convertPoint(10.0, "toX"));
    p.xAxis = 1;
    EXPECT_DOUBLE_EQ(p.convertRange({1.0, 9.0}, "fromX").upper, 180.0);
    p.xAxis = 0;
    EXPECT_EQ(p.convertRange({3.0, 4.0}, "toX"), PowderPattern::Range(3.0, 4.0));

    PowderPattern::Range r(20.0, 120.0);
    for (int step = 0; step < 3; ++step) {
        p.xAxis = (p.xAxis + 1) % 3;
        r = p.convertRange(r, "cycle");
        EXPECT_LT(r.lower, r.upper);
    }
    EXPECT_NEAR(r.lower, 20.0, 1e-9);
    EXPECT_NEAR(r.upper, 120.0, 1e-9);

    // Vectors and labels.
    p.xAxis = 2;
    const QVector<double> dv = p.convertPattern({30.0, 60.0}, "toX");
    EXPECT_DOUBLE_EQ(dv[1], 1.5);
    std::vector<QMultiMap<double, QString>> labels(1);
    labels[0].insert(60.0, "(1 0 0)");
    labels[0].insert(60.0, "(0 1 0)");
    const auto conv = p.convertLabels(labels, "toX");
    ASSERT_EQ(conv.size(), 1u);
    EXPECT_EQ(conv[0].values(conv[0].firstKey()).size(), 2);
    EXPECT_DOUBLE_EQ(conv[0].firstKey(), 1.5);
    EXPECT_EQ(p.convertPatterns({{30.0}, {60.0}}, "toX").size(), 2);
}

TEST(PowderSteps, EquidistantAndIrregularSteps)
{
    QVector<double> even;
    for (int i = 0; i < 40; ++i)
        even << 10.0 + 0.05 * i + (i % 2 ? 0.009 : 0.0);
    PowderPattern e = patternAt(even);
    EXPECT_TRUE(e.constantStep);
    EXPECT_TRUE(e.stepWindowStart.isEmpty());

    // Steps of 0.1 below 15 and 1.0 above, starting at 12.3: windows from index 2 = [10, 15).
    QVector<double> xs;
    for (int i = 0; i < 27; ++i)
        xs << 12.3 + 0.1 * i;
    for (int i = 0; i < 10; ++i)
        xs << 15.0 + i;
    PowderPattern p = patternAt(xs);
    EXPECT_FALSE(p.constantStep);
    EXPECT_EQ(p.stepWindow, 5);
    EXPECT_EQ(p.stepWindowStart.firstKey(), 1); // copy of window 2 below it
    EXPECT_EQ(p.stepWindowStart.value(1), 0);
    EXPECT_EQ(p.stepWindowStart.value(2), 0);
    EXPECT_NEAR(p.stepWindowSize.value(2), 0.1, 1e-9);
    EXPECT_EQ(p.stepWindowStart.value(3), 27);
    EXPECT_NEAR(p.stepWindowSize.value(3), 1.0, 1e-9);
    EXPECT_TRUE(p.stepWindowStart.contains(5)); // window after the last
    EXPECT_EQ(p.stepWindowStart.value(5), p.stepWindowStart.value(4));

    PowderPattern t = patternAt({1000.0, 1001.0, 1003.0, 1010.0, 1100.0}, false);
    EXPECT_EQ(t.stepWindow, 500);
    EXPECT_EQ(t.stepWindowStart.value(2), 0);
}

TEST(PowderSteps, GapWiderThanAWindowStillGivesEveryPositionAWindow)
{
    QVector<double> xs;
    for (int i = 0; i < 40; ++i)
        xs << 10.0 + 0.1 * i;
    const int firstAfterGap = xs.size();
    for (int i = 0; i < 40; ++i)
        xs << 30.0 + 0.1 * i;
    PowderPattern p = patternAt(xs);
    ASSERT_FALSE(p.constantStep);
    for (int w = 2; w <= 6; ++w)
        EXPECT_TRUE(p.stepWindowStart.contains(w)) << w;
    EXPECT_EQ(p.stepWindowStart.value(6), firstAfterGap);
    EXPECT_NEAR(p.stepWindowSize.value(6), 0.1, 1e-9);
    for (int w = 3; w <= 5; ++w) {
        EXPECT_EQ(p.stepWindowStart.value(w), firstAfterGap) << w; // the search starts after the gap
        EXPECT_DOUBLE_EQ(p.stepWindowSize.value(w), p.stepWindowSize.value(2)) << w;
    }
    // Every recorded step is a number: the window whose only point is the last one keeps its neighbour's.
    for (double s : p.stepWindowSize)
        EXPECT_TRUE(std::isfinite(s));
}

TEST(PowderPeakFinder, ReferenceCurve)
{
    const QVector<double> c{0, 5, 1, 3, 0, 4, 0};
    struct Case
    {
        int divisor;
        int kind;
        QVector<int> expected;
    };
    const Case cases[] = {{4, 1, {1, 3, 5}}, {2, 1, {1, 5}}, {4, -1, {0, 2, 4, 6}}, {0, 1, {}}};
    for (const Case& k : cases) {
        PowderPattern::PeakFinder f(c);
        EXPECT_EQ(f.findPeaks(k.divisor, true, k.kind), k.expected) << k.divisor << " " << k.kind;
    }
    PowderPattern::PeakFinder f(c);
    f.findPeaks(4, true, -1);
    // The stored curve was left negated: a minimum search now finds the original maxima.
    EXPECT_EQ(f.findPeaks(4, true, -1), QVector<int>({1, 3, 5}));
}

TEST(PowderPeakFinder, EdgeCurves)
{
    PowderPattern::PeakFinder rising(QVector<double>{1, 2, 3, 4, 5});
    EXPECT_TRUE(rising.findPeaks(4, true, 1).isEmpty());
    EXPECT_TRUE(rising.findPeaks(4, false, 1).isEmpty());
    PowderPattern::PeakFinder tiny(QVector<double>{1, 2});
    EXPECT_TRUE(tiny.findPeaks(4, true, 1).isEmpty());
    PowderPattern::PeakFinder empty;
    EXPECT_TRUE(empty.findPeaks(4, true, 1).isEmpty());
    PowderPattern::PeakFinder ends(QVector<double>{9, 1, 2, 1, 8});
    EXPECT_EQ(ends.findPeaks(2, true, 1), QVector<int>({0, 4}));
    // A flat top is found at its first sample.
    PowderPattern::PeakFinder flat(QVector<double>{0, 1, 6, 6, 6, 1, 0, 0});
    EXPECT_EQ(flat.findPeaks(4, true, 1), QVector<int>({2}));
}
