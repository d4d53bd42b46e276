// One evaluation of a typed linear combination of form factors, as the manager runs it on every keystroke:
// the parse and checks, the <j0> fit and the X-ray fit over the 101-point grid.
#include "app/formfactors/lincombi.h"

#include <benchmark/benchmark.h>

static void LinearCombinationMagnetic(benchmark::State& state)
{
    const QString text = QStringLiteral("0.3*MCo2 + 0.7*MFe2");
    for (auto _ : state) {
        const lincombi::Result r = lincombi::evaluate(lincombi::parse(text));
        benchmark::DoNotOptimize(r.j0);
        benchmark::DoNotOptimize(r.xray);
    }
}
BENCHMARK(LinearCombinationMagnetic)->Unit(benchmark::kMicrosecond);

static void LinearCombinationParseOnly(benchmark::State& state)
{
    const QString text = QStringLiteral("0.2*MCo2 + 0.3*MFe2 + 0.5*MNi2");
    for (auto _ : state)
        benchmark::DoNotOptimize(lincombi::parse(text).accepted);
}
BENCHMARK(LinearCombinationParseOnly);
