// Powder refinements whose reflection list must change on the way: patterns summed by cctbx
// (data/make_refit_patterns.py, every reflection of the structure wherever its centre lies, Gaussian
// peaks of known width, Poisson noise) refined from cells off the truth through the run the Fit button
// makes. The fit ends at the truth only if it lists the reflections the refined cell brings into the
// range and those centred just past its end whose tails lie in the data.
#include "fit/fit_run.h"
#include "tests/fit/support/refit_pattern.h"

#include <gtest/gtest.h>

using namespace refit;

namespace {

// The run the Fit button makes, written back into the phase and pattern; the list then made at the
// refined values, as the pattern window shows it. `at` is the first phase parameter's place.
void refineAndWriteBack(MagMode& phase, PowderPattern& p, fitresults& r, int& at)
{
    fitrun::Input in;
    in.phases = {&phase};
    in.patterns = {&p};
    in.weights = {0, 0, 1};
    QString why;
    auto run = fitrun::prepare(in, &why);
    ASSERT_NE(run, nullptr) << why.toStdString();
    QuietMonitor log;
    r = fitrun::execute(*run, &log);
    ASSERT_TRUE(fitrun::goodResult(r));
    ASSERT_TRUE(fitrun::writeBack(*run, r, {&phase}, {&p}, &why)) << why.toStdString();
    at = run->phaseParameters;
    p.updateReflections();
    p.calcReflections();
}

// A reflection centred within absolute + relative · edge of each edge position.
void expectListedAt(const PowderPattern& p, const std::vector<double>& edges, double absolute, double relative)
{
    for (double edge : edges) {
        bool listed = false;
        for (const PowderPattern::Reflection& refl : p.nuclearReflections[0])
            listed = listed || std::fabs(refl.position - edge) < absolute + relative * edge;
        EXPECT_TRUE(listed) << "no reflection at " << edge;
    }
}

} // namespace

TEST(FitRunReflectionList, RefinedCellsReachTheTruthWithEveryReflectionThatReachesTheData)
{
    struct Case
    {
        const char* file;
        double start[3]; // relative to the true cell
    };
    const Case cases[] = {
        {"refit_lamno3.txt", {0.995, 0.995, 0.995}}, // misses the last reflections below 150°
        {"refit_lamno3.txt", {1.004, 0.995, 0.997}},
        {"refit_lamno3.txt", {1.0, 1.0, 1.0}},
        {"refit_nacl.txt", {1.0, 1.0, 1.0}}, // (0 6 2) 0.09° past the last point
        {"refit_nacl.txt", {0.9985, 0.9985, 0.9985}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.start[0]) + " " +
                     std::to_string(c.start[1]) + " " + std::to_string(c.start[2]));
        const SyntheticPattern s = readPattern(QString::fromLatin1(c.file));
        ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
        ASSERT_FALSE(s.edges.empty());
        auto phase = phaseOf(s);
        const double start[3] = {s.cell[0] * c.start[0], s.cell[1] * c.start[1], s.cell[2] * c.start[2]};
        auto p = patternOf(s, phase.get(), start);
        ASSERT_NE(p, nullptr);

        fitresults r;
        int at = 0;
        ASSERT_NO_FATAL_FAILURE(refineAndWriteBack(*phase, *p, r, at));
        EXPECT_NEAR(p->a[0], s.cell[0], 2 * r.errors(at));
        EXPECT_NEAR(p->b[0], s.cell[1], 2 * r.errors(at + (p->b[0] == p->a[0] ? 0 : 1)));
        EXPECT_NEAR(p->c[0], s.cell[2], 2 * r.errors(at + (p->c[0] == p->a[0] ? 0 : 2)));
        EXPECT_NEAR(p->scale, s.scale, 3 * r.errors(at + 45 + 4));
        // About 2000 to 3000 points: chi² per degree of freedom within a few of its spreads of 1.
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);

        // The refined pattern lists the reflections at the end of the range.
        expectListedAt(*p, s.edges, 0.01, 0.0);
    }
}

// The list taken from candidates made with a margin changes nothing in a refinement: from 0.5 % low (the
// cell carries the last reflections near 150° in) and from mixed offsets, the values, esds and χ², and the
// list at the refined cell, equal those of the same refinement with the list walked in full at every step.
TEST(FitRunReflectionList, AListWithAMarginRefinesAsAListWalkedInFullAtEveryStep)
{
    const SyntheticPattern s = readPattern(QStringLiteral("refit_lamno3.txt"));
    ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
    const double starts[2][3] = {{0.995, 0.995, 0.995}, {1.004, 0.995, 0.997}};
    for (const double* offsets : starts) {
        SCOPED_TRACE(std::to_string(offsets[0]) + " " + std::to_string(offsets[1]) + " " + std::to_string(offsets[2]));
        const double start[3] = {s.cell[0] * offsets[0], s.cell[1] * offsets[1], s.cell[2] * offsets[2]};
        fitresults results[2];
        std::vector<PowderPattern::Reflection> lists[2];
        for (int full = 0; full < 2; ++full) {
            auto phase = phaseOf(s);
            auto p = patternOf(s, phase.get(), start);
            ASSERT_NE(p, nullptr);
            p->listFromMargin = full == 0;
            int at = 0;
            ASSERT_NO_FATAL_FAILURE(refineAndWriteBack(*phase, *p, results[full], at));
            lists[full] = p->nuclearReflections[0];
        }
        ASSERT_EQ(lists[0].size(), lists[1].size());
        for (std::size_t i = 0; i < lists[1].size(); ++i) {
            EXPECT_EQ(lists[0][i].label, lists[1][i].label);
            EXPECT_NEAR(lists[0][i].position, lists[1][i].position, 1e-9);
        }
        const fitresults &margin = results[0], &full = results[1];
        EXPECT_EQ(margin.iterations, full.iterations);
        EXPECT_NEAR(margin.chi2, full.chi2, 1e-9 * full.chi2);
        ASSERT_EQ(margin.values.size(), full.values.size());
        for (Eigen::Index i = 0; i < full.values.size(); ++i) {
            EXPECT_NEAR(margin.values(i), full.values(i), 1e-9 * std::max(1.0, std::fabs(full.values(i)))) << i;
            EXPECT_NEAR(margin.errors(i), full.errors(i), 1e-6 * std::max(1e-12, std::fabs(full.errors(i)))) << i;
        }
    }
}

// On a time-of-flight bank: NaCl summed by cctbx with back-to-back exponentials convolved with a Gaussian
// (difc, zero and widths known, 3110-14060 µs), (2 8 4), (9 1 1) and (3 7 5) centred just below the first point and
// (2 0 0) just past the last. a refined from 0.4 % low and 0.3 % high ends at the truth with the reflections
// at both ends listed.
TEST(FitRunReflectionList, TimeOfFlightCellsReachTheTruthWithTheReflectionsAtBothEnds)
{
    const SyntheticPattern s = readPattern(QStringLiteral("refit_nacl_tof.txt"));
    ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
    ASSERT_TRUE(s.tof);
    ASSERT_GE(s.edges.size(), 3u);
    for (double offset : {0.996, 1.003}) {
        SCOPED_TRACE("a from " + std::to_string(offset));
        auto phase = phaseOf(s);
        const double start[3] = {s.cell[0] * offset, s.cell[1] * offset, s.cell[2] * offset};
        auto p = patternOf(s, phase.get(), start);
        ASSERT_NE(p, nullptr);
        fitresults r;
        int at = 0;
        ASSERT_NO_FATAL_FAILURE(refineAndWriteBack(*phase, *p, r, at));
        EXPECT_NEAR(p->a[0], s.cell[0], 2 * r.errors(at));
        EXPECT_NEAR(p->scale, s.scale, 3 * r.errors(at + 45 + 4));
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);

        expectListedAt(*p, s.edges, 0.0, 1e-4);
    }
}

namespace {

struct TextMonitor : QuietMonitor
{
    QString text;
    void insertPlainText(const QString& t) override { text += t; }
};

} // namespace

// Starts that put the calculated peaks several widths from the observed ones end in a false minimum of the
// peak positions; the run restarts from where the two patterns match best and reaches the truth.
TEST(FitRunPeakCapture, StartsSeveralWidthsOffRestartWhereThePeaksMatchAndReachTheTruth)
{
    struct Case
    {
        const char* name;
        const char* file;
        int own; // the pattern's own value k (1 zero, 2 difc), -1: the cell edge
        double start;
    };
    const Case cases[] = {
        {"zero from 0.6 degrees, the truth 0.05", "refit_nacl_zero.txt", 1, 0.6},
        {"zero from -0.6 degrees", "refit_nacl_zero.txt", 1, -0.6},
        {"cell edge 1.5 % large", "refit_nacl_zero.txt", -1, 5.6402 * 1.015},
        // On this bank difc 1 % off still reaches the truth by itself.
        {"time-of-flight zero from 150 us, the truth 8", "refit_nacl_tof_sharp.txt", 1, 150.0},
        {"difc 2 % large", "refit_nacl_tof_sharp.txt", 2, 5100.0},
        {"difc 2 % small", "refit_nacl_tof_sharp.txt", 2, 4900.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticPattern s = readPattern(QString::fromLatin1(c.file));
        ASSERT_GT(s.x.size(), 100) << "reference pattern missing or damaged";
        auto phase = phaseOf(s);
        const double edge = c.own < 0 ? c.start : s.cell[0], start[3] = {edge, edge, edge};
        auto p = patternOf(s, phase.get(), start);
        ASSERT_NE(p, nullptr);
        if (c.own >= 0) {
            p->phaseFlags[0][0] = 0;
            p->patternFlags[std::size_t(c.own)] = 1;
            (c.own == 1 ? p->delta0 : p->deltaX) = c.start;
            p->initReflections();
            p->calcReflections();
            p->calcPattern();
        }
        fitrun::Input in;
        in.phases = {phase.get()};
        in.patterns = {p.get()};
        in.weights = {0, 0, 1};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        TextMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        const std::string said = log.text.toStdString();
        if (!fitrun::goodResult(r)) {
            ADD_FAILURE() << fitEndText(r.end).toStdString() << "\n" << said;
            continue;
        }
        EXPECT_NE(said.find("where the peaks match"), std::string::npos) << said;
        const int at = run->phaseParameters, q = c.own < 0 ? at : at + 45 + c.own;
        const double truth = c.own < 0 ? s.cell[0] : c.own == 1 ? s.zero : s.difc;
        EXPECT_GT(r.errors(q), 0.0);
        EXPECT_NEAR(r.values(q), truth, 3 * r.errors(q)) << said;
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1) << said;
    }
}
