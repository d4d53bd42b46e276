// One change cycle of the fit parameters without widgets (layout, constraint matrix, the refinement
// model's expansion, write-back into every phase) for three phases of 300 sites with 20 rows each.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/magmode.h"
#include "parameters/constraint_apply.h"

namespace {

std::unique_ptr<MagMode> phase(int sites, int magnetic)
{
    auto p = std::make_unique<MagMode>();
    p->setCell(10, 11, 12, 90, 90, 90);
    p->centringLetter = QStringLiteral("P");
    p->shelXtype = QStringLiteral("isotropic");
    for (int s = 0; s < sites; ++s) {
        auto* a = new AtomInfo("O", Eigen::Vector3d(0.001 * s, 0.002 * s, 0.003 * s), 0.58, 0, 1, 0.5);
        // Every third site is anisotropic, 100 of 300, so both kinds of displacement parameter
        // occur in one phase.
        a->aniso = s % 3 == 0;
        a->Baniso = Eigen::Matrix3d::Identity() * 0.01;
        a->positionRefine.setOnes();
        p->sites.push_back(a);
        if (s < magnetic) {
            // The entry is an index into sites; it matches because each pass appends exactly one
            // atom.
            p->magneticSites.push_back(s);
            a->momentReal = Eigen::Vector3d(1, 0, 0.5);
        }
    }
    // Nine links, from position1 with the pair (0, 0) to position9 with (0, 8).
    for (int s = 1; s < 10; ++s)
        p->constraintLinks.insert(QStringLiteral("position%1").arg(s), qMakePair(0, s - 1));
    p->scale = {1.0};
    p->lambdaHalf = {0.0};
    p->scaleRefine = {1};
    p->lambdaHalfRefine = {0};
    return p;
}

void ChangeCycle3x300(benchmark::State& state)
{
    // Owns the phases while the vector below holds plain pointers to them; growing this vector
    // moves the unique_ptrs, not the objects.
    std::vector<std::unique_ptr<MagMode>> own;
    std::vector<MagMode*> phases;
    std::vector<std::vector<fitparams::ConstraintRow>> rows(3);
    for (int p = 0; p < 3; ++p) {
        own.push_back(phase(300, 30));
        phases.push_back(own.back().get());
        for (int r = 0; r < fitparams::kMaxConstraintRows; ++r) {
            fitparams::ConstraintRow row;
            // Phase numbers in the names count from 1, so p = 0, r = 0 ties A200occ_ph1 to
            // A100occ_ph1. With 20 rows the two ranges, 100 to 119 and 200 to 219, stay apart and
            // below the 300 sites.
            row.first = QStringList{QStringLiteral("A%1occ_ph%2").arg(100 + r).arg(p + 1)};
            row.second = QStringLiteral("A%1occ_ph%2").arg(200 + r).arg(p + 1);
            row.factor = 0.5;
            rows[static_cast<size_t>(p)].push_back(row);
        }
    }
    fitparams::LayoutOptions o;
    // Matches the single scale and lambdaHalf entry that phase() gives each phase.
    o.dataSets = 1;
    for (auto _ : state) {
        // A new cycle per iteration keeps earlier results out of the timing, while the phases
        // themselves carry over.
        fitparams::ChangeCycle cycle;
        QString why;
        benchmark::DoNotOptimize(fitparams::runChangeCycle(phases, rows, o, cycle, &why));
        benchmark::DoNotOptimize(cycle.expanded.data());
    }
}
BENCHMARK(ChangeCycle3x300)->Unit(benchmark::kMillisecond);

} // namespace
