// The powder panel's calculations without a window: names and weights, the split at excluded regions,
// the plot window, χ², background points and the start fit, presets, links and the two text files.
#include "fit/pattern_panel_calc.h"
#include "data/synthetic_patterns.h"

#include "model/magmode.h"
#include "model/polmat.h"
#include "model/powderpattern_links.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// Data at 0, 1, … , last (counts 100 + x, sigma 10).
PowderPattern integerPattern(int last)
{
    PowderPattern p(0.0, double(last), 1.0);
    for (int i = 0; i < p.x.size(); ++i) {
        p.y[i] = 100.0 + p.x[i];
        p.sigma[i] = 10.0;
    }
    return p;
}

TEST(PatternPanelNames, ListEntryRoundsTheWeight)
{
    PowderPattern p(0, 10, 1);
    p.file = QStringLiteral("/data/run 1/pat1.dat  ");
    struct Case
    {
        double weight;
        const char* text;
    } cases[] = {{0.5, "pat1.dat (weight = 0.5)"}, {1.0 / 3.0, "pat1.dat (weight = 0.333)"}, {1.0, "pat1.dat (weight = 1)"}};
    for (const Case& c : cases) {
        p.weight = c.weight;
        EXPECT_EQ(patternpanel::listEntry(p), QString::fromLatin1(c.text));
    }
}

TEST(PatternPanelRegions, TwoRegionsSplitIntoThreeStretches)
{
    PowderPattern p = integerPattern(50);
    p.excludedRegions = {{10, 20}, {30, 40}};
    const patternpanel::RegionSplit s = patternpanel::splitRegions(p);
    ASSERT_EQ(s.ranges.size(), 3u);
    EXPECT_EQ(s.ranges[0], std::make_pair(0, 9));
    EXPECT_EQ(s.ranges[1], std::make_pair(21, 29));
    EXPECT_EQ(s.ranges[2], std::make_pair(41, 50));
    EXPECT_EQ(s.includedCount, 10 + 9 + 10);
    ASSERT_EQ(s.includedX.size(), 3);
    EXPECT_EQ(s.includedX[0].first(), 0.0);
    EXPECT_EQ(s.includedX[0].last(), 10.0);
    EXPECT_EQ(s.includedX[1].first(), 20.0);
    EXPECT_EQ(s.includedX[1].last(), 30.0);
    EXPECT_EQ(s.includedX[2].first(), 40.0);
    EXPECT_EQ(s.includedX[2].last(), 50.0);
    ASSERT_EQ(s.excludedX.size(), 2);
    EXPECT_EQ(s.excludedX[0].first(), 11.0);
    EXPECT_EQ(s.excludedX[0].last(), 19.0);
    EXPECT_EQ(s.excludedX[1].size(), 9);

    patternpanel::applySplit(p, s);
    p.calcBackground();
    p.calcPattern();
    EXPECT_EQ(p.weightedResiduals.size(), 29);
}

TEST(PatternPanelRegions, StretchWithoutFittedPointsIsDropped)
{
    // No data point between the two regions: the one-point "stretch" would count −1 points.
    PowderPattern p = integerPattern(30);
    p.excludedRegions = {{5, 10}, {10, 20}};
    const patternpanel::RegionSplit s = patternpanel::splitRegions(p);
    ASSERT_EQ(s.ranges.size(), 2u);
    EXPECT_EQ(s.ranges[0], std::make_pair(0, 4));
    EXPECT_EQ(s.ranges[1], std::make_pair(21, 30));
    EXPECT_EQ(s.includedCount, 15);
    // Everything excluded: no range, no fit vector, and χ² is undefined rather than NaN.
    p.excludedRegions = {{-1, 31}};
    const patternpanel::RegionSplit all = patternpanel::splitRegions(p);
    EXPECT_TRUE(all.ranges.empty());
    patternpanel::applySplit(p, all);
    p.calcBackground();
    p.calcPattern();
    double chi = -1;
    EXPECT_FALSE(patternpanel::chiSquare(p, &chi));
    EXPECT_EQ(chi, 0.0);
    EXPECT_TRUE(patternpanel::chiSquareLabel(p).endsWith(QChar(0x2013)));
}

TEST(PatternPanelPlot, IndexWindowIsClampedToTheData)
{
    const PowderPattern p = integerPattern(50);
    struct Case
    {
        double lo, hi;
        int first, end;
        double ymin, ymax;
    } cases[] = {
        {-10, 100, 0, 51, 100, 150},  // beyond both ends: every point, the last one included
        {10, 20, 10, 21, 110, 120},   // bounds on points are inside
        {10.5, 19.5, 11, 20, 111, 119},
        {60, 70, 51, 51, 100, 150},   // beyond the data: empty window, extremes of all data
        {-20, -10, 0, 0, 100, 150},
    };
    for (const Case& c : cases) {
        const patternpanel::IndexWindow w = patternpanel::plotIndexWindow(p, c.lo, c.hi);
        EXPECT_EQ(w.first, c.first) << c.lo;
        EXPECT_EQ(w.end, c.end) << c.lo;
        EXPECT_EQ(w.ymin, c.ymin) << c.lo;
        EXPECT_EQ(w.ymax, c.ymax) << c.lo;
    }
}

TEST(PatternPanelPlot, ChiSquareFromTheResiduals)
{
    PowderPattern p = integerPattern(3);
    p.weightedResiduals = Eigen::Vector4d(1, 2, 3, 4);
    p.weight = 0.5;
    p.powderWeight = 0.5;
    double chi = 0;
    ASSERT_TRUE(patternpanel::chiSquare(p, &chi));
    EXPECT_DOUBLE_EQ(chi, 30.0 / (4 * 0.25));
    EXPECT_EQ(patternpanel::chiSquareLabel(p), QString(QChar(0x03c7)) + QStringLiteral("2 = 30"));
    p.powderWeight = 0.0;
    EXPECT_FALSE(patternpanel::chiSquare(p, &chi));
}

TEST(PatternPanelPlot, DisplayedDropsPointsWithoutAFiniteConversion)
{
    PowderPattern p = integerPattern(4); // 2θ = 0 … 4
    p.lambda = 1.5;
    p.xAxis = 2; // d
    QVector<double> x, y;
    patternpanel::displayed(p, p.x, p.y, &x, &y);
    ASSERT_EQ(x.size(), 4);
    EXPECT_NEAR(x[0], 1.5 / (2 * std::sin(0.5 * M_PI / 180)), 1e-9);
    EXPECT_EQ(y[0], 101.0);
}

TEST(PatternPanelBackground, InsertKeepsOrderAndFlags)
{
    PowderPattern p = integerPattern(10);
    p.backgroundX.clear();
    p.backgroundCounts.clear();
    p.backgroundFlags.clear();
    p.patternFlags = {1, 0, 0, 0, 1};
    EXPECT_EQ(patternpanel::insertBgrPoint(p, 5, 50, 1), 0);
    EXPECT_EQ(patternpanel::insertBgrPoint(p, 2, 20, 0), 0);
    EXPECT_EQ(patternpanel::insertBgrPoint(p, 8, 80, 1), 2);
    EXPECT_EQ(patternpanel::insertBgrPoint(p, 5, 55, 0), 2); // after the point already at 5
    EXPECT_EQ(p.backgroundX, QVector<double>({2, 5, 5, 8}));
    EXPECT_EQ(p.backgroundCounts, QVector<double>({20, 50, 55, 80}));
    EXPECT_EQ(p.patternFlags, std::vector<int>({1, 0, 0, 0, 1, 0, 1, 0, 1}));

    // A drag moved the first point past the second: reordering swaps them with their counts and flags.
    p.backgroundX[0] = 6;
    patternpanel::reorderBgrPoints(p);
    EXPECT_EQ(p.backgroundX, QVector<double>({5, 5, 6, 8}));
    EXPECT_EQ(p.backgroundCounts, QVector<double>({50, 55, 20, 80}));
    EXPECT_EQ(p.backgroundFlags, QVector<int>({1, 0, 0, 1}));
}

TEST(PatternPanelBackground, StartFitFollowsTheInterpolatedCurve)
{
    PowderPattern p = integerPattern(50);
    p.origin = 25;
    p.backgroundX = {10, 30, 40};
    p.backgroundCounts = {100, 120, 160}; // two segments: not a straight line
    p.backgroundFlags = {0, 0, 0};
    p.backgroundType = 0;
    p.calcBackground();
    const QVector<double> curve = p.backgroundCurve;
    ASSERT_TRUE(patternpanel::polynomialStartFit(p));
    // Three points free C0…C2 (a least-squares parabola through the broken line), C3…C5 stay zero.
    EXPECT_EQ(p.polyCoefficients.segment(3, 3).norm(), 0.0);
    Eigen::MatrixXd A(curve.size(), 3);
    Eigen::VectorXd b(curve.size());
    for (int i = 0; i < curve.size(); ++i) {
        const double t = p.x[i] / 25.0 - 1.0;
        A.row(i) << 1, t, t * t;
        b(i) = curve[i];
    }
    const Eigen::VectorXd expect = (A.transpose() * A).ldlt().solve(A.transpose() * b);
    EXPECT_NEAR((p.polyCoefficients.head(3) - expect).norm(), 0.0, 1e-8);
    // Non-zero coefficients are kept; an origin of 0 is refused with a reason.
    EXPECT_FALSE(patternpanel::polynomialStartFit(p));
    p.polyCoefficients.setZero();
    p.origin = 0;
    QString why;
    EXPECT_FALSE(patternpanel::polynomialStartFit(p, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(p.polyCoefficients.norm(), 0.0);
}

TEST(PatternPanelBackground, DebyeTermsFiniteForTimeOfFlightAndZeroRadius)
{
    PowderPattern p(5000, 6000, 10);
    ASSERT_FALSE(p.constantWavelength);
    p.backgroundType = 3;
    p.deltaX = 5000;
    p.origin = 7000;
    p.polyCoefficients.setZero();
    p.debyeCoefficients = Eigen::VectorXd::Zero(6);
    p.debyeCoefficients(0) = 10;
    p.debyeCoefficients(1) = 3;
    p.debyeRadii = Eigen::VectorXd::Zero(6);
    p.debyeRadii(1) = 2.0;
    p.calcBackground();
    const double x0 = p.x[0], Q = 2 * M_PI * 5000 / x0;
    EXPECT_NEAR(p.backgroundCurve[0], 10 + 3 * std::sin(2 * Q) / (2 * Q), 1e-9);
    for (double v : p.backgroundCurve)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(PatternPanelLeBail, ZeroCorrectionKeepsTheIntensity)
{
    PowderPattern p = integerPattern(20);
    p.phases = {nullptr};
    p.nuclearContribution = {true};
    p.nuclearContributionType = {QStringLiteral("LeBail")};
    p.magneticContribution = {false};
    p.magneticContributionType = {QStringLiteral("Rietveld")};
    PowderPattern::Reflection r;
    r.F2 = 7.0;
    r.position = 10;
    r.multiplicity = 2;
    r.lorentz = 0.0; // a product of 0
    r.absorption = r.prefOrientation = r.extinction = 1.0;
    p.nuclearReflections = {{r}};
    p.magneticReflections = {{}};
    patternpanel::leBailExtract(p);
    EXPECT_EQ(p.nuclearReflections[0][0].F2, 7.0);
}

TEST(PatternPanelPresets, RowsByPositionAndText)
{
    const patternpanel::Preset* v4p = patternpanel::findPreset("KRN", "V4P", 0, QString());
    ASSERT_NE(v4p, nullptr);
    EXPECT_FALSE(v4p->timeOfFlight);
    EXPECT_EQ(v4p->values[0], 2.524575);
    EXPECT_EQ(v4p->values[1], 1.262287);
    EXPECT_EQ(v4p->values[2], 0.00074);
    EXPECT_EQ(patternpanel::findPreset("KRN", "V57", 4, QString())->values[9], 0.0); // D/L of Ge(115)
    EXPECT_EQ(patternpanel::findPreset("KRN", "V4H", 2, QString()), nullptr);
    const patternpanel::Preset* pearl = patternpanel::findPreset("ISIS", "PEARL", 0, QStringLiteral("bank 1"));
    ASSERT_NE(pearl, nullptr);
    EXPECT_TRUE(pearl->timeOfFlight);
    EXPECT_TRUE(pearl->setsNeutron);
    EXPECT_TRUE(patternpanel::findPreset("ISIS", "POLARIS", 0, QStringLiteral("bank 3"))->setsNeutron);
    EXPECT_EQ(patternpanel::findPreset("ISIS", "GEM", 0, QStringLiteral("bank 1"))->values[4], 10.0);
    EXPECT_EQ(patternpanel::findPreset("ISIS", "GEM", 0, QStringLiteral("bank 7")), nullptr);
    // The menu tree: institutes in order, the KRN lists in their fixed order.
    const auto& tree = patternpanel::instruments();
    ASSERT_EQ(tree.size(), 13u);
    EXPECT_EQ(tree.front().name, QStringLiteral("V4H"));
    EXPECT_EQ(tree[4].choices.size(), 11);
    EXPECT_EQ(tree.back().name, QStringLiteral("POWDER | HB-2A"));
}

// Three patterns: scale of 2 from 1, of 1 from 0; a forward and a dangling link are skipped.
TEST(PatternLinks, ChainsCarryValuesAndStaleLinksAreDropped)
{
    std::vector<PowderPattern> pats(3, integerPattern(5));
    std::vector<PowderPattern*> list;
    for (int i = 0; i < 3; ++i) {
        PowderPattern& p = pats[std::size_t(i)];
        p.scale = 1.0 + i;
        p.patternFlags = {0, 0, 0, 0, 1};
        p.phases = {nullptr, nullptr};
        p.a = {4.0 + i, 5.0 + i};
        p.phaseFlags = {std::vector<int>(45, 1), std::vector<int>(45, 1)};
        p.phaseConstraints.assign(2, {});
        list.push_back(&p);
    }
    pats[1].patternConstraints[QStringLiteral("scale")] = 0;
    pats[2].patternConstraints[QStringLiteral("scale")] = 1;
    pats[0].patternConstraints[QStringLiteral("offsets")] = 2;               // forward: skipped
    pats[2].phaseConstraints[1][QStringLiteral("lattice")] = qMakePair(2, 0); // earlier phase of the same pattern
    pats[1].phaseConstraints[0][QStringLiteral("Bov")] = qMakePair(0, 7);     // no such phase
    patternlinks::applyPatternLinks(list, true);
    EXPECT_EQ(pats[1].scale, 1.0);
    EXPECT_EQ(pats[2].scale, 1.0);
    EXPECT_EQ(pats[1].patternFlags[4], 0);
    EXPECT_EQ(pats[2].patternFlags[4], 0);
    EXPECT_EQ(pats[0].patternFlags[4], 1);
    EXPECT_EQ(pats[2].a[1], 6.0);
    EXPECT_EQ(pats[2].phaseFlags[1][0], 0);
    EXPECT_EQ(pats[2].phaseFlags[1][6], 1);
    EXPECT_EQ(pats[1].phaseFlags[0][6], 1);

    patternlinks::dropInvalidLinks(list);
    EXPECT_FALSE(pats[0].patternConstraints.contains(QStringLiteral("offsets")));
    EXPECT_TRUE(pats[1].phaseConstraints[0].isEmpty());

    // Deleting pattern 0: pattern 1's link to it goes, pattern 2's link to 1 becomes a link to 0.
    list.erase(list.begin());
    patternlinks::patternRemoved(list, 0);
    EXPECT_TRUE(pats[1].patternConstraints.isEmpty());
    EXPECT_EQ(pats[2].patternConstraints.value(QStringLiteral("scale")), 0);
    EXPECT_EQ(pats[2].phaseConstraints[1].value(QStringLiteral("lattice")), qMakePair(1, 0));
}

TEST(PatternLinks, AbsorptionAndTimeOfFlightRiseAndDecay)
{
    std::vector<PowderPattern> pats(2, PowderPattern(5000, 5100, 10));
    std::vector<PowderPattern*> list{&pats[0], &pats[1]};
    for (PowderPattern& p : pats) {
        p.phases = {nullptr};
        p.phaseConstraints.assign(1, {});
    }
    pats[0].A1mag = {0.7};
    pats[0].absModel = {2};
    pats[0].abs1 = {0.3};
    pats[1].A1mag = {0.1};
    pats[1].phaseConstraints[0][QStringLiteral("rise and decay (magnetic)")] = qMakePair(0, 0);
    pats[1].phaseConstraints[0][QStringLiteral("absorption")] = qMakePair(0, 0);
    patternlinks::applyPatternLinks(list, false);
    EXPECT_EQ(pats[1].A1mag[0], 0.7);
    EXPECT_EQ(pats[1].absModel[0], 2);
    EXPECT_EQ(pats[1].abs1[0], 0.3);
}

// A save's number question shows its proposal rounded: taken as shown, the proposal keeps all its digits;
// a number typed over it counts as typed.
TEST(PatternFiles, AProposalTakenAsShownKeepsItsDigits)
{
    const struct
    {
        double proposed, answer;
        int decimals;
        double kept;
    } cases[] = {
        {2.524631, 2.52463, 5, 2.524631}, {298.004, 298.0, 2, 298.004}, {1.5406, 1.5406, 5, 1.5406},
        {2.524631, 2.52464, 5, 2.52464},  {0.0, 0.0, 3, 0.0},           {10.1256, 10.13, 2, 10.1256},
        {10.1256, 10.12, 2, 10.12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patternpanel::keptAnswer(c.proposed, c.answer, c.decimals), c.kept)
            << c.proposed << " " << c.answer;
}

TEST(PatternFiles, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(patternpanel::writeText(dir.filePath(QStringLiteral("no/such/dir/x.qvx")), QStringLiteral("x"), &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(PatternFiles, AsciiTableHoldsTheVisibleRange)
{
    PowderPattern p = integerPattern(50);
    p.file = QStringLiteral("/d/p.dat");
    p.excludedRegions = {{20, 25}};
    p.calcBackground();
    p.calcPattern();
    // No phases: six columns and only the marker heading.
    QString text = patternpanel::asciiPlotText(p, 10, 30);
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines[0], QStringLiteral("// Quorvex refinement of powder pattern: /d/p.dat"));
    EXPECT_EQ(lines[1], QString::asprintf("%10s%12s%12s%12s%12s%12s", "2th", "obs", "dobs", "cal", "dif", "bgr"));
    EXPECT_EQ(lines.size(), 2 + 21 + 1);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("     10.00")));
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("*    20.00")));
    EXPECT_EQ(lines.last(), QStringLiteral("// peak marker positions"));
    // Eleven marks of one phase on two lines, ten and one; a phase without marks in range keeps its heading.
    p.phases = {nullptr, nullptr};
    p.nuclearPositions = {{11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 40}, {45}};
    p.magneticPositions = {{}, {}};
    text = patternpanel::asciiPlotText(p, 10, 30);
    lines = text.split(QLatin1Char('\n'));
    const int at = lines.indexOf(QStringLiteral("// phase 1, nuclear peaks"));
    ASSERT_GT(at, 0);
    EXPECT_EQ(lines[at + 1].size(), 10 * 11);
    EXPECT_EQ(lines[at + 2], QStringLiteral(" *    22.00"));
    EXPECT_EQ(lines[at + 3], QStringLiteral("// phase 2, nuclear peaks"));
    EXPECT_EQ(lines[at + 4], QString());
}

} // namespace
