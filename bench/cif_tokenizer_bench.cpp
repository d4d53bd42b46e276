// The CIF reader's blocks of a large file (a long loop of short values, the worst case per byte): the
// time to parse it and the memory the document holds, per byte of the file, against the file itself.
// BM_ReadCifSites reads a structure of many site rows (1.38 million short ones make about 34 MB) through
// the whole reader and reports the growth of the process's peak memory during the read, per file byte
// (the file itself, held before, not counted).

#include "process_memory.h"
#include "formats/cif_import.h"
#include "formats/cif_tokenizer.h"


#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

using processmemory::peakBytes;
using processmemory::residentBytes;

QByteArray loopFile(int rows)
{
    QByteArray text = "data_big\n_cell_length_a 5.4\nloop_\n_pd_meas_2theta\n_pd_meas_counts\n_pd_meas_su\n";
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(10 + i * 0.01, 'f', 2) + ' ' + QByteArray::number(1000 + i % 97) + " 3\n";
    return text;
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

// Rows of label and position (about 25 bytes), or with type, uncertainties, occupancy and U (about 60),
// or those with a row of the anisotropic loop for every site as well (about 130 bytes a site).
enum Shape { shortRows = 0, fullRows = 1, withAniso = 2 };

QByteArray siteFile(int rows, Shape shape)
{
    const bool full = shape != shortRows;
    QByteArray text;
    // No growth copies: the peak before the read is the file.
    text.reserve(300 + (shape == withAniso ? 132 : full ? 64 : 26) * rows);
    text += "data_sites\n_cell_length_a 8.08\n_cell_length_b 8.08\n_cell_length_c 8.08\n"
            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
            "_space_group_name_H-M_alt 'P 1'\nloop_\n_atom_site_label\n";
    if (full) text += "_atom_site_type_symbol\n";
    text += "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    if (full) text += "_atom_site_occupancy\n_atom_site_adp_type\n_atom_site_U_iso_or_equiv\n";
    const auto label = [](int i) { return "O" + QByteArray::number(i); };
    for (int i = 0; i < rows; ++i) {
        text += label(i);
        if (full) text += " O2-";
        text += " 0.";
        text += QByteArray::number(1000 + i % 8999);
        if (full) text += "(3)";
        text += " 0.";
        text += QByteArray::number(1000 + i % 7001);
        if (full) text += "(3)";
        text += full ? " 0.5000(2) 1.0 Uiso 0.0123(4)\n" : " 0.5\n";
    }
    if (shape == withAniso) {
        text +=
            "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
            "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n";
        for (int i = 0; i < rows; ++i)
            text += label(i) + " 0.0110(3) 0.0120(3) 0.0130(4) 0.0011(2) -0.0010(2) 0.0003(2)\n";
    }
    return text;
}


void BM_ReadCifSites(benchmark::State& state)
{
    const QByteArray file = siteFile(int(state.range(0)), Shape(state.range(1)));
    double growth = -1;
    for (auto _ : state) {
        const double before = peakBytes();
        cif::Structure s;
        QString why;
        if (!cif::readCif(file, s, &why)) state.SkipWithError("the file is refused");
        if (growth < 0) growth = peakBytes() - before;
        benchmark::DoNotOptimize(s.sites.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["peak_per_file_byte"] = growth / double(file.size());
}
// One case per run (--benchmark_filter=BM_ReadCifSites/1380000/0, /1 or /2): the peak is the process's.
BENCHMARK(BM_ReadCifSites)
    ->Args({1380000, shortRows})
    ->Args({1380000, fullRows})
    ->Args({1380000, withAniso})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
