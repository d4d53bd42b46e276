#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <random>

#include "model/fit_driver.h"

namespace {

// Built as a dynamic vector directly: assigning a fixed-size one trips a false bounds warning of GCC 12's
// vectorised copy in optimised builds.
Eigen::VectorXi flags3(int a, int b, int c)
{
    Eigen::VectorXi f(3);
    f << a, b, c;
    return f;
}

// A small model with the members the step loop relies on: full vector (A, k, B), y = A exp(-k t) + B.
struct DecayModel : FitFunctor<double>
{
    Eigen::VectorXd stepParams;
    Eigen::VectorXd* fixedParamsSource = nullptr;
    Eigen::VectorXi fitFlags;
    Eigen::VectorXd t, y, sigma;

    int values() const { return static_cast<int>(t.size()); }
    Eigen::VectorXd full(const Eigen::VectorXd& x) const
    {
        Eigen::VectorXd p(fitFlags.size());
        for (int k = 0, f = 0, g = 0; k < fitFlags.size(); ++k)
            p(k) = fitFlags(k) ? x(f++) : (*fixedParamsSource)(g++);
        return p;
    }
    Eigen::VectorXd calc(const Eigen::VectorXd& x) const
    {
        const Eigen::VectorXd p = full(x);
        return (p(0) * (-p(1) * t.array()).exp() + p(2)).matrix();
    }
    int operator()(Eigen::VectorXd& x, Eigen::VectorXd& fvec) const
    {
        fvec = ((y - calc(x)).array() / sigma.array()).matrix();
        return 0;
    }
};

struct RecordingMonitor : FitMonitor
{
    QStringList plain, html;
    int stopAfter = -1;        // number of lines after which stop is requested
    int stopAtEvaluation = -1; // evaluation (counted over the run) whose poll asks to stop
    int kept = 0, evaluations = 0, perStep = 0;
    void insertPlainText(const QString& text) override { plain << text; }
    void insertHtml(const QString& text) override { html << text; }
    bool stopRequested() override { return stopAfter >= 0 && html.size() >= stopAfter; }
    void keepAlive() override { ++kept; }
    bool evaluated(int, int n) override
    {
        perStep = n;
        return stopAtEvaluation >= 0 && ++evaluations >= stopAtEvaluation;
    }
};

struct DriverFixture : ::testing::Test
{
    DecayModel model;
    Eigen::VectorXd fixed;
    RecordingMonitor monitor;
    std::vector<Eigen::VectorXd> recorded;
    int withoutFree = 0;
    std::function<QString()> failure;

    void SetUp() override
    {
        const int N = 60;
        model.t = Eigen::VectorXd::LinSpaced(N, 0, 6);
        model.sigma = Eigen::VectorXd::Constant(N, 0.02);
        model.y.resize(N);
        std::mt19937 gen(3);
        std::normal_distribution<double> g(0, 0.02);
        for (int i = 0; i < N; ++i)
            model.y(i) = 2.0 * std::exp(-0.7 * model.t(i)) + 0.3 + g(gen);
        fixed = Eigen::VectorXd::Constant(1, 0.3);
        model.fixedParamsSource = &fixed;
        model.fitFlags = flags3(1, 1, 0);
    }

    fitresults run(Eigen::VectorXd start, int maxIter = 50, double conv = 0.01)
    {
        model.stepParams = Eigen::VectorXd::Zero(start.size());
        diffunc<DecayModel> wrapped(model);
        RefinementSettings s;
        s.maxIterations = maxIter;
        s.convergenceFactor = conv;
        s.weightedObservations = model.t.size();
        s.monitor = &monitor;
        RefinementHooks h;
        h.calculatedValues = [&](const Eigen::VectorXd& x) { return model.calc(x); };
        h.parameterName = [](int pos) { return QStringLiteral("p%1").arg(pos); };
        h.record = [&](const Eigen::VectorXd& c) { recorded.push_back(c); };
        h.withoutFreeParameters = [&](fitresults& r) {
            ++withoutFree;
            Eigen::VectorXd none, fv(model.values());
            model(none, fv);
            r.chi2 = fv.squaredNorm();
            r.ycal = model.calc(none);
        };
        h.failure = failure;
        return runRefinement(wrapped, start, s, h);
    }
};

} // namespace

TEST_F(DriverFixture, ConvergesWithStandardUncertainties)
{
    fitresults r = run(Eigen::Vector2d(1.0, 0.3));
    ASSERT_EQ(r.values.size(), 3);
    EXPECT_EQ(r.values(2), 0.3);
    EXPECT_NEAR(r.values(0), 2.0, 3 * r.errors(0));
    EXPECT_NEAR(r.values(1), 0.7, 3 * r.errors(1));
    EXPECT_EQ(r.errors(2), 0.0);
    EXPECT_EQ(r.freeValues.size(), 2);
    EXPECT_EQ(r.ycal.size(), model.t.size());
    EXPECT_EQ(recorded.size(), static_cast<size_t>(monitor.html.size()));
    EXPECT_EQ(monitor.kept, monitor.html.size());
    EXPECT_LT(monitor.html.size(), 50);

    // Brute force: J of the weighted residuals at the result, (J^T J)^-1 chi2 / (N - p).
    Eigen::VectorXd x = r.freeValues, f0(model.values()), fp(model.values()), fm(model.values());
    model(x, f0);
    Eigen::MatrixXd J(model.values(), 2);
    for (int j = 0; j < 2; ++j) {
        Eigen::VectorXd a = x, b = x;
        a(j) += 1e-6;
        b(j) -= 1e-6;
        model(a, fp);
        model(b, fm);
        J.col(j) = (fp - fm) / 2e-6;
    }
    const double chi2r = f0.squaredNorm() / (model.values() - 2);
    EXPECT_NEAR(r.reducedChi2, chi2r, 1e-6 * chi2r);
    EXPECT_NEAR(r.chi2, f0.squaredNorm(), 1e-6 * r.chi2);
    const Eigen::MatrixXd C = (J.transpose() * J).inverse() * chi2r;
    for (int j = 0; j < 2; ++j)
        EXPECT_NEAR(r.errors(j), std::sqrt(C(j, j)), 0.02 * std::sqrt(C(j, j)));
    EXPECT_NEAR(r.correlation(0, 1), C(0, 1) / std::sqrt(C(0, 0) * C(1, 1)), 0.02);
    EXPECT_DOUBLE_EQ(r.correlation(0, 0), 1.0);

    // The last line is the converged step: every shift below 0.01 sigma.
    EXPECT_TRUE(
        monitor.html.last().startsWith(QStringLiteral("<i>iteration %1</i><br>").arg(monitor.html.size())));
    EXPECT_TRUE(monitor.html.last().contains(QString::fromUtf8("\u03c7<sup>2</sup>  = ")));
    EXPECT_TRUE(monitor.html.last().contains(QString::fromUtf8("(\u0394 / \u03b5\u03c3)<sub>max</sub> (p")));
}

// The log has one iteration line per step the run counts, numbered 1, 2, ...: a run held to a convergence
// factor it cannot meet ends on a pass in which the minimiser takes no step, which is no line.
TEST_F(DriverFixture, TheLogsIterationLinesAreTheStepsCounted)
{
    struct Case
    {
        double convergence;
        int maxIterations;
        FitEnd end;
    } cases[] = {{0.01, 50, FitEnd::Converged}, {1e-12, 500, FitEnd::Converged}, {1e-12, 3, FitEnd::IterationLimit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.convergence);
        monitor.html.clear();
        monitor.plain.clear();
        const fitresults r = run(Eigen::Vector2d(1.0, 0.3), c.maxIterations, c.convergence);
        ASSERT_EQ(monitor.html.size(), r.iterations);
        for (int i = 0; i < monitor.html.size(); ++i)
            EXPECT_TRUE(monitor.html[i].startsWith(QStringLiteral("<i>iteration %1</i><br>").arg(i + 1)))
                << monitor.html[i].toStdString();
        EXPECT_EQ(r.end, c.end);
        // A run stopped at its limit names what was still moving; a converged one says nothing more.
        if (c.end == FitEnd::IterationLimit) {
            ASSERT_EQ(monitor.plain.size(), 1);
            EXPECT_TRUE(monitor.plain[0].contains(QLatin1String("p0, p1 still moving"))) << monitor.plain[0].toStdString();
        } else {
            EXPECT_TRUE(monitor.plain.isEmpty()) << monitor.plain.join(QString()).toStdString();
        }
    }
}

TEST_F(DriverFixture, IterationLimitAndStop)
{
    fitresults r = run(Eigen::Vector2d(1.0, 0.3), 1);
    EXPECT_EQ(monitor.html.size(), 1);
    EXPECT_LE(r.iterations, 1); // the minimiser counter minus one
    EXPECT_EQ(r.end, FitEnd::IterationLimit);
    monitor.html.clear();
    monitor.stopAfter = 2;
    r = run(Eigen::Vector2d(1.0, 0.3));
    EXPECT_EQ(monitor.html.size(), 2);
    EXPECT_EQ(r.end, FitEnd::Stopped);
    monitor.html.clear();
    monitor.stopAfter = -1;
    EXPECT_EQ(run(Eigen::Vector2d(1.0, 0.3)).end, FitEnd::Converged);
}

TEST_F(DriverFixture, StopWithinAStepKeepsTheLastCompletedStep)
{
    const fitresults one = run(Eigen::Vector2d(1.0, 0.3), 1);
    monitor.html.clear();
    recorded.clear();
    // The start takes one evaluation, a step two for the Jacobian and one or more trials: the sixth
    // falls inside the second step.
    monitor.stopAtEvaluation = 6;
    const fitresults r = run(Eigen::Vector2d(1.0, 0.3));
    EXPECT_EQ(monitor.perStep, 3);
    EXPECT_EQ(monitor.evaluations, 6); // no evaluation after the stop
    EXPECT_EQ(r.end, FitEnd::Stopped);
    EXPECT_EQ(monitor.html.size(), 1); // the aborted step is not logged
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.freeValues, one.freeValues);
    EXPECT_TRUE(r.errors.head(2).allFinite());
}

TEST_F(DriverFixture, ModelFailureEndsTheRunWithOneMessage)
{
    // The model fails during the second step: that step is logged, then the message once, and no more.
    failure = [&]() { return monitor.html.size() >= 2 ? QStringLiteral("broken\n") : QString(); };
    run(Eigen::Vector2d(1.0, 0.3));
    EXPECT_EQ(monitor.html.size(), 2);
    EXPECT_EQ(monitor.plain, QStringList{QStringLiteral("broken\n")});
    EXPECT_EQ(run(Eigen::Vector2d(1.0, 0.3)).end, FitEnd::Failed);

    // Failing from the start: no step at all.
    monitor.html.clear();
    monitor.plain.clear();
    failure = []() { return QStringLiteral("broken\n"); };
    fitresults r = run(Eigen::Vector2d(1.0, 0.3));
    EXPECT_TRUE(monitor.html.isEmpty());
    EXPECT_EQ(monitor.plain, QStringList{QStringLiteral("broken\n")});
    EXPECT_TRUE(std::isnan(r.errors(0)));
}

TEST_F(DriverFixture, RefusedInput)
{
    model.fitFlags = flags3(0, 0, 0);
    fixed = Eigen::Vector3d(2.0, 0.7, 0.3);
    fitresults r = run(Eigen::VectorXd());
    ASSERT_EQ(monitor.plain.size(), 1);
    EXPECT_EQ(monitor.plain[0], QStringLiteral("Nothing to refine!\n"));
    EXPECT_TRUE(monitor.html.isEmpty());
    EXPECT_EQ(withoutFree, 1);
    EXPECT_EQ(r.errors, Eigen::VectorXd::Zero(3));
    EXPECT_GT(r.chi2, 0.0);
    EXPECT_NEAR(r.reducedChi2, r.chi2 / model.t.size(), 1e-12);
    EXPECT_EQ(r.values, fixed);
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_EQ(r.end, FitEnd::NothingRefined);

    // More free parameters than residuals.
    monitor.plain.clear();
    model.t = model.t.head(1).eval();
    model.y = model.y.head(1).eval();
    model.sigma = model.sigma.head(1).eval();
    model.fitFlags = flags3(1, 1, 0);
    fixed = Eigen::VectorXd::Constant(1, 0.3);
    r = run(Eigen::Vector2d(1.0, 0.3));
    ASSERT_EQ(monitor.plain.size(), 1);
    EXPECT_EQ(monitor.plain[0], QStringLiteral("2 refined parameters for 1 observations!\n"));
    EXPECT_EQ(r.iterations, -1);
    EXPECT_EQ(r.nfev, 0);
    EXPECT_TRUE(std::isnan(r.errors(0)));
    EXPECT_EQ(r.end, FitEnd::Refused);
}

namespace {

// A linear model with a call counter: residual (y - A p) / sigma over all three parameters.
struct LinearModel : FitFunctor<double>
{
    Eigen::VectorXd stepParams;
    Eigen::VectorXd* fixedParamsSource = nullptr;
    Eigen::VectorXi fitFlags = flags3(1, 1, 1);
    Eigen::MatrixXd A;
    Eigen::VectorXd y, sigma;
    mutable int calls = 0;

    int values() const { return static_cast<int>(y.size()); }
    int operator()(Eigen::VectorXd& x, Eigen::VectorXd& fvec) const
    {
        ++calls;
        fvec = ((y - A * x).array() / sigma.array()).matrix();
        return 0;
    }
};

} // namespace

TEST(DifferenceJacobian, ReusesTheEvaluationAtTheStepStart)
{
    LinearModel m;
    const int N = 40;
    m.A.resize(N, 3);
    for (int i = 0; i < N; ++i)
        m.A.row(i) << 1.0, std::sin(0.3 * i), std::cos(0.11 * i * i);
    m.y = m.A * Eigen::Vector3d(0.5, -2.0, 1.5) + Eigen::VectorXd::LinSpaced(N, -0.01, 0.01);
    m.sigma = Eigen::VectorXd::Constant(N, 0.5);
    const Eigen::MatrixXd exact = -m.A / 0.5;

    diffunc<LinearModel> d(m);
    Eigen::VectorXd x = Eigen::Vector3d(1.0, 0.0, -1.0), f(N);
    Eigen::MatrixXd J;
    // Not evaluated at x before: the value there is computed too.
    EXPECT_EQ(d.df(x, J), 4);
    EXPECT_LT((J - exact).cwiseAbs().maxCoeff(), 1e-6);
    // Evaluated at x last: one evaluation per parameter, the same Jacobian.
    d(x, f);
    Eigen::MatrixXd J2;
    EXPECT_EQ(d.df(x, J2), 3);
    EXPECT_EQ(J2, J);
    EXPECT_EQ(d.keptJacobian, J2);
    // Another point evaluated since: not reused.
    Eigen::VectorXd other = x;
    other(1) = 0.25;
    d(other, f);
    EXPECT_EQ(d.df(x, J2), 4);

    // One minimiser iteration of the step loop: the start, one difference per parameter and the
    // (accepted) trial of a linear model, and nothing else.
    diffunc<LinearModel> wrapped(m);
    wrapped.stepParams = Eigen::VectorXd::Zero(3);
    Eigen::VectorXd none;
    wrapped.fixedParamsSource = &none;
    RefinementSettings s;
    s.maxIterations = 1;
    s.weightedObservations = N;
    const fitresults r = runRefinement(wrapped, x, s, RefinementHooks());
    EXPECT_EQ(r.nfev, 1 + 3 + 1);
    EXPECT_EQ(wrapped.calls, r.nfev);
    EXPECT_LT((r.values - Eigen::Vector3d(0.5, -2.0, 1.5)).cwiseAbs().maxCoeff(), 0.05);
}
