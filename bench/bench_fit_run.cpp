// The fit window's run without the window: one evaluation of 1,000 integrated intensities (the longest
// stretch without event processing when nothing is polled inside a step), one minimiser step with 30
// refined moment components over them (prepare, copies, the step), and one evaluation of a 5,000-point
// powder pattern of the same phase; a whole refinement of a small structure's powder pattern (LaMnO3,
// 2,801 points, a, b, c and the scale from a cell 0.5 % low), whose reflection list follows the cell:
// walked in full at every step, or taken from candidates made with a margin.

#include <benchmark/benchmark.h>

#include <memory>

#include "fit/fit_run.h"
#include "model/fit_monitor.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "powder_test_helpers.h"
#include "tables/elementtables.h"
#include "tests/fit/support/refit_pattern.h"

namespace {

// Ten Fe3+ sites in a P1 cell: 30 moment components.
std::unique_ptr<MagMode> tenSites()
{
    auto p = std::make_unique<MagMode>();
    p->setCell(7.1, 7.7, 8.3, 90, 90, 90);
    p->spaceGroup = QStringLiteral("P1");
    p->centringLetter = QStringLiteral("P");
    p->shelXtype = QStringLiteral("isotropic");
    const Element& fe = ElementTables::_table.at("MFE3");
    p->magneticCellAtoms.resize(p->magneticDomains.size());
    for (int s = 0; s < 10; ++s) {
        AtomInfo atom("MFE3", Eigen::Vector3d(0.13 * s, 0.29 * s, 0.07 * s), fe.scatteringLength.real(),
                      fe.scatteringLength.imag(), 1.0, 0.3);
        atom.j0Coefficients = fe.magneticFormFactor;
        atom.momentReal = Eigen::Vector3d(1.0 + 0.1 * s, -0.5, 0.3 * s);
        atom.momentRefine.head<3>().setOnes();
        p->sites.push_back(new AtomInfo(atom));
        p->cellAtoms.push_back(new AtomInfo(atom));
        p->sites.back()->cellAtomEnd = s + 1;
        p->magneticSites.push_back(s);
        for (auto& list : p->magneticCellAtoms)
            list.push_back(new AtomInfo(atom));
        p->sites.back()->magneticCellAtomEnd = s + 1;
    }
    p->scale = {1.0};
    p->lambdaHalf = {0.0};
    p->volumeFraction = 1.0;
    for (int s = 0; s < 10; ++s)
        p->calcMoment(s);
    return p;
}

Dataset intensities(int count)
{
    Dataset out;
    for (int m = 1; int(out.size()) < count; ++m)
        for (int h = 0; h <= m && int(out.size()) < count; ++h)
            for (int k = 0; k <= m - h && int(out.size()) < count; ++k) {
                Rawdata r;
                r.h = h;
                r.k = k;
                r.l = m - h - k;
                r.wavelength = 1.2;
                r.I = 100.0 + m;
                r.dI = 5.0;
                out.push_back(r);
            }
    return out;
}

struct Quiet : FitMonitor
{
    void insertPlainText(const QString&) override {}
    void insertHtml(const QString&) override {}
    bool stopRequested() override { return false; }
    void keepAlive() override {}
};

void runWith(benchmark::State& state, bool refine)
{
    auto phase = tenSites();
    if (!refine)
        for (AtomInfo* a : phase->sites)
            a->momentRefine.setZero();
    fitrun::Input in;
    in.phases = {phase.get()};
    in.intSets = {intensities(1000)};
    in.weights = {0, 1, 0};
    in.maxIterations = 1;
    Quiet quiet;
    for (auto _ : state) {
        QString why;
        auto run = fitrun::prepare(in, &why);
        if (!run) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        const fitresults r = fitrun::execute(*run, &quiet);
        benchmark::DoNotOptimize(r.chi2);
    }
}

void BM_OneEvaluation1000Intensities(benchmark::State& state)
{
    runWith(state, false);
}
BENCHMARK(BM_OneEvaluation1000Intensities)->Unit(benchmark::kMillisecond);

void BM_OneStep30Parameters1000Intensities(benchmark::State& state)
{
    runWith(state, true);
}
BENCHMARK(BM_OneStep30Parameters1000Intensities)->Unit(benchmark::kMillisecond);

void BM_Pattern5000Points(benchmark::State& state)
{
    auto phase = tenSites();
    PowderPattern p(10.0, 110.0, 0.02);
    p.source = QStringLiteral("neutron");
    p.lambda = p.lambda2 = 1.5;
    p.ratio = 0.0;
    appendPhaseEntry(p, 0);
    p.a[0] = phase->a;
    p.b[0] = phase->b;
    p.c[0] = phase->c;
    p.alpha[0] = p.beta[0] = p.gamma[0] = 90;
    p.w[0] = 0.05;
    p.phases = {phase.get()};
    p.backgroundType = 0;
    p.backgroundCounts.clear();
    p.backgroundX.clear();
    p.initReflections();
    for (auto _ : state) {
        p.calcReflections();
        p.calcMu();
        p.calcBackground();
        p.calcPattern();
        benchmark::DoNotOptimize(p.yCalc.data());
    }
    state.counters["points"] = double(p.x.size());
}
BENCHMARK(BM_Pattern5000Points)->Unit(benchmark::kMillisecond);

} // namespace

// With the list walked in full at every change (state.range(0) 0) and from its candidates (1).
void BM_PowderFitLaMnO3(benchmark::State& state)
{
    const refit::SyntheticPattern s = refit::readPattern(QStringLiteral("refit_lamno3.txt"));
    if (s.x.size() < 100) {
        state.SkipWithError("refit_lamno3.txt missing");
        return;
    }
    const double start[3] = {0.995 * s.cell[0], 0.995 * s.cell[1], 0.995 * s.cell[2]};
    Quiet quiet;
    int iterations = 0, evaluations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto phase = refit::phaseOf(s);
        auto p = refit::patternOf(s, phase.get(), start);
        p->listFromMargin = state.range(0) == 1;
        fitrun::Input in;
        in.phases = {phase.get()};
        in.patterns = {p.get()};
        in.weights = {0, 0, 1};
        state.ResumeTiming();
        QString why;
        auto run = fitrun::prepare(in, &why);
        if (!run) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        const fitresults r = fitrun::execute(*run, &quiet);
        iterations = r.iterations;
        evaluations = r.nfev;
        benchmark::DoNotOptimize(r.chi2);
    }
    state.counters["iterations"] = iterations;
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_PowderFitLaMnO3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
