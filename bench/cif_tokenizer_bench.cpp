// The CIF reader's blocks of a large file (a long loop of short values, the worst case per byte): the
// time to parse it and the memory the document holds, per byte of the file, against the file itself.

#include "formats/cif_tokenizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

QByteArray loopFile(int rows)
{
    QByteArray text = "data_big\n_cell_length_a 5.4\nloop_\n_pd_meas_2theta\n_pd_meas_counts\n_pd_meas_su\n";
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(10 + i * 0.01, 'f', 2) + ' ' + QByteArray::number(1000 + i % 97) + " 3\n";
    return text;
}

// Resident memory in bytes, from the kernel's page count.
double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0;
}

void BM_ParseLongLoop(benchmark::State& state)
{
    const QByteArray file = loopFile(int(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        const double before = residentBytes();
        cif::Document doc;
        QString why;
        if (!cif::parse(file, doc, &why)) state.SkipWithError("the file is refused");
        held = std::max(held, residentBytes() - before); // the first pass: later ones reuse its pages
        benchmark::DoNotOptimize(doc.blocks.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
    state.counters["held_per_file_byte"] = held / double(file.size());
}
BENCHMARK(BM_ParseLongLoop)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
