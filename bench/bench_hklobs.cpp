// Setting angles of a reflection list, as the list generator and the data reduction compute them: one
// reflection record per reflection, bisecting four-circle and normal-beam geometry, and the trials when
// phi is blind for half of the list.
#include <benchmark/benchmark.h>

#include "model/hklobs.h"
#include "symmetry/rotmats.h"

#include <vector>

namespace {

// Every angle runs from -180 to 180 except phi, whose lower limit is the parameter: phmin = 0
// leaves 0 to 180, half the circle. The axes, senses and limits are all assigned before the three
// set calls.
Instrument instrument(const char* geometry, double phmin)
{
    Instrument in("custom");
    in.scattGeom = geometry;
    in.x = "+x";
    in.y = "+y";
    in.z = "+z";
    in.LR = 1;
    in.thetasense = in.omegasense = in.phisense = 1;
    in.chisense = in.nusense = -1;
    in.thmin = in.ommin = in.chmin = in.numin = -180;
    in.thmax = in.ommax = in.chmax = in.phmax = in.numax = 180;
    in.phmin = phmin;
    in.blindaction = 3;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

// Thirteen values per index give 13 * 13 * 13 - 1 = 2196 reflections. (0, 0, 0) is left out
// because it has no scattering vector and so no setting angles.
std::vector<Eigen::Vector3d> indices()
{
    std::vector<Eigen::Vector3d> list;
    for (int h = -6; h <= 6; ++h)
        for (int k = -6; k <= 6; ++k)
            for (int l = -6; l <= 6; ++l)
                if (h || k || l) list.emplace_back(h, k, l);
    return list;
}

void angles(benchmark::State& state, const Instrument& in)
{
    Hklobs cell(0, 0, 0);
    cell.set_lattice(5.1, 6.3, 7.7, 82, 97, 111);
    const Eigen::Matrix3d UB = Random(Eigen::Vector3d(1, 2, 3), 37.0) * cell.B;
    const std::vector<Eigen::Vector3d> list = indices();
    for (auto _ : state) {
        double sum = 0;
        for (const Eigen::Vector3d& h : list) {
            // A new record per reflection, as in the callers being imitated, so its construction
            // and field assignments are timed along with hkl0(). UB and the index list are
            // prepared outside the loop and are not.
            Hklobs r(h.x(), h.y(), h.z());
            r.instrument = in;
            r.lambda = 1.2;
            r.UB = UB;
            sum += r.hkl0()(0);
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts reflections, not passes, so the reported rate is reflections per second.
    state.SetItemsProcessed(state.iterations() * int64_t(list.size()));
}

void FourCircleBisecting(benchmark::State& state) { angles(state, instrument("4 circle", -180)); }
void FourCircleHalfBlindPhi(benchmark::State& state) { angles(state, instrument("4 circle", 0)); }
void NormalBeam(benchmark::State& state) { angles(state, instrument("normal beam", -180)); }

} // namespace

BENCHMARK(FourCircleBisecting)->Unit(benchmark::kMillisecond);
BENCHMARK(FourCircleHalfBlindPhi)->Unit(benchmark::kMillisecond);
BENCHMARK(NormalBeam)->Unit(benchmark::kMillisecond);
