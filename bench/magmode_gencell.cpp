// Nuclear cell regeneration in place, as the refinement runs it for every phase at every evaluation.
#include <benchmark/benchmark.h>

#include "cubic_point_group.h"
#include "model/magmode.h"

namespace {

std::vector<Symmetry_operator> cubicOperators()
{
    std::vector<Symmetry_operator> ops;
    for (const Eigen::Matrix3d& r : cubicPointGroup())
        ops.push_back(Symmetry_operator(r, Eigen::Vector3d::Zero(), 1));
    return ops;
}

void InPlaceCellOf48GeneralAtoms(benchmark::State& state)
{
    MagMode phase;
    phase.operators = cubicOperators();
    const int sites = static_cast<int>(state.range(0));
    for (int i = 0; i < sites; ++i)
        phase.sites.push_back(
            new AtomInfo("FE", Eigen::Vector3d(0.11 + 0.01 * i, 0.23, 0.37), 9.45, 0, 1, 0.3));
    phase.rebuildCell = true;
    phase.gencell();
    phase.rebuildCell = false;
    for (auto _ : state) {
        phase.gencell();
        benchmark::DoNotOptimize(phase.cellAtoms.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(phase.cellAtoms.size()));
}
BENCHMARK(InPlaceCellOf48GeneralAtoms)->Arg(1)->Arg(4);

} // namespace
