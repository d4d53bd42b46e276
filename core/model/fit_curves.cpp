/*
 * Evaluates three small curve models and fits them to data by least squares. Each functor turns a
 * trial parameter vector into weighted residuals, and the template fit drives one of them through
 * the Levenberg-Marquardt minimiser. Before that, a usable overload checks that the lengths and
 * uncertainties suit the model, since the functors index without checks. After it, the Jacobian
 * kept by the diffunc wrapper gives the uncertainties. startparams is separate: a caller can use
 * it to obtain start values from the data.
 */
#include "fit_curves.h"

#include <cmath>
#include <limits>

#include "diffunc.h"

// Needs two parameters and three constants. With c(0) * c(1) * c(2) = 10 and p(0) = 0.5, t = 0
// gives tanh(0.3641) = 0.349, and t = p(1) gives tanh(0.1339) = 0.133.
double ff_expdecay(const Eigen::VectorXd& p, double t, const Eigen::VectorXd& c)
{
    return std::tanh(0.07282 * c(0) * c(1) * c(2) * p(0) * std::exp(-t / p(1)));
}

double ff_poly(const Eigen::VectorXd& q, double x)
{
    return q(0) + q(1) * x + q(2) * x * x + q(3) * x * x * x + q(4) * x * x * x * x +
           q(5) * x * x * x * x * x;
}

// The length of p selects the formula, and the layouts differ: 7 entries alternate amplitude and
// exponent, 9 entries list four amplitudes, then four exponents. At s = 0 the exponentials are 1,
// so the result is the sum of the amplitudes and the last entry. Any other length gives NaN.
template <typename Scalar>
Scalar ff_formfactor(const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>& p, Scalar s,
                     const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>& /*constants*/)
{
    using std::exp;
    const Scalar s2 = s * s;
    if (p.size() == 7) return p(0) * exp(-p(1) * s2) + p(2) * exp(-p(3) * s2) + p(4) * exp(-p(5) * s2) + p(6);
    if (p.size() == 9)
        return p(0) * exp(-p(4) * s2) + p(1) * exp(-p(5) * s2) + p(2) * exp(-p(6) * s2) +
               p(3) * exp(-p(7) * s2) + p(8);
    return std::numeric_limits<Scalar>::quiet_NaN();
}

template double ff_formfactor<double>(const Eigen::VectorXd&, double, const Eigen::VectorXd&);

int expdecay::operator()(Eigen::VectorXd& params, Eigen::VectorXd& fvec) const
{
    // Writes the start value back into the caller's vector, so the residuals do not depend on what
    // the minimiser tries for a fixed parameter.
    for (int i = 0; i < 2; ++i)
        if (free(i) == 0) params(i) = p(i);
    for (int i = 0; i < x.size(); ++i)
        fvec(i) = (y(i) - ff_expdecay(params, x(i), c)) / sigma(i);
    return 0;
}

int poly::operator()(Eigen::VectorXd& params, Eigen::VectorXd& fvec) const
{
    // Merges two packed lists by the flags. With flags 1, 0, 1, 0, 0, 0 the coefficients are
    // params(0), c(0), params(1), c(1), c(2), c(3).
    Eigen::VectorXd q(free.size());
    int nextFree = 0, nextFixed = 0;
    for (int k = 0; k < free.size(); ++k)
        q(k) = free(k) != 0 ? params(nextFree++) : c(nextFixed++);
    for (int i = 0; i < x.size(); ++i)
        fvec(i) = (y(i) - ff_poly(q, x(i))) / (1.0 + sigma(i));
    return 0;
}

template <typename Scalar>
int formfactor<Scalar>::operator()(Eigen::VectorXd& params, Eigen::VectorXd& fvec) const
{
    const Eigen::Index n = p.size();
    if (n == 7 || n == 9)
        for (Eigen::Index i = 0; i < n; ++i)
            if (free(i) == 0) params(i) = p(i);
    for (int i = 0; i < x.size(); ++i)
        fvec(i) = (y(i) - ff_formfactor<double>(params, x(i), c)) / sigma(i);
    return 0;
}

template struct formfactor<double>;

Eigen::VectorXd startparams(const QString& model, const Eigen::VectorXd& x, const Eigen::VectorXd& y)
{
    const Eigen::Index n = std::min(x.size(), y.size());
    if (model == QLatin1String("ff_poly")) {
        Eigen::VectorXd q = Eigen::VectorXd::Zero(6);
        if (n == 0) return q;
        // A straight line through the first and last points, with higher powers zero: (0, 2) and
        // (4, 10) give slope 2 and intercept 2. All six coefficients are returned, while the poly
        // fit expects only the free ones in its start vector.
        const double dx = x(n - 1) - x(0);
        q(1) = dx != 0.0 ? (y(n - 1) - y(0)) / dx : 0.0;
        q(0) = y(0) - q(1) * x(0);
        return q;
    }
    if (model == QLatin1String("ff_expdecay")) {
        if (n == 0) return Eigen::VectorXd();
        Eigen::VectorXd p(2);
        p(0) = y(0);
        // Solves a plain exponential through the first and last points: a fall from 0.8 to 0.4
        // over 10 gives 10 / ln 2 = 14.4. A single point gives 0 / 0 and so ends in the empty
        // result.
        p(1) = (x(n - 1) - x(0)) / std::log(y(0) / y(n - 1));
        // No exponential passes through the two points (equal, or of different sign): no start values.
        if (!std::isfinite(p(1))) return Eigen::VectorXd();
        return p;
    }
    return Eigen::VectorXd();
}

namespace {

bool finiteAndPositive(const Eigen::VectorXd& v)
{
    // The residuals are divided by these values. NaN needs the finite test, because it passes v <=
    // 0. An empty vector passes.
    for (Eigen::Index i = 0; i < v.size(); ++i)
        if (!std::isfinite(v(i)) || v(i) <= 0.0) return false;
    return true;
}

bool sameLengths(const CurveFunctorData& f)
{
    return f.x.size() == f.y.size() && f.x.size() == f.sigma.size();
}

// Model-specific input checks; the minimiser itself refuses too few points.
bool usable(const expdecay& f)
{
    return sameLengths(f) && f.p.size() == 2 && f.free.size() == 2 && f.c.size() >= 3 &&
           finiteAndPositive(f.sigma);
}

bool usable(const poly& f)
{
    if (!sameLengths(f) || f.free.size() != 6) return false;
    // The start vector must hold exactly the free coefficients and c the fixed ones, or the merge
    // in poly would read past an end.
    const Eigen::Index nFree = (f.free.array() != 0).count();
    if (f.p.size() != nFree || f.c.size() != f.free.size() - nFree) return false;
    // This model divides by 1 + sigma, so an uncertainty of zero is accepted here.
    return finiteAndPositive((f.sigma.array() + 1.0).matrix());
}

bool usable(const formfactor<double>& f)
{
    return sameLengths(f) && (f.p.size() == 7 || f.p.size() == 9) && f.free.size() == f.p.size() &&
           finiteAndPositive(f.sigma);
}

} // namespace

// Flags must be 0 or 1, because they are counted by their sum and also compared with 1. For poly
// the returned values hold only the free coefficients, while errors has one entry per flag.
template <class F>
fitresults fit(Eigen::VectorXd x, Eigen::VectorXd y, Eigen::VectorXd sigma, Eigen::VectorXd start,
               Eigen::VectorXi free, Eigen::VectorXd c)
{
    F functor;
    functor.p = start;
    functor.free = free;
    functor.x = x;
    functor.y = y;
    functor.sigma = sigma;
    functor.c = c;

    fitresults result;
    result.values = start;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fixed parameters get an uncertainty of 0, flagged ones NaN.
    auto undetermined = [&]() {
        result.errors = Eigen::VectorXd::Zero(free.size());
        for (Eigen::Index k = 0; k < free.size(); ++k)
            if (free(k) == 1) result.errors(k) = nan;
    };
    if (!usable(functor) || !start.allFinite()) {
        undetermined();
        return result;
    }

    diffunc<F> model(functor);
    Eigen::LevenbergMarquardt<diffunc<F>> lm(model);
    LMSettings::curveFit().applyTo(lm);
    Eigen::VectorXd p = start;
    Eigen::LevenbergMarquardtSpace::Status status = lm.minimizeInit(p);
    // The minimiser reports this when there are fewer points than entries in its vector, and for
    // the models that carry every parameter the fixed ones count too.
    if (status == Eigen::LevenbergMarquardtSpace::ImproperInputParameters) {
        undetermined();
        return result;
    }
    do {
        status = lm.minimizeOneStep(p);
    } while (status == Eigen::LevenbergMarquardtSpace::Running);

    result.values = p;
    result.iterations = static_cast<int>(lm.iter);

    const double N = static_cast<double>(y.size());
    const double nFree = free.size() == 0 ? 0.0 : static_cast<double>(free.sum());
    const double sumOfSquares = lm.fnorm * lm.fnorm;
    const double dof = N - nFree;
    // With 10 points, 2 flagged parameters and a sum of 16 this is 2. Without spare points it is
    // NaN, which leads to NaN uncertainties below.
    result.reducedChi2 = dof > 0.0 ? sumOfSquares / dof : nan;

    // Columns of the kept Jacobian that belong to flagged parameters: all of them when the minimiser's
    // vector holds the free parameters only, the flagged ones when it holds every parameter.
    std::vector<Eigen::Index> flagged, columns;
    for (Eigen::Index k = 0; k < free.size(); ++k)
        if (free(k) == 1) flagged.push_back(k);
    result.errors = Eigen::VectorXd::Zero(free.size());
    if (flagged.empty()) return result;
    const Eigen::MatrixXd& J = model.keptJacobian;
    // Leaving out the columns of fixed parameters matters: their derivatives are zero and would
    // make the normal matrix singular.
    if (J.cols() == free.size()) {
        columns = flagged;
    } else {
        for (Eigen::Index j = 0; j < J.cols(); ++j)
            columns.push_back(j);
    }
    Eigen::MatrixXd Jf(J.rows(), static_cast<Eigen::Index>(columns.size()));
    for (size_t j = 0; j < columns.size(); ++j)
        Jf.col(static_cast<Eigen::Index>(j)) = J.col(columns[j]);
    Eigen::MatrixXd C;
    if (columns.size() != flagged.size() || !std::isfinite(result.reducedChi2) ||
        !covarianceFromJacobian(Jf, result.reducedChi2, C)) {
        // The fitted values stay in the result; only the uncertainties are given up.
        undetermined();
        return result;
    }
    for (size_t k = 0; k < flagged.size(); ++k) {
        const double v = C(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k));
        // C follows the order of the flagged parameters, so flagged[k] leads back to the full
        // index. A negative or NaN variance becomes NaN.
        result.errors(flagged[k]) = v >= 0.0 ? std::sqrt(v) : nan;
    }
    return result;
}

// A new model needs its own line here as well as a usable overload.
template fitresults fit<expdecay>(Eigen::VectorXd, Eigen::VectorXd, Eigen::VectorXd, Eigen::VectorXd,
                                  Eigen::VectorXi, Eigen::VectorXd);
template fitresults fit<poly>(Eigen::VectorXd, Eigen::VectorXd, Eigen::VectorXd, Eigen::VectorXd,
                              Eigen::VectorXi, Eigen::VectorXd);
template fitresults fit<formfactor<double>>(Eigen::VectorXd, Eigen::VectorXd, Eigen::VectorXd,
                                            Eigen::VectorXd, Eigen::VectorXi, Eigen::VectorXd);
