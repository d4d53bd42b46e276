// Polarisation matrices of a 50-atom magnetic cell over 2,000 reflections, side by side with
// bench/numpy_polarisation_matrix.py (same structure, reflections and arithmetic; CPU time):
//   full reflections      F_N, F_M and the nine elements of every reflection;
//   nine elements         the elements alone, from the N and interaction vectors already computed;
//   observation pass      the refinement's calculated value of the 18,000 elements as observations (one
//                         parameter write, then one structure-factor pass per reflection).
// The counters "mean_F2" and "mean_element" are the script's check values.
#include "model/hkl.h"
#include "model/magmode.h"
#include "model/polmat.h"
#include "tables/elementtables.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int atomCount = 50;
constexpr int reflectionCount = 2000;

double frac(double x)
{
    return x - std::floor(x);
}

// Positions on a Kronecker sequence and moments from closed formulas, as in the script.
std::unique_ptr<MagMode> makeCell()
{
    auto phase = std::make_unique<MagMode>();
    phase->setCell(10.2, 11.3, 12.4, 90, 90, 90);
    phase->spaceGroup = QStringLiteral("P1");
    phase->centringLetter = QStringLiteral("P");
    const Element& fe = ElementTables::_table.at("MFE3");
    phase->magneticCellAtoms.resize(1);
    for (int i = 0; i < atomCount; ++i) {
        const Eigen::Vector3d x(frac(0.1 + i * 0.6180339887498949), frac(0.2 + i * 0.7548776662466927),
                                frac(0.3 + i * 0.5698402909980532));
        AtomInfo atom("MFE3", x, fe.scatteringLength.real(), 0.0, 1.0, 0.4);
        atom.j0Coefficients = fe.magneticFormFactor;
        atom.moment = 3.0 * Eigen::Vector3cd(std::sin(1.3 * i + 0.2), std::cos(0.7 * i + 0.5),
                                             std::sin(2.1 * i + 1.1));
        phase->sites.push_back(new AtomInfo(atom));
        phase->cellAtoms.push_back(new AtomInfo(atom));
        phase->sites.back()->cellAtomEnd = i + 1;
        phase->magneticSites.push_back(i);
        phase->magneticCellAtoms[0].push_back(new AtomInfo(atom));
        phase->sites.back()->magneticCellAtomEnd = i + 1;
    }
    return phase;
}

std::vector<hkl> makeReflections(MagMode* phase)
{
    std::vector<hkl> list;
    for (int h = 0; h < 20; ++h)
        for (int k = -5; k <= 5; ++k)
            for (int l = -5; l <= 5; ++l)
                if ((h || k || l) && list.size() < reflectionCount) {
                    list.emplace_back(h, k, l, std::vector<MagMode*>{phase}, 2, Eigen::Vector3d(0, 0, 1), 0);
                    list.back().setdata(Eigen::VectorXd::Constant(1, 0.1), 0.83, 1.0, false, false, true);
                }
    return list;
}

// Incoming and outgoing along x, y and z, incoming first.
std::array<hkl::PolarElement, 9> nineElements()
{
    std::array<hkl::PolarElement, 9> e;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e[static_cast<size_t>(3 * i + j)] = {Eigen::Vector3d::Unit(i), Eigen::Vector3d::Unit(j), 1.0};
    return e;
}

void checkValues(benchmark::State& state, const std::vector<hkl>& list, const std::vector<double>& elements)
{
    double F2 = 0, sum = 0;
    for (const hkl& r : list)
        F2 += std::norm(r.FN[0][0]);
    for (double v : elements)
        sum += v;
    state.counters["mean_F2"] = F2 / static_cast<double>(list.size());
    state.counters["mean_element"] = sum / static_cast<double>(elements.size());
}

void BM_PolarisationFullReflections(benchmark::State& state)
{
    auto phase = makeCell();
    std::vector<hkl> list = makeReflections(phase.get());
    const auto elements = nineElements();
    std::vector<double> values(9 * list.size());
    for (auto _ : state) {
        for (size_t i = 0; i < list.size(); ++i) {
            hkl& r = list[i];
            r.calcFn();
            r.calcFm();
            r.calcPolar(elements.data(), elements.size(), &values[9 * i]);
        }
        benchmark::DoNotOptimize(values.data());
    }
    checkValues(state, list, values);
}
BENCHMARK(BM_PolarisationFullReflections)->Unit(benchmark::kMillisecond);

void BM_PolarisationNineElements(benchmark::State& state)
{
    auto phase = makeCell();
    std::vector<hkl> list = makeReflections(phase.get());
    for (hkl& r : list) {
        r.calcFn();
        r.calcFm();
    }
    const auto elements = nineElements();
    std::vector<double> values(9 * list.size());
    for (auto _ : state) {
        for (size_t i = 0; i < list.size(); ++i)
            list[i].calcPolar(elements.data(), elements.size(), &values[9 * i]);
        benchmark::DoNotOptimize(values.data());
    }
    checkValues(state, list, values);
}
BENCHMARK(BM_PolarisationNineElements)->Unit(benchmark::kMillisecond);

// The nine elements of every reflection as observations of a refinement (moments of the sites free),
// evaluated at the start.
void BM_PolarisationObservationPass(benchmark::State& state)
{
    auto phase = makeCell();
    MagMode& p = *phase;
    p.firstParameterIndex = 0;
    p.countModeFitParams(false, false, 1);
    Eigen::VectorXd full = Eigen::VectorXd::Zero(p.totalParameterCount);
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(p.totalParameterCount);
    for (int s = 0; s < atomCount; ++s)
        for (int k = 0; k < 3; ++k) {
            full(7 * s + k) = p.sites[static_cast<size_t>(s)]->moment(k).real();
            flags(7 * s + k) = 1;
        }
    full(7 * atomCount) = 1.0;     // domain population
    full(7 * atomCount + 1) = 1.0; // volume fraction
    std::vector<hkl> obs;
    const auto elements = nineElements();
    for (const hkl& r : makeReflections(phase.get()))
        for (const hkl::PolarElement& e : elements) {
            obs.push_back(r);
            obs.back().Pin = e.Pin;
            obs.back().Pout = e.Pout;
        }
    const int n = static_cast<int>(obs.size());
    Eigen::VectorXd start(flags.sum()), fixed(full.size() - flags.sum());
    for (Eigen::Index q = 0, f = 0, g = 0; q < full.size(); ++q)
        (flags(q) ? start(f++) : fixed(g++)) = full(q);
    polmat<double> m(obs, Eigen::VectorXd::Constant(n, 0.1), Eigen::VectorXd::Constant(n, 0.01), {}, start,
                     &fixed, flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(n, 0),
                     Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd values;
    for (auto _ : state) {
        values = m.calculatedValues(start);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["mean_element"] = values.mean();
}
BENCHMARK(BM_PolarisationObservationPass)->Unit(benchmark::kMillisecond);

} // namespace
