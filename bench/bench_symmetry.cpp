#include "rotmats.h"
#include "symmetry_operator.h"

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

} // namespace
