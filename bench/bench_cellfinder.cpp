// The cell finder: scoring about 10^5 orthorhombic trials (a <= b <= c from 3 to 11 Angstrom) against 25 peaks of an
// orthorhombic cell (the 20 best refined), and one cell fit of six free parameters on 25 peaks.

#include "tools/cellfinder/cellfinder_calc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <set>

namespace {

// Both benchmarks make their peaks from a known cell with the finder's own reflections() on this
// shared axis, then time the way back: a grid search over trial cells, or a least-squares fit from
// a nearby start.
const cellfinder::Axis kAxis{true, 1.54, 0.0, 0.0, 0.0};

std::vector<double> peaksOf(const cellfinder::Cell& cell)
{
    std::set<double> all;
    // Rounding to 1e-6 lets the set merge equivalent reflections that differ only in the last
    // bits, and leaves the positions ascending.
    for (const cellfinder::Reflection& r : cellfinder::reflections(cell, kAxis, 1.2))
        all.insert(std::round(r.position * 1e6) / 1e6);
    std::vector<double> peaks(all.begin(), all.end());
    // Keeps the 25 lowest positions. The limit of 1.2 must yield at least that many, as resize
    // would fill a shorter list with zeros.
    peaks.resize(25);
    return peaks;
}

void BM_ScoreTrials(benchmark::State& state)
{
    const std::vector<double> peaks = peaksOf((cellfinder::Cell() << 4.2, 5.6, 7.1, 90, 90, 90).finished());
    cellfinder::Grid g;
    g.abcMin = 3.0;
    g.abcMax = 11.0;
    // With both ends counted an axis has 81 values, so a <= b <= c leaves 81·82·83/6 = 91,881
    // trials.
    g.abcStep = 0.1;
    for (auto _ : state) {
        std::vector<cellfinder::SearchResult> out;
        benchmark::DoNotOptimize(cellfinder::search(g, kAxis, peaks, 20, out));
    }
    state.counters["trials"] = cellfinder::trialCount(g);
}

void BM_CellFit(benchmark::State& state)
{
    const cellfinder::Cell truth = (cellfinder::Cell() << 5.1, 6.3, 7.7, 82, 97, 111).finished();
    cellfinder::CellFitInput in;
    in.axis = kAxis;
    for (const cellfinder::Reflection& r : cellfinder::reflections(truth, kAxis, 1.5)) {
        if (in.peaks.size() == 25) break;
        in.indices.push_back(r.hkl);
        in.peaks.push_back(r.position);
    }
    // Off the true cell by at most 0.02 in the lengths and 0.2 in the angles.
    in.start = (cellfinder::Cell() << 5.12, 6.28, 7.71, 82.2, 96.9, 111.1).finished();
    in.flags << 1, 1, 1, 1, 1, 1;
    for (auto _ : state) {
        fitresults r;
        benchmark::DoNotOptimize(cellfinder::fitCell(in, r));
    }
}

} // namespace

BENCHMARK(BM_ScoreTrials)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CellFit)->Unit(benchmark::kMicrosecond);
