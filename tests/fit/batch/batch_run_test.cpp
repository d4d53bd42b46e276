// The batch run over synthetic patterns made from a model: five patterns with known cells refine to
// them within their uncertainties, a sixth with a zero uncertainty is listed as not refined while the
// others finish, and Stop ends the series.
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

namespace {

struct Log : FitMonitor
{
    QStringList html, plain;
    int stopAfterSteps = -1; // -1: never
    int steps = 0;
    void insertPlainText(const QString& t) override { plain << t; }
    void insertHtml(const QString& t) override { html << t; }
    bool stopRequested() override { return stopAfterSteps >= 0 && steps >= stopAfterSteps; }
    void keepAlive() override { ++steps; }
};

std::unique_ptr<MagMode> cscl(double a)
{
    return csclPhase(a);
}

PowderPattern modelPattern(MagMode* phase)
{
    PowderPattern p(20.0, 90.0, 0.1);
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.a[0] = p.b[0] = p.c[0] = 4.12;
    p.w[0] = 0.05;
    p.phases = {phase};
    p.scale = 2.0;
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    p.backgroundX.clear();
    p.phaseFlags[0][0] = 1;   // a (b and c follow by the cubic tie)
    p.patternFlags = {0, 0, 0, 0, 1}; // scale
    return p;
}

// A copy of the model observing its own calculation with cell a, with noise.
std::unique_ptr<PowderPattern> observed(const PowderPattern& model, double a, double tsamp, unsigned seed)
{
    auto p = std::make_unique<PowderPattern>(model);
    p->a[0] = p->b[0] = p->c[0] = a;
    p->initReflections();
    p->calcReflections();
    p->calcMu();
    p->calcBackground();
    p->calcPattern();
    std::mt19937 gen(seed);
    for (int i = 0; i < p->x.size(); ++i) {
        const double s = std::sqrt(p->yCalc[i] + 1.0) * 0.2;
        p->sigma[i] = s;
        p->y[i] = p->yCalc[i] + std::normal_distribution<double>(0, s)(gen);
    }
    p->yVec = Eigen::Map<const Eigen::VectorXd>(p->y.constData(), p->y.size());
    p->sigmaVec = Eigen::Map<const Eigen::VectorXd>(p->sigma.constData(), p->sigma.size());
    p->Tsamp = tsamp;
    p->file = QString("/data/t%1.dat").arg(tsamp);
    p->a[0] = p->b[0] = p->c[0] = 4.12;
    return p;
}

// The model observing cells 4.116 and 4.122 A (Tsamp 1 and 2), with the noise of seeds `seed` and seed + 1;
// `reflections` lists each pattern's reflections, as a fresh read of the files does.
batchfit::PatternSeries twoCells(const PowderPattern& model, unsigned seed, bool reflections = false)
{
    batchfit::PatternSeries series;
    for (int k = 0; k < 2; ++k) {
        series.append(observed(model, 4.116 + 0.006 * k, k + 1, seed + unsigned(k)));
        if (!reflections) continue;
        series.pattern(k).initReflections();
        series.pattern(k).calcReflections();
    }
    return series;
}

} // namespace

TEST(BatchRun, SeriesRefinesToTheKnownCellsAndSkipsARefusedPattern)
{
    auto phase = cscl(4.12);
    std::vector<MagMode*> phases{phase.get()};
    PowderPattern model = modelPattern(phase.get());
    model.initReflections();
    const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
    ASSERT_EQ(v.flags.sum(), 2);
    EXPECT_DOUBLE_EQ(v.values(v.patternStart), 4.12);
    EXPECT_DOUBLE_EQ(v.values(v.patternStart + 45 + 4), 2.0);

    const double cells[] = {4.115, 4.118, 4.121, 4.124, 4.127};
    batchfit::PatternSeries series;
    for (int k = 0; k < 5; ++k) {
        series.append(observed(model, cells[k], 10.0 * (k + 1), 7u + unsigned(k)));
        if (k == 2) {
            auto bad = observed(model, 4.12, 25.0, 99u);
            bad->sigma[7] = 0.0; // refused by the engine
            bad->sigmaVec(7) = 0.0;
            series.append(std::move(bad));
        }
    }
    batchfit::RunSettings s;
    s.sortVariable = "Tsamp ascending";
    batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), s);
    Log log;
    EXPECT_EQ(run.run(series, &log), 5);
    ASSERT_EQ(series.size(), 6);
    int cell = 0;
    for (int k = 0; k < series.size(); ++k) {
        const batchfit::PatternResult& r = series.result(k);
        if (k == 3) {
            EXPECT_EQ(r.outcome, batchfit::Outcome::Failed);
            EXPECT_EQ(r.record.values.size(), 0);
            continue;
        }
        ASSERT_EQ(r.outcome, batchfit::Outcome::Converged) << k;
        const int a = v.patternStart;
        EXPECT_NEAR(r.record.values(a), cells[cell], 3 * r.record.errors(a)) << k;
        EXPECT_GT(r.record.errors(a), 0.0);
        EXPECT_NEAR(r.record.values(a + 45 + 4), 2.0, 3 * r.record.errors(a + 45 + 4));
        EXPECT_EQ(r.record.fileName, series.pattern(k).file);
        EXPECT_EQ(r.record.xLabel, "Tsamp ascending");
        ++cell;
    }
    EXPECT_TRUE(log.html.join("").contains("Fitting pattern 6 of 6"));
    EXPECT_TRUE(log.html.join("").contains("Pattern not refined"));
    EXPECT_EQ(series.refinedRecords().size(), 5u);
}

// A pattern whose data ask for a scale beyond its box's end (made at 2e7, the box ending at 1e7) ends with the
// scale held there, named in the log and not "converged"; its values stay for the person to keep. A ticked
// value that changes nothing (S1 of a Gaussian) has no uncertainty: the run fails, and the pattern is listed
// as not refined, its values not kept.
TEST(BatchRun, AHeldValueIsNamedAndAnUndeterminedOneIsNotKept)
{
    auto phase = cscl(4.12);
    std::vector<MagMode*> phases{phase.get()};
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "the scale held at its box's end" : "S1 that changes nothing");
        PowderPattern model = modelPattern(phase.get());
        if (held) model.scale = 2e7;
        else model.phaseFlags[0][14] = 1;
        model.initReflections();
        batchfit::PatternSeries series;
        series.append(observed(model, 4.12, 1, 5u));
        model.scale = 2.0;
        const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
        batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
        Log log;
        run.run(series, &log);
        const batchfit::PatternResult& r = series.result(0);
        const QString html = log.html.join(QString());
        EXPECT_FALSE(html.contains(QLatin1String("Fit converged"))) << html.toStdString();
        if (held) {
            ASSERT_TRUE(r.refined());
            EXPECT_EQ(r.fit.end, FitEnd::HeldAtLimit);
            EXPECT_EQ(r.fit.heldAtLimit, QStringList{QStringLiteral("scale")});
            EXPECT_TRUE(html.contains(QLatin1String("with scale held at the end of its range"))) << html.toStdString();
            EXPECT_EQ(r.record.values(v.patternStart + 45 + 4), settingranges::patternScale.hi);
        } else {
            EXPECT_EQ(r.outcome, batchfit::Outcome::Failed);
            EXPECT_EQ(r.record.values.size(), 0);
            EXPECT_TRUE(html.contains(QLatin1String("Pattern not refined"))) << html.toStdString();
        }
    }
}

// A pattern the run does not refine says which: refused before the run (a point with sigma 0), or failed
// during it (S1 of a Gaussian ticked, which changes nothing), each with the run's own reason.
TEST(BatchRun, APatternNotRefinedSaysWhetherItWasRefusedOrFailedAndWhy)
{
    struct Case
    {
        const char* name;
        bool zeroSigma, tickS1;
        const char* line; // the log's line of the pattern
        FitEnd end;
    } cases[] = {
        {"refused", true, false,
         "Pattern not refined: the refinement refused it: Powder pattern 1 has a point with an unusable "
         "uncertainty (point 8, sigma 0, not above 0): nothing refined!",
         FitEnd::Refused},
        {"failed", false, true, "Pattern not refined: the refinement failed: The refinement has no uncertainty for S1",
         FitEnd::Failed},
    };
    auto phase = cscl(4.12);
    std::vector<MagMode*> phases{phase.get()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PowderPattern model = modelPattern(phase.get());
        if (c.tickS1) model.phaseFlags[0][14] = 1;
        model.initReflections();
        batchfit::PatternSeries series;
        series.append(observed(model, 4.12, 1, 5u));
        if (c.zeroSigma) {
            series.pattern(0).sigma[7] = 0.0;
            series.pattern(0).sigmaVec(7) = 0.0;
        }
        const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
        batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
        Log log;
        EXPECT_EQ(run.run(series, &log), 0);
        const batchfit::PatternResult& r = series.result(0);
        EXPECT_EQ(r.outcome, batchfit::Outcome::Failed);
        EXPECT_EQ(r.fit.end, c.end);
        const QString html = log.html.join(QString());
        EXPECT_TRUE(html.contains(QLatin1String(c.line))) << html.toStdString();
        EXPECT_EQ(html.contains(QLatin1String("refused it")), c.end == FitEnd::Refused) << html.toStdString();
    }
}

TEST(BatchRun, StopEndsTheSeries)
{
    auto phase = cscl(4.12);
    std::vector<MagMode*> phases{phase.get()};
    PowderPattern model = modelPattern(phase.get());
    model.initReflections();
    const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
    batchfit::PatternSeries series;
    for (int k = 0; k < 3; ++k)
        series.append(observed(model, 4.115 + 0.005 * k, k + 1, 3u + unsigned(k)));
    batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
    Log log;
    log.stopAfterSteps = 1;
    run.run(series, &log);
    EXPECT_EQ(series.result(0).outcome, batchfit::Outcome::Stopped);
    EXPECT_EQ(series.result(1).outcome, batchfit::Outcome::NotRun);
    EXPECT_EQ(series.result(2).outcome, batchfit::Outcome::NotRun);
}

TEST(BatchRun, StoredRecordCalculatedAgainGivesItsChiSquare)
{
    auto phase = cscl(4.12);
    std::vector<MagMode*> phases{phase.get()};
    PowderPattern model = modelPattern(phase.get());
    model.initReflections();
    const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
    batchfit::PatternSeries series = twoCells(model, 11u);
    batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
    Log log;
    ASSERT_EQ(run.run(series, &log), 2);
    EXPECT_TRUE(log.html.join("").contains("Fit converged after"));
    EXPECT_TRUE(log.html.join("").contains(QString(QChar(0x03c7)) + "<sub>r</sub><sup>2</sup>  = "));
    EXPECT_TRUE(log.html.join("").contains("R<sub>F</sub> = "));
    EXPECT_FALSE(log.html.join("").contains("</sub> () =")); // every step line names its parameter
    EXPECT_TRUE(log.html.join("").contains("</sub> (a) ="));
    std::vector<ErrorPos> stored;
    for (int k = 0; k < 2; ++k) {
        ErrorPos e = series.result(k).record;
        e.chiSquare = e.reducedChiSquare = 0; // not kept by the sample file
        stored.push_back(e);
    }
    // Fresh patterns from the model, in the other order: each record meets its own pattern.
    batchfit::PatternSeries again;
    for (int k = 1; k >= 0; --k)
        again.append(observed(model, 4.116 + 0.006 * k, k + 1, 11u + unsigned(k)));
    for (int k = 0; k < 2; ++k) {
        again.pattern(k).initReflections();
        again.pattern(k).calcReflections();
    }
    Log log2;
    EXPECT_EQ(run.recalculate(again, stored, {1, 0}, &log2), 2);
    EXPECT_TRUE(log2.plain.join("").contains("Nothing to refine!"));
    for (int k = 0; k < 2; ++k) {
        const ErrorPos& was = series.result(1 - k).record;
        const ErrorPos& now = again.result(k).record;
        ASSERT_TRUE(again.result(k).refined());
        EXPECT_NEAR(now.chiSquare, was.chiSquare, 1e-6 * was.chiSquare) << k;
        EXPECT_NEAR(now.reducedChiSquare, was.reducedChiSquare, 1e-6 * was.reducedChiSquare) << k;
        EXPECT_EQ(now.values, was.values);
        EXPECT_EQ(now.errors, was.errors);
        ASSERT_EQ(now.RfPowder.size(), 1u);
        EXPECT_NEAR(now.RfPowder[0][0], was.RfPowder[0][0], 1e-6 + 1e-6 * was.RfPowder[0][0]);
    }
}

TEST(BatchRun, RefinedZeroOverallBMovesOffZero)
{
    auto phase = cscl(4.12);
    PowderPattern p = modelPattern(phase.get());
    Eigen::VectorXd start = Eigen::VectorXd::Zero(60);
    const int patternStart = 3;
    p.Bov[0] = 0.0;
    batchfit::guardOverallB(p, start, patternStart);
    EXPECT_EQ(p.Bov[0], 0.0); // not refined: stays
    EXPECT_EQ(start(patternStart + 6), 0.0);
    p.phaseFlags[0][6] = 1;
    batchfit::guardOverallB(p, start, patternStart);
    EXPECT_EQ(p.Bov[0], 1e-5);
    EXPECT_EQ(start(patternStart + 6), 1e-5);
    p.Bov[0] = 0.3;
    start(patternStart + 6) = 0.3;
    batchfit::guardOverallB(p, start, patternStart);
    EXPECT_EQ(p.Bov[0], 0.3);
    EXPECT_EQ(start(patternStart + 6), 0.3);
}

// The start vector carries the pattern's background as the fit window lays it out: the refinement writes
// these slots back into the pattern before every calculation, so zeros there would drop the background.
TEST(BatchRun, StartVectorCarriesTheBackgroundOfThePattern)
{
    auto phase = cscl(4.12);
    std::vector<MagMode*> phases{phase.get()};
    struct Case
    {
        int type;
        std::vector<double> background; // the slots after the five pattern values
    };
    const Case cases[] = {
        {0, {40.0, 55.0, 70.0}},                       // point counts
        {1, {45.0, 12.0, -3.0, 0.5, 0.0, 0.0, 0.25}}, // origin, six coefficients
    };
    for (const Case& c : cases) {
        PowderPattern model = modelPattern(phase.get());
        model.backgroundType = c.type;
        if (c.type == 0) {
            model.backgroundX = {25.0, 50.0, 85.0};
            model.backgroundCounts = QVector<double>(c.background.begin(), c.background.end());
        } else {
            model.origin = c.background[0];
            for (int k = 0; k < 6; ++k)
                model.polyCoefficients(k) = c.background[size_t(k) + 1];
        }
        model.initReflections();
        const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
        ASSERT_EQ(v.values.size(), v.patternStart + 45 + 5 + int(c.background.size())) << c.type;
        for (size_t k = 0; k < c.background.size(); ++k)
            EXPECT_EQ(v.values(v.patternStart + 45 + 5 + Eigen::Index(k)), c.background[k])
                << c.type << ' ' << k;
        EXPECT_DOUBLE_EQ(v.values(v.patternStart + 45 + 4), 2.0); // the scale as before
    }
}

// A ticked single-crystal scale enters no powder pattern: every refinement holds it at its value with one
// warning line, as the fit window does without intensity data; the records keep the tick, a stored record
// calculated again gives its run's reduced chi-square, and a scale that is all there is to refine leaves
// nothing to refine, and says why.
TEST(BatchRun, ATickedSingleCrystalScaleIsHeldAndSaidSo)
{
    auto phase = cscl(4.12);
    phase->scale = {0.8};
    phase->scaleRefine = {1};
    std::vector<MagMode*> phases{phase.get()};
    PowderPattern model = modelPattern(phase.get());
    model.initReflections();
    const batchfit::BatchVector v = batchfit::batchVector(phases, model, true);
    ASSERT_EQ(v.heldOut.size(), 1u);
    const int at = v.heldOut[0];
    EXPECT_EQ(v.flags(at), 1); // the tick stays
    EXPECT_EQ(v.workingFlags()(at), 0);
    const QString warning = "Warning: scale1 is not refined: powder patterns cannot determine it (each has its "
                            "own scale); it is held at 0.8.";
    EXPECT_EQ(v.notes, QStringList{warning});
    EXPECT_TRUE(batchfit::nothingFree(v).isEmpty());

    batchfit::PatternSeries series = twoCells(model, 21u);
    batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
    Log log;
    ASSERT_EQ(run.run(series, &log), 2);
    EXPECT_EQ(log.html.join("").count(warning), 1);
    EXPECT_FALSE(log.plain.join("").contains("Not refined, as the model takes them"));
    std::vector<ErrorPos> stored;
    for (int k = 0; k < 2; ++k) {
        const ErrorPos& r = series.result(k).record;
        ASSERT_EQ(series.result(k).outcome, batchfit::Outcome::Converged) << k;
        EXPECT_EQ(r.values(at), 0.8);
        EXPECT_EQ(r.errors(at), 0.0);
        EXPECT_EQ(r.refined, v.flags);
        const int a = v.patternStart;
        EXPECT_NEAR(r.values(a), 4.116 + 0.006 * k, 3 * r.errors(a));
        stored.push_back(r);
    }
    // Calculated again, each record's reduced chi-square counts the free parameters its run had.
    batchfit::PatternSeries again = twoCells(model, 21u, true);
    Log log2;
    EXPECT_EQ(run.recalculate(again, stored, {0, 1}, &log2), 2);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(again.result(k).record.reducedChiSquare, stored[std::size_t(k)].reducedChiSquare,
                    1e-6 * stored[std::size_t(k)].reducedChiSquare)
            << k;

    // Only the scale ticked: nothing to refine, and the pattern stays as it was.
    PowderPattern scaleOnly = modelPattern(phase.get());
    scaleOnly.phaseFlags[0][0] = 0;
    scaleOnly.patternFlags = {0, 0, 0, 0, 0};
    scaleOnly.initReflections();
    const batchfit::BatchVector none = batchfit::batchVector(phases, scaleOnly, true);
    const QString why = batchfit::nothingFree(none);
    EXPECT_TRUE(why.startsWith("Nothing to refine")) << why.toStdString();
    EXPECT_TRUE(why.contains(warning)) << why.toStdString();
    batchfit::PatternSeries one;
    one.append(observed(scaleOnly, 4.12, 1, 5u));
    batchfit::BatchRun idle(phases, none, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
    Log log3;
    EXPECT_EQ(idle.run(one, &log3), 0);
    EXPECT_EQ(one.result(0).outcome, batchfit::Outcome::NotRun);
    EXPECT_TRUE(log3.html.join("").contains("scale1 is not refined"));
}
