// Spin correlations of 16,384 random spins on an fcc lattice (16^3 cells of four atoms): the pair sums
// up to half the box (about 70 million pairs), then I(Q) and the mPDF on the window's default grids.

#include "tools/spincorr/spin_scattering.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

spincorr::Configuration fcc()
{
    spincorr::PhaseStructure s;
    s.cell = {{4.0, 4.0, 4.0, 90, 90, 90}};
    s.formFactorJ0 = {{0.42, 15.0, 0.58, 5.5, -0.02, 0.5, 0.02}};
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0), Eigen::Vector3d(0.5, 0, 0.5),
                                     Eigen::Vector3d(0, 0.5, 0.5)})
        s.atoms.push_back({p, Eigen::Vector3cd(0, 0, 1), 0});
    spincorr::Configuration c = spincorr::buildSupercell(s, 32.0); // 2 x 32 / 4 = 16 cells
    std::mt19937 random(3);
    std::normal_distribution<double> g;
    for (spincorr::Site& site : c.spins) site.cartesianSpin = Eigen::Vector3d(g(random), g(random), g(random)).normalized();
    return c;
}

const spincorr::Configuration& configuration()
{
    static const spincorr::Configuration c = fcc();
    return c;
}

const spincorr::PairSums& sums()
{
    static const spincorr::PairSums s = spincorr::pairSums(configuration(), 0.0, 32.0);
    return s;
}

void BM_PairSums(benchmark::State& state)
{
    long long pairs = 0;
    for (auto _ : state) {
        const spincorr::PairSums s = spincorr::pairSums(configuration(), 0.0, 32.0, nullptr, int(state.range(0)));
        pairs = 0;
        for (const spincorr::Shell& shell : s.shells) pairs += shell.count;
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["spins"] = double(configuration().spins.size());
    state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_PairSums)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_IofQ(benchmark::State& state)
{
    sums();
    for (auto _ : state) {
        spincorr::Curve c;
        spincorr::intensityCurve(sums(), 1.0, configuration().formFactorJ0, 0.3, 7.0, 0.1, c, nullptr);
        benchmark::DoNotOptimize(c.y.data());
    }
    state.counters["shells"] = double(sums().shells.size());
}
BENCHMARK(BM_IofQ)->Unit(benchmark::kMillisecond);

void BM_Mpdf(benchmark::State& state)
{
    sums();
    for (auto _ : state) {
        spincorr::Curve c;
        spincorr::mpdfCurve(sums(), 1.0, 0.0, 18.0, 0.1, 1.0, c, nullptr);
        benchmark::DoNotOptimize(c.y.data());
    }
}
BENCHMARK(BM_Mpdf)->Unit(benchmark::kMillisecond);

} // namespace
