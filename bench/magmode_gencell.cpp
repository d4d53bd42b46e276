// Nuclear cell regeneration in place, as the refinement runs it for every phase at every evaluation. The
// per_atom counter is the time per generated atom; it should not grow with the size of the cell.
// A full rebuild of large Fm-3m cells (192 images a site), with the memory the cell holds and the peak of
// the first build per cell atom; one size per run gives a peak of its own (--benchmark_filter=.../12000).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "process_memory.h"
#include "cubic_cell_sites.h"
#include "cubic_point_group.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

namespace {

using processmemory::peakBytes;
using processmemory::residentBytes;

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


void RebuildFm3mCell(benchmark::State& state)
{
    MagMode phase;
    const Eigen::Vector3d centrings[4] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
    for (const Eigen::Vector3d& t : centrings)
        for (const Eigen::Matrix3d& r : cubicPointGroup())
            phase.operators.push_back(Symmetry_operator(r, t, 1));
    phase.a = phase.b = phase.c = 8.39;
    phase.alpha = phase.beta = phase.gamma = 90.0;
    const char* labels[] = {"O", "MG", "AL", "MFE3"};
    for (int i = 0; i < int(state.range(0)); ++i) {
        // Spread over the cell, none on a symmetry element.
        Eigen::Vector3d r(0.011 + 0.0031 * i, 0.023 + 0.0017 * i, 0.047 + 0.0023 * i);
        bringToCell(r);
        auto* site = new AtomInfo(labels[i % 4], r, 5.8, 0, 1, 0.3);
        site->j0Coefficients = Eigen::Matrix<double, 1, 7>::Constant(0.1);
        site->xrayCoefficients = Eigen::Matrix<double, 1, 9>::Constant(0.2);
        phase.sites.push_back(site);
    }
    phase.rebuildCell = true;
    const double before = residentBytes(), peakBefore = peakBytes();
    phase.gencell();
    const double held = residentBytes() - before, peak = peakBytes() - peakBefore;
    for (auto _ : state) {
        phase.gencell();
        benchmark::DoNotOptimize(phase.cellAtoms.data());
    }
    const double atoms = double(phase.cellAtoms.size());
    state.counters["cellAtoms"] = atoms;
    state.counters["held_per_cell_atom"] = atoms > 0 ? held / atoms : 0;
    state.counters["peak_per_cell_atom"] = atoms > 0 ? std::max(0.0, peak) / atoms : 0;
}
BENCHMARK(RebuildFm3mCell)->Arg(1000)->Arg(4000)->Arg(12000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
