// The fit run without the window: the data mode and its refusals, the observations, the refinement on
// copies, the write-back, and the report. Data made from known parameters refine back to them.
#include "fit/fit_report.h"
#include "fit/fit_run.h"
#include "fit_run_data.h"
#include "model/fit_monitor.h"
#include "model/site_symmetrise.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "model/powderpattern.h"
#include "model/powderpattern_slots.h"
#include "powder_fcj_integral.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"
#include "tests/fit/support/refit_pattern.h"

#include <Eigen/Geometry>
#include <QRegularExpression>
#include <complex>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

using fitrundata::kStartMoment;
using fitrundata::kTrueMoment;

struct CountingMonitor : FitMonitor
{
    QStringList plain, html;
    int polls = 0;
    void insertPlainText(const QString& t) override { plain << t; }
    void insertHtml(const QString& t) override { html << t; }
    bool stopRequested() override { return false; }
    void keepAlive() override {}
    bool evaluated(int, int) override { return ++polls < 0; }
};

fitrun::Input inputFor(MagMode& phase, const Dataset& set, bool flippingRatios)
{
    fitrun::Input in;
    in.phases = {&phase};
    (flippingRatios ? in.polSets : in.intSets) = {set};
    in.flippingRatios = flippingRatios;
    in.weights = flippingRatios ? fitrun::Weights{1, 0, 0} : fitrun::Weights{0, 1, 0};
    return in;
}

// The same records fitted as polarisation-matrix elements alone.
void polarimetryOnly(fitrun::Input& in, const Dataset& set)
{
    in.intSets.clear();
    in.polSets = {set};
    in.weights = {1, 0, 0};
}

// One phase fitted to one powder pattern alone (the run must prepare): the run, its results and its log.
struct PowderFit
{
    std::unique_ptr<fitrun::Prepared> run;
    fitresults r;
    QString said;
};

template <class Pattern> void fitPowderAlone(MagMode* phase, Pattern* pattern, PowderFit* fit)
{
    fitrun::Input in;
    in.phases = {phase};
    in.patterns = {pattern};
    in.weights = {0, 0, 1};
    QString why;
    fit->run = fitrun::prepare(in, &why);
    ASSERT_NE(fit->run, nullptr) << why.toStdString();
    CountingMonitor log;
    fit->r = fitrun::execute(*fit->run, &log);
    fit->said = log.plain.join(QString());
}

} // namespace

TEST(FitRunDataMode, KindsAndRefusals)
{
    struct Case
    {
        fitrun::Weights w;
        bool fr;
        const char* mode;
        bool refused;
    };
    const Case cases[] = {
        {{1, 0, 0}, false, "fli", false},
        {{1, 0, 0}, true, "FRs", false},
        {{0, 1, 0}, false, "int", false},
        {{0.5, 0.5, 0}, false, "both", false},
        {{0, 0, 1}, false, "powder", false},
        {{0.5, 0, 0.5}, false, "fliAndPowder", false},
        {{0, 0.5, 0.5}, false, "intAndPowder", false},
        {{0.3, 0.3, 0.4}, false, "fliAndIntAndPowder", false},
        {{0.5, 0.5, 0}, true, "", true},
        {{0.5, 0, 0.5}, true, "", true},
        {{0, 0, 0}, false, "", false},
        {{0.001, 0.0009, std::nan("")}, false, "fli", false}, // 0.001 takes part, 0.0009 and NaN do not
    };
    for (const Case& c : cases) {
        const fitrun::DataMode m = fitrun::chooseDataMode(c.w, c.fr);
        EXPECT_EQ(!m.refusal.isEmpty(), c.refused) << c.mode;
        if (!c.refused) {
            EXPECT_EQ(m.mode, QLatin1String(c.mode));
        }
    }
    EXPECT_EQ(fitrun::chooseDataMode({0.5, 0.5, 0}, true).refusal,
              QStringLiteral("Flipping ratios and integrated intensities cannot be co-refined yet!"));
    EXPECT_EQ(fitrun::chooseDataMode({0.5, 0, 0.5}, true).refusal,
              QStringLiteral("Flipping ratios and powder patterns cannot be co-refined yet!"));
}

TEST(FitRunRefusal, RefusedRunsChangeNothing)
{
    auto phase = fitrundata::ferromagnet(kStartMoment);
    Dataset set = fitrundata::records(10, true);
    fitrun::Input in = inputFor(*phase, set, true);
    in.intSets = {fitrundata::records(3, false)};
    in.weights = {0.5, 0.5, 0};
    QString why;
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.contains(QStringLiteral("co-refined")));

    // A record without wavelength, a constraint on an unknown name, no weight at all.
    in = inputFor(*phase, set, true);
    in.polSets[0][3].wavelength = 0;
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.contains(QStringLiteral("Record 4 of polarisation data set 1 has no wavelength")));
    in = inputFor(*phase, set, true);
    fitparams::ConstraintRow row;
    row.first = QStringList{QStringLiteral("nonsense")};
    row.second = QStringLiteral("M1rx");
    in.constraints = {{row}};
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.startsWith(QStringLiteral("Error in constraint 1!\n"))) << why.toStdString();
    in = inputFor(*phase, set, true);
    in.weights = {0, 0, 0};
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_EQ(phase->sites[0]->momentReal, kStartMoment);
}

// A polarisation-matrix record whose scattering vector lies along its vertical axis has no frame to give
// its element a value: the run is refused naming it, before anything changes. Out of the horizontal plane
// but not along the axis it has one; a flipping ratio needs only the field.
TEST(FitRunRefusal, APolarisationRecordAlongItsVerticalAxisIsRefusedByName)
{
    auto phase = fitrundata::ferromagnet(kStartMoment);
    Dataset set = fitrundata::records(3, true);
    for (Rawdata& r : set) {
        r.Pin = r.Pout = Eigen::Vector3d(0, 0, 1);
        r.pol = 0.5;
        r.dpol = 0.01;
    }
    set[2].h = 0, set[2].k = 0, set[2].l = 2; // along c*
    set[2].verticalAxis = Eigen::Vector3d(0, 0, 1);
    set[1].h = 1, set[1].k = 1, set[1].l = 1; // 30 degrees out of the plane normal to c*
    set[1].verticalAxis = Eigen::Vector3d(0, 0, 1);
    fitrun::Input in;
    in.phases = {phase.get()};
    in.polSets = {set};
    in.weights = {1, 0, 0};
    QString why;
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.startsWith(QStringLiteral("Record 3 of polarisation data set 1 (0 0 2): its scattering vector "
                                              "lies along the vertical axis")))
        << why.toStdString();
    EXPECT_EQ(phase->sites[0]->momentReal, kStartMoment);
    // The axis given as another multiple of the same direction, or reversed, is along it as well.
    in.polSets[0][2].verticalAxis = Eigen::Vector3d(0, 0, -3);
    EXPECT_EQ(fitrun::prepare(in, &why), nullptr);
    EXPECT_TRUE(why.contains(QStringLiteral("(0 0 2): its scattering vector lies along"))) << why.toStdString();

    in.flippingRatios = true;
    EXPECT_NE(fitrun::prepare(in, &why), nullptr) << why.toStdString();
    in.flippingRatios = false;
    in.polSets[0].pop_back();
    EXPECT_NE(fitrun::prepare(in, &why), nullptr) << why.toStdString();
}

TEST(FitRunObservations, RowsFlagsAndSettings)
{
    auto phase = fitrundata::ferromagnet(kStartMoment);
    fitrun::Input in;
    in.phases = {phase.get()};
    in.polSets = {fitrundata::records(2, true), fitrundata::records(3, true)};
    in.intSets = {fitrundata::records(4, false)};
    in.polSets[1][0].weight = 0.5;
    in.intSets[0][1].purelyMagnetic = true;
    in.intSets[0][2].kCode = 1; // H + k1 of a phase without a star entry beyond the first
    phase->propagationVectorStar = {Eigen::Vector3d::Zero()};
    in.refineNuclear = true;
    fitrun::Observations o;
    QString why;
    ASSERT_TRUE(
        fitrun::buildObservations({phase.get()}, in, fitrun::chooseDataMode({0.5, 0.5, 0}, false), o, &why))
        << why.toStdString();
    ASSERT_EQ(o.list.size(), 9u);
    EXPECT_EQ(o.counts, Eigen::Vector2i(5, 4));
    EXPECT_TRUE(o.list[0].regenerateMagneticCells);
    EXPECT_TRUE(o.list[0].regenerateCells);
    EXPECT_FALSE(o.list[1].regenerateMagneticCells);
    EXPECT_EQ(o.list[2].weight, 0.5);
    EXPECT_TRUE(o.list[6].magneticOnly);
    EXPECT_FALSE(o.list[5].magneticOnly);
    EXPECT_EQ(o.list[8].dataset, 0);
    EXPECT_EQ(o.list[7].type, 2);
    // A code naming a second arm the phase does not have is refused.
    in.intSets[0][2].kCode = 3;
    EXPECT_FALSE(
        fitrun::buildObservations({phase.get()}, in, fitrun::chooseDataMode({0.5, 0.5, 0}, false), o, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("propagation vector 2")));
}

// Flipping ratios and intensities made at the true moment refine back to it from another start; the
// working phase changes only at the write-back.
TEST(FitRunRecovery, MomentFromFlippingRatiosAndIntensities)
{
    for (bool fr : {true, false}) {
        const Dataset set = fitrundata::independent(fr ? "fr" : "int");
        ASSERT_EQ(set.size(), fr ? 76u : 40u);
        auto working = fitrundata::ferromagnet(kStartMoment);
        working->extinctionX = fitrundata::kTrueExtinction; // held at the truth
        const fitrun::Input in = inputFor(*working, set, fr);
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        EXPECT_EQ(run->mode.mode, fr ? QLatin1String("FRs") : QLatin1String("int"));
        CountingMonitor monitor;
        const fitresults r = fitrun::execute(*run, &monitor);
        EXPECT_EQ(r.end, FitEnd::Converged);
        EXPECT_TRUE(fitrun::goodResult(r));
        EXPECT_EQ(monitor.html.size(), r.iterations); // one log line per step
        EXPECT_GE(monitor.polls, 4 * r.iterations);   // three free parameters: at least four per step
        EXPECT_EQ(working->sites[0]->momentReal, kStartMoment); // the run worked on copies
        ASSERT_TRUE(fitrun::writeBack(*run, r, {working.get()}, {}, &why)) << why.toStdString();
        const Eigen::Vector3d m = working->sites[0]->momentReal;
        const int base = working->nuclearParameterCount;
        for (int c = 0; c < 3; ++c) {
            const double e = r.errors(base + c);
            EXPECT_GT(e, 0.0);
            EXPECT_NEAR(m(c), kTrueMoment(c), 4 * e) << (fr ? "FR " : "int ") << c;
        }
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.6);
        EXPECT_EQ(run->names.value(base), QStringLiteral("M1rx"));
        // The history entry holds the start and the latest calculated series.
        ASSERT_NE(run->history, nullptr);
        EXPECT_EQ(run->history->parameters(base), kStartMoment(0));
        ASSERT_EQ(run->history->calculatedValues.size(), 1);
        EXPECT_EQ(run->history->calculatedValues[0].size(), Eigen::Index(set.size()));
    }
}

TEST(FitReport, SummaryNamesTheEndAndFormatsWithUncertainties)
{
    fitreport::Summary s;
    s.iterations = 1;
    s.chi2 = 12.3456;
    s.reducedChi2 = 1.04;
    EXPECT_TRUE(fitreport::summaryText(s).startsWith(
        QStringLiteral("<br><b>Fit converged after 1 iteration</b><br>")));
    s.iterations = 3;
    s.end = FitEnd::Stopped;
    EXPECT_TRUE(fitreport::summaryText(s).contains(QStringLiteral("Fit stopped after 3 iterations")));
    s.end = FitEnd::IterationLimit;
    EXPECT_TRUE(fitreport::summaryText(s).contains(QStringLiteral("iteration limit")));
    s.end = FitEnd::NothingRefined;
    EXPECT_FALSE(fitreport::summaryText(s).contains(QStringLiteral("Fit")));
    EXPECT_TRUE(fitreport::summaryText(s).contains(QStringLiteral(" 12.35<br>")));
    s.Rf = {5.0};
    EXPECT_TRUE(fitreport::summaryText(s).contains(QStringLiteral("R<sub>F</sub>(Int) =   5.00<br>")));
    s.Rf = {5.0, 6.0};
    EXPECT_TRUE(fitreport::summaryText(s).contains(QStringLiteral("R<sub>F</sub>(Int2) =   6.00<br><br>")));

    // sqrt(4) against sqrt(1) and sqrt(9) against sqrt(9): 100 * 1 / 5; an empty set is not a number.
    const std::vector<double> R =
        fitreport::intensityRFactors(Eigen::Vector3d(4, 9, 1), Eigen::Vector3d(1, 9, 1), 0, {2, 0});
    ASSERT_EQ(R.size(), 2u);
    EXPECT_DOUBLE_EQ(R[0], 20.0);
    EXPECT_TRUE(std::isnan(R[1]));
}

namespace {

// CsCl-type cell (Pm-3m), two sites of known scattering lengths.
std::unique_ptr<MagMode> cubicPhase()
{
    auto phase = csclPhase();
    phase->volumeFraction = 1.0;
    return phase;
}

// A pattern of the phase with cell a and scale s, recalculated.
void setPattern(PowderPattern& p, double a, double scale)
{
    p.a[0] = p.b[0] = p.c[0] = a;
    p.scale = scale;
    p.calcReflections();
    p.calcMu();
    p.calcBackground();
    p.calcPattern();
}

} // namespace

// A pattern made at a = 4.12 and scale 2 refines back to them from 4.115 and 1.6 through the run; the
// working pattern takes the values only at the write-back, with the cubic tie of the preferences.
TEST(FitRunRecovery, CellAndScaleFromAPattern)
{
    auto phase = cubicPhase();
    PowderPattern p(20.0, 90.0, 0.05);
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.w[0] = 0.05;
    p.phases = {phase.get()};
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    p.backgroundX.clear();
    p.initReflections();
    setPattern(p, 4.12, 2.0);
    std::mt19937 gen(11);
    for (int i = 0; i < p.x.size(); ++i) {
        const double s = std::sqrt(p.yCalc[i] + 1.0) * 0.2;
        p.sigma[i] = s;
        p.y[i] = p.yCalc[i] + std::normal_distribution<double>(0, s)(gen);
    }
    p.yVec = Eigen::Map<const Eigen::VectorXd>(p.y.constData(), p.y.size());
    p.sigmaVec = Eigen::Map<const Eigen::VectorXd>(p.sigma.constData(), p.sigma.size());
    p.phaseFlags[0][0] = 1;           // a
    p.patternFlags = {0, 0, 0, 0, 1}; // scale
    setPattern(p, 4.115, 1.6);

    fitrun::Input in;
    in.phases = {phase.get()};
    in.patterns = {&p};
    in.weights = {0, 0, 1};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    EXPECT_EQ(run->mode.mode, QLatin1String("powder"));
    CountingMonitor log;
    const fitresults r = fitrun::execute(*run, &log);
    ASSERT_TRUE(fitrun::goodResult(r));
    // Every step line names the parameter of the largest shift: the cell edge or the scale.
    ASSERT_FALSE(log.html.isEmpty());
    for (const QString& line : log.html)
        EXPECT_TRUE(line.contains(QLatin1String("</sub> (a) =")) || line.contains(QLatin1String("</sub> (scale) =")))
            << line.toStdString();
    EXPECT_EQ(p.a[0], 4.115); // the run worked on copies
    ASSERT_TRUE(fitrun::writeBack(*run, r, {phase.get()}, {&p}, &why)) << why.toStdString();
    const int at = run->phaseParameters;
    EXPECT_NEAR(p.a[0], 4.12, 3 * r.errors(at));
    EXPECT_EQ(p.b[0], p.a[0]); // tied in the run by the pattern's lattice switch
    EXPECT_NEAR(p.scale, 2.0, 3 * r.errors(at + 45 + 4));
    EXPECT_NEAR(r.reducedChi2, 1.0, 0.15);
    EXPECT_EQ(run->names.value(at), QStringLiteral("a"));
    ASSERT_EQ(run->history->patternCalculated.size(), 1);
    EXPECT_EQ(run->history->patternCalculated[0].size(), p.x.size());
}

// Polarisation ratios do not depend on the single-crystal scale: a ticked scale is held, with a warning
// line in the run's output, and the tick stays; with intensities it is refined.
TEST(FitRunRecovery, ATickedScaleThatPolarisationDataCannotDetermineIsHeldAndSaidSo)
{
    for (bool fr : {true, false}) {
        auto truth = fitrundata::ferromagnet(kTrueMoment);
        Dataset set = fitrundata::records(40, fr);
        fitrundata::fillFromModel(*truth, set, fr, 0.01, fr ? 21 : 22);
        auto working = fitrundata::ferromagnet(kStartMoment);
        working->scale = {0.8};
        working->scaleRefine = {1};
        fitrun::Input in = inputFor(*working, set, fr);
        in.refineNuclear = true;
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        CountingMonitor monitor;
        const fitresults r = fitrun::execute(*run, &monitor);
        ASSERT_TRUE(fitrun::goodResult(r)) << (fr ? "FR" : "int");
        const QString warning = QStringLiteral("Warning: scale1 is not refined: polarisation data alone cannot "
                                               "determine it (the scale cancels in their ratios); it is held at 0.8.\n");
        EXPECT_EQ(monitor.plain.contains(warning), fr) << monitor.plain.join('|').toStdString();
        EXPECT_EQ(run->heldOut.size(), fr ? 1u : 0u);
        ASSERT_TRUE(fitrun::writeBack(*run, r, {working.get()}, {}, &why)) << why.toStdString();
        EXPECT_EQ(working->scaleRefine, std::vector<int>{1}); // the person's tick stays
        if (fr) {
            EXPECT_DOUBLE_EQ(working->scale[0], 0.8);
            const int base = working->nuclearParameterCount;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(working->sites[0]->momentReal(c), kTrueMoment(c), 4 * r.errors(base + c)) << c;
        } else {
            EXPECT_NE(working->scale[0], 0.8); // intensities determine it
        }
    }
}

namespace {

// A CsCl pattern of scale 2 over `from` … `to` at 1.5 Å, observed as calculated plus one count; its
// refined values are the pattern's own (wavelength, offsets, scale) where `own` has a 1.
std::unique_ptr<PowderPattern> csclPattern(MagMode& phase, double from, double to, double step,
                                           std::vector<int> own)
{
    auto p = std::make_unique<PowderPattern>(from, to, step);
    p->source = "neutron";
    p->lambda = p->lambda2 = 1.5;
    p->ratio = 0.0;
    appendPhaseEntry(*p, 0);
    p->w[0] = 0.05;
    p->phases = {&phase};
    p->backgroundType = 0;
    p->backgroundCounts.clear();
    p->backgroundX.clear();
    p->a[0] = p->b[0] = p->c[0] = 4.12;
    p->initReflections();
    setPattern(*p, 4.12, 2.0);
    for (int i = 0; i < p->x.size(); ++i) {
        p->y[i] = p->yCalc[i] + 1.0;
        p->sigma[i] = 1.0;
    }
    p->yVec = Eigen::Map<const Eigen::VectorXd>(p->y.constData(), p->y.size());
    p->sigmaVec = Eigen::Map<const Eigen::VectorXd>(p->sigma.constData(), p->sigma.size());
    p->patternFlags = std::move(own);
    return p;
}

} // namespace

// A fit with nothing to fit is refused before it runs, with the reason; the prepared run (which changes
// nothing of the working model) still evaluates. The first reflection of a 4.12 Å cubic cell, (100),
// lies at 2θ = 2 asin(1.5 / 8.24) = 21.0°.
TEST(FitRunRefusal, AFitWithNothingToFitSaysWhy)
{
    const std::vector<int> scale = {0, 0, 0, 0, 1}, own = {1, 1, 1, 1, 1};
    const char* const nothingTicked =
        "Nothing to refine: no parameter is ticked for refinement. Tick the fit "
        "box of each value to refine, on the Phases, Atoms, Moments, Form "
        "factor, Domains or Patterns tab.";
    struct Case
    {
        double from, to, step;
        std::vector<int> flags;
        bool everyPointExcluded;
        const char* says; // null: something to fit
    };
    const Case cases[] = {
        {20, 90, 0.05, scale, false, nullptr},
        {20, 90, 0.05, {0, 0, 0, 0, 0}, false, nothingTicked},
        {10, 12, 0.05, scale, false,
         "Powder pattern 1 has no reflection in its range (2\u03b8 = 10 to 12\u00b0)"},
        {20, 90, 0.05, scale, true, "Powder pattern 1 has no point outside its excluded regions"},
        // Three points around (100) for five refined values.
        {20.5, 21.5, 0.5, own, false,
         "5 parameters are ticked for refinement but there are only 3 observations"},
    };
    for (const Case& c : cases) {
        auto phase = cubicPhase();
        auto p = csclPattern(*phase, c.from, c.to, c.step, c.flags);
        if (c.everyPointExcluded) p->includedRanges.resize(0, 2);
        fitrun::Input in;
        in.phases = {phase.get()};
        in.patterns = {p.get()};
        in.weights = {0, 0, 1};
        QString why;
        const auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        const QString refusal = fitrun::nothingToFit(*run);
        if (c.says) {
            EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.says))) << refusal.toStdString();
        } else {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        }
        EXPECT_EQ(p->scale, 2.0);
        EXPECT_EQ(p->patternFlags, c.flags);
    }

    // A ticked scale that polarisation data cannot determine is all there is: nothing to refine, and why.
    auto working = fitrundata::ferromagnet(kStartMoment);
    working->sites[0]->momentRefine.setZero();
    working->scale = {0.8};
    working->scaleRefine = {1};
    fitrun::Input polar = inputFor(*working, fitrundata::records(10, true), true);
    polar.refineNuclear = true;
    QString why;
    const auto run = fitrun::prepare(polar, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    const QString refusal = fitrun::nothingToFit(*run);
    EXPECT_TRUE(refusal.startsWith(QLatin1String("Nothing to refine"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QLatin1String("scale1 is not refined"))) << refusal.toStdString();

    // On powder patterns alone the reason is theirs, not the polarisation ratios'.
    auto cubic = cubicPhase();
    cubic->scaleRefine = {1};
    auto pattern = csclPattern(*cubic, 20, 90, 0.05, {0, 0, 0, 0, 0});
    fitrun::Input powder;
    powder.phases = {cubic.get()};
    powder.patterns = {pattern.get()};
    powder.weights = {0, 0, 1};
    powder.refineNuclear = true;
    const auto powderRun = fitrun::prepare(powder, &why);
    ASSERT_NE(powderRun, nullptr) << why.toStdString();
    const QString onPowder = fitrun::nothingToFit(*powderRun);
    EXPECT_TRUE(onPowder.startsWith(QLatin1String("Nothing to refine"))) << onPowder.toStdString();
    EXPECT_TRUE(onPowder.contains(QLatin1String("is not refined: powder patterns cannot determine it")))
        << onPowder.toStdString();
    EXPECT_FALSE(onPowder.contains(QLatin1String("polarisation"))) << onPowder.toStdString();
}

namespace {

// Synthetic powder data of known truth. The pattern's own reflection list at the truth gives each peak's
// integrated intensity (structure factor, multiplicity, Lorentz factor: the program's); the profile is
// written out here: the Bragg position plus the zero shift (d over difc and the zero in time of flight),
// pseudo-Voigt areas of 1 with H² = U tan²θ + V tanθ + W and the mixing η, the Bérar-Baldinozzi asymmetry
// A1, a Gaussian of σ² = W + V d² in time of flight, and the background 80 between two points.
struct Truth
{
    bool tof = false;
    int phases = 1;
    double U = 0.05, V = -0.03, W = 0.04, eta = 0.4, A1 = 0.1, zero = 0.05, scale = 2.0, fraction2 = 0.3;
    double difc = 5000.0, tofZero = 10.0, tofW = 4.0, tofV = 16.0;
    // Profile 5 (pseudo-Voigt), 6 (Pearson VII of exponent eta) or 8 (pseudo-Voigt of mixing eta + X·2θ with
    // the Finger-Cox-Jephcoat axial divergence S_L, D_L); texture -1 (none), 0 (exponential), 1 (March-Dollase).
    int function = 5, texture = -1;
    double X = 0.0, SL = 0.0, DL = 0.0, G1 = 0.0, G2 = 0.0;
    double A2 = 0.0, A3 = 0.0, A4 = 0.0; // the asymmetry's other terms (only A3 is ever not 0 here)
    // Time of flight: a Gaussian (0) or the Gaussian with back-to-back exponentials of rise α = α0 + α1/d and
    // decay β = β0 + β1/d⁴ (9).
    int tofFunction = 0;
    double alpha0 = 0.2, alpha1 = 0.0, beta0 = 0.05, beta1 = 0.0;
    // Time-of-flight absorption: none (-1) or exp(-abs1·λ) (2), λ = 2 d sin θ of the bank.
    int absorption = -1;
    double abs1 = 0.0;
};

struct Synthetic
{
    std::vector<std::unique_ptr<MagMode>> phases;
    std::unique_ptr<PowderPattern> pattern;
    double worstDifference = 0; // of the program's curve at the truth from the one written out, over its peak
};

constexpr double kLn2 = 0.6931471805599453, kPi = 3.141592653589793, kDeg = kPi / 180;

double pseudoVoigt(double u, double H, double eta)
{
    const double v = u / H;
    const double G = 2 / H * std::sqrt(kLn2 / kPi) * std::exp(-4 * kLn2 * v * v), L = 2 / (kPi * H) / (1 + 4 * v * v);
    return eta * L + (1 - eta) * G;
}

double directProfile(const Truth& t, const PowderPattern::Reflection& r, double x)
{
    if (t.tof) {
        const double P = t.tofZero + t.difc * r.d, s2 = t.tofW + t.tofV * r.d * r.d, D = x - P;
        if (t.tofFunction == 9) { // Von Dreele, Jorgensen & Windsor (1982)
            const double a = t.alpha0 + t.alpha1 / r.d, b = t.beta0 + t.beta1 / std::pow(r.d, 4);
            const double u = a / 2 * (a * s2 + 2 * D), v = b / 2 * (b * s2 - 2 * D);
            const double y = (a * s2 + D) / std::sqrt(2 * s2), z = (b * s2 - D) / std::sqrt(2 * s2);
            // e^u erfc(y) with u = y² - D²/2σ²: beyond y = 5 by the asymptotic series of erfc, which keeps
            // e^u from overflowing far from the peak.
            const auto term = [&](double e, double w) {
                if (w <= 5) return std::exp(e) * std::erfc(w);
                const double q = 1 / (2 * w * w);
                return std::exp(-D * D / (2 * s2)) / (w * std::sqrt(kPi)) *
                       (1 - q + 3 * q * q - 15 * q * q * q + 105 * q * q * q * q);
            };
            return a * b / (2 * (a + b)) * (term(u, y) + term(v, z));
        }
        return std::exp(-0.5 * D * D / s2) / std::sqrt(2 * kPi * s2);
    }
    const double P = 2 * std::asin(1.5 / (2 * r.d)) / kDeg + t.zero, th = P / 2 * kDeg, tn = std::tan(th);
    const double H = std::sqrt(t.U * tn * tn + t.V * tn + t.W), u = (x - P) / H;
    double shape;
    if (t.function == 6) { // Pearson VII: m = eta
        const double m = t.eta, k = std::pow(2.0, 1 / m) - 1;
        shape = 2 * std::tgamma(m) * std::sqrt(k) / (std::tgamma(m - 0.5) * std::sqrt(kPi) * H) *
                std::pow(1 + 4 * k * u * u, -m);
    } else if (t.function == 8 && (t.SL > 0 || t.DL > 0)) {
        const fcjtest::FcjIntegral fcj(P, H, t.eta + t.X * P, t.SL, t.DL);
        shape = fcj.integral([&](double v) { return pseudoVoigt(v, H, t.eta + t.X * P); }, x - P) / fcj.norm;
    } else {
        shape = pseudoVoigt(x - P, H, t.eta + (t.function == 8 ? t.X * P : 0.0));
    }
    const double Fa = 2 * u * std::exp(-u * u), Fb = (2 * u * u - 3) * Fa;
    return shape * std::max(0.0, 1 - (t.A1 * Fa + t.A2 * Fb) / std::tan(th) -
                                     (t.A3 * Fa + t.A4 * Fb) / std::tan(2 * th)); // Bérar & Baldinozzi
}

// The texture factor of a reflection of the cubic cell, its direction along c: the mean over the 48 signed
// permutations of (h k l) (the family) of G2 + (1 - G2)·f, f = exp(-G1 α²) of the acute angle α to c, or
// (G1² cos²α + sin²α / G1)^(-3/2) (March-Dollase).
double textureFactor(const Truth& t, const PowderPattern::Reflection& r)
{
    if (t.texture < 0) return 1.0;
    const double v[3] = {r.h, r.k, r.l};
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    double sum = 0;
    for (const auto& pm : perms)
        for (int sign = 0; sign < 8; ++sign) {
            const double z = v[pm[2]] * ((sign & 4) ? -1 : 1);
            const double c = std::min(1.0, std::abs(z) / std::sqrt(r.h * r.h + r.k * r.k + r.l * r.l));
            const double a = std::acos(c);
            const double f = t.texture == 0 ? std::exp(-t.G1 * a * a)
                                            : std::pow(t.G1 * t.G1 * c * c + (1 - c * c) / t.G1, -1.5);
            sum += t.G2 + (1 - t.G2) * f;
        }
    return sum / 48;
}

double absorption(const Truth& t, const PowderPattern::Reflection& r)
{
    if (!t.tof) return r.absorption; // the cylinder's, which the cases here do not refine
    if (t.absorption < 0) return 1.0;
    return std::exp(-t.abs1 * 2 * r.d * std::sin(45 * kDeg)); // the bank at 2θ = 90°
}

Synthetic synthetic(const Truth& t, unsigned seed)
{
    Synthetic s;
    s.phases.push_back(cubicPhase());
    if (t.phases == 2) {
        s.phases.push_back(csclPhase(3.7));
        s.phases[0]->volumeFraction = 1 - t.fraction2;
        s.phases[1]->volumeFraction = t.fraction2;
    }
    auto p = t.tof ? std::make_unique<PowderPattern>(3000.0, 12000.0, 2.0)
                   : std::make_unique<PowderPattern>(20.0, 120.0, 0.05);
    PowderPattern& q = *p;
    q.source = "neutron";
    q.lambda = q.lambda2 = 1.5;
    q.ratio = 0.0;
    q.peakProfileRange = 30;
    for (int j = 0; j < t.phases; ++j) {
        appendPhaseEntry(q, t.tof ? t.tofFunction : t.function);
        q.a[j] = q.b[j] = q.c[j] = s.phases[j]->a;
        if (t.tof) {
            q.w[j] = t.tofW;
            q.v[j] = t.tofV;
            if (t.tofFunction == 9) {
                q.A1[j] = t.alpha0;
                q.A2[j] = t.alpha1;
                q.A3[j] = t.beta0;
                q.A4[j] = t.beta1;
            }
        } else {
            q.u[j] = t.U;
            q.v[j] = t.V;
            q.w[j] = t.W;
            q.eta[j] = t.eta;
            q.A1[j] = t.A1;
            q.A2[j] = t.A2;
            q.A3[j] = t.A3;
            q.A4[j] = t.A4;
            q.X[j] = t.X;
            q.S_L[j] = t.SL;
            q.D_L[j] = t.DL;
        }
        q.prefFunction[j] = t.texture;
        q.absModel[j] = t.absorption;
        q.abs1[j] = t.abs1;
        q.P1[j] = t.G1;
        q.P2[j] = t.G2;
        q.phases.writable().push_back(s.phases[j].get());
    }
    if (t.tof) {
        q.twoThetaM = 90.0;
        q.delta0 = t.tofZero;
        q.deltaX = t.difc;
    } else {
        q.delta0 = t.zero;
    }
    q.scale = t.scale;
    q.backgroundType = 0;
    q.backgroundX = {q.x.first(), q.x.last()};
    q.backgroundCounts = {80.0, 80.0};
    q.initReflections();
    q.calcReflections();
    q.calcMu();
    q.calcBackground();
    q.calcPattern();
    std::mt19937 gen(seed);
    double top = 0;
    for (int i = 0; i < q.x.size(); ++i) {
        double y = 80.0;
        for (const auto& list : q.nuclearReflections)
            for (const PowderPattern::Reflection& r : list)
                if (t.function != 8 || std::abs(r.position + r.shift - q.x[i]) < 15)
                    y += r.F2 * r.multiplicity * r.lorentz * absorption(t, r) * textureFactor(t, r) *
                         r.extinction * directProfile(t, r, q.x[i]);
        top = std::max(top, y);
        s.worstDifference = std::max(s.worstDifference, std::abs(q.yCalc[i] - y));
        q.sigma[i] = std::sqrt(std::max(y, 1.0));
        q.y[i] = y + std::normal_distribution<double>(0, q.sigma[i])(gen);
    }
    q.yVec = Eigen::Map<const Eigen::VectorXd>(q.y.constData(), q.y.size());
    q.sigmaVec = Eigen::Map<const Eigen::VectorXd>(q.sigma.constData(), q.sigma.size());
    q.patternFlags.assign(7, 0);
    s.worstDifference /= top;
    s.pattern = std::move(p);
    return s;
}

// The value of a refined position at the truth.
double truthAt(const Truth& t, bool own, int k)
{
    if (own) {
        if (k == 0) return 1.5;
        if (k == 1) return t.tof ? t.tofZero : t.zero;
        if (k == 2) return t.difc;
        if (k == 4) return t.scale;
        return 80.0; // background points
    }
    switch (k % 45) {
    case 0: return 4.12;
    case 6: return 0.0; // Bov: the structure's own displacements only
    case 7: return t.U;
    case 8: return t.tof ? t.tofV : t.V;
    case 9: return t.tof ? t.tofW : t.W;
    case 11: return t.eta;
    case 12: return t.X;
    case 15: return t.tof ? t.alpha0 : t.A1;
    case 16: return t.tof ? t.alpha1 : t.A2;
    case 17: return t.tof ? t.beta0 : t.A3;
    case 18: return t.tof ? t.beta1 : t.A4;
    case 19: return t.SL;
    case 20: return t.DL;
    case 21: return t.G1;
    case 22: return t.G2;
    case 42: return t.abs1;
    case 44: return 0.0; // extinction
    default: return std::nan("");
    }
}

} // namespace

// Every refinable value of a powder pattern, started at 0, at an end of its box or far off: the run reaches
// the truth within 3 esd, or it ends without a result and says which value it could not refine. Never a
// kept result with an uncertainty that is not a number, a value beyond what it can be, or a peak left out.
TEST(FitRunRecovery, PowderValuesFromZeroFromTheirLimitsAndFarOffReachTheTruthOrSayWhy)
{
    struct Start
    {
        bool own; // the pattern's own value k, else per-phase slot k (45 + s: of the second phase)
        int k;
        double value;
    };
    struct Case
    {
        const char* name;
        bool tof;
        int phases;
        std::vector<Start> starts;
        double fraction = -1; // the second phase's refined fraction starts here (< 0: not refined)
        const char* says = nullptr; // the run keeps nothing and names this; null: it reaches the truth
        void (*truth)(Truth&) = nullptr; // the truth where it differs from the default
    };
    const Start scale{true, 4, 1.0};
    const auto fcj = [](Truth& t) {
        t.function = 8;
        t.A1 = 0.0;
        t.SL = t.DL = 0.02;
    };
    const auto mixingSlope = [](Truth& t) {
        t.function = 8;
        t.eta = 0.2;
        t.X = 0.004;
    };
    const auto pearson = [](Truth& t) {
        t.function = 6;
        t.eta = 1.5;
    };
    const auto exponential = [](Truth& t) {
        t.texture = 0;
        t.G1 = 0.5;
        t.G2 = 0.2;
    };
    const auto exponentials = [](Truth& t) { t.tofFunction = 9; };
    const auto secondAsymmetry = [](Truth& t) { t.A3 = 0.05; };
    const auto absorbing = [](Truth& t) {
        t.absorption = 2;
        t.abs1 = 0.3;
    };
    const auto marchDollase = [](Truth& t) {
        t.texture = 1;
        t.G1 = 0.8;
    };
    const Case cases[] = {
        {"zero shift from 0", false, 1, {{true, 1, 0.0}, scale}},
        {"eta from 0", false, 1, {{false, 11, 0.0}, scale}},
        {"eta from its box's lower end", false, 1, {{false, 11, -1.0}, scale}},
        {"asymmetry A1 from 0", false, 1, {{false, 15, 0.0}, scale}},
        {"asymmetry A3 from 0", false, 1, {{false, 17, 0.0}, scale}, -1, nullptr, secondAsymmetry},
        {"asymmetry A2 and A4 from 0, the truth", false, 1, {{false, 16, 0.0}, {false, 18, 0.0}, scale}},
        {"asymmetry A1 from its box's upper end", false, 1, {{false, 15, 99.99}, scale}},
        {"U and V from 0", false, 1, {{false, 7, 0.0}, {false, 8, 0.0}, scale}},
        {"background points from 0", false, 1, {{true, 5, 0.0}, {true, 6, 0.0}, scale}},
        {"W and the scale from 20 times W", false, 1, {{false, 9, 0.8}, {true, 4, 10.0}}},
        {"W and the scale from 50 times W", false, 1, {{false, 9, 2.0}, {true, 4, 10.0}}},
        {"scale from 0, its box's lower end", false, 1, {{true, 4, 0.0}}},
        {"W where the squared width is negative", false, 1, {{false, 9, -0.02}, scale}, -1, "W = -0.02"},
        {"a second phase's fraction from 0", false, 2, {scale}, 0.0},
        {"a second phase's fraction from 1, the first's derived fraction at 0", false, 2, {scale}, 1.0},
        {"a second phase's fraction from 1.5", false, 2, {scale}, 1.5, "ph2vol"},
        {"time-of-flight zero from 0", true, 1, {{true, 1, 0.0}, scale}},
        {"time-of-flight difc 0.06 % off", true, 1, {{true, 2, 5003.0}, scale}},
        {"time-of-flight W from 0", true, 1, {{false, 9, 0.0}, scale}},
        // Restarted where the two patterns match best.
        {"time-of-flight difc 0.6 % off, its peaks 3-7 widths away", true, 1, {{true, 2, 5030.0}, scale}},
        {"zero shift 5 widths off", false, 1, {{true, 1, 1.05}, scale}},
        {"cell edge 5 widths off at 100 degrees", false, 1, {{false, 0, 4.156}, scale}},
        {"wavelength 5 widths off at 100 degrees", false, 1, {{true, 0, 1.513}, scale}},
        {"wavelength from 0, its box's lower end", false, 1, {{true, 0, 0.0}, scale}, -1, "has no wavelength"},
        {"time-of-flight zero 5 widths off", true, 1, {{true, 1, 85.0}, scale}},
        // The divergence shifts and widens a peak to second order: from 0 a trial step moves it.
        {"axial divergence S_L from 0", false, 1, {{false, 19, 0.0}, scale}, -1, nullptr, fcj},
        {"axial divergence D_L from 0", false, 1, {{false, 20, 0.0}, scale}, -1, nullptr, fcj},
        // S_L and D_L enter the profile alike, and the truth has them equal: no data can tell them apart.
        {"axial divergence S_L and D_L from 0", false, 1, {{false, 19, 0.0}, {false, 20, 0.0}, scale}, -1,
         "S_L, D_L", fcj},
        {"S_L from its box's lower end", false, 1, {{false, 19, -99.99}, scale}, -1, "S_L would be -99.99", fcj},
        {"S_L from its box's upper end", false, 1, {{false, 19, 99.99}, scale}, -1, nullptr, fcj},
        {"mixing slope X from 0", false, 1, {{false, 12, 0.0}, scale}, -1, nullptr, mixingSlope},
        {"X from its box's lower end", false, 1, {{false, 12, -99.99}, scale}, -1, nullptr, mixingSlope},
        {"Pearson exponent from 0, where no peak is defined", false, 1, {{false, 11, 0.0}, scale}, -1,
         "eta would be 0", pearson},
        {"Pearson exponent from its box's upper end", false, 1, {{false, 11, 2.0}, scale}, -1, nullptr, pearson},
        {"Pearson exponent below 1/2 at low angles through X", false, 1, {{false, 12, -0.5}, scale}, -1,
         "Pearson VII exponent is not above 1/2", pearson},
        {"exponential texture G1 from 0", false, 1, {{false, 21, 0.0}, scale}, -1, nullptr, exponential},
        {"exponential texture G2 from 1", false, 1, {{false, 22, 1.0}, scale}, -1, nullptr, exponential},
        {"March-Dollase G1 from its box's lower end", false, 1, {{false, 21, -99.99}, scale}, -1, "P1",
         marchDollase},
        {"overall B from 0", false, 1, {{false, 6, 0.0}, scale}},
        {"overall B from its box's upper end", false, 1, {{false, 6, 99.99}, scale}},
        {"a background point from its box's upper end", false, 1, {{true, 5, 1e12}, scale}},
        {"time-of-flight extinction from 0", true, 1, {{false, 44, 0.0}, scale}},
        {"time-of-flight V from 0", true, 1, {{false, 8, 0.0}, scale}},
        {"time-of-flight W from its box's upper end", true, 1, {{false, 9, 9999.999}, scale}},
        {"time-of-flight absorption from 0", true, 1, {{false, 42, 0.0}, scale}, -1, nullptr, absorbing},
        // Nothing is transmitted there: no derivative, until a trial step takes abs1 down.
        {"time-of-flight absorption from its box's upper end, where nothing is transmitted", true, 1,
         {{false, 42, 100.0}, scale}, -1, nullptr, absorbing},
        {"time-of-flight absorption from its box's lower end", true, 1, {{false, 42, -100.0}, scale}, -1,
         "abs1 would be -100", absorbing},
        {"rise alpha0 from 0, where no peak is defined", true, 1, {{false, 15, 0.0}, scale}, -1, "A1 = 0",
         exponentials},
        {"decay beta0 from 0, where no peak is defined", true, 1, {{false, 17, 0.0}, scale}, -1, "A3 = 0",
         exponentials},
        {"alpha1 and beta1 from 0, the truth", true, 1, {{false, 16, 0.0}, {false, 18, 0.0}, scale}, -1, nullptr,
         exponentials},
        {"alpha0 from its box's upper end", true, 1, {{false, 15, 99.99}, scale}, -1, nullptr, exponentials},
        {"alpha0 from its box's lower end", true, 1, {{false, 15, -99.99}, scale}, -1, "A1 = -99.99", exponentials},
        {"beta0 from its box's lower end", true, 1, {{false, 17, -99.99}, scale}, -1, "A3 = -99.99", exponentials},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Truth t;
        t.tof = c.tof;
        t.phases = c.phases;
        if (c.truth) c.truth(t);
        Synthetic s = synthetic(t, 31);
        EXPECT_LT(s.worstDifference, 1e-3); // the program's pattern at the truth is the one written out
        PowderPattern& p = *s.pattern;
        for (const Start& st : c.starts) {
            if (st.own) {
                p.patternFlags[std::size_t(st.k)] = 1;
                if (st.k == 0) p.lambda = p.lambda2 = st.value;
                if (st.k == 1) p.delta0 = st.value;
                if (st.k == 2) p.deltaX = st.value;
                if (st.k == 4) p.scale = st.value;
                if (st.k >= 5) p.backgroundCounts[st.k - 5] = st.value;
            } else {
                const int j = st.k / 45, slot = st.k % 45;
                p.phaseFlags[std::size_t(j)][std::size_t(slot)] = 1;
                (p.*powderslots::kSlots[slot])[std::size_t(j)] = st.value;
                if (slot == 0) p.b[std::size_t(j)] = p.c[std::size_t(j)] = st.value; // the cubic tie
            }
        }
        if (c.fraction >= 0) {
            s.phases[1]->volumeFraction = c.fraction;
            s.phases[1]->volumeFractionRefine = 1;
        }
        fitrun::Input in;
        for (const auto& ph : s.phases)
            in.phases.push_back(ph.get());
        in.patterns = {&p};
        in.weights = {0, 0, 1};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        const QString refusal = fitrun::nothingToFit(*run); // what the Fit button refuses before it runs
        if (!refusal.isEmpty()) {
            ASSERT_NE(c.says, nullptr) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QLatin1String(c.says))) << refusal.toStdString();
            continue;
        }
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        const int at = run->phaseParameters, own = at + 45 * c.phases;
        if (c.says) {
            EXPECT_FALSE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString();
            EXPECT_NE(r.end, FitEnd::Converged);
            EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
            continue;
        }
        if (!fitrun::goodResult(r)) {
            ADD_FAILURE() << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
            continue;
        }
        EXPECT_EQ(r.end, FitEnd::Converged);
        EXPECT_EQ(run->patterns[0]->undefinedWidths, 0); // every peak drawn
        for (const Start& st : c.starts) {
            const int q = st.own ? own + st.k : at + st.k;
            const double e = r.errors(q);
            EXPECT_GT(e, 0.0) << run->names.value(q).toStdString();
            EXPECT_NEAR(r.values(q), truthAt(t, st.own, st.k), 3 * e) << run->names.value(q).toStdString();
        }
        if (c.fraction >= 0) {
            const MagMode& second = *run->phases[1];
            const int q = second.firstParameterIndex + second.totalParameterCount -
                          second.formFactorParameterCount - 1;
            EXPECT_GT(r.errors(q), 0.0);
            EXPECT_NEAR(r.values(q), t.fraction2, 3 * r.errors(q));
        }
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1) << log.html.join("\n").toStdString();
    }
}

// Peak-shape and texture values of patterns summed without the program (data/make_refit_patterns.py: cctbx
// structure factors, the Pearson VII profile and the March-Dollase family mean written out in numpy):
// started off the truth, where its box ended, or where the derivative is 0 (G1 = 1 for a cubic family), the
// refined value reaches the truth within 3 esd.
TEST(FitRunRecovery, ProfileAndTextureOfIndependentPatternsReachTheTruth)
{
    struct Case
    {
        const char* name;
        const char* file;
        int slot;     // the refined per-phase slot: 11 the Pearson exponent, 21 G1
        double start;
    };
    const Case cases[] = {
        {"Pearson VII exponent 3 from 1.5", "refit_nacl_pearson.txt", 11, 1.5},
        {"Pearson VII exponent 3 from the mixing box's end 2", "refit_nacl_pearson.txt", 11, 2.0},
        {"March-Dollase G1 0.8 from 0.9", "refit_nacl_texture.txt", 21, 0.9},
        {"March-Dollase G1 0.8 from 1, where a cubic family's derivative is 0", "refit_nacl_texture.txt", 21, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const refit::SyntheticPattern s = refit::readPattern(QString::fromLatin1(c.file));
        ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
        auto phase = refit::phaseOf(s);
        auto p = refit::patternOf(s, phase.get(), s.cell);
        ASSERT_NE(p, nullptr);
        double truth = 0;
        if (s.pearson > 0) {
            p->peakFunction[0] = 6;
            truth = s.pearson;
        }
        if (s.G1 > 0) {
            p->prefFunction[0] = 1;
            p->prefVector[0] = s.direction;
            p->P2[0] = 0.0;
            truth = s.G1;
        }
        ((*p).*powderslots::kSlots[c.slot])[0] = c.start;
        p->phaseFlags[0][std::size_t(c.slot)] = 1;
        PowderFit fit;
        ASSERT_NO_FATAL_FAILURE(fitPowderAlone(phase.get(), p.get(), &fit));
        const fitresults& r = fit.r;
        const QString& said = fit.said;
        ASSERT_TRUE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
        EXPECT_EQ(r.end, FitEnd::Converged) << said.toStdString();
        const int q = fit.run->phaseParameters + c.slot;
        EXPECT_GT(r.errors(q), 0.0);
        EXPECT_NEAR(r.values(q), truth, 3 * r.errors(q)) << said.toStdString();
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);
    }
}

// Single-crystal values started at 0, far off, at their boxes' limits or where the model has no value,
// against data made without the program: the run reaches the truth within 3 esd, or it keeps nothing and
// says which value it could not refine.
TEST(FitRunRecovery, SingleCrystalValuesFromZeroAndFarOffReachTheTruthOrSayWhy)
{
    // AcrossPoles: the flipping ratios with those of h + k + l odd, whose N - M_z passes 0 on the way from 0.
    enum Kind { Intensities, FlippingRatios, Polarimetry, AcrossPoles };
    struct Case
    {
        const char* name;
        Kind kind;
        Eigen::Vector3d startMoment; // refined when not the truth
        double startExtinction;      // refined when not the truth's (2; none in the polarimetry)
        bool becker = false;
        const char* says = nullptr; // at prepare or in the run's log; null: the truth is reached
        const char* held = nullptr; // the run's minimum lies beyond this value's box: held there with a line
        double startB = 0.3, startOccupancy = 1.0; // of the iron, refined when not the truth
        int tensor = -1; // an anisotropic extinction element refined (the truth's tensor: 2, 1.5, 1, 0.2, 0, 0)
        double tensorStart = 0.0; // from here
        bool modelData = false; // against the model's own reflections, as the tensor rows are
    };
    const Eigen::Vector3d m0 = kTrueMoment;
    const double x0 = fitrundata::kTrueExtinction;
    // The moment turned by an angle about an axis perpendicular to it.
    const auto turned = [&](double degrees) {
        const Eigen::Vector3d axis = m0.cross(Eigen::Vector3d::UnitZ()).normalized();
        return Eigen::Vector3d(Eigen::AngleAxisd(degrees * M_PI / 180, axis) * m0);
    };
    const double top = 99.99; // the moment boxes' limit
    const Case cases[] = {
        {"isotropic extinction from 0", Intensities, m0, 0.0},
        {"isotropic extinction from -99, where strong reflections have none", Intensities, m0, -99.0, false,
         "ext = -99"},
        {"Becker-Coppens radius without beam paths", Intensities, m0, x0, true, "no beam paths"},
        {"moment from 0 in flipping ratios", FlippingRatios, Eigen::Vector3d::Zero(), x0},
        {"moment three times too large in flipping ratios", FlippingRatios, 3 * m0, x0},
        {"moment turned by 120 degrees in flipping ratios", FlippingRatios, turned(120), x0},
        {"moment from 0 in flipping ratios across poles", AcrossPoles, Eigen::Vector3d::Zero(), x0},
        {"moment at the boxes' upper limits in flipping ratios across poles", AcrossPoles,
         Eigen::Vector3d::Constant(top), x0},
        {"moment at the boxes' lower limits in flipping ratios across poles", AcrossPoles,
         Eigen::Vector3d::Constant(-top), x0},
        {"moment three times too large in flipping ratios across poles", AcrossPoles, 3 * m0, x0},
        {"moment turned by 120 degrees in flipping ratios across poles", AcrossPoles, turned(120), x0},
        // Intensities go with the square of the moment: no derivative at 0, until trial steps move it.
        {"moment from 0 in intensities", Intensities, Eigen::Vector3d::Zero(), x0},
        // Intensities see |M_perp| alone: the truth is the moment or its reverse.
        {"moment at the lower limit of one box in intensities", Intensities, Eigen::Vector3d(-top, 0, 0), x0},
        {"moment turned by 120 degrees in intensities", Intensities, turned(120), x0},
        {"moment turned by 150 degrees in intensities", Intensities, turned(150), x0},
        {"moment three times too large in intensities", Intensities, 3 * m0, x0},
        {"moment turned by 60 degrees in polarimetry", Polarimetry, turned(60), 0},
        {"moment turned by 120 degrees in polarimetry", Polarimetry, turned(120), 0},
        {"moment turned by 150 degrees in polarimetry", Polarimetry, turned(150), 0},
        {"moment three times too large in polarimetry", Polarimetry, 3 * m0, 0},
        {"moment from 0 in polarimetry", Polarimetry, Eigen::Vector3d::Zero(), 0},
        // From one box's lower end the moment runs off along a to -6200 and is held at the box's end, far
        // above the uncertainties: the run restarts from 0.
        {"moment at the lower limit of one box in polarimetry", Polarimetry, Eigen::Vector3d(-top, 0, 0), 0},
        {"B from 0", Intensities, m0, x0, false, nullptr, nullptr, 0.0},
        {"B from its box's lower end", Intensities, m0, x0, false, nullptr, nullptr, -99.999},
        // From its box's upper end the iron scatters nothing at the start and B runs on upwards.
        {"B from its box's upper end", Intensities, m0, x0, false, nullptr, "A1B refined to", 999.999},
        // On the independent set the odd reflections' F passes 0 at occupancy 0.61 (b_Fe occ = b_O): from 0 the
        // intensities alone hold a second minimum near 0.05, so this row refines against the model's own set.
        {"occupancy from 0", Intensities, m0, x0, false, nullptr, nullptr, 0.3, 0.0, -1, 0.0, true},
        {"occupancy from its box's upper end", Intensities, m0, x0, false, nullptr, nullptr, 0.3, 9.9},
        // The independent data have an isotropic extinction: a tensor's rows refine against the model's own.
        {"extinction element 11 from 0", Intensities, m0, x0, false, nullptr, nullptr, 0.3, 1.0, 0},
        {"extinction element 12 from 0", Intensities, m0, x0, false, nullptr, nullptr, 0.3, 1.0, 3},
        {"extinction element 11 from its box's lower end", Intensities, m0, x0, false, "ext11 = -99.99", nullptr, 0.3,
         1.0, 0, -99.99},
    };
    // Every component at one of its box's limits, in both kinds that see the moment's direction.
    std::vector<Case> rows(std::begin(cases), std::end(cases));
    std::deque<std::string> cornerNames;
    for (const Kind kind : {Intensities, Polarimetry})
        for (int corner = 0; corner < 8; ++corner) {
            const Eigen::Vector3d v(corner & 1 ? top : -top, corner & 2 ? top : -top,
                                    corner & 4 ? top : -top);
            std::ostringstream name;
            name << "moment at the boxes' limits (" << v.transpose() << ") in "
                 << (kind == Intensities ? "intensities" : "polarimetry");
            cornerNames.push_back(name.str());
            rows.push_back({cornerNames.back().c_str(), kind, v, kind == Intensities ? x0 : 0.0});
        }
    Dataset data[] = {fitrundata::independent("int"), fitrundata::independent("fr"),
                      fitrundata::independent("snp"), fitrundata::independent("fr")};
    for (const Rawdata& r : fitrundata::independent("frodd"))
        data[AcrossPoles].push_back(r);
    ASSERT_EQ(data[Intensities].size(), 40u);
    ASSERT_EQ(data[FlippingRatios].size(), 76u);
    ASSERT_EQ(data[Polarimetry].size(), 16u * 9u);
    ASSERT_EQ(data[AcrossPoles].size(), 76u + 26u);
    for (const Case& c : rows) {
        SCOPED_TRACE(c.name);
        const double truthExtinction = c.kind == Polarimetry ? 0.0 : x0;
        Eigen::Matrix<double, 1, 6> tensor;
        tensor << 2.0, 1.5, 1.0, 0.2, 0.0, 0.0;
        Dataset set = data[c.kind];
        if (c.tensor >= 0 || c.modelData) {
            auto truth = fitrundata::ferromagnet(kTrueMoment);
            truth->extinctionX = x0;
            if (c.tensor >= 0) {
                truth->shelXtype = QStringLiteral("anisotropic");
                truth->extinctionTensor = tensor;
            }
            set = fitrundata::records(40, false);
            fitrundata::fillFromModel(*truth, set, false, 0.002, 41);
        }
        auto working = fitrundata::ferromagnet(c.startMoment);
        working->extinctionX = c.startExtinction;
        const bool moment = c.startMoment != kTrueMoment, extinction = c.startExtinction != truthExtinction;
        if (!moment) working->sites[0]->momentRefine.setZero();
        working->extinctionXRefine = extinction ? 1 : 0;
        AtomInfo& iron = *working->sites[0];
        iron.B = c.startB;
        iron.BRefine = c.startB != 0.3 ? 1 : 0;
        iron.occupancy = c.startOccupancy;
        iron.occRefine = c.startOccupancy != 1.0 ? 1 : 0;
        if (c.tensor >= 0) {
            working->shelXtype = QStringLiteral("anisotropic");
            working->extinctionTensor = tensor;
            working->extinctionTensor(c.tensor) = c.tensorStart;
            working->extinctionTensorRefine(c.tensor) = 1;
        }
        if (c.becker) {
            working->useBeckerCoppens = true;
            working->domainRadius = working->mosaicSpread = 1.0;
            working->domainRadiusRefine = 1;
        }
        const bool ratios = c.kind == FlippingRatios || c.kind == AcrossPoles;
        fitrun::Input in = inputFor(*working, set, ratios);
        if (c.kind == Polarimetry) polarimetryOnly(in, set);
        in.refineNuclear = c.kind == Intensities;
        QString why;
        auto run = fitrun::prepare(in, &why);
        if (!run) {
            ASSERT_NE(c.says, nullptr) << why.toStdString();
            EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
            continue;
        }
        ASSERT_EQ(c.becker, false) << "a Becker-Coppens run without beam paths was not refused";
        EXPECT_EQ(run->mode.mode, QLatin1String(c.kind == Polarimetry ? "fli" : ratios ? "FRs" : "int"));
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        if (c.says) {
            EXPECT_FALSE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
            continue;
        }
        ASSERT_TRUE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
        if (c.held) {
            // Kept for the person to accept, but named as held and never as converged.
            EXPECT_TRUE(said.contains(QLatin1String(c.held)) && said.contains(QLatin1String("it is held at")))
                << said.toStdString();
            const QString name = QString::fromLatin1(c.held).section(QLatin1Char(' '), 0, 0);
            EXPECT_EQ(r.end, FitEnd::HeldAtLimit) << fitEndText(r.end).toStdString();
            EXPECT_EQ(r.heldAtLimit, QStringList{name});
            fitreport::Summary summary;
            summary.end = r.end;
            summary.held = r.heldAtLimit;
            const QString shown = fitreport::summaryText(summary);
            EXPECT_FALSE(shown.contains(QLatin1String("Fit converged"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(name + QLatin1String(" held at the end of its range"))) << shown.toStdString();
            continue;
        }
        EXPECT_EQ(r.end, FitEnd::Converged);
        // From the boxes' limits the first run ends on another branch of the ratios: the log says it
        // restarted, and every step taken is shown and counted.
        // So does a polarimetry run whose moment ran off to a box's end. Intensities alone are never
        // restarted: the moment reversed is the same fit, and at 0 their derivative is 0.
        const bool ranOff = said.contains(QLatin1String("it is held at"));
        if ((c.kind == AcrossPoles && c.startMoment.cwiseAbs().minCoeff() == top) ||
            (c.kind == Polarimetry && ranOff)) {
            EXPECT_TRUE(said.contains(QLatin1String("Kept the run from the moment at 0")))
                << said.toStdString();
        }
        if (c.kind == Intensities) {
            EXPECT_FALSE(said.contains(QLatin1String("Restart"))) << said.toStdString();
        }
        // One iteration line per step counted, also where a run ends on a pass in which the minimiser took
        // no step.
        EXPECT_EQ(log.html.size(), r.iterations);
        const int b = run->phases[0]->nuclearParameterCount;
        const bool reversed = c.kind == Intensities && moment && r.values.segment<3>(b).dot(kTrueMoment) < 0;
        const double sign = reversed ? -1 : 1;
        int refined = 0;
        for (int q = 0; q < run->flags.size(); ++q) {
            if (run->flags(q) == 0) continue;
            ++refined;
            const QString name = run->names.value(q);
            const double e = r.errors(q);
            EXPECT_GT(e, 0.0) << name.toStdString() << said.toStdString() << log.html.join("\n").toStdString();
            const int component = QStringLiteral("xyz").indexOf(name.right(1));
            double expected = name.startsWith(QLatin1String("M1r")) ? sign * kTrueMoment(component) : x0;
            if (name == QLatin1String("A1B")) expected = 0.3;
            if (name == QLatin1String("A1occ")) expected = 1.0;
            if (c.tensor >= 0 && name.startsWith(QLatin1String("ext"))) expected = tensor(c.tensor);
            EXPECT_NEAR(r.values(q), expected, 3 * e) << name.toStdString();
        }
        EXPECT_EQ(refined, (moment ? 3 : 0) + (extinction ? 1 : 0) + iron.BRefine + iron.occRefine + (c.tensor >= 0 ? 1 : 0));
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.5) << log.html.join("\n").toStdString();
    }
}

// Polarimetry refined with a powder pattern of the same crystal (its nuclear scattering alone, from
// make_refit_patterns.py): a moment started where the matrices alone run off or end in a false minimum
// (a box's end, the boxes' corners, turned) makes the single-crystal part end far above its uncertainties
// whatever the pattern does; the run restarts as without the pattern and reaches the truth, with the
// pattern's scale.
TEST(FitRunRecovery, PolarimetryWithAPowderPatternRestartsWhereItsMatricesLieFarAbove)
{
    const double top = 99.99;
    std::vector<Eigen::Vector3d> starts{Eigen::Vector3d(-top, 0, 0), 3 * kTrueMoment};
    for (int corner = 0; corner < 8; ++corner)
        starts.emplace_back(corner & 1 ? top : -top, corner & 2 ? top : -top, corner & 4 ? top : -top);
    const Dataset snp = fitrundata::independent("snp");
    // The pattern of the nuclear scattering alone, and with the magnetic scattering, which sees |M_perp|.
    for (const bool magnetic : {false, true}) {
        const refit::SyntheticPattern data =
            refit::readPattern(magnetic ? QStringLiteral("refit_fe_o_mag.txt") : QStringLiteral("refit_fe_o.txt"));
        ASSERT_EQ(data.x.size(), 1901);
        int restarted = 0;
        for (const Eigen::Vector3d& start : starts) {
            std::ostringstream name;
            name << (magnetic ? "magnetic pattern" : "nuclear pattern") << ", moment from (" << start.transpose()
                 << ")";
            SCOPED_TRACE(name.str());
            auto working = fitrundata::ferromagnet(start);
            SpaceGroupSymbols p1; // the powder lists its reflections by the operations
            p1.getGenerators(QStringLiteral("P1"));
            working->operators = p1.operators;
            auto pattern = refit::patternOf(data, working.get(), data.cell);
            ASSERT_NE(pattern, nullptr);
            pattern->magneticContribution[0] = magnetic;
            for (int k = 0; k < 3; ++k)
                pattern->phaseFlags[0][k] = 0; // the cell at the truth: the scale is the pattern's one value
            fitrun::Input in;
            in.phases = {working.get()};
            in.polSets = {snp};
            in.patterns = {pattern.get()};
            in.weights = {1, 0, 1};
            QString why;
            auto run = fitrun::prepare(in, &why);
            ASSERT_NE(run, nullptr) << why.toStdString();
            EXPECT_EQ(run->mode.mode, QLatin1String("fliAndPowder"));
            CountingMonitor log;
            const fitresults r = fitrun::execute(*run, &log);
            const QString said = log.plain.join(QString());
            ASSERT_TRUE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
            if (said.contains(QLatin1String("Restarting"))) ++restarted;
            EXPECT_EQ(log.html.size(), r.iterations);
            int refined = 0;
            for (int q = 0; q < run->flags.size(); ++q) {
                if (run->flags(q) == 0) continue;
                ++refined;
                const QString n = run->names.value(q);
                const bool moment = n.startsWith(QLatin1String("M1r"));
                const double expected = moment ? kTrueMoment(QStringLiteral("xyz").indexOf(n.right(1))) : data.scale;
                EXPECT_GT(r.errors(q), 0.0) << n.toStdString();
                EXPECT_NEAR(r.values(q), expected, 3 * r.errors(q)) << n.toStdString() << "\n" << said.toStdString();
            }
            EXPECT_EQ(refined, 4);
            EXPECT_NEAR(r.reducedChi2, 1.0, 0.5) << said.toStdString();
        }
        EXPECT_GT(restarted, 0); // the starts of the matrices' false minima are among them
    }
}

// The magnetic peaks of a Pearson VII function take the exponent eta + etaMag: a start that makes it 1/2 or
// below (no peak exists there) is refused naming both, and one above 1/2 is not.
TEST(FitRunRecovery, AMagneticPearsonExponentOfHalfOrBelowIsRefusedNamingItsTerms)
{
    const refit::SyntheticPattern data = refit::readPattern(QStringLiteral("refit_fe_o.txt"));
    for (const double etaMag : {-0.6, 1.0}) {
        SCOPED_TRACE(etaMag);
        auto working = fitrundata::ferromagnet(kTrueMoment);
        working->sites[0]->momentRefine.setZero();
        SpaceGroupSymbols p1;
        p1.getGenerators(QStringLiteral("P1"));
        working->operators = p1.operators;
        auto pattern = refit::patternOf(data, working.get(), data.cell);
        ASSERT_NE(pattern, nullptr);
        pattern->magneticContribution[0] = true;
        pattern->peakFunctionMag[0] = 6;
        pattern->eta[0] = 1.0;
        pattern->etaMag[0] = etaMag;
        pattern->phaseFlags[0] = std::vector<int>(pattern->phaseFlags[0].size(), 0);
        pattern->phaseFlags[0][30] = 1;
        PowderFit fit;
        ASSERT_NO_FATAL_FAILURE(fitPowderAlone(working.get(), pattern.get(), &fit));
        const fitresults& r = fit.r;
        const QString& said = fit.said;
        const bool refused = etaMag + 1.0 <= 0.5;
        EXPECT_EQ(r.end == FitEnd::Refused, refused) << fitEndText(r.end).toStdString() << said.toStdString();
        EXPECT_EQ(said.contains(QLatin1String("eta + etaMag, the exponent of the magnetic Pearson VII peaks, would be 0.4")),
                  refused)
            << said.toStdString();
    }
}

// A magnetic Pearson VII exponent eta + etaMag + 100 (X + Xmag) / 2theta + 1000 (Y + Ymag) / 2theta^2 that
// falls to 1/2 or below at low angles through Xmag or Ymag: the refusal names the magnetic peak and the
// magnetic terms (each nuclear one with its increment), not the nuclear function's.
TEST(FitRunRecovery, AMagneticPearsonExponentBelowHalfThroughXOrYIsRefusedNamingTheMagneticTerms)
{
    const refit::SyntheticPattern data = refit::readPattern(QStringLiteral("refit_fe_o.txt"));
    struct Case
    {
        int slot; // refined, from `start`
        double start;
        const char* term;
    } cases[] = {{31, -0.2, "Xmag = -0.2"}, {32, -0.5, "Ymag = -0.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        auto working = fitrundata::ferromagnet(kTrueMoment);
        working->sites[0]->momentRefine.setZero();
        SpaceGroupSymbols p1;
        p1.getGenerators(QStringLiteral("P1"));
        working->operators = p1.operators;
        auto pattern = refit::patternOf(data, working.get(), data.cell);
        ASSERT_NE(pattern, nullptr);
        pattern->magneticContribution[0] = true;
        pattern->peakFunction[0] = 0; // Gaussian nuclear peaks, always defined
        pattern->peakFunctionMag[0] = 6;
        pattern->eta[0] = 1.0;
        pattern->etaMag[0] = 0.0;
        (pattern.get()->*powderslots::kSlots[c.slot])[0] = c.start;
        pattern->phaseFlags[0] = std::vector<int>(pattern->phaseFlags[0].size(), 0);
        pattern->phaseFlags[0][std::size_t(c.slot)] = 1;
        PowderFit fit;
        ASSERT_NO_FATAL_FAILURE(fitPowderAlone(working.get(), pattern.get(), &fit));
        const fitresults& r = fit.r;
        const QString& said = fit.said;
        EXPECT_FALSE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString();
        for (const char* part : {"the Pearson VII exponent is not above 1/2", "(a magnetic peak)", "eta = 1",
                                 "etaMag = 0", "X = 0", "Xmag = ", "Y = 0", "Ymag = ", "dU = ", c.term})
            EXPECT_TRUE(said.contains(QLatin1String(part))) << part << "\n" << said.toStdString();
    }
}

namespace {

// Integrated intensities of the satellites H -+ k (h 0..2, k -2..2, l 0..1) of one iron (Fe3+, B) whose
// moment's first harmonic is m (components along the edges of an orthogonal cell): F_M = p <j0> exp(-B s^2)
// m (its conjugate at H + k; the intensity is the same), |M_perp|^2 against Q, 0.2 % noise. A direct sum.
Dataset satelliteIntensities(const Eigen::Vector3cd& m, const Eigen::Vector3d& edges, const Eigen::Vector3d& k,
                             double B, unsigned seed)
{
    using V = Eigen::Vector3d;
    using cd = std::complex<double>;
    const double p = 0.2695420113693928;
    // <j0> of Fe3+ (International Tables).
    const auto j0 = [](double s) {
        const double s2 = s * s;
        return 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) - 0.0314 * std::exp(-0.3496 * s2) +
               0.0044;
    };
    Dataset set;
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0, 1);
    for (int h = 0; h <= 2; ++h)
        for (int kk = -2; kk <= 2; ++kk)
            for (int l = 0; l <= 1; ++l)
                for (int sign : {-1, 1}) {
                    const V q = V(h, kk, l) + sign * k;
                    const V Q = q.cwiseQuotient(edges);
                    const double s = Q.norm() / 2;
                    const Eigen::Vector3cd M = p * j0(s) * std::exp(-B * s * s) *
                                               (sign < 0 ? m : Eigen::Vector3cd(m.conjugate()));
                    const V e = Q.normalized();
                    const Eigen::Vector3cd perp = M - (e.cast<cd>().dot(M)) * e.cast<cd>();
                    const double I = perp.squaredNorm();
                    if (I < 1e-3) continue;
                    Rawdata r;
                    r.h = h;
                    r.k = kk;
                    r.l = l;
                    r.kCode = sign > 0 ? 1 : 2; // H + k, H - k of the first arm
                    r.wavelength = 1.2;
                    r.verticalAxis = fitrundata::verticalFor(V(h, kk, l));
                    r.polarization = 1.0;
                    r.dI = 0.002 * I;
                    r.I = I + r.dI * gauss(rng);
                    set.push_back(r);
                }
    return set;
}

// The phase's one iron (Fe3+, B 0.3) at position with the moment (re, im), the parts listed refined, scale 1.
void setMomentSite(MagMode& phase, const Eigen::Vector3d& position, const Eigen::Vector3d& re,
                   const Eigen::Vector3d& im, const std::vector<int>& refined)
{
    phase.spaceGroup = QStringLiteral("P1");
    phase.centringLetter = QStringLiteral("P");
    phase.shelXtype = QStringLiteral("isotropic");
    hkltest::addMagneticAtom(phase, hkltest::elementAtom("MFE3", position, 1.0, 0.3), Eigen::Vector3cd::Zero());
    AtomInfo& site = *phase.sites[0];
    site.momentReal = re;
    site.momentImag = im;
    site.momentRefine.setZero();
    for (int r : refined)
        site.momentRefine(r) = 1;
    phase.scale = {1.0};
    phase.lambdaHalf = {0.0};
    phase.volumeFraction = 1.0;
    phase.calcMoment(0);
}

} // namespace

// A phase whose moments follow its own operator table with k = (0, 0, 1/4) and a phase factor: the 4-fold
// about c times exp(2 pi i/4) keeps the iron at the origin only on the complex line alpha (1, i, 0). Integrated
// intensities of satellites H -+ k made by a direct sum (F_M = p <j0> exp(-B s^2) m at H - k, its conjugate
// moment at H + k, M_perp against Q), the real part of m_x refined from a moment off the line: the site's
// rows keep the moment on the line throughout, the refinement reaches the truth within 3 esd, and Apply's
// projection then leaves the refined moment as it is, without a word.
TEST(FitRunRecovery, AMomentOfAnOperatorTableWithAPhaseFactorStaysOnItsSite)
{
    using V = Eigen::Vector3d;
    using cd = std::complex<double>;
    const double a = 5.0, c = 6.0, B = 0.3;
    const V k(0, 0, 0.25);
    const cd alpha(1.5, 0.4);
    const Eigen::Vector3cd truth = alpha * Eigen::Vector3cd(1, cd(0, 1), 0);
    const auto makePhase = [&](const V& re, const V& im) {
        auto phase = std::make_unique<MagMode>();
        phase->setCell(a, a, c, 90, 90, 90);
        phase->propagationVector = k;
        phase->propagationVectorStar = {k};
        phase->numberOfIrreps = 1;
        Eigen::Matrix3d four;
        four << 0, -1, 0, 1, 0, 0, 0, 0, 1;
        phase->operatorRotations = {Eigen::Matrix3d::Identity(), four};
        phase->operatorTranslations = {V::Zero(), V::Zero()};
        phase->operatorMomentMatrices = {Eigen::Matrix3d::Identity(), four};
        phase->operatorPhases = {0.0, 0.25};
        setMomentSite(*phase, V::Zero(), re, im, {0}); // Re m_x
        return phase;
    };
    ASSERT_TRUE(sitesymmetry::momentsFollowOperatorTable(*makePhase(V::Zero(), V::Zero())));

    const Dataset set = satelliteIntensities(truth, V(a, a, c), k, B, 92);
    ASSERT_GE(set.size(), 30u);

    // Off the line: m_z and the imaginary parts as the site does not allow them. The rows keep Re m_x and
    // Re m_y free (Im m_x = -Re m_y, Im m_y = Re m_x); Re m_y, which fixes the phase of alpha that
    // intensities cannot see, is held at the truth's.
    auto working = makePhase(V(1.0, truth[1].real(), 0.5), V(0.2, 0.8, -0.3));
    const fitrun::Input in = inputFor(*working, set, false);
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    CountingMonitor monitor;
    const fitresults r = fitrun::execute(*run, &monitor);
    EXPECT_EQ(r.end, FitEnd::Converged) << monitor.plain.join('\n').toStdString();
    ASSERT_TRUE(fitrun::goodResult(r));
    ASSERT_TRUE(fitrun::writeBack(*run, r, {working.get()}, {}, &why)) << why.toStdString();
    EXPECT_NEAR(r.reducedChi2, 1.0, 0.6);
    const AtomInfo& site = *working->sites[0];
    const int base = working->nuclearParameterCount;
    const double e = r.errors(base);
    EXPECT_GT(e, 0.0);
    EXPECT_NEAR(site.momentReal[0], truth[0].real(), 3 * e);
    // On the line alpha (1, i, 0), alpha = Re m_x + i Im m_x.
    const cd refined(site.momentReal[0], site.momentImag[0]);
    const Eigen::Vector3cd line = refined * Eigen::Vector3cd(1, cd(0, 1), 0);
    EXPECT_LT((site.momentReal - line.real()).cwiseAbs().maxCoeff(), 1e-9) << site.momentReal.transpose();
    EXPECT_LT((site.momentImag - line.imag()).cwiseAbs().maxCoeff(), 1e-9) << site.momentImag.transpose();
    const V re = site.momentReal, im = site.momentImag;
    const QStringList said = sitesymmetry::symmetriseMoments(*working);
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    EXPECT_LT((working->sites[0]->momentReal - re).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((working->sites[0]->momentImag - im).cwiseAbs().maxCoeff(), 1e-12);
}

// A phase of the superspace group P-1.1(a,b,g)0 (k = (0, 0, 0.3)), the iron at the centre of inversion
// (1/4, 1/4, 1/4), where the inversion reverses x4: the first harmonic is m = exp(2 pi i k.x) v, v real.
// Intensities of satellites by a direct sum, the real parts refined from a moment off what the site allows:
// the rows tie the imaginary parts to them, the refinement reaches the truth within 3 esd and ends on the
// site, and Apply's projection leaves it without a word.
TEST(FitRunRecovery, AMomentOfASuperspaceGroupStaysOnItsSite)
{
    using V = Eigen::Vector3d;
    static MagneticSpaceGroups magnetic;
    MagneticSuperSpaceGroups table(QStringLiteral(QUORVEX_FIT_TEST_DATA "/../../core/tables/data/ssg_small.txt"));
    table.magneticSpaceGroups = &magnetic;
    const V k(0, 0, 0.3), x(0.25, 0.25, 0.25), v(1.5, 1, 0.5);
    const double phi = 2 * M_PI * k.dot(x);
    const Eigen::Vector3cd truth = std::exp(std::complex<double>(0, phi)) * v.cast<std::complex<double>>();
    auto working = std::make_unique<MagMode>();
    working->setCell(5, 6, 7, 90, 90, 90);
    setMomentSite(*working, x, V(1.0, 0.7, 0.9), V(0.5, -0.3, 0.2), {0, 1, 2});
    working->useMSSG = true;
    working->magneticSuperSpaceGroup =
        table.getMSSG(QStringLiteral("2.1.1.1.m4.1"), Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    working->propagationVector = k;
    working->propagationVectorStar = {k};
    ASSERT_TRUE(sitesymmetry::momentsFollowSuperspaceGroup(*working));

    const Dataset set = satelliteIntensities(truth, V(5, 6, 7), k, 0.3, 93);
    ASSERT_GE(set.size(), 30u);
    const fitrun::Input in = inputFor(*working, set, false);
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    CountingMonitor monitor;
    const fitresults r = fitrun::execute(*run, &monitor);
    EXPECT_EQ(r.end, FitEnd::Converged) << monitor.plain.join('\n').toStdString();
    ASSERT_TRUE(fitrun::goodResult(r));
    ASSERT_TRUE(fitrun::writeBack(*run, r, {working.get()}, {}, &why)) << why.toStdString();
    EXPECT_NEAR(r.reducedChi2, 1.0, 0.6);
    const AtomInfo& site = *working->sites[0];
    const int base = working->nuclearParameterCount;
    // The intensities see v up to its sign.
    const double sign = site.momentReal.dot(truth.real()) < 0 ? -1 : 1;
    for (int c = 0; c < 3; ++c) {
        const double e = r.errors(base + c);
        EXPECT_GT(e, 0.0) << c;
        EXPECT_NEAR(sign * site.momentReal[c], truth[c].real(), 3 * e) << c;
    }
    // exp(2 pi i k.x) times a real vector.
    EXPECT_LT((site.momentImag - std::tan(phi) * site.momentReal).cwiseAbs().maxCoeff(), 1e-9)
        << site.momentReal.transpose() << " / " << site.momentImag.transpose();
    const V re = site.momentReal, im = site.momentImag;
    const QStringList said = sitesymmetry::symmetriseMoments(*working);
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    EXPECT_LT((working->sites[0]->momentReal - re).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((working->sites[0]->momentImag - im).cwiseAbs().maxCoeff(), 1e-12);
}

// Ratios no moment gives (those of h + k + l odd inverted, as if their field had been reversed): every start
// ends at one best minimum, far above the uncertainties; the run keeps it and says that the model or the
// uncertainties do not describe the data, never that it reached a minimum of its own.
TEST(FitRunRecovery, FlippingRatiosThatNoMomentGivesEndAtOneMinimumAndSaySo)
{
    Dataset set = fitrundata::independent("fr");
    for (Rawdata r : fitrundata::independent("frodd")) {
        r.R = 1.0 / r.R;
        r.dR *= r.R * r.R;
        set.push_back(r);
    }
    std::vector<Eigen::Vector3d> ends;
    for (const Eigen::Vector3d& start :
         {Eigen::Vector3d(3 * kTrueMoment), Eigen::Vector3d(99.99, 99.99, 99.99),
          Eigen::Vector3d(0.4, 0.2, 0.5)}) {
        auto working = fitrundata::ferromagnet(start);
        working->extinctionX = fitrundata::kTrueExtinction;
        QString why;
        auto run = fitrun::prepare(inputFor(*working, set, true), &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        EXPECT_TRUE(fitrun::goodResult(r)) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("do not describe the flipping ratios")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("false minimum of"))) << said.toStdString();
        // The word goes with the result (its summary), not only the log.
        EXPECT_TRUE(r.endMessage.contains(
                        QLatin1String("lies far above what the uncertainties allow at a minimum")) &&
                    r.endMessage.contains(QLatin1String("do not describe the flipping ratios")))
            << r.endMessage.toStdString();
        EXPECT_GT(r.reducedChi2, 1e4);
        const int b = run->phases[0]->nuclearParameterCount;
        ends.push_back(r.values.segment<3>(b));
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ends.back()(c), ends.front()(c), 3 * r.errors(b + c)) << c;
    }
}

// Polarisation matrices and intensities with uncertainties three times too small: chi-squared stays far
// above them at the truth. Started from 0, reversed, far off or at a box's end, every run keeps the truth
// within 3 esd and says that the model or the uncertainties do not describe the data, although the run from
// the moment reversed, another fit of the matrices, ends in a minimum of its own.
TEST(FitRunRecovery, PolarisationAndIntensitiesWithTooSmallUncertaintiesKeepTheTruthAndSaySo)
{
    Dataset ints = fitrundata::independent("int"), pols = fitrundata::independent("snp");
    for (Rawdata& r : ints)
        r.dI /= 3;
    for (Rawdata& r : pols)
        r.dpol /= 3;
    const Eigen::Vector3d starts[] = {Eigen::Vector3d::Zero(), -kTrueMoment, 3 * kTrueMoment,
                                      Eigen::Vector3d(-99.99, 0, 0)};
    for (const Eigen::Vector3d& start : starts) {
        SCOPED_TRACE(start.transpose());
        auto working = fitrundata::ferromagnet(start);
        working->extinctionX = fitrundata::kTrueExtinction;
        fitrun::Input in = inputFor(*working, ints, false);
        in.polSets = {pols};
        in.weights = {0.5, 0.5, 0};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        ASSERT_TRUE(fitrun::goodResult(r)) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("do not describe the polarisation matrices and intensities")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("false minimum of"))) << said.toStdString();
        EXPECT_TRUE(
            r.endMessage.contains(QLatin1String("lies far above what the uncertainties allow at")) &&
            r.endMessage.contains(QLatin1String("do not describe the polarisation matrices and intensities")))
            << r.endMessage.toStdString();
        EXPECT_GT(r.reducedChi2, 5.0);
        const int b = run->phases[0]->nuclearParameterCount;
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(r.errors(b + c), 0.0);
            EXPECT_NEAR(r.values(b + c), kTrueMoment(c), 3 * r.errors(b + c)) << c;
        }
    }
}

// Single-crystal values started beyond a ridge of the independent data (the odd reflections' N = b_Fe occ - b_O
// passes 0 at occupancy 0.61; a B of 50 leaves the iron next to no scattering): each run ends converged in a
// false minimum on its own side (occupancy near 0.05, B near 57), far above the uncertainties, and the result
// is kept; its end message, the log and the result's summary say that the reduced chi-squared lies far above
// what the uncertainties allow and name the value, never the scale, in whose false minimum it may have
// stopped.
TEST(FitRunRecovery, SingleCrystalFalseMinimaFarAboveAreSaidWithTheResult)
{
    enum Kind { Intensities, AcrossPoles, Polarimetry };
    struct Case
    {
        const char* name;
        Kind kind;
        double startOccupancy, startB; // of the iron; the one off the truth (1, 0.3) is refined
        const char* value;             // its name
        double truth;
        const char* data; // what the message says the model may not describe
    };
    const Case cases[] = {
        {"occupancy from 0 in intensities, with the scale", Intensities, 0.0, 0.3, "A1occ", 1.0,
         "the intensities"},
        {"occupancy from 0 in flipping ratios across poles", AcrossPoles, 0.0, 0.3, "A1occ", 1.0,
         "the flipping ratios"},
        {"B from 50 in flipping ratios across poles", AcrossPoles, 1.0, 50.0, "A1B", 0.3,
         "the flipping ratios"},
        {"occupancy from 0 in polarimetry", Polarimetry, 0.0, 0.3, "A1occ", 1.0, "the polarisation matrices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset set = fitrundata::independent(c.kind == Intensities   ? "int"
                                              : c.kind == Polarimetry ? "snp"
                                                                      : "fr");
        if (c.kind == AcrossPoles)
            for (const Rawdata& odd : fitrundata::independent("frodd"))
                set.push_back(odd);
        auto working = fitrundata::ferromagnet(kTrueMoment);
        working->sites[0]->momentRefine.setZero();
        working->extinctionX = c.kind == Polarimetry ? 0.0 : fitrundata::kTrueExtinction;
        AtomInfo& iron = *working->sites[0];
        iron.occupancy = c.startOccupancy;
        iron.occRefine = c.startOccupancy != 1.0 ? 1 : 0;
        iron.B = c.startB;
        iron.BRefine = c.startB != 0.3 ? 1 : 0;
        if (c.kind == Intensities) working->scaleRefine = {1};
        fitrun::Input in = inputFor(*working, set, c.kind == AcrossPoles);
        if (c.kind == Polarimetry) polarimetryOnly(in, set);
        in.refineNuclear = true;
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        ASSERT_TRUE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
        EXPECT_EQ(r.end, FitEnd::Converged) << said.toStdString();
        const int q = int(run->names.indexOf(QLatin1String(c.value)));
        ASSERT_GE(q, 0);
        ASSERT_NE(run->flags(q), 0);
        // The premise: the run stays in a false minimum, far from the truth and far above the uncertainties.
        EXPECT_GT(std::abs(r.values(q) - c.truth), 5 * r.errors(q)) << r.values(q);
        EXPECT_GT(r.reducedChi2, 100.0);
        const QString line =
            QStringLiteral("lies far above what the uncertainties allow: the refinement may have "
                           "stopped in a false minimum of %1, or the model may not describe %2.")
                .arg(QLatin1String(c.value), QLatin1String(c.data));
        EXPECT_TRUE(r.endMessage.contains(line)) << r.endMessage.toStdString();
        EXPECT_FALSE(r.endMessage.contains(QLatin1String("scale"))) << r.endMessage.toStdString();
        EXPECT_TRUE(!r.endMessage.isEmpty() && said.contains(r.endMessage)) << said.toStdString();
        // The result's summary, as the fit window and the batch log write it.
        fitreport::Summary summary;
        summary.end = r.end;
        summary.held = r.heldAtLimit;
        summary.reducedChi2 = r.reducedChi2;
        summary.warning = r.endMessage;
        const QString shown = fitreport::summaryText(summary);
        EXPECT_TRUE(shown.contains(line)) << shown.toStdString();
    }
}

// The independent ferromagnet's moment (1.8, -0.9, 2.6) given two other ways and refined from off the truth
// against the polarisation matrices and the flipping ratios of make_single_crystal.py:
//  - in spherical coordinates (r, theta from c, phi from a in the ab plane; the cell is orthogonal, so the
//    truth is r = |m|, theta = acos(m_z / r), phi = atan2(m_y, m_x) in degrees), from r 1.5 times too large
//    and the direction turned by 60 degrees;
//  - by the coefficients of the basis vectors (1, 1, 0), (1, -1, 0) and (0, 0, 2), whose truth is
//    ((m_x + m_y) / 2, (m_x - m_y) / 2, m_z / 2), from (1, 0.5, 0.5).
// Each ends converged within 3 esd of the truth with chi2_r near 1 (the angles as the spin table shows them),
// and the moment written back is the truth's. In flipping ratios with those of h + k + l odd, spherical
// starts far out end between the poles first and are restarted.
TEST(FitRunRecovery, SphericalAndBasisVectorMomentsReachTheTruth)
{
    using V = Eigen::Vector3d;
    constexpr double degree = M_PI / 180;
    const V m0 = kTrueMoment;
    const double r0 = m0.norm();
    const V spherical0(r0, std::acos(m0.z() / r0) / degree, std::atan2(m0.y(), m0.x()) / degree);
    Eigen::Matrix3d basis; // rows
    basis << 1, 1, 0, 1, -1, 0, 0, 0, 2;
    const V coefficients0((m0.x() + m0.y()) / 2, (m0.x() - m0.y()) / 2, m0.z() / 2);
    ASSERT_LT((basis.transpose() * coefficients0 - m0).norm(), 1e-12);
    const V axis = m0.cross(V::UnitZ()).normalized();
    const V turned = Eigen::AngleAxisd(60 * degree, axis) * (1.5 * m0);

    enum Form { Spherical, BasisVectors };
    struct Case
    {
        const char* name;
        Form form;
        bool polarimetry;
        V start; // components, or coefficients
        bool acrossPoles = false; // the flipping ratios with those of h + k + l odd
        bool restarts = false;    // the first run ends in a false minimum and a restart is kept
    };
    const V farTurned = Eigen::AngleAxisd(120 * degree, axis) * m0;
    const Case cases[] = {
        {"spherical coordinates in polarimetry", Spherical, true, turned},
        {"spherical coordinates in flipping ratios", Spherical, false, turned},
        // Ends far above the uncertainties: restarted from r = 0 and from the moment reversed (-r).
        {"spherical coordinates turned by 120 degrees in flipping ratios across poles", Spherical, false, farTurned,
         true},
        // Far out the first run ends between the poles, far above the uncertainties: the restarts from the
        // moment at 0 (a modulus of 0 leaves the angles no derivative) and from the moment reversed (a
        // negative modulus, which gave no moment at all) reach the truth.
        {"spherical coordinates from (50, 50, 50) in flipping ratios across poles", Spherical, false,
         V::Constant(50), true, true},
        {"spherical coordinates from (-50, -50, -50) in flipping ratios across poles", Spherical, false,
         V::Constant(-50), true, true},
        {"spherical coordinates from (50, -50, 50) in flipping ratios across poles", Spherical, false,
         V(50, -50, 50), true, true},
        {"basis vectors in polarimetry", BasisVectors, true, V(1, 0.5, 0.5)},
        {"basis vectors in flipping ratios", BasisVectors, false, V(1, 0.5, 0.5)},
        {"basis vectors from 0 in flipping ratios across poles", BasisVectors, false, V::Zero(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto working = fitrundata::ferromagnet(c.start);
        if (c.form == Spherical) {
            working->sphericalCoordinates = true;
        } else {
            working->useBasisVectors = true;
            Eigen::MatrixXd B = Eigen::MatrixXd::Zero(3, 6);
            B.leftCols(3) = basis;
            working->basisVectors = {B};
        }
        working->calcMoment(0);
        working->extinctionX = fitrundata::kTrueExtinction;
        Dataset set = fitrundata::independent(c.polarimetry ? "snp" : "fr");
        if (c.acrossPoles)
            for (const Rawdata& odd : fitrundata::independent("frodd"))
                set.push_back(odd);
        fitrun::Input in = inputFor(*working, set, !c.polarimetry);
        if (c.polarimetry) polarimetryOnly(in, set);
        in.refineNuclear = false;
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        ASSERT_TRUE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
        EXPECT_EQ(r.end, FitEnd::Converged) << said.toStdString();
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.5) << said.toStdString();
        EXPECT_EQ(said.contains(QLatin1String("Kept the run from the")), c.restarts) << said.toStdString();
        // A spherical restart "from 0" starts the modulus at 0.01 muB, where the angles have a derivative,
        // and the log says so.
        if (c.form == Spherical && said.contains(QLatin1String("Restart"))) {
            EXPECT_TRUE(
                said.contains(QStringLiteral("Restarting from the moment at a modulus of 0.01 \u00b5B")) &&
                said.contains(QStringLiteral("Restarted from the moment at a modulus of 0.01 \u00b5B: ")))
                << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("the moment at 0"))) << said.toStdString();
        }
        const int b = run->phases[0]->nuclearParameterCount;
        const V truth = c.form == Spherical ? spherical0 : coefficients0;
        int refined = 0;
        for (int q = 0; q < run->flags.size(); ++q) {
            if (run->flags(q) == 0) continue;
            ++refined;
            ASSERT_TRUE(q >= b && q < b + 3) << run->names.value(q).toStdString();
            const double e = r.errors(q);
            EXPECT_GT(e, 0.0) << run->names.value(q).toStdString();
            // Angles as the spin table shows them: theta in [0, 180], phi in [-180, 180].
            EXPECT_NEAR(r.values(q), truth[q - b], 3 * e) << run->names.value(q).toStdString() << "\n" << said.toStdString();
        }
        EXPECT_EQ(refined, 3);
        ASSERT_TRUE(fitrun::writeBack(*run, r, {working.get()}, {}, &why)) << why.toStdString();
        const AtomInfo& site = *working->sites[0];
        const V moment = site.moment.real();
        EXPECT_LT((moment - m0).norm(), 0.05) << moment.transpose();
    }
}

// Values started beyond their range on the independent data of make_single_crystal.py, where the data lead
// them further out: the occupancy from -1 (the matrices and ratios take it below 0) and B from its box's
// upper end (the iron scatters nothing, and B runs on upwards). The model holds each at the end of its range
// and the run is kept as a held end, as every held run is, never as converged or as an iteration limit
// alone: its end message, the log and the result's summary say once that the value is held, at which value,
// and that the iteration limit was reached where the run reached it; no far-above line and no "still
// moving" names the held value, which is fixed there (uncertainty 0).
TEST(FitRunRecovery, AValueHeldAtItsRangesEndEndsHeldNamingItsValueAndTheIterationLimit)
{
    enum Kind { Intensities, FlippingRatios, Polarimetry };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* value; // the value started beyond its range
        double start;
        const char* at; // where it is held
        int limit;      // the run's iteration limit
    };
    const Case cases[] = {
        {"occupancy from -1 in polarimetry", Polarimetry, "A1occ", -1.0, "0", 50},
        {"occupancy from -1 in polarimetry, two iterations", Polarimetry, "A1occ", -1.0, "0", 2},
        {"occupancy from -1 in flipping ratios", FlippingRatios, "A1occ", -1.0, "0", 50},
        {"occupancy from -1 in flipping ratios, two iterations", FlippingRatios, "A1occ", -1.0, "0", 2},
        {"occupancy from -1 in intensities, one iteration", Intensities, "A1occ", -1.0, "0", 1},
        {"B from its box's upper end in intensities", Intensities, "A1B", 999.999, "999.999", 50},
        {"B from its box's upper end in polarimetry", Polarimetry, "A1B", 999.999, "999.999", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset set = fitrundata::independent(c.kind == Intensities   ? "int"
                                              : c.kind == Polarimetry ? "snp"
                                                                      : "fr");
        auto working = fitrundata::ferromagnet(kTrueMoment);
        working->sites[0]->momentRefine.setZero();
        working->extinctionX = c.kind == Polarimetry ? 0.0 : fitrundata::kTrueExtinction;
        AtomInfo& iron = *working->sites[0];
        const bool occupancy = QLatin1String(c.value) == QLatin1String("A1occ");
        (occupancy ? iron.occupancy : iron.B) = c.start;
        (occupancy ? iron.occRefine : iron.BRefine) = 1;
        fitrun::Input in = inputFor(*working, set, c.kind == FlippingRatios);
        if (c.kind == Polarimetry) polarimetryOnly(in, set);
        in.refineNuclear = true;
        in.maxIterations = c.limit;
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        CountingMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const QString said = log.plain.join(QString());
        const QString name = QLatin1String(c.value);
        const int q = int(run->names.indexOf(name));
        ASSERT_GE(q, 0);
        // Kept, as every held end is, and held where the range ends.
        ASSERT_TRUE(fitrun::goodResult(r)) << fitEndText(r.end).toStdString() << "\n" << said.toStdString();
        EXPECT_EQ(r.end, FitEnd::HeldAtLimit) << fitEndText(r.end).toStdString() << "\n"
                                              << said.toStdString();
        EXPECT_EQ(r.heldAtLimit, QStringList{name});
        EXPECT_EQ(r.values(q), QString::fromLatin1(c.at).toDouble());
        EXPECT_EQ(r.errors(q), 0.0);
        // The limit was reached where the run took as many steps as it allows.
        const bool limit = r.iterations >= c.limit;
        if (c.limit <= 2) {
            EXPECT_TRUE(limit) << r.iterations;
        }
        EXPECT_EQ(r.reachedIterationLimit, limit) << r.iterations;
        const QString held =
            QStringLiteral("%1 held at the end of its range (%1 = %2)").arg(name, QLatin1String(c.at));
        fitreport::Summary summary; // as the fit window and the batch log write it
        summary.end = r.end;
        summary.iterations = r.iterations;
        summary.held = r.heldAtLimit;
        summary.heldAt = r.heldAt;
        summary.iterationLimit = r.reachedIterationLimit;
        summary.reducedChi2 = r.reducedChi2;
        summary.warning = r.endMessage;
        const QString shown = fitreport::summaryText(summary);
        for (const QString& text : {r.endMessage, shown}) {
            EXPECT_EQ(text.count(held), 1) << text.toStdString();
            EXPECT_EQ(text.contains(QLatin1String("iteration limit")), limit) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("far above"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("still moving"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("Fit converged"))) << text.toStdString();
        }
        EXPECT_TRUE(said.contains(r.endMessage)) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("far above"))) << said.toStdString();
        EXPECT_FALSE(said.contains(name + QLatin1String(" still moving"))) << said.toStdString();
    }
}
