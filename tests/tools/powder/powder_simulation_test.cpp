// The simulator's computations on a real phase: peaks where Bragg's law (or the time-of-flight
// calibration) puts them, the scale, the empty and infinite corners, range conversion, the column file,
// the cell rules and the snapshot.
#include "tools/powder/powder_simulation.h"

#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "tools/powder/powder_presets.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Runs small CsCl phases through the simulator and compares the curves with positions worked out
// independently from d, the wavelength or the bank calibration. Most of the curve tests fill the
// fields of a Simulation, call run(), which takes them through phases and reflections to scaled
// curves, and then search those curves for maxima. The remaining tests call the range, file, cell,
// slider, parameter-list and snapshot functions directly. Fields and sites have to be edited
// before run(), because the curves are computed there.
constexpr double kPi = 3.14159265358979323846;

double braggTwoTheta(double d, double lambda)
{
    return 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / kPi;
}

// The abscissa of the largest point of y within [lo, hi].
double peakIn(const QVector<double>& x, const QVector<double>& y, double lo, double hi)
{
    // Starting below zero lets a flat zero curve still return its first abscissa in the window,
    // and the strict comparison keeps the first of equal maxima. A window without points returns
    // NaN, which fails the EXPECT_NEAR of the callers.
    double best = -1, at = std::nan("");
    for (int i = 0; i < x.size(); ++i)
        if (x[i] >= lo && x[i] <= hi && y[i] > best) best = y[i], at = x[i];
    return at;
}

// CsCl whose atoms scatter X-rays with their electron counts (a form factor flat in angle).
std::unique_ptr<MagMode> xrayCsCl()
{
    std::unique_ptr<MagMode> phase = csclPhase(4.12);
    const double electrons[] = {55, 17};
    // The number goes into the same index of sites and cellAtoms so that both lists describe the
    // same scatterer.
    for (std::size_t i = 0; i < 2; ++i) {
        phase->sites[i]->xrayCoefficients.edit()[8] = electrons[i];
        phase->cellAtoms[i]->xrayCoefficients.edit()[8] = electrons[i];
    }
    return phase;
}

// Owns the phase and lends it to the pattern as a raw pointer. The phase is declared before the
// pattern and so is destroyed after it; keep that order.
struct Simulation
{
    std::unique_ptr<MagMode> phase = xrayCsCl();
    PowderPattern pattern{0.0, 160.0, 0.05};
    powdersim::Fields fields;

    void run(const powdersim::Grid* grid = nullptr)
    {
        // Without a grid the pattern keeps the one it has: 0 to 160 in steps of 0.05, or whatever
        // a test set beforehand. The final false goes with time of flight; the two-theta tests
        // call setGrid themselves with true.
        if (grid) {
            EXPECT_TRUE(powdersim::setGrid(pattern, grid->minimum, grid->maximum, grid->step, false));
        }
        powdersim::initiate(pattern, fields, 2.5, {});
        powdersim::setPhases(pattern, {phase.get()}, fields);
        powdersim::applyFields(pattern, fields, {});
        powdersim::computeReflections(pattern);
        curves = powdersim::scaledCurves(pattern);
    }
    powdersim::Curves curves;
};

// The sums of squares run 1, 2, 3, 4, 5, so with a = 4.12 the spacings a/√N fall from 4.12 to
// about 1.84.
const int kCubicHkl[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}};

TEST(PowderSimulation, XrayPeaksOfACubicPhaseSitAtBraggAngles)
{
    Simulation s;
    s.fields.source = QStringLiteral("xray");
    s.fields.xrayLine = 0;
    s.fields.u = 0, s.fields.v = 0, s.fields.w = 0.01;
    s.run();
    double l1 = 0, l2 = 0;
    ASSERT_TRUE(PowderPattern::xrayWavelengths(0, l1, l2));
    EXPECT_DOUBLE_EQ(s.pattern.lambda, l1);
    EXPECT_DOUBLE_EQ(s.pattern.lambda2, l2);
    EXPECT_DOUBLE_EQ(s.pattern.ratio, 0.5);
    for (const auto& h : kCubicHkl) {
        const double d = 4.12 / std::sqrt(double(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
        const double expected = braggTwoTheta(d, l1);
        // The maximum can be read only at grid points, so the tolerance is just over one 0.05
        // step. The second wavelength may fall inside the window too, for (210) near 49.56°
        // against 49.43°, but at ratio 0.5 it is the weaker one and the search still finds the
        // first.
        EXPECT_NEAR(peakIn(s.curves.xGlobal, s.curves.yGlobal, expected - 0.3, expected + 0.3), expected, 0.051)
            << h[0] << h[1] << h[2];
    }
}

TEST(PowderSimulation, NeutronPresetPeaksSitAtBraggAnglesAndPeakAt100)
{
    Simulation s;
    s.fields.instrument = QStringLiteral("V4P");
    s.fields.configuration = QStringLiteral("high flux, PG(002)");
    s.run();
    EXPECT_DOUBLE_EQ(s.pattern.lambda, 2.524575);
    EXPECT_EQ(s.pattern.peakFunction[0], 7);
    EXPECT_DOUBLE_EQ(s.pattern.S_L[0], 0.0201);
    for (const auto& h : kCubicHkl) {
        const double d = 4.12 / std::sqrt(double(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
        // For (100) this is 2·asin(2.524575 / 8.24), about 35.7°.
        const double expected = braggTwoTheta(d, 2.524575);
        EXPECT_NEAR(peakIn(s.curves.xGlobal, s.curves.yGlobal, expected - 0.6, expected + 0.6), expected, 0.11)
            << h[0] << h[1] << h[2];
    }
    double top = 0;
    for (double v : s.curves.yGlobal)
        top = std::max(top, v);
    // The scaled sum has its highest point at 100, whatever the raw intensities were.
    EXPECT_NEAR(top, 100.0, 1e-9);
    ASSERT_EQ(s.curves.yPhase.size(), 1u);
    EXPECT_EQ(s.curves.yPhase[0], s.curves.yGlobal); // one phase: its curve is the sum
}

TEST(PowderSimulation, TimeOfFlightPeaksSitAtTheBankCalibration)
{
    Simulation s;
    s.fields.instrument = QStringLiteral("WISH");
    s.fields.configuration = QStringLiteral("bank 1_10");
    const powderpresets::Preset* bank = powderpresets::find(s.fields.instrument, s.fields.configuration);
    ASSERT_NE(bank, nullptr);
    // For time of flight the wavelength and width fields carry the bank's numbers instead: D1 and
    // D2 in place of the wavelengths, the alpha and beta terms in u, v, w and beta1.
    s.fields.lambda1 = bank->D1, s.fields.lambda2 = bank->D2;
    s.fields.u = bank->alpha0, s.fields.v = bank->alpha1, s.fields.w = bank->beta0, s.fields.beta1 = bank->beta1;
    const powdersim::Grid grid = powdersim::gridFor(false, s.fields.instrument, s.fields.configuration);
    EXPECT_EQ(grid.minimum, 4000);
    EXPECT_EQ(grid.maximum, 266000);
    s.run(&grid);
    // Every reflection's centre is the bank's calibration; the curve's maximum lies a little later, where the
    // decay of the back-to-back exponentials puts it.
    ASSERT_FALSE(s.pattern.nuclearReflections[0].empty());
    // The assertion before the loop matters, since an empty list would pass without a single
    // comparison. The calibrated time is the sum of position and shift, not position alone.
    for (const auto& r : s.pattern.nuclearReflections[0])
        EXPECT_NEAR(r.position + r.shift, bank->zero + bank->D1 * r.d + bank->D2 * r.d * r.d, 1e-6) << r.label.toStdString();
    EXPECT_FALSE(s.pattern.constantWavelength);
    EXPECT_EQ(s.pattern.peakFunction[0], 9);
    for (const auto& h : kCubicHkl) {
        const double d = 4.12 / std::sqrt(double(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
        const double t = bank->zero + bank->D1 * d + bank->D2 * d * d;
        // Times span 4000 to 266000, so window and tolerance are relative: 0.3 % is 12 at the
        // short end and 798 at the long end.
        EXPECT_NEAR(peakIn(s.curves.xGlobal, s.curves.yGlobal, t * 0.99, t * 1.01), t, 0.003 * t)
            << h[0] << h[1] << h[2];
    }
}

TEST(PowderSimulation, NoReflectionInRangeKeepsEveryCurveZero)
{
    Simulation s;
    // The largest spacing is 4.12, so a peak at or below 3° would need a wavelength under about
    // 0.22. run() gets no grid and therefore leaves this one in place.
    ASSERT_TRUE(powdersim::setGrid(s.pattern, 1.0, 3.0, 0.05, true));
    s.run();
    EXPECT_EQ(s.curves.maxIntensity, 0.0);
    // Scaling to 100 must not divide by the zero maximum: a NaN would fail these comparisons.
    for (double v : s.curves.yGlobal)
        EXPECT_EQ(v, 0.0);
    for (double v : s.curves.yPhase.at(0))
        EXPECT_EQ(v, 0.0);
}

TEST(PowderSimulation, DisplayedCurvesSkipTheInfiniteDOfTwoThetaZero)
{
    Simulation s;
    s.run();
    ASSERT_EQ(s.pattern.x.first(), 0.0);
    // Axis 2 shows d = λ / (2 sin θ), which is infinite at the first grid point; that one point is
    // dropped, hence one value fewer.
    s.pattern.xAxis = 2;
    QVector<double> x, y;
    powdersim::displayed(s.pattern, s.curves.xGlobal, s.curves.yGlobal, &x, &y);
    EXPECT_EQ(x.size(), s.curves.xGlobal.size() - 1);
    for (double v : x)
        EXPECT_TRUE(std::isfinite(v));
    const PowderPattern::Range span = powdersim::displayedSpan(s.pattern);
    EXPECT_TRUE(std::isfinite(span.upper));
    // d falls as the angle grows, so the lower bound comes from the last angle: at 160° it is λ /
    // (2 sin 80°), about 0.508 λ.
    EXPECT_NEAR(span.lower, s.pattern.lambda / (2 * std::sin(s.pattern.x.last() / 2 * kPi / 180)), 1e-12);
}

TEST(PowderSimulation, QBoundsAreConvertedBeforeTheGridTestAndBuildTheAskedRange)
{
    Simulation s;
    s.run();
    // Axis 1 shows Q, with sin θ = Qλ / 4π.
    s.pattern.xAxis = 1;
    const double lambda = s.pattern.lambda;
    const auto twoTheta = [lambda](double q) { return 2 * std::asin(q * lambda / (4 * kPi)) * 180 / kPi; };
    powdersim::RangeRequest r;
    ASSERT_TRUE(powdersim::rangeRequest(s.pattern, 1.0, 4.5, &r));
    EXPECT_NEAR(r.measuredLower, twoTheta(1.0), 1e-9);
    EXPECT_NEAR(r.measuredUpper, twoTheta(4.5), 1e-9);
    EXPECT_FALSE(r.rebuild); // 4.5 Å⁻¹ lies at 129° at this wavelength, inside the 0-160° grid
    // This Q is only about 5, a number that itself lies between 0 and 160. Compared without
    // conversion it would seem to fit the grid, and no rebuild would be asked for.
    const double beyond = 4 * kPi / lambda * std::sin(85.0 * kPi / 180); // 2θ = 170°
    ASSERT_TRUE(powdersim::rangeRequest(s.pattern, 1.0, beyond, &r));
    EXPECT_TRUE(r.rebuild);
    ASSERT_TRUE(powdersim::setGrid(s.pattern, r.measuredLower, r.measuredUpper, 0.05, true));
    // The last point may miss the asked end by up to one step.
    EXPECT_NEAR(s.pattern.x.last(), 170.0, 0.05);
    // A d of 0 names no angle.
    s.pattern.xAxis = 2;
    QString why;
    EXPECT_FALSE(powdersim::rangeRequest(s.pattern, 0.0, 3.0, &r, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(PowderSimulation, ColumnFileHoldsTheShownCurves)
{
    powdersim::Curves c;
    c.xGlobal = {10, 20, 1234.5};
    c.yGlobal = {1, 100, 3};
    c.yPhase = {{1, 100, 3}, {0, 0, 0}};
    c.yNuclear = {{0.5, 60, 1}, {0, 0, 0}};
    c.yMagnetic = {{0.5, 40, 2}, {0, 0, 0}};
    powdersim::Columns shown;
    shown.global = true;
    shown.phase = {true, false};
    shown.nuclear = {true, false};
    shown.magnetic = {false, false};
    // Phase index 0 is written as phase1, and a column appears only if its flag is set: the
    // magnetic data are filled in but stay out of the header.
    QStringList lines = powdersim::asciiText(c, shown).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5); // header, three rows, the empty piece after the last newline
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts),
              (QStringList{"2theta", "global", "phase1", "ph1nuc"}));
    EXPECT_EQ(lines[2].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"20.00", "100.00", "100.00", "60.00"}));
    // Two blanks and seven characters put the abscissa in a field of nine, followed by a blank.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  1234.50 ")));
    shown.neutron = false;
    shown.timeOfFlight = true;
    // The nuclear flag of the first phase is still set, yet its column goes once the two flags
    // above have changed.
    lines = powdersim::asciiText(c, shown).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"TOF", "global", "phase1"}));
}

TEST(PowderSimulation, CellRulesOfTheCrystalSystems)
{
    struct Case
    {
        const char* system;
        std::array<double, 6> in, out;
    };
    const Case cases[] = {
        {"cubic", {4, 5, 6, 80, 85, 95}, {4, 4, 4, 90, 90, 90}},
        {"hexagonal", {4, 5, 6, 80, 85, 95}, {4, 4, 6, 90, 90, 120}},
        {"trigonal_R", {4, 5, 6, 80, 85, 95}, {4, 4, 4, 80, 80, 80}},
        {"monoclinic_b", {4, 5, 6, 80, 85, 95}, {4, 5, 6, 90, 85, 90}},
        {"triclinic", {4, 5, 6, 80, 85, 95}, {4, 5, 6, 80, 85, 95}},
    };
    // Exact comparison works because the expected numbers are copies of inputs or the fixed angles
    // 90 and 120. In the cubic case a = 4 replaces b and c; in trigonal_R, alpha = 80 also
    // replaces the other two angles.
    for (const Case& c : cases)
        EXPECT_EQ(powdersim::restricted(powdersim::cellRule(QString::fromLatin1(c.system)), c.in), c.out) << c.system;
    // Index 3 is alpha, which leads; index 4 follows it and so cannot be edited.
    EXPECT_TRUE(powdersim::cellRule(QStringLiteral("trigonal_R")).editable[3]);
    EXPECT_FALSE(powdersim::cellRule(QStringLiteral("trigonal_R")).editable[4]);
    // A rhombohedral cell closes no volume from α = 120° on.
    QString why;
    // The squared volume goes with 1 + 2 cos α: about +0.03 at 119° and -0.03 at 121°.
    EXPECT_TRUE(powdersim::isRealCell({5, 5, 5, 119, 119, 119}));
    EXPECT_FALSE(powdersim::isRealCell({5, 5, 5, 121, 121, 121}, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(PowderSimulation, SliderIntegersTruncateTowardZero)
{
    EXPECT_EQ(powdersim::sliderValue(4.0, 100000), 400000);
    EXPECT_EQ(powdersim::sliderValue(-0.25, 1000), -250);
    // -251.9 becomes -251, where rounding down would give -252; below, 2.9 becomes 2, where
    // rounding to nearest would give 3.
    EXPECT_EQ(powdersim::sliderValue(-0.2519, 1000), -251);
    EXPECT_EQ(powdersim::sliderValue(0.0029, 1000), 2);
}

TEST(PowderSimulation, TheMovableValuesReadAndWriteCellVectorPositionsAndMoments)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.12);
    const std::size_t sites = phase->sites.size();
    std::vector<double> v = powdersim::movableValues(*phase);
    ASSERT_EQ(v.size(), std::size_t(powdersim::fixedValues) + powdersim::valuesPerSite * sites);
    EXPECT_DOUBLE_EQ(v[0], 4.12);
    EXPECT_DOUBLE_EQ(v[3], 90);
    // The list starts with the cell, a at 0 and alpha at 3, then the propagation vector with its y
    // at 7 and z at 8. Each site follows with its own block, position x first and Rz at offset 5.
    const int x1 = powdersim::fixedValues + powdersim::valuesPerSite; // x of the second site
    EXPECT_DOUBLE_EQ(v[std::size_t(x1)], phase->sites[1]->position.x());
    v[1] = 4.2;
    v[7] = 0.5;
    v[std::size_t(x1)] = 0.51;
    v[std::size_t(x1 + 5)] = 2.5; // Rz
    ASSERT_TRUE(powdersim::setMovableValues(*phase, v));
    EXPECT_DOUBLE_EQ(phase->cell()[1], 4.2);
    EXPECT_DOUBLE_EQ(phase->propagationVector.y(), 0.5);
    EXPECT_DOUBLE_EQ(phase->sites[1]->position.x(), 0.51);
    EXPECT_DOUBLE_EQ(phase->sites[1]->momentReal.z(), 2.5);
    // Reading back must return exactly what was written, so a change to either function's order
    // has to be made in both.
    EXPECT_EQ(powdersim::movableValues(*phase), v);
    EXPECT_EQ(powdersim::movableName(*phase, 0), QStringLiteral("a"));
    EXPECT_EQ(powdersim::movableName(*phase, 8), QStringLiteral("qz"));
    EXPECT_EQ(powdersim::movableName(*phase, x1 + 5),
              QString::fromStdString(phase->sites[1]->label) + QStringLiteral(" Rz"));
    // A list of another length is refused, the phase kept.
    v.pop_back();
    // One missing value is enough for refusal, and nothing is written before the length is
    // checked, so b remains 4.2.
    EXPECT_FALSE(powdersim::setMovableValues(*phase, v));
    EXPECT_DOUBLE_EQ(phase->cell()[1], 4.2);
}

TEST(PowderSimulation, AnotherPhaseNeedsANewSnapshot)
{
    std::unique_ptr<MagMode> phase = csclPhase(4.12);
    const powdersim::Snapshot s = powdersim::snapshotOf(*phase);
    phase->setCell(4.2, 4.2, 4.2, 90, 90, 90);
    // A snapshot is tied to the phase's identity, not its contents: a changed cell still belongs
    // to it.
    EXPECT_FALSE(powdersim::needsNewSnapshot(s, *phase));
    // Another phase, even an exact copy, is not the snapshot's.
    const MagMode copy(*phase);
    EXPECT_TRUE(powdersim::needsNewSnapshot(s, copy));
    std::vector<MagMode*> list{phase.get()};
    EXPECT_EQ(powdersim::indexOfPhase(list, phase->id), 0);
    // The copy has an id of its own; with a shared one this would find index 0.
    EXPECT_EQ(powdersim::indexOfPhase(list, copy.id), -1);
}

} // namespace

// A site whose element has no X-ray coefficients scatters nothing: the simulation names the element
// (each once, in site order) for X-rays and nothing for neutrons, which do not use them.
TEST(PowderSimulation, ElementsWithoutXrayCoefficientsAreNamed)
{
    struct Case
    {
        const char* what;
        QString source;
        std::vector<bool> coefficients; // per site of the three
        QStringList named;
    };
    const Case cases[] = {
        {"all tabled", QStringLiteral("xray"), {true, true, true}, {}},
        {"one user element", QStringLiteral("xray"), {true, false, true}, {QStringLiteral("Qq")}},
        {"the same element twice",
         QStringLiteral("xray"),
         {false, false, true},
         {QStringLiteral("Cs"), QStringLiteral("Qq")}},
        {"neutrons", QStringLiteral("neutron"), {false, false, false}, {}},
    };
    for (const Case& c : cases) {
        Simulation s;
        // The third site starts as a copy of the second and gets its name below, giving two Qq
        // sites whose coefficients can differ.
        s.phase->sites.push_back(new AtomInfo(*s.phase->sites[1]));
        const char* names[] = {"Cs", "Qq", "Qq"};
        for (std::size_t i = 0; i < 3; ++i) {
            s.phase->sites[i]->name = names[i];
            // All-zero coefficients count as missing. One such site is enough to name its element:
            // in the second case the other Qq site has coefficients, and Qq is still listed.
            if (!c.coefficients[i]) s.phase->sites[i]->xrayCoefficients.edit().setZero();
        }
        // The first site keeps the 55 set by xrayCsCl, so only the two Qq sites need a nonzero
        // entry here.
        if (c.coefficients[1]) s.phase->sites[1]->xrayCoefficients.edit()[8] = 9;
        if (c.coefficients[2]) s.phase->sites[2]->xrayCoefficients.edit()[8] = 9;
        s.fields.source = c.source;
        s.fields.xrayLine = c.source == QLatin1String("xray") ? 0 : -1;
        s.run();
        EXPECT_EQ(powdersim::elementsWithoutXrayCoefficients(s.pattern), c.named) << c.what;
        const QString text = powdersim::missingXrayCoefficientsText(c.named);
        // An empty list must give an empty text, so the text alone tells whether there is
        // something to report.
        EXPECT_EQ(text.isEmpty(), c.named.isEmpty()) << c.what;
        for (const QString& n : c.named)
            EXPECT_TRUE(text.contains(n)) << c.what;
    }
    EXPECT_EQ(
        powdersim::missingXrayCoefficientsText({QStringLiteral("Qq")}),
        QStringLiteral("Qq has no X-ray form-factor coefficients: its sites scatter nothing in the X-ray "
                       "pattern."));
}
