#pragma once

// What every least-squares fit shares: the model-functor base, the forward-difference wrapper that
// keeps the Jacobian of each minimiser step, the minimiser settings and the covariance from a Jacobian.
// Include this header only where a minimiser is instantiated: the unsupported modules are heavy.

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>
#include <unsupported/Eigen/NonLinearOptimization>
#include <utility>

// Base of every model functor: the numbers of inputs and of values, both dynamic (-1).
template <typename Scalar_> struct FitFunctor
{
    typedef Scalar_ Scalar;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    typedef Eigen::Matrix<Scalar, Eigen::Dynamic, 1> InputType;
    typedef Eigen::Matrix<Scalar, Eigen::Dynamic, 1> ValueType;
    typedef Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic> JacobianType;

    int m_inputs = -1;
    int m_values = -1;
};

// F with forward-difference derivatives: step sqrt(eps) max(|x_j|, s_j) with s_j the parameter's scale
// from stepScales, so that a parameter at or near 0 still gets a step it can feel; without a scale
// sqrt(eps)|x_j|, or sqrt(eps) at 0. The minimiser
// factorises its Jacobian in place, so the wrapper keeps an unfactored copy of every Jacobian it computes:
// after a run it is the Jacobian at the parameters with which the last step began, which the drivers need
// for the covariance. The minimiser has just evaluated the point where a step begins (its accepted trial,
// or the start), so the wrapper keeps the last evaluation and a Jacobian at that point costs one
// evaluation per parameter, not one more.
template <class F> class diffunc : public F
{
public:
    typedef typename F::Scalar Scalar;
    typedef typename F::InputType InputType;
    typedef typename F::ValueType ValueType;
    typedef typename F::JacobianType JacobianType;

    explicit diffunc(const F& f) : F(f) {}
    explicit diffunc(F&& f) : F(std::move(f)) {}

    // The model at x (which it may rewrite, as the refinement model writes derived values back).
    int operator()(InputType& x, ValueType& fvec) const
    {
        projected = false;
        if (project && !differencing) {
            const InputType tried = x;
            project(x);
            projected = !(x == tried);
        }
        const int status = F::operator()(x, fvec);
        lastValid = status >= 0;
        if (lastValid) {
            lastX = x;
            lastF = fvec;
        }
        if (status >= 0 && interrupt && interrupt()) return -1; // the minimiser returns UserAsked
        return status;
    }

    int df(const InputType& x0, JacobianType& jac) const
    {
        const Eigen::Index n = x0.size();
        const Scalar eps = std::sqrt(Eigen::NumTraits<Scalar>::epsilon());
        int evaluations = 0;
        InputType x = x0;
        ValueType f0, f1(F::values());
        if (lastValid && lastX.size() == n && lastX == x0 && lastF.size() == F::values()) {
            f0 = lastF;
        } else {
            f0.resize(F::values());
            if ((*this)(x, f0) < 0) return -1;
            ++evaluations;
        }
        jac.resize(f0.size(), n);
        differencing = true;
        struct Done
        {
            bool& flag;
            ~Done() { flag = false; }
        } done{differencing};
        for (Eigen::Index j = 0; j < n; ++j) {
            Scalar h = eps * std::abs(x[j]);
            if (j < stepScales.size() && stepScales[j] > Scalar(0)) h = eps * std::max(std::abs(x[j]), stepScales[j]);
            if (h == Scalar(0)) h = eps;
            x[j] = x0[j] + h;
            if ((*this)(x, f1) < 0) return -1;
            ++evaluations;
            if (undefined && undefined()) {
                // A value at the edge of its range: the step the other way.
                h = -h;
                x[j] = x0[j] + h;
                if ((*this)(x, f1) < 0) return -1;
                ++evaluations;
                if (undefined()) f1 = f0; // defined on neither side: no derivative
            }
            x[j] = x0[j];
            jac.col(j) = (f1 - f0) / h;
        }
        keptJacobian = jac;
        return evaluations;
    }

    // Whether the last point evaluated was brought into its bounds by project.
    bool lastProjected() const { return projected; }
    // Whether the last evaluation was at x (and succeeded).
    bool lastEvaluatedAt(const InputType& x) const { return lastValid && lastX.size() == x.size() && lastX == x; }

    mutable Eigen::MatrixXd keptJacobian;
    // The typical size of each parameter, from which its derivative step is taken (may be empty).
    InputType stepScales;
    // Whether the last evaluation found the model undefined there (a value beyond what the model allows);
    // its residuals then only tell the minimiser to step back.
    std::function<bool()> undefined;
    // Brings a point the minimiser tries into the bounds of its values (not the difference steps, whose
    // size must stay as taken).
    std::function<void(InputType&)> project;
    // Asked after every evaluation; true aborts the minimiser's step (it then returns UserAsked and
    // leaves the parameters of the last completed step).
    std::function<bool()> interrupt;

private:
    mutable bool differencing = false, projected = false;
    mutable InputType lastX;
    mutable ValueType lastF;
    mutable bool lastValid = false;
};

// Minimiser settings of the drivers (gtol and epsfcn are 0 throughout).
struct LMSettings
{
    double factor;
    int maxfev;
    double ftol;
    double xtol;

    static LMSettings curveFit() { return {100.0, 400, 1.4901161193847656e-08, 1.4901161193847656e-08}; }
    static LMSettings refinement() { return {100.0, 20000, 0.0, 0.0}; }
    static LMSettings orientation() { return {100.0, 40000, 1.4901161193847656e-08, 1.4901161193847656e-08}; }

    template <class LM> void applyTo(LM& lm) const
    {
        lm.parameters.factor = factor;
        lm.parameters.maxfev = maxfev;
        lm.parameters.ftol = ftol;
        lm.parameters.xtol = xtol;
        lm.parameters.gtol = 0.0;
        lm.parameters.epsfcn = 0.0;
    }
};

// Covariance of the columns of J: (J^T J)^-1 times scale. False (and C left empty) when J^T J is
// singular or not finite, so that no uncertainty is made up for an undetermined parameter.
inline bool covarianceFromJacobian(const Eigen::MatrixXd& J, double scale, Eigen::MatrixXd& C)
{
    C.resize(0, 0);
    if (J.cols() == 0 || !J.allFinite()) return false;
    // J^T J from the lower triangle (half the products of the full matrix product).
    Eigen::MatrixXd JtJ = Eigen::MatrixXd::Zero(J.cols(), J.cols());
    JtJ.selfadjointView<Eigen::Lower>().rankUpdate(J.transpose());
    JtJ.triangularView<Eigen::StrictlyUpper>() = JtJ.transpose();
    Eigen::FullPivLU<Eigen::MatrixXd> lu(JtJ);
    if (!lu.isInvertible()) return false;
    C = lu.inverse() * scale;
    return C.allFinite();
}
