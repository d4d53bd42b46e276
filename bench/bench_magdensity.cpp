// Density maps of one Fe3+ ion in a 5 A cubic cell at 0.84 A: the calculated list (the core's structure
// factors of every reachable reflection), one 51 x 51 cut, and all cut layers at the layer step 0.01.
// A person waits for a layer at most 0.1 s and for all layers at most 10 s.
#include "hkl_test_helpers.h"
#include "tools/maps/magdensity_calc.h"

#include <benchmark/benchmark.h>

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

} // namespace
