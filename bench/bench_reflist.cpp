// The reflection-list generator: the whole list of a 10 angstrom cell over the ranges the window presets at
// 0.84 angstrom (47^3 = 103,823 main reflections), and filling the result table with 10^5 rows.
#include "hkl_test_helpers.h"
#include "tools/maps/reflist_calc.h"
#include "tools/maps/reflistresult.h"

#include <benchmark/benchmark.h>

namespace {

// Times two stages of the reflection list separately: generating rows from a phase model and index
// limits, and loading rows into a result widget. The second benchmark makes up its own rows, so
// generator cost does not enter its figure. Both fix the iteration count at one, so each reported
// time is a single pass with no averaging.
void BM_GenerateTenAngstromCell(benchmark::State& state)
{
    std::unique_ptr<MagMode> phase = hkltest::makePhase(10, 10, 10);
    phase->volumeFraction = 1.0;
    hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.3),
                             Eigen::Vector3cd(0, 0, 5));
    reflist::Model model;
    model.phases = {phase.get()};
    model.wavelength = 0.84;
    model.instrument.scattGeom = QStringLiteral("normal beam");
    reflist::Limits limits;
    // The limit 2a/λ = 20/0.84 = 23.8 leaves 23 as the largest index, so each axis runs from -23
    // to 23, which is 47 values.
    const Eigen::Vector3i n = reflist::largestIndices(10, 10, 10, 90, 90, 90, 0.84);
    limits.hmin = -n[0], limits.hmax = n[0], limits.kmin = -n[1], limits.kmax = n[1];
    limits.lmin = -n[2], limits.lmax = n[2];
    // 4π/λ is Q at sin θ = 1, about 14.96 here, the largest value this wavelength can reach.
    limits.Q.max = 4 * 3.141592653589793 / 0.84;
    std::size_t rows = 0;
    for (auto _ : state) {
        const reflist::Result r = reflist::generate(model, limits);
        rows = r.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_GenerateTenAngstromCell)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FillResultTable(benchmark::State& state)
{
    std::vector<reflist::Row> rows(std::size_t(state.range(0)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Counts in base 47 with h fastest, so no triple repeats: i = 100 gives h = 6 - 23 = -17,
        // k = 2 - 23 = -21, l = -23. The divisor 2209 is 47².
        rows[i].h = int(i % 47) - 23;
        rows[i].k = int(i / 47 % 47) - 23;
        rows[i].l = int(i / 2209) - 23;
        rows[i].Q = 0.001 * double(i);
        rows[i].P = Eigen::Matrix3d::Identity();
    }
    for (auto _ : state) {
        Reflistresult w(nullptr, true, false, {}, QStringLiteral("normal beam"));
        w.addPeaks(rows, 1);
        w.format();
    }
}
BENCHMARK(BM_FillResultTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
