#pragma once

// The small curve fits: polarisation decay of a 3He spin-filter cell, the fifth-order polynomial of a
// powder background and the analytic form-factor approximations, all run by the one driver `fit`.

#include <Eigen/Dense>
#include <QString>

#include "fitresults.h"

// tanh(0.07282 c0 c1 c2 p0 exp(-t / p1)).
double ff_expdecay(const Eigen::VectorXd& p, double t, const Eigen::VectorXd& c);
// q0 + q1 x + ... + q5 x^5.
double ff_poly(const Eigen::VectorXd& q, double x);
// Magnetic <j0> approximation (7 entries A a B b C c D) or X-ray one (9 entries a1..a4 b1..b4 c) at s.
template <typename Scalar>
Scalar ff_formfactor(const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>& p, Scalar s,
                     const Eigen::Matrix<Scalar, Eigen::Dynamic, 1>& constants);

// The three functors share the layout of the model-functor pattern: the two dynamic sizes, then the
// start vector, the free flags, abscissae, observations, uncertainties and model constants.
struct CurveFunctorData
{
    typedef double Scalar;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    typedef Eigen::VectorXd InputType;
    typedef Eigen::VectorXd ValueType;
    typedef Eigen::MatrixXd JacobianType;

    int m_inputs = -1;
    int m_values = -1;
    Eigen::VectorXd p;
    Eigen::VectorXi free;
    Eigen::VectorXd x, y, sigma;
    Eigen::VectorXd c;

    int values() const { return static_cast<int>(x.size()); }
};

struct expdecay : CurveFunctorData
{
    // p holds both parameters; a fixed one is reset to its start value first.
    int operator()(Eigen::VectorXd& params, Eigen::VectorXd& fvec) const;
};

struct poly : CurveFunctorData
{
    // p holds the free coefficients only; the fixed ones come from c. Divides by 1 + sigma.
    int operator()(Eigen::VectorXd& params, Eigen::VectorXd& fvec) const;
};

template <typename Scalar> struct formfactor : CurveFunctorData
{
    // p holds all 7 or 9 coefficients; a fixed one is reset to its start value first.
    int operator()(Eigen::VectorXd& params, Eigen::VectorXd& fvec) const;
};

// Start values by model name ("ff_poly", "ff_expdecay"); empty for any other name or unusable data.
Eigen::VectorXd startparams(const QString& model, const Eigen::VectorXd& x, const Eigen::VectorXd& y);

// Runs the minimiser for the model F from start. Uncertainties are the standard ones: the covariance
// is (J^T J)^-1 scaled by the reduced chi-squared. Input the model cannot use (mismatched lengths, a
// zero or non-finite uncertainty, too few points) returns the start values with 0 iterations, a reduced
// chi-squared of 0 and NaN uncertainties for the flagged parameters.
template <class F>
fitresults fit(Eigen::VectorXd x, Eigen::VectorXd y, Eigen::VectorXd sigma, Eigen::VectorXd start,
               Eigen::VectorXi free, Eigen::VectorXd c);
