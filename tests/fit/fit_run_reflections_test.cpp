// Powder refinements whose reflection list must change on the way: patterns summed by cctbx
// (data/make_refit_patterns.py, every reflection of the structure wherever its centre lies, Gaussian
// peaks of known width, Poisson noise) refined from cells off the truth through the run the Fit button
// makes. The fit ends at the truth only if it lists the reflections the refined cell brings into the
// range and those centred just past its end whose tails lie in the data.
#include "fit/fit_run.h"
#include "tests/fit/support/refit_pattern.h"

#include <gtest/gtest.h>

using namespace refit;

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

        fitrun::Input in;
        in.phases = {phase.get()};
        in.patterns = {p.get()};
        in.weights = {0, 0, 1};
        QString why;
        auto run = fitrun::prepare(in, &why);
        ASSERT_NE(run, nullptr) << why.toStdString();
        QuietMonitor log;
        const fitresults r = fitrun::execute(*run, &log);
        ASSERT_TRUE(fitrun::goodResult(r));
        ASSERT_TRUE(fitrun::writeBack(*run, r, {phase.get()}, {p.get()}, &why)) << why.toStdString();
        const int at = run->phaseParameters;
        EXPECT_NEAR(p->a[0], s.cell[0], 2 * r.errors(at));
        EXPECT_NEAR(p->b[0], s.cell[1], 2 * r.errors(at + (p->b[0] == p->a[0] ? 0 : 1)));
        EXPECT_NEAR(p->c[0], s.cell[2], 2 * r.errors(at + (p->c[0] == p->a[0] ? 0 : 2)));
        EXPECT_NEAR(p->scale, s.scale, 3 * r.errors(at + 45 + 4));
        // About 2000 to 3000 points: chi² per degree of freedom within a few of its spreads of 1.
        EXPECT_NEAR(r.reducedChi2, 1.0, 0.1);

        // The refined pattern lists the reflections at the end of the range.
        p->updateReflections();
        p->calcReflections();
        for (double edge : s.edges) {
            bool listed = false;
            for (const PowderPattern::Reflection& refl : p->nuclearReflections[0])
                listed = listed || std::fabs(refl.position - edge) < 0.01;
            EXPECT_TRUE(listed) << "no reflection at " << edge;
        }
    }
}
