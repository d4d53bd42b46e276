// Spin correlations of 16,384 random spins on an fcc lattice (16^3 cells of four atoms): the pair sums
// up to half the box (about 70 million pairs), then I(Q) and the mPDF on the window's default grids; and
// the supercell and pair sums of a P1 phase of 1k, 10k and 60k sites as the window builds them.

#include "tools/spincorr/spin_scattering.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

namespace {

// The window's own road on a P1 phase of N sites in a 10 A cell, every fourth one magnetic (moments
// along c, turned from site to site), at the window's default Rmax of 18 A: a 4 x 4 x 4 supercell of
// N/4 magnetic atoms each, then the pair sums. range(1) = 0: k = 0; 1: an incommensurate k; 2: the
// supercell's spins as a file may list them, in no order of site and cell.
void BM_PhaseSupercellPairs(benchmark::State& state)
{
    const int sites = int(state.range(0));
    spincorr::PhaseStructure s;
    s.cell = {{10.0, 10.0, 10.0, 90, 90, 90}};
    if (state.range(1) == 1) s.k = Eigen::Vector3d(0.13, 0.0, 0.21);
    const int n = int(std::ceil(std::cbrt(double(sites))));
    const double step = 1.0 / n;
    for (int i = 0; i < sites; i += 4) {
        const Eigen::Vector3d at = Eigen::Vector3d::Constant(step / 3) + step * Eigen::Vector3d(i % n, (i / n) % n, i / (n * n));
        const double turn = 0.7 * i;
        s.atoms.push_back({at, Eigen::Vector3cd(std::cos(turn), std::sin(turn), 1.0), 0});
    }
    long long pairs = 0;
    std::size_t spins = 0, shells = 0;
    for (auto _ : state) {
        spincorr::Configuration c = spincorr::buildSupercell(s, 18.0);
        if (state.range(1) == 2) {
            c.fromPhase = false;
            std::mt19937 random(5);
            std::shuffle(c.spins.begin(), c.spins.end(), random);
        }
        const spincorr::PairSums sums = spincorr::pairSums(c, 0.0, 18.0);
        pairs = 0;
        for (const spincorr::Shell& shell : sums.shells) pairs += shell.count;
        spins = c.spins.size();
        shells = sums.shells.size();
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["spins"] = double(spins);
    state.counters["pairs"] = double(pairs);
    state.counters["shells"] = double(shells);
}
BENCHMARK(BM_PhaseSupercellPairs)
    ->Args({1000, 0})->Args({1000, 1})->Args({1000, 2})->Args({10000, 0})->Args({10000, 1})->Args({10000, 2})
    ->Args({60000, 0})->Args({60000, 1})->Args({60000, 2})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
