#pragma once

// What every least-squares fit shares: the model-functor base, the forward-difference wrapper that
// keeps the Jacobian of each minimiser step, the minimiser settings and the covariance from a Jacobian.
// Include this header only where a minimiser is instantiated: the unsupported modules are heavy.

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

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

// F with forward-difference derivatives. The minimiser factorises its Jacobian in place, so the wrapper
// keeps an unfactored copy of every Jacobian it computes: after a run it is the Jacobian at the
// parameters with which the last step began, which the drivers need for the covariance.
template <class F> class diffunc : public Eigen::NumericalDiff<F, Eigen::Forward>
{
public:
    typedef Eigen::NumericalDiff<F, Eigen::Forward> Base;
    explicit diffunc(const F& f) : Base(f, 0.0) {}

    int df(const typename F::InputType& x, typename F::JacobianType& jac) const
    {
        const int evaluations = Base::df(x, jac);
        keptJacobian = jac;
        return evaluations;
    }

    mutable Eigen::MatrixXd keptJacobian;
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
    const Eigen::MatrixXd JtJ = J.transpose() * J;
    Eigen::FullPivLU<Eigen::MatrixXd> lu(JtJ);
    if (!lu.isInvertible()) return false;
    C = lu.inverse() * scale;
    return C.allFinite();
}
