#pragma once

#include <Eigen/Dense>
#include <QString>
#include <vector>

#include "powderpattern.h"

// Outcome of one least-squares run. A default record has every vector and matrix empty, every number 0
// and the text empty; each driver fills what it knows.
struct fitresults
{
    Eigen::VectorXd values;      // refined parameter vector (all parameters, or the minimiser's own vector)
    Eigen::VectorXd freeValues;  // final values of the free parameters
    Eigen::VectorXd fixedValues; // values of the fixed parameters, in parameter order
    Eigen::VectorXd startValues; // start values handed to the driver
    Eigen::VectorXd ycal;        // calculated value of every observation at the result
    int iterations = 0;
    int nfev = 0;
    double reducedChi2 = 0.0;
    double chi2 = 0.0;
    Eigen::VectorXd errors;    // one per model parameter, 0 for a fixed one
    Eigen::VectorXi freeFlags; // 1 = refined
    Eigen::Matrix3d orientation = Eigen::Matrix3d::Zero();
    Eigen::MatrixXd correlation;                        // of the free parameters
    Eigen::MatrixXd covariance;                         // of the free parameters
    std::vector<PowderPattern::Reflection> reflections; // powder reflections at the result
    QString mode;
};
