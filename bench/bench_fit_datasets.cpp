// The data sets of a fit: reading a 20,000-line polarimetry list, and grouping and merging its
// repeated matrix elements from corrected values.

#include "fit/datasets/correction.h"
#include "fit/datasets/fli_io.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// 2,000 matrix elements measured ten times each, spread over one cell's life.
Dataset polarimetrySet()
{
    static const Eigen::Vector3d axes[] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                           {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // Local 08:00 on a fixed date, so the absolute seconds depend on the machine's time zone, but
    // the spacing between records does not.
    const std::time_t start = QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::LocalTime).toSecsSinceEpoch();
    Dataset set;
    for (int i = 0; i < 20000; ++i) {
        // The index alone fixes hkl (period 693) and the two axes (period 36). Both patterns
        // repeat together only after 2772, so all 2,000 elements differ. For i = 3000, e = 1000
        // gives hkl (3, 3, -1) and axes[4] for both Pin and Pout.
        const int e = i % 2000;
        Rawdata r;
        r.numor = 100000 + i;
        r.h = e % 7 - 3;
        r.k = (e / 7) % 9 - 4;
        r.l = (e / 63) % 11 - 5;
        r.Pin = axes[e % 6];
        r.Pout = axes[(e / 6) % 6];
        r.pol = 0.3 + 0.0001 * (i % 97);
        r.dpol = 0.01 + 0.0001 * (i % 13);
        r.R = (1 + r.pol) / (1 - r.pol);
        r.dR = 0.02;
        r.temperature = 1.5;
        // One record a minute puts repeats of an element 2,000 minutes apart, so each falls at a
        // different age of the cell.
        r.measured = start + 60 * i;
        set.push_back(r);
    }
    return set;
}

const QByteArray& fliFile()
{
    // Built once, on the first call, and shared by both benchmarks, which fetch it before their
    // timed loops so that writing is not measured.
    static const QByteArray bytes = [] {
        QByteArray b;
        datasets::writeFliSnp(polarimetrySet(), b);
        return b;
    }();
    return bytes;
}

void BM_ReadFli(benchmark::State& state)
{
    const QByteArray& bytes = fliFile();
    SetValues set;
    set.wavelength = 0.84;
    for (auto _ : state) {
        FliRead r = datasets::readFli(bytes, QStringLiteral("/data/bench.fli"), set, nullptr);
        // A reader that dropped lines would otherwise look faster.
        if (r.records.size() != 20000) state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(r.records.data());
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ReadFli)->Unit(benchmark::kMillisecond);

void BM_GroupAndMergeValues(benchmark::State& state)
{
    SetValues values;
    values.wavelength = 0.84;
    values.polarization = 0.9;
    Dataset set = datasets::readFli(fliFile(), QStringLiteral("/data/bench.fli"), values, nullptr).records;
    for (Rawdata& r : set)
        r.cellIndex = 1;
    He3Cell cell;
    cell.cellConstant = 0.75;
    // Times rise with i, so the first record marks the start of the decay; front() needs a
    // non-empty set.
    cell.startTime = set.front().measured;
    cell.decayParameters = Eigen::Vector2d(0.75, 150);
    for (auto _ : state) {
        datasets::CorrectionResult r =
            datasets::correctAndMerge(set, {cell}, 0.9, 0.84, false, true, nullptr);
        if (r.records.size() != 2000) state.SkipWithError("the set did not merge into its 2,000 elements");
        benchmark::DoNotOptimize(r.records.data());
    }
    // Counts the records going in, not the 2,000 merged ones, so the rate compares with
    // BM_ReadFli.
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_GroupAndMergeValues)->Unit(benchmark::kMillisecond);

} // namespace
