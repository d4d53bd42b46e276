// The propagation-vector search over (a b c) on a step of 0.05 (4,851 start vectors for a primitive
// cell), the 20 best refined, on ten satellites of q = (0.3 0 0.2) of an orthorhombic magnetic phase.
// bench/qvec_search_numpy.py makes the same search in numpy and compares the CPU times (goal: at most half
// of numpy's).

#include "../tests/tools/powder/satellite_fixture.h"
#include "tools/powder/qvec_search.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SearchABC(benchmark::State& state)
{
    auto phase = satellitefixture::orthorhombicMagnet();
    const auto pattern = satellitefixture::withSatellites(phase.get(), Eigen::Vector3d(0.3, 0, 0.2), 10);
    const PowderPattern& p = *pattern;
    qvecsearch::Grid g;
    g.symmetries = {qvecsearch::Symmetry::ABC};
    for (auto _ : state) {
        qvecsearch::Search s;
        qvecsearch::prepare(p, 0, &s);
        qvecsearch::Outcome out;
        qvecsearch::run(s, g, 20, &out);
        benchmark::DoNotOptimize(out.results.size());
    }
    state.counters["start vectors"] = double(qvecsearch::countStartVectors(g));
}
BENCHMARK(BM_SearchABC)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
