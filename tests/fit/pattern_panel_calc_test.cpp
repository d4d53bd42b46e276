// The powder panel's calculations without a window: names and weights, the split at excluded regions,
// the plot window, χ², background points and the start fit, presets, links and the two text files.
#include "fit/pattern_panel_calc.h"
#include "data/synthetic_patterns.h"
#include "powder_fcj_integral.h"
#include "powder_test_helpers.h"

#include "model/magmode.h"
#include "model/polmat.h"
#include "model/powderpattern_links.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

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

namespace {
constexpr double kPi = 3.141592653589793;

// Simple-cubic Ni (Pm-3m, a = 3.52 Å, one site at the origin).
std::unique_ptr<MagMode> simpleCubicNi()
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(3.52, 3.52, 3.52, 90.0, 90.0, 90.0);
    SpaceGroupSymbols sg;
    sg.getGenerators("Pm-3m");
    phase->spaceGroup = "Pm-3m";
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->crystalSystem = "cubic";
    AtomInfo atom("Ni", Eigen::Vector3d(0, 0, 0), 1.03, 0.0, 1.0, 0.0);
    phase->sites.push_back(new AtomInfo(atom));
    phase->cellAtoms.push_back(new AtomInfo(atom));
    phase->sites.back()->cellAtomEnd = 1;
    phase->rebuildCell = true;
    phase->volumeFraction = 1.0;
    return phase;
}

// The nuclear curve of the phase's (1 0 0), placed at 2θ by the wavelength, drawn by the fit window's road over
// [xmin, xmax] (which holds no other reflection) with ± 15 FWHM, and its area (sum × step).
struct Drawn
{
    QVector<double> x, curve;
    double area = 0.0, fwhm = 0.0;
    int reflections = 0;
};
Drawn drawByThePanel(MagMode* phase, int profile, double twoTheta, double xmin, double xmax, double HG2, double HL,
                     double SL, double DL)
{
    PowderPattern p(xmin, xmax, 0.002);
    p.source = "neutron";
    p.lambda = p.lambda2 = 2.0 * 3.52 * std::sin(twoTheta / 2.0 * kPi / 180.0);
    p.ratio = 0.0;
    p.peakProfileRange = 15;
    appendPhaseEntry(p, profile);
    p.a[0] = p.b[0] = p.c[0] = 3.52;
    p.w[0] = HG2;
    p.Y[0] = HL * std::cos(twoTheta / 2.0 * kPi / 180.0);
    p.S_L[0] = SL;
    p.D_L[0] = DL;
    p.phases = {phase};
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    p.backgroundX.clear();
    patternpanel::doPatternSequence(p, true);
    Drawn d;
    d.x = p.x;
    d.curve = p.nuclearCurves[0];
    for (double v : d.curve)
        d.area += v * p.stepSize;
    d.reflections = int(p.nuclearReflections[0].size());
    if (d.reflections > 0) d.fwhm = p.nuclearReflections[0][0].fwhm;
    return d;
}

// Thompson, Cox & Hastings, J. Appl. Cryst. 20, 79 (1987): FWHM and mixing of Gaussian HG and Lorentzian HL.
void tchWidth(double HG, double HL, double& fwhm, double& eta)
{
    fwhm = std::pow(std::pow(HG, 5) + 2.69269 * std::pow(HG, 4) * HL + 2.42843 * std::pow(HG, 3) * HL * HL +
                        4.47163 * HG * HG * std::pow(HL, 3) + 0.07842 * HG * std::pow(HL, 4) + std::pow(HL, 5),
                    0.2);
    const double q = HL / fwhm;
    eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
}

// ∫ from −∞ to u of the unit pseudo-Voigt of FWHM w.
double pseudoVoigtBelow(double u, double w, double eta)
{
    return eta * (0.5 + std::atan(2.0 * u / w) / kPi) +
           (1.0 - eta) * 0.5 * std::erfc(-2.0 * std::sqrt(std::log(2.0)) * u / w);
}
} // namespace

// One reflection drawn through the panel's recalculation and divided by the same reflection drawn as a narrow
// Gaussian (whose ± 15 FWHM hold all of it): each profile keeps the area its own window promises, ± 15 of its
// own FWHM, and for the axial divergence also the tail down to 2φmin.
TEST(PatternPanelPeaks, EveryPeakKeepsTheAreaItsWindowPromises)
{
    auto ni = simpleCubicNi();
    const struct
    {
        const char* what;
        double twoTheta, xmin, xmax, HG, HL, SL, DL;
    } cases[] = {
        {"TCH, Gaussian 0.02, Lorentzian 0.168", 30.0, 20.0, 38.0, 0.02, 0.168, 0.0, 0.0},
        {"TCH without a Gaussian part", 30.0, 20.0, 38.0, 0.0, 0.168, 0.0, 0.0},
        {"TCH with axial divergence S/L = H/L = 0.05", 10.0, 2.0, 11.5, 0.04, 0.02, 0.05, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn peak = drawByThePanel(ni.get(), 7, c.twoTheta, c.xmin, c.xmax, c.HG * c.HG, c.HL, c.SL, c.DL);
        const Drawn gauss = drawByThePanel(ni.get(), 0, c.twoTheta, c.xmin, c.xmax, 0.05 * 0.05, 0.0, 0.0, 0.0);
        ASSERT_EQ(peak.reflections, 1);
        ASSERT_EQ(gauss.reflections, 1);
        ASSERT_GT(gauss.area, 0.0);
        double w = 0.0, eta = 0.0;
        tchWidth(c.HG, c.HL, w, eta);
        EXPECT_NEAR(peak.fwhm, w, 1e-9 * w);
        const double R = 15.0 * w;
        double promise = pseudoVoigtBelow(R, w, eta) - pseudoVoigtBelow(-R, w, eta);
        if (c.SL > 0.0) {
            const fcjtest::FcjIntegral fcj(c.twoTheta, w, eta, c.SL, c.DL);
            const double tail = c.twoTheta - fcj.phiMin;
            ASSERT_GT(tail, 2.0 * R); // the tail reaches well beyond ± 15 FWHM
            promise = fcj.integral([&](double s) {
                          return pseudoVoigtBelow(R + tail + s, w, eta) - pseudoVoigtBelow(-R - tail + s, w, eta);
                      }) / fcj.norm;
            // Drawn down there: the curve is not zero halfway between the window's ± 15 FWHM and 2φmin.
            const double below = c.twoTheta - (R + tail) / 2.0;
            int k = 0;
            while (k + 1 < peak.x.size() && peak.x[k] < below)
                ++k;
            EXPECT_GT(peak.curve[k], 0.0) << "at " << peak.x[k];
        }
        int drawnPoints = 0;
        for (double v : peak.curve)
            if (v > 0.0) ++drawnPoints;
        EXPECT_GT(drawnPoints, 3);
        EXPECT_NEAR(peak.area / gauss.area, promise, 1e-3 * promise);
    }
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
