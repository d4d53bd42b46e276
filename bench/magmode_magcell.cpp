// Magnetic cell regeneration in place from the operator table, as the refinement runs it at every
// evaluation, and the choice of generators, which costs one cell per tried operation. The per_atom counter
// is the time per generated atom; it should not grow with the size of the cell.
#include <benchmark/benchmark.h>

#include "cubic_cell_sites.h"
#include "cubic_point_group.h"
#include "model/magmode.h"

namespace {

// Expects a freshly made phase: it appends to the lists and numbers the sites from 0. The atom
// count must be a multiple of 48, or leave a remainder of 24, to be met exactly: 744 gives 15
// general sites and one on the mirror, 15 * 48 + 24.
void makePhase(MagMode& phase, int atoms)
{
    phase.numberOfIrreps = 1;
    // The four operator lists are parallel, so each pass adds one entry to every one of them.
    for (const Eigen::Matrix3d& r : cubicPointGroup()) {
        phase.operatorRotations.push_back(r);
        phase.operatorTranslations.push_back(Eigen::Vector3d::Zero());
        phase.operatorMomentMatrices.push_back(r.determinant() * r);
        phase.operatorPhases.push_back(0.0);
    }
    phase.propagationVector = Eigen::Vector3d(0, 0, 0.5);
    phase.propagationVectorStar = {phase.propagationVector};
    phase.a = phase.b = phase.c = 8.0;
    phase.alpha = phase.beta = phase.gamma = 90.0;
    int i = 0;
    for (const Eigen::Vector3d& r : cubicCellSites(atoms)) {
        AtomInfo* s = new AtomInfo("MFE3", r, 9.45, 0, 1, 0.3);
        s->moment = Eigen::Vector3cd(1, 0, 0);
        phase.sites.push_back(s);
        // Holds the position of the site just added to phase.sites, so both lists must grow
        // together.
        phase.magneticSites.push_back(i++);
    }
}

void InPlaceMagneticCell(benchmark::State& state)
{
    MagMode phase;
    makePhase(phase, static_cast<int>(state.range(0)));
    // The full build runs once, untimed; the flag is then cleared so that the loop times
    // regeneration of existing atoms.
    phase.rebuildCell = true;
    phase.genmagcell();
    phase.rebuildCell = false;
    const size_t atoms = phase.magneticCellAtoms[0].size();
    if (atoms != static_cast<size_t>(state.range(0))) state.SkipWithError("unexpected number of atoms");
    for (auto _ : state) {
        benchmark::DoNotOptimize(phase.genmagcell());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(atoms));
    // The rate is atoms times iterations over time, and kInvert turns it into time per atom: 48
    // atoms in 1000 iterations taking 4.8 ms give 100 ns.
    state.counters["per_atom"] =
        benchmark::Counter(static_cast<double>(atoms),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(InPlaceMagneticCell)->Arg(48)->Arg(192)->Arg(744)->Unit(benchmark::kMicrosecond);

// Four domains (identity, three-fold, two-fold, time inversion): the three extra lists are images of the
// first.
void InPlaceMagneticCellWithDomains(benchmark::State& state)
{
    MagMode phase;
    makePhase(phase, static_cast<int>(state.range(0)));
    Eigen::Matrix3d three, two;
    // Takes (x, y, z) to (z, x, y).
    three << 0, 0, 1, 1, 0, 0, 0, 1, 0;
    two << -1, 0, 0, 0, -1, 0, 0, 0, 1;
    phase.magneticDomains.push_back(Domain(three, Eigen::Vector3d::Zero()));
    phase.magneticDomains.push_back(Domain(two, Eigen::Vector3d::Zero()));
    phase.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    // With an identity rotation, time inversion alone sets this domain apart.
    phase.magneticDomains.back().timeInversion = true;
    phase.rebuildCell = true;
    phase.genmagcell();
    phase.rebuildCell = false;
    // Counts the atoms of every domain's list, so per_atom stays comparable with the single-domain
    // benchmark: four lists of 48 divide the time by 192.
    size_t atoms = 0;
    for (const auto& list : phase.magneticCellAtoms)
        atoms += list.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(phase.genmagcell());
    }
    state.counters["per_atom"] =
        benchmark::Counter(static_cast<double>(atoms),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(InPlaceMagneticCellWithDomains)->Arg(48)->Arg(744)->Unit(benchmark::kMicrosecond);

void GeneratorsOfTheCubicGroup(benchmark::State& state)
{
    MagMode phase;
    // 48 atoms come from a single general site, which keeps the cell built per tried operation
    // small.
    makePhase(phase, 48);
    std::vector<Symmetry_operator> ops;
    for (const Eigen::Matrix3d& r : cubicPointGroup())
        ops.push_back(Symmetry_operator(r, Eigen::Vector3d::Zero(), 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(getGenerators(ops, &phase).size());
    }
}
BENCHMARK(GeneratorsOfTheCubicGroup)->Unit(benchmark::kMicrosecond);

} // namespace
