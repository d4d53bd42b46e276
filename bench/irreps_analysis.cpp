// The whole representation analysis of a phase, as the irreps window builds it when it opens: the
// largest little groups (48 elements) with a magnetic site of 16 or 24 atoms.
#include <benchmark/benchmark.h>

#include "model/irreps.h"
#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"

namespace {
void analysis(benchmark::State& state, const char* symbol, Eigen::Vector3d k, Eigen::Vector3d site)
{
    SpaceGroupSymbols sg;
    sg.getGenerators(symbol);
    MagMode phase;
    phase.spaceGroup = symbol;
    phase.centringLetter = QString(symbol[0]);
    phase.operators = sg.operators;
    phase.propagationVector = k;
    phase.sites.push_back(new AtomInfo("Fe", site, 9.45, 0, 1, 0.3));
    phase.magneticSites = {0};
    phase.rebuildCell = true;
    phase.gencell();
    for (auto _ : state) {
        Irreps ir(phase.spaceGroup, phase.centringLetter, phase.operators, phase.propagationVector,
                  phase.sites, phase.cellAtoms, phase.magneticSites);
        benchmark::DoNotOptimize(ir.basisVectors.size());
    }
}

void Fd3mPyrochloreAtKZero(benchmark::State& state)
{
    analysis(state, "Fd-3m_OC2", Eigen::Vector3d::Zero(), Eigen::Vector3d(0.5, 0.5, 0.5));
}
void Ia3dGarnetAtH(benchmark::State& state)
{
    analysis(state, "Ia-3d", Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(0.125, 0, 0.25));
}
} // namespace

BENCHMARK(Fd3mPyrochloreAtKZero)->Unit(benchmark::kMillisecond);
BENCHMARK(Ia3dGarnetAtH)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
