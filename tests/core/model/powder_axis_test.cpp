// Axis conversion, step analysis and the peak finder.

#include "model/powderpattern.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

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

namespace {
// The plain walk, one window after the other, for positions without gaps wider than a window: the
// point-driven analysis must give exactly these maps.
void walkWindowByWindow(const QVector<double>& x, int w, QMap<int, int>& start, QMap<int, double>& size)
{
    const int n = x.size();
    const double mean = (x[n - 1] - x[0]) / (n - 1);
    long lower = w * (long(x[0]) / w), k = lower / w, upper = lower + w;
    double lastStep = mean;
    int j = 0;
    while (j < n) {
        if (x[j] < lower) {
            ++j;
            continue;
        }
        ASSERT_LT(x[j], upper) << "a gap: not a case for this walk";
        int l = j;
        while (x[l] < upper && l + 1 < n)
            ++l;
        const double st = l > j ? (x[l] - x[j]) / (l - j) : lastStep;
        start.insert(int(k), j);
        size.insert(int(k), st);
        lastStep = st;
        ++k;
        lower += w;
        upper += w;
        if (l == j) break;
        j = l;
    }
    const int kmin = start.firstKey(), kmax = start.lastKey();
    if (kmin > 0) {
        start.insert(kmin - 1, start.value(kmin));
        size.insert(kmin - 1, size.value(kmin));
    }
    start.insert(kmax + 1, start.value(kmax));
    size.insert(kmax + 1, size.value(kmax));
}
} // namespace

TEST(PowderSteps, OrdinaryUnequalStepsGiveTheWindowByWindowMaps)
{
    struct Case
    {
        const char* what;
        double first, step, wobble;
        int n;
        bool constantWavelength;
    };
    const Case cases[] = {{"2θ from 12.3, steps 0.02 to 0.06", 12.3, 0.04, 0.02, 2500, true},
                          {"2θ from 0.7, steps 0.5 to 1.5", 0.7, 1.0, 0.5, 170, true},
                          {"time of flight, steps 3 to 9 µs", 5012.0, 6.0, 3.0, 3000, false}};
    for (const Case& c : cases) {
        QVector<double> xs;
        double v = c.first;
        for (int i = 0; i < c.n; ++i, v += c.step + c.wobble * std::sin(0.37 * i))
            xs << v;
        const PowderPattern p = patternAt(xs, c.constantWavelength);
        ASSERT_FALSE(p.constantStep) << c.what;
        QMap<int, int> start;
        QMap<int, double> size;
        walkWindowByWindow(xs, c.constantWavelength ? 5 : 500, start, size);
        EXPECT_EQ(p.stepWindowStart, start) << c.what;
        EXPECT_EQ(p.stepWindowSize, size) << c.what;
    }
}

TEST(PowderSteps, GapWiderThanAWindowIsCrossedByTheLookUp)
{
    // Windows are recorded where points lie (changed from one entry per empty window of the gap, which made
    // the maps grow with the distance between points): [10, 15) and [30, 35) hold points, 1 and 7 are the
    // neighbours added at the ends. A reflection inside the gap still finds its centre after the gap and
    // counts its half width in steps of the window before (whose step runs from its first point to the
    // first point after the gap: 20° over 40 steps).
    QVector<double> xs;
    for (int i = 0; i < 40; ++i)
        xs << 10.0 + 0.1 * i;
    const int firstAfterGap = xs.size();
    for (int i = 0; i < 20; ++i)
        xs << 30.0 + 0.25 * i;
    PowderPattern p = patternAt(xs);
    ASSERT_FALSE(p.constantStep);
    EXPECT_EQ(p.stepWindowStart.keys(), QList<int>({1, 2, 6, 7}));
    EXPECT_EQ(p.stepWindowStart.value(6), firstAfterGap);
    EXPECT_NEAR(p.stepWindowSize.value(2), 0.5, 1e-9);
    EXPECT_NEAR(p.stepWindowSize.value(6), 0.25, 1e-9);
    // Every recorded step is a number: the window whose only point is the last one keeps its neighbour's.
    for (double s : p.stepWindowSize)
        EXPECT_TRUE(std::isfinite(s));

    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.peakProfileRange = 15;
    for (std::vector<double>* v : p.perPhaseParameters())
        v->push_back(0.0);
    p.w[0] = 0.04; // H = 0.2
    p.asymmetryLimit[0] = 180.0;
    p.prefVector.push_back(Eigen::Vector3d(0, 0, 1));
    p.peakFunction.push_back(0);
    p.prefFunction.push_back(-1);
    p.absModel.push_back(-1);
    const double d = 1.5 / (2.0 * std::sin(22.0 / 2.0 * kPi / 180.0));
    p.nuclearReflections.push_back(
        {PowderPattern::Reflection(1, 0, 0, Eigen::Vector3d::Zero(), 1, 22.0, d, 1.0, -1, QString(), 1)});
    p.calcPattern();
    const PowderPattern::Reflection& r = p.nuclearReflections[0][0];
    EXPECT_EQ(r.centreIndex, firstAfterGap);
    EXPECT_EQ(r.halfWidth, int(15 * 0.2 / 0.5 + 1));
}

// Far-off positions (a damaged or hostile file): the analysis visits only windows that hold points, so its
// work and maps are bounded by the number of points, whatever the distance. Positions beyond 10⁹ windows
// have no window; a position that is not a number ends the walk.
TEST(PowderSteps, FarOffPositionsAreBoundedByThePoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<QVector<double>> cases = {{0, 1, 9e8, 0},
                                            {0, 1, 1e300, 0},
                                            {0, 1, 9e8},
                                            {0, 1, 1e300},
                                            {-1e300, 0, 1, 2.5},
                                            {0, 1, nan, 3},
                                            {0, 1, 2, 1e12, 1e12 + 3, 1e12 + 7},
                                            {5, 3, 1, 0.5},
                                            {0, 1, -1e300, 2}};
    for (const QVector<double>& xs : cases) {
        for (bool cw : {true, false}) {
            const PowderPattern p = patternAt(xs, cw);
            EXPECT_LE(p.stepWindowStart.size(), xs.size() + 2) << xs[2];
            EXPECT_EQ(p.stepWindowStart.keys(), p.stepWindowSize.keys());
            for (int first : p.stepWindowStart)
                EXPECT_TRUE(first >= 0 && first < xs.size());
        }
    }
    // The far point is windowed where it lies, 1.8·10⁸ windows away, and nothing between is recorded.
    const PowderPattern p = patternAt({0, 1, 9e8, 0});
    EXPECT_EQ(p.stepWindowStart.keys(), QList<int>({0, 180000000, 180000001}));
    EXPECT_EQ(p.stepWindowStart.value(180000000), 2);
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
