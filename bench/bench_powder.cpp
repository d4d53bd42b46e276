// The calculated powder pattern is the innermost step of every refinement: a 10,000-point pattern with
// 2,000 reflections, per profile family, and the intensity partition that follows a fit.

#include "../tests/core/model/powder_test_helpers.h"
#include "model/powderpattern.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {
PowderPattern makePattern(int profile)
{
    PowderPattern p(10.0, 109.99, 0.01); // 10,000 points
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.peakProfileRange = 15;
    appendPhaseEntry(p, profile);
    p.u[0] = 0.02;
    p.v[0] = -0.02;
    p.w[0] = 0.02;
    p.eta[0] = 0.3;
    p.X[0] = 0.02;
    p.Y[0] = 0.01;
    p.S_L[0] = 0.02;
    p.D_L[0] = 0.02;
    p.A1[0] = 0.05;
    p.asymmetryLimit[0] = 60.0;
    for (int i = 0; i < 2000; ++i)
        p.nuclearReflections[0].push_back(reflectionAt(11.0 + 0.0485 * i, 1.5, 10.0 + i % 13, 1 + i % 24));
    p.backgroundX = {10.0, 110.0};
    p.backgroundCounts = {50.0, 40.0};
    p.calcBackground();
    return p;
}

void BM_CalcPattern(benchmark::State& state)
{
    PowderPattern p = makePattern(int(state.range(0)));
    for (auto _ : state) {
        p.calcPattern();
        benchmark::DoNotOptimize(p.yCalc.data());
    }
    state.SetLabel(state.range(0) == 5   ? "pseudo-Voigt"
                   : state.range(0) == 7 ? "TCH + axial divergence"
                                         : "Gaussian");
}
BENCHMARK(BM_CalcPattern)->Arg(0)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_CalcIobs(benchmark::State& state)
{
    PowderPattern p = makePattern(5);
    p.calcPattern();
    p.y = p.yCalc;
    for (int i = 0; i < p.y.size(); ++i)
        p.sigma[i] = std::sqrt(p.y[i]);
    for (auto _ : state) {
        p.calcIobs();
        benchmark::DoNotOptimize(p.nuclearReflections[0][0].Iobs);
    }
}
BENCHMARK(BM_CalcIobs)->Unit(benchmark::kMillisecond);
} // namespace
