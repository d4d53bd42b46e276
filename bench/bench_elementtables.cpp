// Start-up cost of the element table: every built-in record goes through the parsing
// constructor (three higher-order lookups each) before the main window opens.

#include "tables/elementtables.h"
#include "tables/elementtables_data.h"

#include <benchmark/benchmark.h>

static void BM_BuildAllElementRecords(benchmark::State& state)
{
    using namespace quorvex_tables;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kElementRowCount; ++i) {
            const ElementSourceRow& r = kElementRows[i];
            Element e(r.key, r.atomicNumber, r.order, r.element, r.scatteringLength, r.absorptionCrossSection,
                      r.incScatteringCrossSection, r.magneticFormFactor, r.xrayFormFactor, r.fPrime,
                      r.fDoublePrime);
            benchmark::DoNotOptimize(e);
        }
    }
}
BENCHMARK(BM_BuildAllElementRecords);

static void BM_LookupByKey(benchmark::State& state)
{
    for (auto _ : state) {
        auto it = ElementTables::_table.find("MFE3");
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_LookupByKey);
