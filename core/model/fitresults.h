#pragma once

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

#include "powderpattern.h"

// Why a refinement ended.
enum class FitEnd {
    Converged,      // every shift below its uncertainty times the convergence factor, or no further decrease
    IterationLimit, // the iteration or evaluation limit was reached
    Stopped,        // the user asked it to stop
    Refused,        // the input could not be refined; nothing was computed
    Failed,         // the model failed during the run (its message is in the log)
    NothingRefined, // no free parameter: the model was evaluated once
    HeldAtLimit     // the steps ended, but a refined value was held at an end of its range: it could not move
};

inline QString fitEndText(FitEnd end)
{
    switch (end) {
    case FitEnd::Converged:
        return QStringLiteral("converged");
    case FitEnd::IterationLimit:
        return QStringLiteral("iteration limit reached");
    case FitEnd::Stopped:
        return QStringLiteral("stopped");
    case FitEnd::Refused:
        return QStringLiteral("refused");
    case FitEnd::Failed:
        return QStringLiteral("failed");
    case FitEnd::NothingRefined:
        return QStringLiteral("nothing refined");
    case FitEnd::HeldAtLimit:
        return QStringLiteral("ended with a value held at the end of its range");
    }
    return QString();
}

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
    FitEnd end = FitEnd::Converged;
    // Names of the refined values held at an end of their range, which the steps could not move further.
    QStringList heldAtLimit;
    // Why a refused or failed run ended, as its log says it; for another end, a warning about the result (the
    // values still moving at the iteration limit, chi-squared far above what the uncertainties allow), if any.
    QString endMessage;
};
