// Density maps of one Fe3+ ion in a 5 A cubic cell at 0.84 A: the calculated list (the core's structure
// factors of every reachable reflection), one 51 x 51 cut, and all cut layers at the layer step 0.01.
// A person waits for a layer at most 0.1 s and for all layers at most 10 s.
#include "hkl_test_helpers.h"
#include "tools/maps/magdensity_calc.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using namespace magdensity;

struct Ion
{
    explicit Ion(double a) : ion(hkltest::elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.0))
    {
        phase = hkltest::makePhase(a, a, a);
        phase->volumeFraction = 1.0;
        phase->operators.push_back(Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1));
        hkltest::addMagneticAtom(*phase, ion, Eigen::Vector3cd(0, 0, 5));
        model.phase = phase.get();
        model.wavelength = 0.84;
    }
    AtomInfo ion;
    std::unique_ptr<MagMode> phase;
    ModelView model;
};

void CalculatedList5A(benchmark::State& state)
{
    Ion ion(5);
    std::size_t n = 0;
    for (auto _ : state) {
        const auto list = calculatedList(ion.model, nullptr, nullptr, nullptr);
        n = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["reflections"] = double(n);
}
BENCHMARK(CalculatedList5A)->Unit(benchmark::kMillisecond);

void CalculatedList10A(benchmark::State& state)
{
    Ion ion(10);
    for (auto _ : state) {
        const auto list = calculatedList(ion.model, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(CalculatedList10A)->Unit(benchmark::kMillisecond)->Iterations(1);

void Cut51x51(benchmark::State& state)
{
    Ion ion(5);
    const auto list = calculatedList(ion.model, nullptr, nullptr, nullptr);
    magdensity::Plane plane;
    makePlane({1, 0, 0}, {0, 1, 0}, ion.phase->realBasisVectors, 0.1, plane, nullptr);
    MapRequest r;
    r.layer = 0.3;
    r.cellVolume = ion.phase->volume;
    for (auto _ : state)
        benchmark::DoNotOptimize(synthesise(list, plane, r).values.data());
    state.counters["reflections"] = double(list.size());
}
BENCHMARK(Cut51x51)->Unit(benchmark::kMillisecond);

void AllLayersStep001(benchmark::State& state)
{
    Ion ion(5);
    const auto list = calculatedList(ion.model, nullptr, nullptr, nullptr);
    magdensity::Plane plane;
    makePlane({1, 0, 0}, {0, 1, 0}, ion.phase->realBasisVectors, 0.1, plane, nullptr);
    MapRequest r;
    r.cellVolume = ion.phase->volume;
    for (auto _ : state)
        for (int z = 0; z < 100; ++z) {
            r.layer = z / 100.0;
            benchmark::DoNotOptimize(synthesise(list, plane, r).values.data());
        }
}
BENCHMARK(AllLayersStep001)->Unit(benchmark::kMillisecond);

// The calculated list of a 10 A P1 cell of N sites on a grid at 1 A (about 33,000 reflections), every
// fourth an Fe3+ with a moment, the others O: the density window's wait on a big model. Second argument:
// the threads (0: as the window sums, up to four).
void CalculatedListManySites(benchmark::State& state)
{
    const int sites = int(state.range(0));
    auto phase = hkltest::makePhase(10, 10, 10);
    phase->volumeFraction = 1.0;
    phase->operators.push_back(Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1));
    const int n = int(std::ceil(std::cbrt(double(sites))));
    for (int i = 0; i < sites; ++i) {
        const Eigen::Vector3d at = (Eigen::Vector3d(i % n, (i / n) % n, i / (n * n)) + Eigen::Vector3d::Constant(1.0 / 3)) / n;
        if (i % 4 == 0)
            hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", at, 1.0, 0.3), Eigen::Vector3cd(0, 0, i % 8 == 0 ? 3 : -3));
        else
            hkltest::addCellAtom(*phase, hkltest::elementAtom("O", at, 1.0, 0.3));
    }
    ModelView model;
    model.phase = phase.get();
    model.wavelength = 1.0;
    std::size_t reflections = 0;
    for (auto _ : state) {
        const auto list = calculatedList(model, nullptr, nullptr, nullptr, int(state.range(1)));
        reflections = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["reflections"] = double(reflections);
}
BENCHMARK(CalculatedListManySites)
    ->Args({1000, 0})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({60000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
