// The calculated powder pattern is the innermost step of every refinement: a 10,000-point pattern with
// 2,000 reflections, per profile family (constant wavelength 0-8, time of flight 9 and 10), the intensity
// partition that follows a fit, the joined reflection list of a report and the background interpolation.

#include "../tests/core/model/powder_test_helpers.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "symmetry/spacegroupsymbols.h"

#include <memory>

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
const char* profileName(int f)
{
    static const char* names[] = {"Gaussian",
                                  "Lorentzian",
                                  "modified Lorentzian",
                                  "intermediate Lorentzian",
                                  "tripled pseudo-Voigt",
                                  "pseudo-Voigt",
                                  "Pearson VII",
                                  "TCH + axial divergence",
                                  "pseudo-Voigt + axial divergence",
                                  "back-to-back exponentials (TOF)",
                                  "Ikeda-Carpenter (TOF)"};
    return f >= 0 && f <= 10 ? names[f] : "?";
}

// Constant wavelength: 2θ from 10° in steps of 0.01°, reflections every 0.0485° from 11°; axial divergence
// and asymmetry below 60°.
PowderPattern makePattern(int profile)
{
    PowderPattern p(10.0, 109.99, 0.01); // 10,000 points
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.peakProfileRange = 15;
    appendPhaseEntry(p, profile);
    p.u[0] = 0.02;
    p.v[0] = -0.02;
    p.w[0] = 0.02;
    p.eta[0] = profile == 6 ? 1.5 : 0.3; // Pearson VII exponent above 1
    p.X[0] = 0.02;
    p.Y[0] = 0.01;
    p.S1[0] = 0.01;
    p.S_L[0] = 0.02;
    p.D_L[0] = 0.02;
    p.A1[0] = 0.05;
    p.asymmetryLimit[0] = 60.0;
    for (int i = 0; i < 2000; ++i)
        p.nuclearReflections[0].push_back(reflectionAt(11.0 + 0.0485 * i, 1.5, 10.0 + i % 13, 1 + i % 24));
    p.backgroundX = {10.0, 110.0};
    p.backgroundCounts = {50.0, 40.0};
    p.calcBackground();
    return p;
}

// Time of flight: 10,000 logarithmic bins (Δt/t = 1e-4) from 5,000 µs, D1 = 10,000 µs/Å, a back-scattering
// bank at 2θ = 150°; unequal steps, so the centre search goes through the step windows.
PowderPattern makeTofPattern(int profile)
{
    PowderPattern p(10.0, 11.0, 1.0);
    QVector<double> xs, ys, ss;
    double t = 5000.0;
    for (int i = 0; i < 10000; ++i, t *= 1.0001) {
        xs << t;
        ys << 0.0;
        ss << 1.0;
    }
    p.x = xs;
    p.y = ys;
    p.sigma = ss;
    p.constantWavelength = false;
    p.source = "neutron";
    p.deltaX = 10000.0;
    p.twoThetaM = 150.0;
    p.peakProfileRange = 15;
    p.includedRanges.resize(1, 2);
    p.includedRanges << 0, int(xs.size()) - 1;
    p.analyzeStepSize();
    appendPhaseEntry(p, profile);
    p.v[0] = 40.0; // σ² = 40 d² µs²
    p.X[0] = 2.0;  // γ = 2 d µs
    if (profile == 9) {
        p.A2[0] = 0.5; // α = 0.5/d
        p.A3[0] = 0.03;
        p.A4[0] = 0.01;
    } else {
        p.A1[0] = 1.0; // α = 1/(1 + 2λ)
        p.A2[0] = 2.0;
        p.A3[0] = 30.0;
        p.A4[0] = 400.0;
    }
    const double dFirst = xs.first() / p.deltaX, dLast = xs.last() / p.deltaX;
    for (int i = 0; i < 2000; ++i) {
        const double d = dFirst + (dLast - dFirst) * (i + 0.5) / 2000.0;
        PowderPattern::Reflection r(1, 0, 0, Eigen::Vector3d::Zero(), 1, p.deltaX * d, d, 10.0 + i % 13, -1,
                                    QString(), 1 + i % 24);
        r.lambda = 2.0 * d * std::sin(75.0 * 3.141592653589793 / 180.0);
        p.nuclearReflections[0].push_back(r);
    }
    p.backgroundX = {xs.first(), xs.last()};
    p.backgroundCounts = {50.0, 40.0};
    p.calcBackground();
    return p;
}

void BM_CalcPattern(benchmark::State& state)
{
    const int profile = int(state.range(0));
    PowderPattern p = profile >= 9 ? makeTofPattern(profile) : makePattern(profile);
    for (auto _ : state) {
        p.calcPattern();
        benchmark::DoNotOptimize(p.yCalc.data());
    }
    state.SetLabel(profileName(profile));
}
BENCHMARK(BM_CalcPattern)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

void BM_CalcIobs(benchmark::State& state)
{
    PowderPattern p = makePattern(5);
    p.calcPattern();
    p.y = p.yCalc;
    for (int i = 0; i < p.y.size(); ++i)
        p.sigma[i] = std::sqrt(p.y[i]);
    for (auto _ : state) {
        p.calcIobs();
        benchmark::DoNotOptimize(p.nuclearReflections[0][0].Iobs);
    }
}
BENCHMARK(BM_CalcIobs)->Unit(benchmark::kMillisecond);
} // namespace

namespace {
// 12,000 nuclear reflections in generation order (not sorted by position) and 4,000 satellites, a third of
// them at the position of a nuclear reflection, as the joined list of a report sees them.
PowderPattern makeJoinPattern()
{
    PowderPattern p(5.0, 150.0, 0.01);
    appendPhaseEntry(p);
    std::uint64_t s = 88172645463325252ULL;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return double(s >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 12000; ++i)
        p.nuclearReflections[0].push_back(reflectionAt(5.0 + 145.0 * next(), 1.5, 1.0 + i % 7));
    for (int i = 0; i < 4000; ++i) {
        const double pos =
            i % 3 == 0 ? p.nuclearReflections[0][std::size_t(i)].position : 5.0 + 145.0 * next();
        PowderPattern::Reflection r = reflectionAt(pos, 1.5, 2.0);
        r.type = 2;
        p.magneticReflections[0].push_back(r);
    }
    return p;
}

void BM_JoinReflections(benchmark::State& state)
{
    PowderPattern p = makeJoinPattern();
    for (auto _ : state) {
        p.joinReflections();
        benchmark::DoNotOptimize(p.joinedReflections[0].data());
    }
    state.SetLabel("16,000 reflections");
}
BENCHMARK(BM_JoinReflections)->Unit(benchmark::kMillisecond);

// Linear interpolation between background points on the 10,000-point pattern, the points in order
// (argument 0) or picked out of order (1).
void BM_Background(benchmark::State& state)
{
    PowderPattern p = makePattern(5);
    const int n = int(state.range(0));
    p.backgroundX.clear();
    p.backgroundCounts.clear();
    for (int i = 0; i < n; ++i) {
        const int k = state.range(1) ? (i * 37) % n : i;
        p.backgroundX << 10.0 + 100.0 * k / (n - 1);
        p.backgroundCounts << 50.0 + 10.0 * std::sin(0.1 * k);
    }
    for (auto _ : state) {
        p.calcBackground();
        benchmark::DoNotOptimize(p.backgroundCurve.data());
    }
    state.SetLabel(state.range(1) ? "points out of order" : "points in order");
}
BENCHMARK(BM_Background)->Args({100, 0})->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMicrosecond);
} // namespace

namespace {
// The exponential integral along rows of 64 points at one imaginary part, as the time-of-flight profiles call
// it: real parts evenly spread over ±range (the back-to-back α term: b = 4 out to ±120, to ±40 for the table
// alone and to ±1000 for mostly the far series; the Ikeda-Carpenter terms: b = 0.15 out to ±50 and b = 0.02
// out to ±10), per point.
void BM_ExpIntRow(benchmark::State& state)
{
    const double b = double(state.range(0)) / 100.0, range = double(state.range(1));
    constexpr int kPoints = 64 * 64;
    std::vector<double> re(kPoints), out(kPoints);
    for (int k = 0; k < kPoints; ++k)
        re[std::size_t(k)] = -range + 2.0 * range * (k + 0.5) / kPoints;
    for (auto _ : state) {
        for (int first = 0; first < kPoints; first += 64)
            PowderPattern::expIntImagRow(re.data() + first, b, 64, out.data() + first);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ExpIntRow)->Args({400, 1000})->Args({400, 120})->Args({400, 40})->Args({15, 50})->Args({2, 10});
} // namespace

namespace {
// The reflection generator over the index box of a 10 Å Fm-3m cell at λ = 1.5 Å out to 2θ = 150°: the
// cell as its group wants it (0) and with c typed 0.1 % apart (1), where each orbit is split by position.
void BM_InitReflections(benchmark::State& state)
{
    auto phase = std::make_unique<MagMode>();
    SpaceGroupSymbols sg;
    sg.getGenerators("Fm-3m");
    phase->spaceGroup = QStringLiteral("Fm-3m");
    phase->operators = sg.operators;
    phase->setCenteringLabel();
    phase->setCell(10.0, 10.0, 10.0, 90.0, 90.0, 90.0);
    PowderPattern p(5.0, 150.0, 0.05);
    p.source = "neutron";
    p.lambda = p.lambda2 = 1.5;
    p.ratio = 0.0;
    appendPhaseEntry(p);
    p.a[0] = p.b[0] = 10.0;
    p.c[0] = state.range(0) == 1 ? 10.01 : 10.0;
    p.alpha[0] = p.beta[0] = p.gamma[0] = 90.0;
    p.phases = {phase.get()};
    for (auto _ : state) {
        p.initReflections();
        benchmark::DoNotOptimize(p.nuclearReflections[0].data());
    }
    state.SetLabel(state.range(0) == 1 ? "metric broken" : "metric kept");
    state.counters["reflections"] = double(p.nuclearReflections[0].size());
}
BENCHMARK(BM_InitReflections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
