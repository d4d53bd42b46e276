// erfcx on a row of arguments against what it replaces in the time-of-flight Gaussian terms: the library's
// exp and erfc for every term.

#include "model/powderpattern_erfcx.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

std::vector<double> arguments(std::size_t n)
{
    // Spread over the range the terms meet near a peak, 0..60, with a few beyond.
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 60.0 * double((i * 2654435761u) % n) / double(n) + (i % 97 == 0 ? 100.0 : 0.0);
    return x;
}

void BM_ErfcxRow(benchmark::State& state)
{
    const std::vector<double> x = arguments(std::size_t(state.range(0)));
    std::vector<double> out(x.size());
    for (auto _ : state) {
        powdererfcx::erfcxRow(x.data(), int(x.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ErfcxRow)->Arg(64)->Arg(256);

// exp(x²/4)·erfc(x/2) per value: one exp and one erfc as a term formed directly costs.
void BM_ExpErfcLibrary(benchmark::State& state)
{
    const std::vector<double> x = arguments(std::size_t(state.range(0)));
    std::vector<double> out(x.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i)
            out[i] = std::exp(0.25 * x[i] * x[i]) * std::erfc(0.5 * x[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpErfcLibrary)->Arg(64)->Arg(256);

} // namespace
