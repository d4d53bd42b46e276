// The sample file of a three-phase model with 2,000 sites: build and print the document; parse and
// validate it; parse, validate and fill a model from it.

#include "formats/samplefile.h"
#include "formats/samplefile_read.h"
#include "samplefile_fixture.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

namespace {

// 10 sites of the fixture plus 664 per phase.
const SampleFile& model()
{
    // Built at the first call and then shared by all three benchmarks. Each calls model() before
    // its timed loop, so the construction is never measured. Three phases of 664 and the fixture's
    // 10 make 2002 sites.
    static const SampleFile m = samplefile_fixture::fullModel(664);
    return m;
}

std::size_t siteCount(const SampleFile& m)
{
    std::size_t n = 0;
    for (const auto& p : m.phases)
        n += p->sites.size();
    return n;
}

void BM_BuildAndPrint(benchmark::State& state)
{
    const SampleFile& m = model();
    // Kept outside the loop because each document is destroyed at the end of its iteration; the
    // model does not change, so the last size stands for all of them.
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray doc = writeSampleFile(m);
        bytes = std::size_t(doc.size());
        benchmark::DoNotOptimize(doc.constData());
    }
    state.counters["sites"] = double(siteCount(m));
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_BuildAndPrint)->Unit(benchmark::kMillisecond);

void BM_ParseAndValidate(benchmark::State& state)
{
    // Printed once before the loop, so writing does not count towards the parse time.
    const QByteArray doc = writeSampleFile(model());
    for (auto _ : state) {
        // A new document per iteration keeps parses independent; its destruction is timed too.
        // Whitespace in text is kept rather than collapsed, so the validator sees it as written.
        tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
        xml.Parse(doc.constData(), std::size_t(doc.size()));
        const QString problem = samplefile::validateDocument(xml.RootElement(), SampleReadOptions());
        // An empty string means that validation found no problem.
        if (!problem.isEmpty()) state.SkipWithError(problem.toStdString().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.size());
}
BENCHMARK(BM_ParseAndValidate)->Unit(benchmark::kMillisecond);

void BM_ParseValidateAndFill(benchmark::State& state)
{
    const QByteArray doc = writeSampleFile(model());
    SampleReadOptions options;
    options.readPatternData = false;
    for (auto _ : state) {
        // Each pass fills a fresh model, so nothing is left from the pass before; making and
        // destroying it is part of the measured time.
        SampleFile m;
        const SampleFileResult r = parseSampleFile(doc, "bench.xml", m, options);
        if (!r.ok) state.SkipWithError(r.message.toStdString().c_str());
        benchmark::DoNotOptimize(m.phases.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * doc.size());
}
BENCHMARK(BM_ParseValidateAndFill)->Unit(benchmark::kMillisecond);

} // namespace
