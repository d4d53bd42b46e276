// One refinement of an orientation matrix and cell (nine free parameters) against 50 four-circle peaks
// of a triclinic crystal, angles with 0.01 degree noise, from a start 0.05 Angstrom and 0.5 degrees off.

#include "tools/orientation/ub_refinement.h"

#include "symmetry/rotmats.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Calculates setting angles from a known UB, adds noise and stores them as observations. The
// limits of -400 to 400 exceed a full turn, so they exclude no angle within one turn of zero.
ubrefinement::Problem fiftyPeaks()
{
    Instrument in("bench");
    in.scattGeom = "4 circle";
    in.x = "+x";
    in.y = "+y";
    in.z = "+z";
    in.LR = in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = 1;
    in.thmin = in.ommin = in.chmin = in.phmin = in.numin = -400;
    in.thmax = in.ommax = in.chmax = in.phmax = in.numax = 400;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    Hklobs cell(1, 0, 0);
    cell.set_lattice(5.1, 6.3, 7.7, 82, 97, 111);
    const Eigen::Matrix3d UB = Random(Eigen::Vector3d(1, 2, 3), 37.0) * cell.B;
    // A fixed seed keeps the noise sequence the same from run to run, so timings refer to the same
    // problem.
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 0.01);
    ubrefinement::Problem p;
    // At most 7 * 7 * 3 = 147 candidates are tried, and all three loops test the count so that the
    // search ends at 50. Starting l at 1 avoids (0, 0, 0) and any pair of opposite indices.
    for (int h = -3; h <= 3 && p.peaks.size() < 50; ++h)
        for (int k = -3; k <= 3 && p.peaks.size() < 50; ++k)
            for (int l = 1; l <= 3 && p.peaks.size() < 50; ++l) {
                Hklobs r(h, k, l);
                r.instrument = in;
                r.lambda = 1.2;
                r.UB = UB;
                const Eigen::VectorXd a = r.hkl0();
                // An exactly zero or non-finite result is not used as a peak. Skipping it before
                // the noise is drawn means only kept peaks advance the generator.
                if (a.isZero(0.0) || !a.allFinite()) continue;
                Eigen::Vector4d typed;
                for (int i = 0; i < 4; ++i)
                    typed(i) = a(i) + noise(random);
                Hklobs peak(h, k, l);
                peak.instrument = in;
                peak.lambda = 1.2;
                peak.set_angles(typed(0), typed(1), typed(2), typed(3));
                // The two lists grow together, so entry i of observed belongs to peak i.
                p.peaks.push_back(peak);
                p.observed.push_back(typed);
            }
    Eigen::Matrix<double, 6, 1> start;
    start << 5.15, 6.25, 7.75, 82.5, 96.5, 111.5;
    p.start = ubrefinement::startVector(start, p.peaks[0], p.peaks[1]);
    p.flags = Eigen::VectorXi::Ones(9);
    return p;
}

void BM_RefineFiftyPeaks(benchmark::State& state)
{
    const ubrefinement::Problem p = fiftyPeaks();
    for (auto _ : state) {
        fitresults r;
        benchmark::DoNotOptimize(ubrefinement::refine(p, r));
        // Each pass overwrites the counter, so it reports the evaluations of the last pass and not
        // a sum.
        state.counters["evaluations"] = r.nfev;
    }
    state.counters["peaks"] = double(p.peaks.size());
}

} // namespace

BENCHMARK(BM_RefineFiftyPeaks)->Unit(benchmark::kMillisecond);
