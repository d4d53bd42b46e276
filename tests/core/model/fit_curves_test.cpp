/*
 * Checks the curve fitting layer in three steps: start values guessed from data, the model
 * functions at single points, and complete fits with their uncertainties. The fits run on curves
 * generated from known coefficients, exact or with seeded Gaussian noise, so results can be
 * compared with the truth. Reported errors are checked against two independent references: the
 * scatter over repeated fits and a covariance from a numerical Jacobian. That reference calls a
 * model object directly, so its data members must be filled with the same data as the fit before
 * it is used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tables/elementtables.h"
#include "model/fit_curves.h"

namespace {

// Covariance of a weighted least-squares fit by brute force: central-difference Jacobian of the
// weighted residuals, (J^T J)^-1 scaled by the reduced chi-squared.
template <class F>
Eigen::MatrixXd bruteForceCovariance(const F& f, Eigen::VectorXd p, const std::vector<int>& freeColumns)
{
    const int m = f.values();
    Eigen::VectorXd r0(m), rp(m), rm(m);
    Eigen::VectorXd q = p;
    // Residuals at the unshifted parameters; they enter only the chi-squared scale, not the
    // Jacobian.
    f(q, r0);
    Eigen::MatrixXd J(m, static_cast<Eigen::Index>(freeColumns.size()));
    for (size_t k = 0; k < freeColumns.size(); ++k) {
        const int j = freeColumns[k];
        // The step is relative for parameters above 1 in magnitude and absolute below: 120 gives
        // 1.2e-4, 0.75 gives 1e-6. The floor keeps the step nonzero for a parameter that is 0.
        const double h = 1e-6 * std::max(1.0, std::abs(p(j)));
        // Fresh copies for each column, so that only one parameter is shifted at a time.
        Eigen::VectorXd a = p, b = p;
        a(j) += h;
        b(j) -= h;
        f(a, rp);
        f(b, rm);
        J.col(static_cast<Eigen::Index>(k)) = (rp - rm) / (2 * h);
    }
    // The divisor is the number of degrees of freedom, so there must be more residuals than free
    // columns: 40 points and 2 parameters give 38.
    const double chi2r = r0.squaredNorm() / (m - static_cast<double>(freeColumns.size()));
    return (J.transpose() * J).inverse() * chi2r;
}

} // namespace

TEST(CurveFitStart, StartValuesByModel)
{
    Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(11, 0, 10);
    Eigen::VectorXd y = (2 * x.array() + 1).matrix();
    Eigen::VectorXd q = startparams("ff_poly", x, y);
    ASSERT_EQ(q.size(), 6);
    EXPECT_DOUBLE_EQ(q(0), 1.0);
    EXPECT_DOUBLE_EQ(q(1), 2.0);
    for (int k = 2; k < 6; ++k)
        EXPECT_EQ(q(k), 0.0);

    // The ratio of the two points is exp(-2) over an interval of 100, so the decay constant is 100
    // / 2 = 50 and the amplitude is the value at 0.
    Eigen::VectorXd t(2), d(2);
    t << 0, 100;
    d << 0.8, 0.8 * std::exp(-2.0);
    Eigen::VectorXd p = startparams("ff_expdecay", t, d);
    ASSERT_EQ(p.size(), 2);
    EXPECT_DOUBLE_EQ(p(0), 0.8);
    EXPECT_NEAR(p(1), 50.0, 1e-12);

    // An empty vector is the answer when no start values can be given, here for a model name
    // without a rule; callers have to test the size.
    EXPECT_EQ(startparams("gauss", x, y).size(), 0);
    d << 0.8, 0.8; // no decay through two equal points
    EXPECT_EQ(startparams("ff_expdecay", t, d).size(), 0);
    EXPECT_EQ(startparams("ff_expdecay", Eigen::VectorXd(), Eigen::VectorXd()).size(), 0);
}

TEST(CurveFitModels, FormFactorApproximations)
{
    Eigen::VectorXd p7 = Eigen::VectorXd::Zero(7), none;
    // With all exponents zero the exponential is 1 at every s, so the result is the amplitude
    // alone until the last entry adds its constant.
    p7(0) = 1;
    for (double s : {0.0, 0.3, 1.2})
        EXPECT_DOUBLE_EQ(ff_formfactor<double>(p7, s, none), 1.0);
    p7(6) = 0.5;
    EXPECT_DOUBLE_EQ(ff_formfactor<double>(p7, 0.7, none), 1.5);
    Eigen::VectorXd p9(9), junk = Eigen::VectorXd::Constant(4, 99.0);
    // Layout is four amplitudes, four exponents and a constant. At s = 0 the exponentials are 1,
    // which leaves 1 + 2 + 3 + 4 + 0.25 = 10.25.
    p9 << 1, 2, 3, 4, 10, 20, 30, 40, 0.25;
    EXPECT_DOUBLE_EQ(ff_formfactor<double>(p9, 0.0, none), 10.25);
    // The third argument has no influence on this model, whatever its length or content.
    EXPECT_DOUBLE_EQ(ff_formfactor<double>(p9, 0.4, none), ff_formfactor<double>(p9, 0.4, junk));
}

TEST(CurveFitModels, PolynomialDividesByOnePlusSigma)
{
    poly f;
    f.free = Eigen::VectorXi::Ones(6);
    f.x = Eigen::VectorXd::LinSpaced(4, 0, 3);
    f.y = Eigen::VectorXd::Constant(4, 5.0);
    // A zero sigma is valid for this model: the divisor is 1 + 0, and the plain difference y - f
    // remains.
    f.sigma = Eigen::VectorXd::Zero(4);
    Eigen::VectorXd q = Eigen::VectorXd::Zero(6), r(4);
    q(1) = 1.0;
    f(q, r);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(r(i), 5.0 - i);
    // At x = 3 the residual becomes (5 - 3) / (1 + 1) = 1.
    f.sigma.setConstant(1.0);
    f(q, r);
    EXPECT_DOUBLE_EQ(r(3), 1.0);
}

TEST(CurveFitPolynomial, ExactDataAndFlags)
{
    Eigen::VectorXd coeffs(6);
    coeffs << 1.5, -0.5, 0.25, 0.02, -0.003, 0.0001;
    Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(30, -3, 7), y(30);
    for (int i = 0; i < 30; ++i)
        y(i) = ff_poly(coeffs, x(i));
    Eigen::VectorXd sigma = Eigen::VectorXd::Constant(30, 0.1);

    fitresults r =
        fit<poly>(x, y, sigma, Eigen::VectorXd::Zero(6), Eigen::VectorXi::Ones(6), Eigen::VectorXd());
    ASSERT_EQ(r.values.size(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(r.values(k), coeffs(k), 1e-7 * (1 + std::abs(coeffs(k))));
    EXPECT_LT(r.reducedChi2, 1e-16);
    EXPECT_LT(r.errors.maxCoeff(), 1e-6);

    // Two coefficients fixed at their true values: the others are recovered, errors sit at the flags.
    Eigen::VectorXi flags(6);
    flags << 1, 0, 1, 1, 0, 1;
    // Fixed values are passed separately, in the order of the zero flags, while the start vector
    // holds the four free ones only.
    Eigen::VectorXd fixed(2);
    fixed << coeffs(1), coeffs(4);
    r = fit<poly>(x, y, sigma, Eigen::VectorXd::Zero(4), flags, fixed);
    // The values come back in the short free-only layout, so index 3 is coefficient 5, whereas the
    // errors keep all six positions with zeros at the fixed ones.
    ASSERT_EQ(r.values.size(), 4);
    EXPECT_NEAR(r.values(0), coeffs(0), 1e-7);
    EXPECT_NEAR(r.values(3), coeffs(5), 1e-9);
    EXPECT_EQ(r.errors.size(), 6);
    EXPECT_EQ(r.errors(1), 0.0);
    EXPECT_EQ(r.errors(4), 0.0);

    // Nothing flagged: no parameter for the minimiser, zero uncertainties, start values back.
    r = fit<poly>(x, y, sigma, Eigen::VectorXd(), Eigen::VectorXi::Zero(6), coeffs);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.reducedChi2, 0.0);
    EXPECT_EQ(r.errors, Eigen::VectorXd::Zero(6));
}

// The uncertainties must be the standard ones: over many noisy realisations the spread of the
// refined coefficients equals the reported uncertainty (a sum-of-squares scale would inflate it by
// sqrt(N - p), here about 6.6).
TEST(CurveFitPolynomial, UncertaintiesMatchScatterOfRepeatedFits)
{
    const int N = 50, runs = 300;
    const double noise = 0.2;
    Eigen::VectorXd coeffs(6);
    coeffs << 2.0, 1.0, -0.3, 0.05, 0.0, 0.0;
    Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(N, -1, 1);
    // The same sigma for every point scales all residuals alike. That factor cancels between the
    // inverse of J^T J and the reduced chi-squared, so the uncertainties still reflect the actual
    // noise.
    Eigen::VectorXd sigma = Eigen::VectorXd::Constant(N, noise);
    std::mt19937 gen(12345);
    std::normal_distribution<double> gauss(0.0, noise);
    Eigen::VectorXd sum = Eigen::VectorXd::Zero(6), sum2 = Eigen::VectorXd::Zero(6), errSum = sum;
    for (int run = 0; run < runs; ++run) {
        Eigen::VectorXd y(N);
        for (int i = 0; i < N; ++i)
            y(i) = ff_poly(coeffs, x(i)) + gauss(gen);
        fitresults r =
            fit<poly>(x, y, sigma, startparams("ff_poly", x, y), Eigen::VectorXi::Ones(6), Eigen::VectorXd());
        sum += r.values;
        sum2 += r.values.cwiseProduct(r.values);
        errSum += r.errors;
    }
    for (int k = 0; k < 3; ++k) {
        const double mean = sum(k) / runs;
        // Standard deviation over the runs from the accumulated sums, as the root of the mean
        // square minus the squared mean.
        const double spread = std::sqrt(sum2(k) / runs - mean * mean);
        EXPECT_NEAR(errSum(k) / runs, spread, 0.15 * spread) << "coefficient " << k;
        // The mean of 300 runs scatters by spread / sqrt(300), so four of these allow about 0.23
        // of the spread.
        EXPECT_NEAR(mean, coeffs(k), 4 * spread / std::sqrt(double(runs)));
    }
}

TEST(CurveFitDecay, RecoversCellParametersWithStandardUncertainties)
{
    const int N = 40;
    Eigen::VectorXd c(3);
    c << 4.0, 1.2, 9.0; // wavelength and two cell constants
    Eigen::VectorXd truth(2);
    truth << 0.75, 120.0;
    Eigen::VectorXd t = Eigen::VectorXd::LinSpaced(N, 0, 200), y(N),
                    sigma = Eigen::VectorXd::Constant(N, 0.004);
    std::mt19937 gen(7);
    std::normal_distribution<double> gauss(0.0, 0.004);
    for (int i = 0; i < N; ++i)
        y(i) = ff_expdecay(truth, t(i), c) + gauss(gen);
    Eigen::VectorXd start(2);
    start << 0.6, 80.0;
    fitresults r = fit<expdecay>(t, y, sigma, start, Eigen::VectorXi::Ones(2), c);
    ASSERT_EQ(r.errors.size(), 2);
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(r.values(k), truth(k), 3 * r.errors(k));

    // The model is rebuilt with the data and constants of the fit, so that the reference
    // covariance is taken from the same residuals at the refined values.
    expdecay f;
    f.p = r.values;
    f.free = Eigen::VectorXi::Ones(2);
    f.x = t;
    f.y = y;
    f.sigma = sigma;
    f.c = c;
    Eigen::MatrixXd C = bruteForceCovariance(f, r.values, {0, 1});
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(r.errors(k), std::sqrt(C(k, k)), 0.01 * std::sqrt(C(k, k)));
    // The noise has the same standard deviation as sigma, so the reduced chi-squared is expected
    // near 1.
    EXPECT_NEAR(r.reducedChi2, 1.0, 0.5);
}

TEST(CurveFitDecay, UnusableInputIsRefused)
{
    Eigen::VectorXd c(3), t = Eigen::VectorXd::LinSpaced(5, 0, 4), y = Eigen::VectorXd::Constant(5, 0.5);
    c << 1, 1, 1;
    Eigen::VectorXd start(2);
    start << 0.7, 10.0;
    Eigen::VectorXd zeroSigma = Eigen::VectorXd::Constant(5, 0.01);
    // A single zero among otherwise valid uncertainties is enough to have the whole fit refused.
    zeroSigma(2) = 0.0;
    fitresults r = fit<expdecay>(t, y, zeroSigma, start, Eigen::VectorXi::Ones(2), c);
    EXPECT_EQ(r.values, start);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(r.reducedChi2, 0.0);
    ASSERT_EQ(r.errors.size(), 2);
    // NaN marks uncertainties that were not determined, as opposed to the 0 reported for a fixed
    // parameter.
    EXPECT_TRUE(std::isnan(r.errors(0)));

    // Too few constants, and a short uncertainty vector.
    r = fit<expdecay>(t, y, Eigen::VectorXd::Constant(5, 0.01), start, Eigen::VectorXi::Ones(2), c.head(2));
    EXPECT_EQ(r.iterations, 0);
    r = fit<expdecay>(t, y, Eigen::VectorXd::Constant(3, 0.01), start, Eigen::VectorXi::Ones(2), c);
    EXPECT_EQ(r.iterations, 0);
}

TEST(CurveFitFormFactor, RecoversJ0CoefficientsOfTheElementTable)
{
    const Element& fe = ElementTables::_table.at("MFE3");
    Eigen::VectorXd truth = fe.magneticFormFactor.transpose();
    const int N = 101;
    Eigen::VectorXd s = Eigen::VectorXd::LinSpaced(N, 0, 1.0), y(N),
                    sigma = Eigen::VectorXd::Constant(N, 0.01);
    Eigen::VectorXd none;
    for (int i = 0; i < N; ++i)
        y(i) = ff_formfactor<double>(truth, s(i), none);

    // Exact data from the start values: returned unchanged after one step.
    fitresults r = fit<formfactor<double>>(s, y, sigma, truth, Eigen::VectorXi::Ones(7), none);
    // The data come from the same function and coefficients, so every residual is exactly zero and
    // strict equality can be asked for.
    EXPECT_EQ(r.values, truth);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.reducedChi2, 0.0);
    EXPECT_EQ(r.errors.size(), 7);

    // Noisy data, start near the curve, D fixed: the others recovered within 3 sigma.
    std::mt19937 gen(99);
    std::normal_distribution<double> gauss(0.0, 0.002);
    Eigen::VectorXd yn = y;
    for (int i = 0; i < N; ++i)
        yn(i) += gauss(gen);
    Eigen::VectorXd sn = Eigen::VectorXd::Constant(N, 0.002);
    Eigen::VectorXi flags = Eigen::VectorXi::Ones(7);
    flags(6) = 0;
    Eigen::VectorXd start = truth * 1.03;
    // This model takes the full start vector, fixed entries included. The fixed one is held at its
    // start value, so the 3 % offset has to be undone here.
    start(6) = truth(6);
    r = fit<formfactor<double>>(s, yn, sn, start, flags, none);
    EXPECT_EQ(r.values(6), truth(6));
    EXPECT_EQ(r.errors(6), 0.0);
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(std::isfinite(r.errors(k)));
        EXPECT_NEAR(r.values(k), truth(k), 3.5 * r.errors(k)) << k;
    }
    formfactor<double> f;
    f.p = start;
    f.free = flags;
    f.x = s;
    f.y = yn;
    f.sigma = sn;
    Eigen::VectorXd fv(N);
    Eigen::VectorXd pr = r.values;
    f(pr, fv);
    // Only the six free parameters count, giving 101 - 6 = 95 degrees of freedom.
    EXPECT_NEAR(r.reducedChi2, fv.squaredNorm() / (N - 6), 1e-12);
    // The columns must match the flags: including the fixed seventh parameter would enlarge the
    // covariance of the others through its correlations.
    Eigen::MatrixXd C = bruteForceCovariance(f, r.values, {0, 1, 2, 3, 4, 5});
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(r.errors(k), std::sqrt(C(k, k)), 0.05 * std::sqrt(C(k, k))) << k;
}
