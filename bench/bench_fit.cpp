// One refinement iteration of a polarimetric data set: 1,000 polarisation-matrix elements and 20 refined
// moment components (model set-up, dependency maps, the first evaluation, one minimiser step with its
// forward-difference Jacobian, and the calculated value of every observation); one evaluation of the
// same model; and the step loop over a model of negligible cost with as many residuals and parameters,
// which bench/scipy_leastsq_fit.py times for the peer on the same arithmetic.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/fit_driver.h"
#include "model/fit_mag.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "model/polmat.h"
#include "tables/elementtables.h"

namespace {

// Separates the cost of a refinement into model and minimiser. Setup builds a magnetic phase,
// 1,000 observations and a parameter vector split into refined and fixed parts; one benchmark runs
// a full iteration on it and another a single evaluation. CheapModel replaces the physics with a
// small matrix product, so that the same step loop can be timed with little model cost. The
// observations point at the phase, so a Setup has to outlive the fits made from it.
struct Setup
{
    std::unique_ptr<MagMode> phase = std::make_unique<MagMode>();
    std::vector<hkl> obs;
    Eigen::VectorXd observed, sigma, start, fixed;
    Eigen::VectorXi flags;

    Setup()
    {
        MagMode& p = *phase;
        p.setCell(7.1, 7.7, 8.3, 90, 90, 90);
        p.spaceGroup = QStringLiteral("P1");
        p.centringLetter = QStringLiteral("P");
        const Element& fe = ElementTables::_table.at("MFE3");
        const int sites = 7;
        // The single list must exist before the loop appends to element 0.
        p.magneticCellAtoms.resize(1);
        for (int s = 0; s < sites; ++s) {
            AtomInfo atom("MFE3", Eigen::Vector3d(0.13 * s, 0.29 * s, 0.07 * s), fe.scatteringLength.real(),
                          fe.scatteringLength.imag(), 1.0, 0.3);
            atom.j0Coefficients = fe.magneticFormFactor;
            p.sites.push_back(new AtomInfo(atom));
            p.cellAtoms.push_back(new AtomInfo(atom));
            // Each site has one atom in the cell, so the end index is s + 1 and site s covers just
            // entry s; the magnetic list below follows the same rule.
            p.sites.back()->cellAtomEnd = s + 1;
            p.magneticSites.push_back(s);
            p.magneticCellAtoms[0].push_back(new AtomInfo(atom));
            p.sites.back()->magneticCellAtomEnd = s + 1;
        }
        p.firstParameterIndex = 0;
        // Counts the parameters of the sites added above, so it comes after them;
        // totalParameterCount then sizes both vectors.
        p.countModeFitParams(false, false, 1);

        Eigen::VectorXd full = Eigen::VectorXd::Zero(p.totalParameterCount);
        flags = Eigen::VectorXi::Zero(p.totalParameterCount);
        for (int s = 0; s < sites; ++s)
            for (int k = 0; k < 3; ++k) {
                // Each site takes seven entries and the first three are set here: s = 2, k = 1
                // fills index 15 with 1.0 + 0.2 - 0.3 = 0.9.
                full(7 * s + k) = 1.0 + 0.1 * s - 0.3 * k;
                // Seven sites give 21 components; holding the last one, index 44, leaves 20.
                flags(7 * s + k) = (s == sites - 1 && k == 2) ? 0 : 1; // 20 refined
            }
        full(7 * sites) = 1.0;
        full(7 * sites + 1) = 1.0;

        int h = 1, k = 0, l = 0;
        while (obs.size() < 1000) {
            // V is perpendicular to H: for (1, 2, 3) it is (2, -1, 0), and 1·2 - 2·1 + 3·0 = 0.
            // With l = 0 the third axis serves.
            const Eigen::Vector3d H(h, k, l),
                V = l == 0 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(k, -h, 0);
            if (V.norm() > 0)
                for (int i = 0; i < 3 && obs.size() < 1000; ++i)
                    for (int j = 0; j < 3 && obs.size() < 1000; ++j) {
                        // Each reflection gives nine records, one for each pair of unit vectors
                        // Pin and Pout. As 1,000 = 111·9 + 1, the last reflection gives only one,
                        // which is why both inner loops test the size too.
                        hkl r(h, k, l, {phase.get()}, 2, V, 0);
                        r.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
                        r.Pin = Eigen::Vector3d::Unit(i);
                        r.Pout = Eigen::Vector3d::Unit(j);
                        obs.push_back(r);
                    }
            // Next index triple of a growing shell.
            if (++l > 3) {
                // k and l run from 0 to 3, so each h has 16 triples; the 112 reflections needed
                // end at (7, 3, 3).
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
        // The sizes rest on exactly 20 flags being set; another count would make the split below
        // write past one of the vectors.
        fixed.resize(full.size() - 20);
        // Splits by flag and keeps the order: indices 0 to 2 go to start(0) to start(2), 3 to 6 to
        // fixed(0) to fixed(3), and index 7 to start(3).
        for (Eigen::Index q = 0, f = 0, g = 0; q < full.size(); ++q)
            (flags(q) ? start(f++) : fixed(g++)) = full(q);
    }
};

} // namespace

static void BM_RefinementIteration_1000Elements_20Parameters(benchmark::State& state)
{
    Setup s;
    int nfev = 0;
    for (auto _ : state) {
        // The fit takes a pointer it could write through, so each iteration hands it a fresh copy
        // and starts from the same values.
        Eigen::VectorXd fixed = s.fixed;
        fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, s.start, &fixed, s.flags,
                                               Eigen::MatrixXd(0, 5), 1, false, false, false,
                                               Eigen::Vector2i(static_cast<int>(s.obs.size()), 0),
                                               Eigen::Vector3d(1, 1, 1), nullptr, 1, 0.01, nullptr);
        nfev = r.nfev;
        benchmark::DoNotOptimize(r);
    }
    // Model evaluations: the start, then those of the one iteration (Jacobian and trial steps).
    state.counters["evaluations"] = nfev;
    // Leaves out the evaluation at the start. Forward differences over 20 parameters account for
    // 20 of the rest, the trial steps for the remainder.
    state.counters["per_iteration"] = nfev - 1;
}
BENCHMARK(BM_RefinementIteration_1000Elements_20Parameters)->Unit(benchmark::kMillisecond);

static void BM_ModelEvaluation_1000Elements(benchmark::State& state)
{
    Setup s;
    Eigen::VectorXd fixed = s.fixed;
    polmat<double> m(s.obs, s.observed, s.sigma, {}, s.start, &fixed, s.flags, Eigen::MatrixXd(0, 5), 1,
                     false, false, false, Eigen::Vector2i(static_cast<int>(s.obs.size()), 0),
                     Eigen::Vector3d(1, 1, 1));
    // The maps are needed before the first evaluation, and making them here keeps them out of the
    // timing.
    m.createMaps();
    Eigen::VectorXd fvec(m.values());
    for (auto _ : state) {
        Eigen::VectorXd x = s.start;
        m(x, fvec);
        benchmark::DoNotOptimize(fvec.data());
    }
}
BENCHMARK(BM_ModelEvaluation_1000Elements)->Unit(benchmark::kMillisecond);

namespace {

// The peer's arithmetic of bench/scipy_leastsq_fit.py: r_i = (y_i - tanh((A p)_i)) / sigma with
// A_ij = cos(pi j t_i), t_i = i / (N - 1), N = 1000 residuals, n = 20 parameters, sigma = 0.01.
struct CheapModel : FitFunctor<double>
{
    // The model's own arithmetic reads none of these first three members; they go with it into the
    // refinement driver.
    Eigen::VectorXd stepParams;
    Eigen::VectorXd* fixedParamsSource = nullptr;
    Eigen::VectorXi fitFlags;
    Eigen::MatrixXd A;
    Eigen::VectorXd y;
    double sigma = 0.01;

    CheapModel(int N, int n) : fitFlags(Eigen::VectorXi::Ones(n)), A(N, n), y(N)
    {
        const double pi = 3.141592653589793;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < n; ++j)
                A(i, j) = std::cos(pi * j * i / (N - 1.0));
        const Eigen::VectorXd truth = trueParameters(n);
        y = (A * truth).array().tanh().matrix();
        // A fixed ripple of at most 0.001, a tenth of sigma, so the residuals at the true
        // parameters stay within 0.1 but do not vanish.
        for (int i = 0; i < N; ++i)
            y(i) += 0.001 * std::sin(37.0 * i);
        stepParams = Eigen::VectorXd::Zero(n);
    }
    static Eigen::VectorXd trueParameters(int n)
    {
        Eigen::VectorXd p(n);
        // Alternating signs and falling size: 0.3, -0.15, 0.1, -0.075 and so on.
        for (int j = 0; j < n; ++j)
            p(j) = (j % 2 == 0 ? 0.3 : -0.3) / (1.0 + j);
        return p;
    }
    int values() const { return static_cast<int>(y.size()); }
    int operator()(Eigen::VectorXd& p, Eigen::VectorXd& fvec) const
    {
        fvec = (y.array() - (A * p).array().tanh()) / sigma;
        return 0;
    }
};

} // namespace

static void BM_MinimiserOverhead_1000Residuals_20Parameters(benchmark::State& state)
{
    CheapModel model(1000, 20);
    Eigen::VectorXd none;
    // Empty because all 20 parameters are refined. The model keeps the address, so this vector
    // must last as long as the fits.
    model.fixedParamsSource = &none;
    // Half the true values, so the single iteration has a real step to make.
    const Eigen::VectorXd start = 0.5 * CheapModel::trueParameters(20);
    RefinementSettings settings;
    settings.maxIterations = 1;
    settings.weightedObservations = 1000;
    int nfev = 0;
    for (auto _ : state) {
        // Wrapped anew each time; with the constant start, every pass repeats the same step.
        diffunc<CheapModel> wrapped(model);
        fitresults r = runRefinement(wrapped, start, settings, RefinementHooks());
        nfev = r.nfev;
        benchmark::DoNotOptimize(r);
    }
    state.counters["evaluations"] = nfev;
}
BENCHMARK(BM_MinimiserOverhead_1000Residuals_20Parameters)->Unit(benchmark::kMicrosecond);

// The time of one evaluation here, multiplied by the evaluations counter of the minimiser
// benchmark, is the model's share of that benchmark; the rest is the step loop itself.
static void BM_CheapModelEvaluation_1000Residuals(benchmark::State& state)
{
    CheapModel model(1000, 20);
    Eigen::VectorXd p = 0.5 * CheapModel::trueParameters(20), fvec(1000);
    for (auto _ : state) {
        model(p, fvec);
        benchmark::DoNotOptimize(fvec.data());
    }
}
BENCHMARK(BM_CheapModelEvaluation_1000Residuals)->Unit(benchmark::kMicrosecond);
