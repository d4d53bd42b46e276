// Start-up cost of the magnetic space-group table, made at every start of the program from its
// compiled-in form. BM_LoadMagneticSpaceGroupTable builds and releases one table per iteration; the
// Construct and Release variants time the two halves on their own. The table makes a group at its
// first use, so BM_LoadAndUseEveryMagneticSpaceGroup also takes every group once, operations, lattices,
// Wyckoff positions and OG operators included: the work of reading a whole database of the groups.
// BM_ReadMagneticSpaceGroupText reads the same table from its text (the form other files of the table
// are read in).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "tables/magneticspacegroups.h"

static void BM_LoadMagneticSpaceGroupTable(benchmark::State& state)
{
    for (auto _ : state) {
        MagneticSpaceGroups table;
        benchmark::DoNotOptimize(table.groupsByIndex.size());
        if (table.groupsByIndex.size() != 1651)
            state.SkipWithError("the built-in table did not load completely");
    }
}
BENCHMARK(BM_LoadMagneticSpaceGroupTable)->Unit(benchmark::kMillisecond);

static void BM_LoadAndUseEveryMagneticSpaceGroup(benchmark::State& state)
{
    for (auto _ : state) {
        MagneticSpaceGroups table;
        qsizetype operations = 0, wyckoff = 0;
        for (int k = 1; k <= 1651; ++k) {
            const MagneticSpaceGroups::MagneticSpaceGroup g = table.groupsByIndex.value(k);
            operations += g.bnsOperators.size() + g.ogOperators.size();
            wyckoff += g.bnsWyckoffPositions.size() + g.ogWyckoffPositions.size();
        }
        benchmark::DoNotOptimize(operations);
        benchmark::DoNotOptimize(wyckoff);
        if (wyckoff == 0) state.SkipWithError("the built-in table has no Wyckoff positions");
    }
}
BENCHMARK(BM_LoadAndUseEveryMagneticSpaceGroup)->Unit(benchmark::kMillisecond);

static void BM_ConstructMagneticSpaceGroupTable(benchmark::State& state)
{
    for (auto _ : state) {
        auto table = std::make_unique<MagneticSpaceGroups>();
        benchmark::DoNotOptimize(table->groupsByIndex.size());
        state.PauseTiming();
        if (table->groupsByIndex.size() != 1651)
            state.SkipWithError("the built-in table did not load completely");
        table.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConstructMagneticSpaceGroupTable)->Unit(benchmark::kMillisecond);

static void BM_ReleaseMagneticSpaceGroupTable(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<MagneticSpaceGroups>();
        state.ResumeTiming();
        table.reset();
    }
}
BENCHMARK(BM_ReleaseMagneticSpaceGroupTable)->Unit(benchmark::kMillisecond);

static void BM_ReadMagneticSpaceGroupText(benchmark::State& state)
{
    // A copy on disk: the text reader maps the file as it would any other table file.
    MagneticSpaceGroups registered;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("magnetic_data.txt"));
    if (!dir.isValid() || !QFile::copy(QStringLiteral(":/magnetic_data.txt"), path)) {
        state.SkipWithError("the text table could not be copied");
        return;
    }
    for (auto _ : state) {
        MagneticSpaceGroups table(path);
        benchmark::DoNotOptimize(table.groupsByIndex.size());
        if (table.groupsByIndex.size() != 1651) state.SkipWithError("the text table did not load completely");
    }
}
BENCHMARK(BM_ReadMagneticSpaceGroupText)->Unit(benchmark::kMillisecond);

static void BM_LookupMagneticSpaceGroup(benchmark::State& state)
{
    MagneticSpaceGroups table;
    for (auto _ : state) {
        auto g =
            table.getMSG(QStringLiteral("Fm-3m1'"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        benchmark::DoNotOptimize(g.bnsOperators.size());
    }
}
BENCHMARK(BM_LookupMagneticSpaceGroup)->Unit(benchmark::kMillisecond);
