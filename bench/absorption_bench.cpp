// The face-bounded absorption of the phase's record as a refinement runs it: the 16³ grid inside a crystal
// of 26 faces ({100}, {110}, {111} of a monoclinic cell), and the mean paths of 1,000 reflections.
#include "model/absorptioncorrection.h"
#include "model/hklobs.h"
#include "model/rawdata.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times the two costs of face-bounded absorption: filling the sample grid, and the work per
// reflection on a grid already filled. Each benchmark builds its own Crystal. The correction
// reaches the instrument and the orientation matrix through pointers into the same object, so a
// copied Crystal would still point at the original's members. The faces are in place before
// calculatePlanes, and the grid is prepared after it.
struct Crystal
{
    Instrument in{"bench"};
    Eigen::Matrix3d UB;
    AbsorptionCorrection a;

    Crystal()
    {
        in.scattGeom = "4 circle";
        in.x = "+x";
        in.y = "+y";
        in.z = "+z";
        in.LR = 1;
        in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = 1;
        in.setZeros();
        in.setLimits();
        in.setTrans();
        Hklobs cell(1, 0, 0);
        cell.set_lattice(5.2, 6.1, 7.3, 90, 104, 90);
        UB = cell.B;
        a.instrument = &in;
        a.orientationMatrix = &UB;
        a.frameRight = "+y";
        a.frameUp = "-z";
        std::vector<Eigen::Vector4d> rows;
        for (int h = -1; h <= 1; ++h)
            for (int k = -1; k <= 1; ++k)
                for (int l = -1; l <= 1; ++l) {
                    // One, two or three non-zero indices give 1.0, 1.2 or 1.4 in the fourth
                    // column; dropping (0, 0, 0) leaves 27 - 1 = 26 rows.
                    const int order = std::abs(h) + std::abs(k) + std::abs(l);
                    if (order > 0) rows.emplace_back(h, k, l, 0.8 + 0.2 * order);
                }
        a.faces.resize(Eigen::Index(rows.size()), 5);
        for (std::size_t i = 0; i < rows.size(); ++i)
            a.faces.row(Eigen::Index(i)) << rows[i].transpose(), 0;
        a.calculatePlanes();
        a.nx = a.ny = a.nz = 16;
    }
};

void BM_PrepareIntSamples16(benchmark::State& state)
{
    Crystal c;
    // An error set before the loop keeps it from iterating, so a wrong crystal gives a message and
    // no time.
    if (c.a.planes.size() != 26) state.SkipWithError("the crystal should have 26 faces");
    for (auto _ : state) {
        c.a.prepareIntSamples();
        benchmark::DoNotOptimize(c.a.gridVolume);
    }
    state.counters["points"] = double(c.a.gridPoints.size());
}
BENCHMARK(BM_PrepareIntSamples16)->Unit(benchmark::kMillisecond);

void BM_Tbar1000Reflections(benchmark::State& state)
{
    Crystal c;
    std::vector<Rawdata> records(1000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        Rawdata& r = records[i];
        r.h = 1;
        r.wavelength = 1.2;
        r.gamma = 20.0 + 0.13 * double(i);
        r.omega = 0.5 * r.gamma - 10.0 + 0.01 * double(i);
        r.chi = -60.0 + 0.12 * double(i);
        r.phi = 0.35 * double(i);
        // The correction gets addresses into records, which has its full size already and must not
        // grow afterwards.
        c.a.rawData.push_back(&r);
    }
    c.a.prepareIntSamples();
    for (auto _ : state)
        for (std::size_t i = 0; i < records.size(); ++i)
            benchmark::DoNotOptimize(c.a.getAstarSpecial(int(i), 1.3));
}
BENCHMARK(BM_Tbar1000Reflections)->Unit(benchmark::kMillisecond);

} // namespace
