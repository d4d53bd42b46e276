// The powder panel's costly paths on a 5,000-point two-phase pattern: one edit round trip (links, the
// recalculation with new reflections, the plot data and its index window) and the recovery of a stored
// Le Bail fit.

#include "../tests/core/model/hkl_test_helpers.h"
#include "../tests/core/model/powder_test_helpers.h"
#include "fit/pattern_panel_calc.h"
#include "model/powderpattern_links.h"
#include "symmetry/spacegroupsymbols.h"

#include <benchmark/benchmark.h>

namespace {

// The patterns hold raw pointers to the phases, so the phases must live as long as they do.
// Members are destroyed in reverse order, which makes the phases go last.
struct Model
{
    std::vector<std::unique_ptr<MagMode>> phases;
    PowderPattern first{10.0, 109.98, 0.02}, pattern{10.0, 109.98, 0.02}; // 5,000 points each
};

std::unique_ptr<Model> makeModel()
{
    auto m = std::make_unique<Model>();
    for (double a : {4.1, 5.3}) {
        auto p = hkltest::makePhase(a, a, a);
        hkltest::addCellAtom(*p, hkltest::elementAtom("O", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.5));
        SpaceGroupSymbols sg;
        sg.getGenerators("Pm-3m");
        p->spaceGroup = QStringLiteral("Pm-3m");
        p->operators = sg.operators;
        p->setCenteringLabel();
        p->crystalSystem = QStringLiteral("cubic");
        m->phases.push_back(std::move(p));
    }
    for (PowderPattern* p : {&m->first, &m->pattern}) {
        p->source = QStringLiteral("neutron");
        // Equal wavelengths with a ratio of 0 describe a single line.
        p->lambda = p->lambda2 = 1.5;
        p->ratio = 0.0;
        for (const auto& ph : m->phases) {
            p->phases.push_back(ph.get());
            // The entry has to be appended before the back() assignments, which then write to the
            // phase just added and not to the one before it.
            appendPhaseEntry(*p, 5);
            p->a.back() = p->b.back() = p->c.back() = ph->a;
            p->u.back() = 0.05;
            p->w.back() = 0.05;
            p->eta.back() = 0.3;
        }
        for (int i = 0; i < p->x.size(); ++i) {
            // The squared sine keeps the counts between 100 and 150.
            p->y[i] = 100.0 + 50.0 * std::sin(0.1 * i) * std::sin(0.1 * i);
            p->sigma[i] = 10.0;
        }
        // Taken after the loop, so that the Eigen vectors hold the filled values of y and sigma.
        p->yVec = Eigen::Map<const Eigen::VectorXd>(p->y.constData(), p->y.size());
        p->sigmaVec = Eigen::Map<const Eigen::VectorXd>(p->sigma.constData(), p->sigma.size());
        p->backgroundX = {10, 60, 110};
        p->backgroundCounts = {100, 100, 100};
        p->backgroundFlags = {0, 0, 0};
    }
    m->pattern.patternConstraints[QStringLiteral("scale")] = 0;
    m->pattern.phaseConstraints[1][QStringLiteral("profile (nuclear)")] = qMakePair(0, 1);
    // Only the first pattern is calculated here; the second is left uncalculated for the
    // benchmarks.
    patternpanel::doPatternSequence(m->first, true);
    return m;
}

void BM_EditRoundTrip(benchmark::State& state)
{
    auto m = makeModel();
    std::vector<PowderPattern*> list{&m->first, &m->pattern};
    double a = 4.1;
    QVector<double> x, y;
    for (auto _ : state) {
        // The length climbs from 4.1 in steps of 0.001 and returns to 4.1 once it has passed 4.2.
        // It therefore differs from the previous pass every time, and no pass repeats the cell
        // just calculated.
        a = a > 4.2 ? 4.1 : a + 0.001; // an edit of a cell length
        m->pattern.a[0] = a;
        // Links are applied before the recalculation so that it works with the linked values; the
        // plot window and displayed points are then taken from its result.
        patternlinks::applyPatternLinks(list, true);
        patternpanel::doPatternSequence(m->pattern, true);
        const patternpanel::IndexWindow w = patternpanel::plotIndexWindow(m->pattern, 20, 80);
        patternpanel::displayed(m->pattern, m->pattern.calcX, m->pattern.yCalc, &x, &y);
        benchmark::DoNotOptimize(w.ymax);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_EditRoundTrip)->Unit(benchmark::kMillisecond);

void BM_LeBailRecovery(benchmark::State& state)
{
    auto m = makeModel();
    PowderPattern& p = m->pattern;
    // One entry for each of the two phases.
    p.nuclearContributionType = {QStringLiteral("LeBail"), QStringLiteral("LeBail")};
    patternpanel::updateContributionSummary(p);
    // The stored χ²: the value ten cycles reach.
    PowderPattern probe(p);
    // A χ² is never negative, so no cycle can reach this value. The callback returns true for its
    // first nine calls and false on the tenth.
    probe.chiSquare = -1e300;
    patternpanel::recoverLeBail(probe, [n = 0](int) mutable { return ++n < 10; });
    const double stored = probe.chiSquare;
    for (auto _ : state) {
        // Each pass recovers a fresh copy, so it starts from the same unrecovered pattern and not
        // from the previous result. The copying is part of the measured time.
        PowderPattern copy(p);
        copy.chiSquare = stored;
        benchmark::DoNotOptimize(patternpanel::recoverLeBail(copy, {}));
    }
}
BENCHMARK(BM_LeBailRecovery)->Unit(benchmark::kMillisecond);

} // namespace
