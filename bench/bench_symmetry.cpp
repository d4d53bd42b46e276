#include "symmetry/rotmats.h"
#include "symmetry/symmetry_operator.h"

#include <benchmark/benchmark.h>

namespace {

// Building an operation computes all its texts; space-group generation builds hundreds of them.
void BM_ConstructFromRows(benchmark::State& state)
{
    const QStringList rows = {"-y+1/4", "x+3/4", "z+1/4"};
    for (auto _ : state) {
        Symmetry_operator op(rows, "xyz");
        benchmark::DoNotOptimize(op.symbol);
    }
}
BENCHMARK(BM_ConstructFromRows);

// Closing the largest conventional space group (Fm-3m, 192 operations) from its generators.
void BM_CloseFm3m(benchmark::State& state)
{
    std::vector<Symmetry_operator> generators{Symmetry_operator()};
    for (const char* t : {"-x -y z", "-x y -z", "z x y", "y x -z", "-x -y -z", "x y+1/2 z+1/2",
                          "x+1/2 y z+1/2", "x+1/2 y+1/2 z"}) {
        generators.emplace_back(QString(t).split(' '), "xyz");
    }
    for (auto _ : state) {
        auto group = createLittleGroup(generators);
        benchmark::DoNotOptimize(group.size());
    }
}
BENCHMARK(BM_CloseFm3m)->Unit(benchmark::kMillisecond);

// Pm-3m (48 operations, argument 384) or Fm-3m (192, argument 1536) in the 2x2x2 supercell. The list is
// already a group, so every product is looked up and none is new: this is the magnetic export closing a
// supercell phase's operation list, up to the largest list the closure accepts.
void BM_CloseCubicSupercell(benchmark::State& state)
{
    std::vector<Symmetry_operator> generators{Symmetry_operator()};
    for (const char* t : {"-x -y z", "-x y -z", "z x y", "y x -z", "-x -y -z"})
        generators.emplace_back(QString(t).split(' '), "xyz");
    if (state.range(0) == 1536) {
        for (const char* t : {"x y+1/2 z+1/2", "x+1/2 y z+1/2", "x+1/2 y+1/2 z"})
            generators.emplace_back(QString(t).split(' '), "xyz");
    }
    // In the doubled cell a translation t becomes t/2 and the old lattice vectors become halves.
    std::vector<Symmetry_operator> list;
    for (int s = 0; s < 8; ++s) {
        const Eigen::Vector3d shift(0.5 * (s & 1), 0.5 * ((s >> 1) & 1), 0.5 * ((s >> 2) & 1));
        for (const Symmetry_operator& o : createLittleGroup(generators))
            list.emplace_back(o.rotation, 0.5 * o.translation + shift, 1);
    }
    for (auto _ : state) {
        bool closed = false;
        auto group = createLittleGroup(list, &closed);
        benchmark::DoNotOptimize(group.size());
        if (!closed || group.size() != list.size() || list.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("the supercell list is not a closed group of the expected order");
    }
}
BENCHMARK(BM_CloseCubicSupercell)->Arg(384)->Arg(1536)->Unit(benchmark::kMillisecond);

} // namespace
