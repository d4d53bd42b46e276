// The propagation-vector search over (a b c) on a step of 0.05 (4,851 start vectors for a primitive
// cell), the 20 best refined, on ten satellites of q = (0.3 0 0.2) of an orthorhombic magnetic phase.

#include "../tests/core/model/powder_test_helpers.h"
#include "tools/powder/qvec_search.h"

#include <benchmark/benchmark.h>
#include <set>

namespace {

std::unique_ptr<MagMode> magnet()
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(5.0, 6.0, 7.0, 90, 90, 90);
    SpaceGroupSymbols sg;
    sg.getGenerators("P1");
    phase->spaceGroup = "P1";
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    AtomInfo atom("MN", Eigen::Vector3d(0, 0, 0), 0.5, 0.0, 1.0, 0.0);
    atom.momentReal = Eigen::Vector3d(1, 1, 1);
    phase->sites.push_back(new AtomInfo(atom));
    phase->cellAtoms.push_back(new AtomInfo(atom));
    phase->sites.back()->cellAtomEnd = 1;
    phase->magneticSites.push_back(0);
    phase->rebuildCell = true;
    return phase;
}

void BM_SearchABC(benchmark::State& state)
{
    auto phase = magnet();
    PowderPattern p(5.0, 70.0, 0.02);
    p.source = "neutron";
    p.lambda = p.lambda2 = 2.4;
    p.ratio = 0;
    appendPhaseEntry(p, 0);
    p.a[0] = 5.0, p.b[0] = 6.0, p.c[0] = 7.0;
    p.magneticContribution[0] = true;
    p.nuclearContribution[0] = false;
    p.phases = {phase.get()};
    p.qx[0] = 0.3, p.qz[0] = 0.2;
    p.initReflections();
    std::set<double> positions;
    for (const auto& r : p.magneticReflections[0])
        positions.insert(qvecsearch::calculatedPosition(p, r));
    for (double x : positions)
        if (p.observedSatellites[0].size() < 10 && x > 6) p.observedSatellites[0].insert(x, 100.0);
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
