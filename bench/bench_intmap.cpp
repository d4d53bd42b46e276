// The intensity map: one component of the tables (21^3 positions, nuclear and magnetic, of a ferromagnet
// with eight Fe3+ in a 10 angstrom cell) and one drawing at boundaries -10 ... 10 with widths 0.5 (about
// 1.6e8 peak samples of the two grids), the window's largest.
#include "tools/maps/intmap_render.h"
#include "tools/maps/intmap_tables.h"

#include "hkl_test_helpers.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

std::unique_ptr<MagMode> ferromagnet()
{
    auto phase = hkltest::makePhase(10, 10, 10);
    phase->operators = {Symmetry_operator()};
    for (int i = 0; i < 8; ++i) {
        const Eigen::Vector3d x(0.5 * (i & 1) + 0.1, 0.5 * ((i >> 1) & 1) + 0.05, 0.5 * ((i >> 2) & 1) + 0.2);
        hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", x, 1.0, 0.3), Eigen::Vector3cd(1, 0, 3));
    }
    return phase;
}

void BM_IntmapTables(benchmark::State& state)
{
    auto phase = ferromagnet();
    intmap::Conditions c;
    c.wavelength = 0.84;
    for (auto _ : state) {
        intmap::Tables t;
        intmap::addComponent(t, {phase.get()}, 0, c);
        benchmark::DoNotOptimize(t.magneticMaps.back().size());
    }
}
BENCHMARK(BM_IntmapTables)->Unit(benchmark::kMillisecond);

// The largest drawing; the argument picks the cell: 0 the cubic one (both grids the same), 1 a = b = 10,
// c = 12 angstrom (perpendicular plane vectors of unequal length), 2 a hexagonal one (oblique plane).
void BM_IntmapRenderLargest(benchmark::State& state)
{
    auto phase = ferromagnet();
    intmap::Conditions c;
    c.wavelength = 0.84;
    intmap::Tables t;
    intmap::addComponent(t, {phase.get()}, 0, c);
    intmap::View v;
    v.xmin = v.ymin = -10;
    v.xmax = v.ymax = 10;
    v.hres = v.kres = 0.5;
    v.reciprocalBasis = Eigen::Matrix3d::Identity() / 10;
    if (state.range(0) == 1) intmap::makePlane(Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(0, 0, 1), &v.plane);
    if (state.range(0) >= 1) v.reciprocalBasis(2, 2) = 1.0 / 12;
    if (state.range(0) == 2) {
        // a* and b* of a = b = 10 angstrom, gamma = 120 degrees, at 60 degrees to each other
        v.reciprocalBasis.col(0) = Eigen::Vector3d(1, 1 / std::sqrt(3.0), 0) / 10;
        v.reciprocalBasis.col(1) = Eigen::Vector3d(0, 2 / std::sqrt(3.0), 0) / 10;
    }
    QCPColorMapData map(1, 1, QCPRange(0, 1), QCPRange(0, 1)), grid3d = map;
    for (auto _ : state)
        benchmark::DoNotOptimize(intmap::render(t, v, map, grid3d));
}
BENCHMARK(BM_IntmapRenderLargest)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
