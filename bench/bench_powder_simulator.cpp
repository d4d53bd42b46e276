// One slider step of the powder simulator: the cell written into the phase, then the fields applied, the
// reflections, profiles and scaled curves recomputed, on the V4P grid (0-160° in 0.05° steps) and on the
// WISH bank 1_10 grid (4,000-266,000 µs in 5 µs steps).

#include "../tests/core/model/powder_test_helpers.h"
#include "tools/powder/powder_presets.h"
#include "tools/powder/powder_simulation.h"

#include <benchmark/benchmark.h>

namespace {

struct Simulator
{
    std::unique_ptr<MagMode> phase = csclPhase(4.12);
    PowderPattern pattern{0.0, 160.0, 0.05};
    powdersim::Fields fields;

    explicit Simulator(const QString& instrument, const QString& configuration)
    {
        fields.instrument = instrument;
        fields.configuration = configuration;
        const powderpresets::Preset* p = powderpresets::find(instrument, configuration);
        if (p && p->timeOfFlight) {
            fields.lambda1 = p->D1, fields.lambda2 = p->D2;
            fields.u = p->alpha0, fields.v = p->alpha1, fields.w = p->beta0, fields.beta1 = p->beta1;
            const powdersim::Grid g = powdersim::gridFor(false, instrument, configuration);
            powdersim::setGrid(pattern, g.minimum, g.maximum, g.step, false);
        }
        powdersim::initiate(pattern, fields, 2.5, {});
        powdersim::setPhases(pattern, {phase.get()}, fields);
    }
    void step(double a)
    {
        phase->setCell(a, a, a, 90, 90, 90);
        powdersim::applyFields(pattern, fields, {});
        powdersim::computeReflections(pattern);
        benchmark::DoNotOptimize(powdersim::scaledCurves(pattern));
    }
};

void run(benchmark::State& state, const char* instrument, const char* configuration)
{
    Simulator s(QString::fromLatin1(instrument), QString::fromLatin1(configuration));
    int k = 0;
    for (auto _ : state)
        s.step(4.12 + 1e-5 * (++k % 100));
    state.counters["points"] = double(s.pattern.x.size());
}

void BM_SliderStepV4P(benchmark::State& state)
{
    run(state, "V4P", "high flux, PG(002)");
}
BENCHMARK(BM_SliderStepV4P)->Unit(benchmark::kMillisecond);

void BM_SliderStepWishBank1(benchmark::State& state)
{
    run(state, "WISH", "bank 1_10");
}
BENCHMARK(BM_SliderStepWishBank1)->Unit(benchmark::kMillisecond);

} // namespace
