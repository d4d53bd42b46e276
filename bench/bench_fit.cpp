// One refinement iteration of a polarimetric data set: 1,000 polarisation-matrix elements and 20 refined
// moment components (model set-up, dependency maps, the first evaluation, one minimiser step with its
// forward-difference Jacobian, and the calculated value of every observation).

#include <benchmark/benchmark.h>

#include <memory>

#include "tables/elementtables.h"
#include "model/fit_mag.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "model/polmat.h"

namespace {

struct Setup
{
    std::unique_ptr<MagMode> phase = std::make_unique<MagMode>();
    std::vector<hkl> obs;
    Eigen::VectorXd observed, sigma, start, fixed;
    Eigen::VectorXi flags;

    Setup()
    {
        MagMode& p = *phase;
        p.a = 7.1;
        p.b = 7.7;
        p.c = 8.3;
        p.alpha = p.beta = p.gamma = 90;
        p.spaceGroup = QStringLiteral("P1");
        p.centringLetter = QStringLiteral("P");
        p.latstar();
        const Element& fe = ElementTables::_table.at("MFE3");
        const int sites = 7;
        p.magneticCellAtoms.resize(1);
        for (int s = 0; s < sites; ++s) {
            AtomInfo atom("MFE3", Eigen::Vector3d(0.13 * s, 0.29 * s, 0.07 * s), fe.scatteringLength.real(),
                          fe.scatteringLength.imag(), 1.0, 0.3);
            atom.j0Coefficients = fe.magneticFormFactor;
            p.sites.push_back(new AtomInfo(atom));
            p.cellAtoms.push_back(new AtomInfo(atom));
            p.sites.back()->cellAtomEnd = s + 1;
            p.magneticSites.push_back(s);
            p.magneticCellAtoms[0].push_back(new AtomInfo(atom));
            p.sites.back()->magneticCellAtomEnd = s + 1;
        }
        p.firstParameterIndex = 0;
        p.countModeFitParams(false, false, 1);

        Eigen::VectorXd full = Eigen::VectorXd::Zero(p.totalParameterCount);
        flags = Eigen::VectorXi::Zero(p.totalParameterCount);
        for (int s = 0; s < sites; ++s)
            for (int k = 0; k < 3; ++k) {
                full(7 * s + k) = 1.0 + 0.1 * s - 0.3 * k;
                flags(7 * s + k) = (s == sites - 1 && k == 2) ? 0 : 1; // 20 refined
            }
        full(7 * sites) = 1.0;
        full(7 * sites + 1) = 1.0;

        int h = 1, k = 0, l = 0;
        while (obs.size() < 1000) {
            const Eigen::Vector3d H(h, k, l),
                V = l == 0 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(k, -h, 0);
            if (V.norm() > 0)
                for (int i = 0; i < 3 && obs.size() < 1000; ++i)
                    for (int j = 0; j < 3 && obs.size() < 1000; ++j) {
                        hkl r(h, k, l, {phase.get()}, 2, V, 0);
                        r.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
                        r.Pin = Eigen::Vector3d::Unit(i);
                        r.Pout = Eigen::Vector3d::Unit(j);
                        obs.push_back(r);
                    }
            // Next index triple of a growing shell.
            if (++l > 3) {
                l = 0;
                if (++k > 3) {
                    k = 0;
                    ++h;
                }
            }
        }
        const int n = static_cast<int>(obs.size());
        observed = Eigen::VectorXd::Constant(n, 0.1);
        sigma = Eigen::VectorXd::Constant(n, 0.01);
        start.resize(20);
        fixed.resize(full.size() - 20);
        for (Eigen::Index q = 0, f = 0, g = 0; q < full.size(); ++q)
            (flags(q) ? start(f++) : fixed(g++)) = full(q);
    }
};

} // namespace

static void BM_RefinementIteration_1000Elements_20Parameters(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        Eigen::VectorXd fixed = s.fixed;
        fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, s.start, &fixed, s.flags,
                                               Eigen::MatrixXd(0, 5), 1, false, false, false,
                                               Eigen::Vector2i(static_cast<int>(s.obs.size()), 0),
                                               Eigen::Vector3d(1, 1, 1), nullptr, 1, 0.01, nullptr);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_RefinementIteration_1000Elements_20Parameters)->Unit(benchmark::kMillisecond);
