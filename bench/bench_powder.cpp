// The calculated powder pattern is the innermost step of every refinement: a 10,000-point pattern with
// 2,000 reflections, per profile family, and the intensity partition that follows a fit.

#include "powderpattern.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {
PowderPattern makePattern(int profile)
{
    PowderPattern p(10.0, 109.99, 0.01); // 10,000 points
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.peakProfileRange = 15;
    for (std::vector<double>* v : p.perPhaseParameters())
        v->push_back(0.0);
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
    p.prefVector.push_back(Eigen::Vector3d(0, 0, 1));
    p.prefVectorMag.push_back(Eigen::Vector3d(0, 0, 1));
    p.peakFunction.push_back(profile);
    p.peakFunctionMag.push_back(profile);
    p.prefFunction.push_back(-1);
    p.prefFunctionMag.push_back(-1);
    p.absModel.push_back(-1);
    p.nuclearReflections.emplace_back();
    p.magneticReflections.emplace_back();
    for (int i = 0; i < 2000; ++i) {
        const double tt = 11.0 + 0.0485 * i;
        const double d = 1.5 / (2.0 * std::sin(tt / 2.0 * 3.141592653589793 / 180.0));
        PowderPattern::Reflection r(i % 7, i % 5, i % 3, Eigen::Vector3d::Zero(), 1, tt, d, 10.0 + i % 13, -1,
                                    QString(), 1 + i % 24);
        r.lambda = 1.5;
        p.nuclearReflections[0].push_back(r);
    }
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
