// Structure factors, interaction vectors and polarisation matrices of a 50-atom magnetic cell over
// 2000 reflections; nuclear structure factors of three cells generated from their space groups, side by
// side with bench/cctbx_structure_factors.py (same structures and reflections, same unit).
#include "model/atominfo.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/elementtables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <time.h>

namespace {

constexpr int atomCount = 50;
constexpr int reflectionCount = 2000;

std::unique_ptr<MagMode> makeCell()
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(10.2, 11.3, 12.4, 90, 90, 90);
    phase->spaceGroup = QStringLiteral("P1");
    phase->centringLetter = QStringLiteral("P");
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

// Nuclear structure factors of generated cells, the cases of bench/cctbx_structure_factors.py.

// CPU time of this thread (the counter's time base, like the script's process time).
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double frac(double x)
{
    return x - std::floor(x);
}

struct GeneratedCase
{
    const char* group;
    double cell[6];
    int sites;
    bool aniso;
    int hmax, kmax, lmax;
};

// Sites on a Kronecker sequence (general positions), B or beta from the site index.
std::unique_ptr<MagMode> makeGeneratedCell(const GeneratedCase& c)
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
    phase->spaceGroup = QString::fromLatin1(c.group);
    SpaceGroupSymbols symbols;
    symbols.getGenerators(phase->spaceGroup);
    phase->operators.assign(symbols.operators.begin(), symbols.operators.end());
    phase->setCenteringLabel();
    const char* elements[] = {"FE", "O", "MN", "C", "NI", "CO"};
    for (int j = 0; j < c.sites; ++j) {
        const Element& e = ElementTables::_table.at(elements[j % 6]);
        const Eigen::Vector3d x(frac(0.1 + j * 0.6180339887498949), frac(0.2 + j * 0.7548776662466927),
                                frac(0.3 + j * 0.5698402909980532));
        auto* site = new AtomInfo(elements[j % 6], x, e.scatteringLength.real(), e.scatteringLength.imag(),
                                  1.0, 0.3 + 0.05 * (j % 17));
        if (c.aniso) {
            const double b11 = 0.0020 + 0.0001 * (j % 7), b22 = 0.0030 + 0.0001 * (j % 5),
                         b33 = 0.0025 + 0.0001 * (j % 3), b12 = 0.0003, b13 = -0.0002, b23 = 0.0001;
            site->aniso = true;
            site->Baniso.edit() << b11, b12, b13, b12, b22, b23, b13, b23, b33;
        }
        phase->sites.push_back(site);
    }
    phase->rebuildCell = true;
    phase->gencell();
    return phase;
}

std::vector<hkl> generatedReflections(MagMode* phase, const GeneratedCase& c)
{
    std::vector<hkl> list;
    for (int h = 0; h <= c.hmax; ++h)
        for (int k = -c.kmax; k <= c.kmax; ++k)
            for (int l = -c.lmax; l <= c.lmax; ++l)
                if (h || k || l) {
                    list.emplace_back(h, k, l, std::vector<MagMode*>{phase}, 1, Eigen::Vector3d(0, 0, 1), 0);
                    list.back().setdata(Eigen::VectorXd(), 0.5, 1.0, false, false, true);
                }
    return list;
}

const GeneratedCase p1Isotropic = {"P1", {10.2, 11.3, 12.4, 90, 90, 90}, 64, false, 9, 6, 7};
const GeneratedCase p21cAnisotropic = {"P21/c", {12.1, 9.8, 14.3, 90, 104.3, 90}, 16, true, 9, 6, 7};
const GeneratedCase pnnnIsotropic = {"Pnnn_OC1", {11.2, 12.3, 13.4, 90, 90, 90}, 8, false, 9, 6, 7};

// calcFn of every reflection of the list (built beforehand, as a refinement keeps them); the counter is
// CPU time per unit-cell atom and reflection, in ns.
void nuclearOfGeneratedCell(benchmark::State& state, const GeneratedCase& c)
{
    auto phase = makeGeneratedCell(c);
    std::vector<hkl> list = generatedReflections(phase.get(), c);
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        for (hkl& r : list) {
            r.calcFn();
            benchmark::DoNotOptimize(r.nuclearIntensity);
        }
    }
    const double seconds = threadCpuSeconds() - start;
    const double work = static_cast<double>(phase->cellAtoms.size()) * static_cast<double>(list.size()) *
                        static_cast<double>(state.iterations());
    double sumF2 = 0; // the script's check value: the same structures give the same number
    for (const hkl& r : list)
        sumF2 += std::norm(r.FNRaw[0][0]);
    state.counters["atoms"] = static_cast<double>(phase->cellAtoms.size());
    state.counters["reflections"] = static_cast<double>(list.size());
    state.counters["ns_per_atom_reflection"] = seconds * 1e9 / work;
    state.counters["mean_F2"] = sumF2 / static_cast<double>(list.size());
}

void BM_NuclearP1Isotropic(benchmark::State& state)
{
    nuclearOfGeneratedCell(state, p1Isotropic);
}
BENCHMARK(BM_NuclearP1Isotropic)->Unit(benchmark::kMillisecond);

void BM_NuclearP21cAnisotropic(benchmark::State& state)
{
    nuclearOfGeneratedCell(state, p21cAnisotropic);
}
BENCHMARK(BM_NuclearP21cAnisotropic)->Unit(benchmark::kMillisecond);

// Centre of symmetry off the origin, at (1/4, 1/4, 1/4).
void BM_NuclearCentrosymmetricPnnn(benchmark::State& state)
{
    nuclearOfGeneratedCell(state, pnnnIsotropic);
}
BENCHMARK(BM_NuclearCentrosymmetricPnnn)->Unit(benchmark::kMillisecond);

// The throughput limit the nuclear cases are measured against: one libm sine and cosine per atom and
// reflection (weights and positions of the P1 case in flat arrays, nothing else), same counter.
void BM_SincosLimit(benchmark::State& state)
{
    auto phase = makeGeneratedCell(p1Isotropic);
    const std::vector<hkl> list = generatedReflections(phase.get(), p1Isotropic);
    std::vector<double> x, y, z, w;
    for (const AtomInfo* a : phase->cellAtoms) {
        x.push_back(a->position.x());
        y.push_back(a->position.y());
        z.push_back(a->position.z());
        w.push_back(a->scatteringLengthRe * a->occupancy);
    }
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        for (const hkl& r : list) {
            double re = 0, im = 0;
            for (size_t j = 0; j < x.size(); ++j) {
                const double arg = -6.283185307179586 * (r.H * x[j] + r.K * y[j] + r.L * z[j]);
                re += w[j] * std::cos(arg);
                im += w[j] * std::sin(arg);
            }
            benchmark::DoNotOptimize(re);
            benchmark::DoNotOptimize(im);
        }
    }
    const double seconds = threadCpuSeconds() - start;
    const double work = static_cast<double>(x.size()) * static_cast<double>(list.size()) *
                        static_cast<double>(state.iterations());
    state.counters["ns_per_atom_reflection"] = seconds * 1e9 / work;
}
BENCHMARK(BM_SincosLimit)->Unit(benchmark::kMillisecond);

// The nine elements of each reflection's polarisation matrix as a refinement holds them: one observed
// reflection per element, each with its own nuclear calculation. The structure-factor sum of a reflection
// is done once and shared by its nine elements; with same_model:1 the loop is declared as one unchanged
// model (hkl::SameModel), so the atoms are also checked only once. The counter is per unit-cell atom and
// reflection (nine elements), comparable with the cases above.
void BM_NuclearPolarisationMatrix(benchmark::State& state)
{
    const bool sameModel = state.range(0) != 0;
    auto phase = makeGeneratedCell(p21cAnisotropic);
    std::vector<hkl> list;
    for (const hkl& r : generatedReflections(phase.get(), p21cAnisotropic))
        for (int in = 0; in < 3; ++in)
            for (int out = 0; out < 3; ++out) {
                list.push_back(r);
                list.back().Pin = Eigen::Vector3d::Unit(in);
                list.back().Pout = Eigen::Vector3d::Unit(out);
            }
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        std::unique_ptr<hkl::SameModel> scope;
        if (sameModel) scope = std::make_unique<hkl::SameModel>();
        for (hkl& r : list) {
            r.calcFn();
            benchmark::DoNotOptimize(r.nuclearIntensity);
        }
    }
    const double seconds = threadCpuSeconds() - start;
    const double work = static_cast<double>(phase->cellAtoms.size()) * static_cast<double>(list.size() / 9) *
                        static_cast<double>(state.iterations());
    state.counters["atoms"] = static_cast<double>(phase->cellAtoms.size());
    state.counters["reflections"] = static_cast<double>(list.size() / 9);
    state.counters["ns_per_atom_reflection"] = seconds * 1e9 / work;
}
BENCHMARK(BM_NuclearPolarisationMatrix)->ArgName("same_model")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same observations of the 50-atom magnetic cell, each evaluated as the refinement does (a copy of
// the observed reflection, nuclear and magnetic parts, one element).
void BM_PolarisationMatrixObservations(benchmark::State& state)
{
    auto phase = makeCell();
    const auto refl = makeReflections();
    std::vector<hkl> list;
    for (const auto& H : refl)
        for (int in = 0; in < 3; ++in)
            for (int out = 0; out < 3; ++out) {
                list.push_back(prepare(phase.get(), H));
                list.back().Pin = Eigen::Vector3d::Unit(in);
                list.back().Pout = Eigen::Vector3d::Unit(out);
            }
    for (auto _ : state) {
        for (const hkl& observed : list) {
            hkl r = observed;
            r.calcFn();
            r.calcFm();
            benchmark::DoNotOptimize(r.calcPolar());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_PolarisationMatrixObservations)->Unit(benchmark::kMillisecond);

} // namespace
