// Structure factors, interaction vectors and polarisation matrices of a 50-atom magnetic cell over
// 2000 reflections.
#include "model/atominfo.h"
#include "tables/elementtables.h"
#include "model/hkl.h"
#include "model/magmode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int atomCount = 50;
constexpr int reflectionCount = 2000;

std::unique_ptr<MagMode> makeCell()
{
    auto phase = std::make_unique<MagMode>();
    phase->a = 10.2;
    phase->b = 11.3;
    phase->c = 12.4;
    phase->alpha = phase->beta = 90;
    phase->gamma = 90;
    phase->spaceGroup = QStringLiteral("P1");
    phase->centringLetter = QStringLiteral("P");
    phase->latstar();
    const Element& fe = ElementTables::_table.at("MFE3");
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0), m(-3.0, 3.0);
    phase->magneticCellAtoms.resize(1);
    for (int i = 0; i < atomCount; ++i) {
        AtomInfo atom("MFE3", Eigen::Vector3d(u(gen), u(gen), u(gen)), fe.scatteringLength.real(), 0.0, 1.0,
                      0.4);
        atom.j0Coefficients = fe.magneticFormFactor;
        atom.moment = Eigen::Vector3cd(m(gen), m(gen), m(gen));
        phase->sites.push_back(new AtomInfo(atom));
        phase->cellAtoms.push_back(new AtomInfo(atom));
        phase->sites.back()->cellAtomEnd = i + 1;
        phase->magneticSites.push_back(i);
        phase->magneticCellAtoms[0].push_back(new AtomInfo(atom));
        phase->sites.back()->magneticCellAtomEnd = i + 1;
    }
    return phase;
}

std::vector<Eigen::Vector3d> makeReflections()
{
    std::vector<Eigen::Vector3d> list;
    for (int h = 0; h < 20 && list.size() < reflectionCount; ++h)
        for (int k = -5; k <= 5 && list.size() < reflectionCount; ++k)
            for (int l = -5; l <= 5 && list.size() < reflectionCount; ++l)
                if (h || k || l) list.emplace_back(h, k, l);
    return list;
}

hkl prepare(MagMode* phase, const Eigen::Vector3d& H)
{
    hkl r(H.x(), H.y(), H.z(), {phase}, 2, Eigen::Vector3d(0, 0, 1), 0);
    r.setdata(Eigen::VectorXd::Constant(1, 0.1), 0.83, 1.0, false, false, true);
    return r;
}

// All nine elements of the polarisation matrix, incoming and outgoing along x, y and z.
void polarisationMatrix(hkl& r)
{
    const Eigen::Vector3d axes[3] = {Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(),
                                     Eigen::Vector3d::UnitZ()};
    for (const auto& in : axes)
        for (const auto& out : axes) {
            r.Pin = in;
            r.Pout = out;
            benchmark::DoNotOptimize(r.calcPolar());
        }
}

void BM_NuclearStructureFactors(benchmark::State& state)
{
    auto phase = makeCell();
    const auto refl = makeReflections();
    for (auto _ : state) {
        for (const auto& H : refl) {
            hkl r = prepare(phase.get(), H);
            r.calcFn();
            benchmark::DoNotOptimize(r.nuclearIntensity);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refl.size()));
}
BENCHMARK(BM_NuclearStructureFactors)->Unit(benchmark::kMillisecond);

void BM_MagneticInteractionVectors(benchmark::State& state)
{
    auto phase = makeCell();
    const auto refl = makeReflections();
    for (auto _ : state) {
        for (const auto& H : refl) {
            hkl r = prepare(phase.get(), H);
            benchmark::DoNotOptimize(r.calcFm());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refl.size()));
}
BENCHMARK(BM_MagneticInteractionVectors)->Unit(benchmark::kMillisecond);

// Nuclear and magnetic parts, then all nine polarisation-matrix elements of every reflection.
void BM_FullPolarisationMatrix(benchmark::State& state)
{
    auto phase = makeCell();
    const auto refl = makeReflections();
    for (auto _ : state) {
        for (const auto& H : refl) {
            hkl r = prepare(phase.get(), H);
            r.calcFn();
            r.calcFm();
            polarisationMatrix(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refl.size()));
}
BENCHMARK(BM_FullPolarisationMatrix)->Unit(benchmark::kMillisecond);

// The nine elements alone, on reflections whose structure factors are already computed.
void BM_PolarisationMatrixElements(benchmark::State& state)
{
    auto phase = makeCell();
    const auto refl = makeReflections();
    std::vector<hkl> done;
    for (const auto& H : refl) {
        done.push_back(prepare(phase.get(), H));
        done.back().calcFn();
        done.back().calcFm();
    }
    for (auto _ : state) {
        for (hkl& r : done)
            polarisationMatrix(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refl.size()));
}
BENCHMARK(BM_PolarisationMatrixElements)->Unit(benchmark::kMillisecond);

void BM_FlippingRatio(benchmark::State& state)
{
    auto phase = makeCell();
    const auto refl = makeReflections();
    for (auto _ : state) {
        for (const auto& H : refl) {
            hkl r = prepare(phase.get(), H);
            r.beamPolarisation = 0.95;
            r.calcFn();
            r.calcFm();
            benchmark::DoNotOptimize(r.calcFR());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(refl.size()));
}
BENCHMARK(BM_FlippingRatio)->Unit(benchmark::kMillisecond);

} // namespace
