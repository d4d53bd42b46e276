// Generation runs on every edit of the space-group field, the absence test once per reflection.
#include <benchmark/benchmark.h>

#include "symmetry/spacegroupsymbols.h"

static void BM_GenerateLargestGroup(benchmark::State& state)
{
    SpaceGroupSymbols g;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.getGenerators(QStringLiteral("Fm-3m")));
}
BENCHMARK(BM_GenerateLargestGroup);

static void BM_AbsenceTestLargestGroup(benchmark::State& state)
{
    SpaceGroupSymbols g;
    g.getGenerators(QStringLiteral("Fd-3m_OC2"));
    int h = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.isForbidden(h % 7, 3, 5));
        ++h;
    }
}
BENCHMARK(BM_AbsenceTestLargestGroup);
