// One batch pass: 50 patterns of 3,000 points made from the model, each refined with five free
// parameters (cell, overall B, peak width, scale, zero shift), chained from the pattern before.
#include <benchmark/benchmark.h>

#include <cmath>

#include "batch/batch_run.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

namespace {

// Times one chained batch fit over synthetic patterns. The phase made here stays owned by the
// benchmark, since the pattern and the phase list hold bare pointers to it. One template pattern
// receives the parameters and the flags, its copies get a stepped cell and observations computed
// from their own profile, and the run then works on fresh copies of those.
std::unique_ptr<MagMode> cscl()
{
    return csclPhase();
}

void BM_BatchPass(benchmark::State& state)
{
    auto phase = cscl();
    std::vector<MagMode*> phases{phase.get()};
    // From 20 to 79.98 in steps of 0.02 is 2,999 intervals, hence 3,000 points.
    PowderPattern model(20.0, 80.0 - 0.02, 0.02);
    model.source = "neutron";
    model.lambda = model.lambda2 = 1.5;
    model.ratio = 0.0;
    appendPhaseEntry(model, 0);
    model.a[0] = model.b[0] = model.c[0] = 4.12;
    model.w[0] = 0.05;
    model.Bov[0] = 0.3;
    model.phases = phases;
    model.scale = 2.0;
    model.backgroundType = 0;
    model.backgroundCounts.clear();
    model.backgroundX.clear();
    model.phaseFlags[0][0] = 1; // a
    model.phaseFlags[0][6] = 1; // overall B
    model.phaseFlags[0][9] = 1; // w
    model.patternFlags = {0, 1, 0, 0, 1}; // zero shift, scale
    model.initReflections();
    const batchfit::BatchVector v = batchfit::batchVector(phases, model, false);
    batchfit::PatternSeries made;
    for (int k = 0; k < 50; ++k) {
        auto p = std::make_unique<PowderPattern>(model);
        // The cell grows from 4.11 to 4.1345 over the series and equals the template's 4.12 at k =
        // 20.
        p->a[0] = p->b[0] = p->c[0] = 4.11 + 0.0005 * k;
        p->calcReflections();
        p->calcMu();
        p->calcBackground();
        p->calcPattern();
        for (int i = 0; i < p->x.size(); ++i) {
            // The added 1 keeps sigma above zero where no peak reaches: a calculated 0 becomes y =
            // 1 with sigma = 1.
            p->y[i] = p->yCalc[i] + 1.0;
            p->sigma[i] = std::sqrt(p->y[i]);
        }
        p->yVec = Eigen::Map<const Eigen::VectorXd>(p->y.constData(), p->y.size());
        p->sigmaVec = Eigen::Map<const Eigen::VectorXd>(p->sigma.constData(), p->sigma.size());
        made.append(std::move(p));
    }
    for (auto _ : state) {
        // The fit may alter its patterns, so it gets copies, made while the clock is stopped, and
        // the series in made stays as generated.
        state.PauseTiming();
        batchfit::PatternSeries series;
        for (int k = 0; k < made.size(); ++k)
            series.append(std::make_unique<PowderPattern>(made.pattern(k)));
        batchfit::BatchRun run(phases, v, Eigen::MatrixXd(0, 5), batchfit::RunSettings{});
        state.ResumeTiming();
        benchmark::DoNotOptimize(run.run(series, nullptr));
    }
}
BENCHMARK(BM_BatchPass)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
