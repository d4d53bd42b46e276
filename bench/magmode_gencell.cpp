// Nuclear cell regeneration in place, as the refinement runs it for every phase at every evaluation. The
// per_atom counter is the time per generated atom; it should not grow with the size of the cell.
#include <benchmark/benchmark.h>

#include "cubic_cell_sites.h"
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

void InPlaceCell(benchmark::State& state)
{
    MagMode phase;
    phase.operators = cubicOperators();
    phase.a = phase.b = phase.c = 8.0;
    phase.alpha = phase.beta = phase.gamma = 90.0;
    for (const Eigen::Vector3d& r : cubicCellSites(static_cast<int>(state.range(0))))
        phase.sites.push_back(new AtomInfo("FE", r, 9.45, 0, 1, 0.3));
    phase.rebuildCell = true;
    phase.gencell();
    phase.rebuildCell = false;
    const size_t atoms = phase.cellAtoms.size();
    if (atoms != static_cast<size_t>(state.range(0))) state.SkipWithError("unexpected number of atoms");
    for (auto _ : state) {
        phase.gencell();
        benchmark::DoNotOptimize(phase.cellAtoms.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(atoms));
    state.counters["per_atom"] =
        benchmark::Counter(static_cast<double>(atoms),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(InPlaceCell)->Arg(48)->Arg(192)->Arg(744)->Unit(benchmark::kMicrosecond);

} // namespace
