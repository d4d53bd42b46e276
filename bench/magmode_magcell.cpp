// Magnetic cell regeneration in place from the operator table, as the refinement runs it at every
// evaluation, and the choice of generators, which costs one cell per tried operation.
#include <benchmark/benchmark.h>

#include "cubic_point_group.h"
#include "model/magmode.h"

namespace {

void makePhase(MagMode& phase, int sites)
{
    phase.numberOfIrreps = 1;
    for (const Eigen::Matrix3d& r : cubicPointGroup()) {
        phase.operatorRotations.push_back(r);
        phase.operatorTranslations.push_back(Eigen::Vector3d::Zero());
        phase.operatorMomentMatrices.push_back(r.determinant() * r);
        phase.operatorPhases.push_back(0.0);
    }
    phase.propagationVector = Eigen::Vector3d(0, 0, 0.5);
    phase.propagationVectorStar = {phase.propagationVector};
    for (int i = 0; i < sites; ++i) {
        AtomInfo* s = new AtomInfo("MFE3", Eigen::Vector3d(0.11 + 0.01 * i, 0.23, 0.37), 9.45, 0, 1, 0.3);
        s->moment = Eigen::Vector3cd(1, 0, 0);
        phase.sites.push_back(s);
        phase.magneticSites.push_back(i);
    }
}

void InPlaceMagneticCellOf48GeneralAtoms(benchmark::State& state)
{
    MagMode phase;
    makePhase(phase, static_cast<int>(state.range(0)));
    phase.rebuildCell = true;
    phase.genmagcell();
    phase.rebuildCell = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(phase.genmagcell());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(phase.magneticCellAtoms[0].size()));
}
BENCHMARK(InPlaceMagneticCellOf48GeneralAtoms)->Arg(1)->Arg(4);

void GeneratorsOfTheCubicGroup(benchmark::State& state)
{
    MagMode phase;
    makePhase(phase, 1);
    std::vector<Symmetry_operator> ops;
    for (const Eigen::Matrix3d& r : cubicPointGroup())
        ops.push_back(Symmetry_operator(r, Eigen::Vector3d::Zero(), 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(getGenerators(ops, &phase).size());
    }
}
BENCHMARK(GeneratorsOfTheCubicGroup);

} // namespace
