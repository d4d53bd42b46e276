// The data-reduction window's work on every keystroke in its space-group field: grouping 20,000 measured
// intensities of an Fm-3m crystal (192 operations) and merging the groups with R_int and the counts; and
// the transmission of 1,000 reflections through a crystal of 12 faces on the 16³ grid.
#include <benchmark/benchmark.h>

#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"
#include "model/absorptioncorrection.h"
#include "tools/datared/absorption_faces.h"
#include "tools/datared/datared_calc.h"

#include <memory>
#include <random>

namespace {

// Times grouping, merging and faced absorption separately. Data holds one synthetic crystal with
// its measured records, which the grouping and merging benchmarks share through data(); the
// absorption benchmark builds its own faces and directions. Grouping has to come before merging,
// and the groups are ordered by angle in between, so the merge benchmark does both once ahead of
// its loop.
struct Data
{
    std::unique_ptr<MagMode> phase = std::make_unique<MagMode>();
    SpaceGroupSymbols group;
    std::vector<Eigen::Matrix3d> rotations;
    std::vector<Rawdata> records;
    datared::Cell cell{4.05, 4.05, 4.05, 90, 90, 90};

    Data()
    {
        phase->setCell(4.05, 4.05, 4.05, 90, 90, 90);
        group.getGenerators(QStringLiteral("Fm-3m"));
        phase->operators = group.operators;
        phase->spaceGroup = QStringLiteral("Fm-3m");
        phase->centringLetter = QStringLiteral("F");
        // The star is set before the records are made, because propagationCodes reads the phase
        // for each of them.
        phase->propagationVectorStar = {Eigen::Vector3d::Zero()};
        // Grouping takes the bare rotations, while merging gets the whole symmetry through the
        // phase and the group.
        for (const Symmetry_operator& op : group.operators)
            rotations.push_back(op.rotation);
        // Random indices up to 12: about 1,500 reflections measured a dozen times in their orbits.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> index(-12, 12);
        std::normal_distribution<double> noise(0, 1);
        while (records.size() < 20000) {
            Rawdata r;
            r.h = index(random);
            r.k = index(random);
            r.l = index(random);
            // The direct beam is no reflection; it is drawn again, so the count still ends at
            // exactly 20,000.
            if (r.h == 0 && r.k == 0 && r.l == 0) continue;
            // The scatter equals the stated error: 30 on 1,000, or 3 %, so equivalents disagree by
            // about what their dI allows.
            r.I = 1000 + 30 * noise(random);
            r.dI = 30;
            const datared::KCodes c = datared::propagationCodes(*phase, r.hklVector());
            r.kIndex = c.kIndex;
            r.pmk = c.pmk;
            r.kCode = c.kCode;
            records.push_back(r);
        }
    }
};

const Data& data()
{
    // Built on the first call and shared unchanged from then on. The benchmarks call this ahead of
    // their loops, which keeps the construction out of the timings.
    static const Data d;
    return d;
}

void BM_GroupFmm3m(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state) {
        // The groups are made anew in each iteration, so the ordering below always starts from an
        // unsorted result and not from one it has already sorted.
        std::vector<datared::Group> groups = datared::group(d.records, d.rotations, true, true);
        datared::orderByTwoTheta(groups, d.records, d.cell, 1.2);
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(BM_GroupFmm3m)->Unit(benchmark::kMillisecond);

void BM_MergeFmm3m(benchmark::State& state)
{
    const Data& d = data();
    std::vector<datared::Group> groups = datared::group(d.records, d.rotations, true, true);
    datared::orderByTwoTheta(groups, d.records, d.cell, 1.2);
    datared::MergeInput in;
    in.lambda = 1.2;
    in.cell = d.cell;
    // The input borrows the phase and the symmetry; both belong to the static Data and outlive the
    // merge.
    in.phase = d.phase.get();
    in.symmetry = &d.group;
    in.verticalAxis = Eigen::Vector3d(0, 0, 1);
    for (auto _ : state) {
        const datared::MergeResult r = datared::merge(groups, d.records, in);
        benchmark::DoNotOptimize(r.Rint);
    }
    state.counters["groups"] = double(groups.size());
}
BENCHMARK(BM_MergeFmm3m)->Unit(benchmark::kMillisecond);

void BM_FacedAbsorption1000(benchmark::State& state)
{
    std::vector<Plane> planes;
    const Eigen::Vector3d normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, -1, 0}, {0, 1, 1}};
    const double distances[] = {1, 1, 1, 1.2, 1.2, 1.2};
    // Each normal goes in with its opposite at the same distance, so six entries make 12 faces.
    // The cube edge at (1, 1) lies 1.41 from the centre, beyond 1.2, so the diagonal faces cut it
    // off.
    for (int i = 0; i < 6; ++i) {
        planes.emplace_back(normals[i], distances[i]);
        planes.emplace_back(-normals[i], distances[i]);
    }
    const std::vector<Plane> faces = AbsorptionCorrection::boundingPlanes(planes);
    Eigen::Matrix3d M = Eigen::Matrix3d::Identity() / 5;
    datared::FaceGrid grid;
    // The grid depends on the faces and not on the direction u, so it is filled once, outside the
    // timing.
    datared::prepareGrid(faces, Eigen::Matrix3d::Identity(), M, 16, 16, 16, grid, nullptr);
    std::mt19937 random(3);
    std::normal_distribution<double> g(0, 1);
    std::vector<Eigen::Vector3d> out;
    // Three normal deviates scaled to unit length give directions spread evenly over the sphere;
    // the fixed seed repeats them in every run.
    for (int i = 0; i < 1000; ++i)
        out.push_back(Eigen::Vector3d(g(random), g(random), g(random)).normalized());
    for (auto _ : state)
        for (const Eigen::Vector3d& u : out) {
            const datared::FaceTransmission t =
                datared::transmission(faces, Eigen::Matrix3d::Identity(), grid, Eigen::Vector3d(0, -1, 0), u, 1.2);
            benchmark::DoNotOptimize(t.A);
        }
    // Reports the faces left by boundingPlanes, which shows whether all 12 still bound the
    // crystal.
    state.counters["faces"] = double(faces.size());
    state.counters["points"] = double(grid.points.size());
}
BENCHMARK(BM_FacedAbsorption1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
