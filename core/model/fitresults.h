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

// How a run that held values at an end of their range ended: "A1occ held at the end of its range (A1occ = 0),
// where the data lead beyond it", and ", at the iteration limit" when the run reached it too. The values
// are left out where `at` does not give one for each name.
inline QString heldEndText(const QStringList& names, const QStringList& at, bool iterationLimit)
{
    const bool one = names.size() == 1;
    QString text =
        QStringLiteral("%1 held at the end of %2 range")
            .arg(names.join(QStringLiteral(", ")), one ? QStringLiteral("its") : QStringLiteral("their"));
    if (at.size() == names.size() && !names.isEmpty()) {
        QStringList pairs;
        for (int i = 0; i < names.size(); ++i)
            pairs << QStringLiteral("%1 = %2").arg(names[i], at[i]);
        text += QStringLiteral(" (%1)").arg(pairs.join(QStringLiteral(", ")));
    }
    text += QStringLiteral(", where the data lead beyond %1")
                .arg(one ? QStringLiteral("it") : QStringLiteral("them"));
    if (iterationLimit) text += QStringLiteral(", at the iteration limit");
    return text;
}

// The end message's line of such a run.
inline QString heldEndMessage(const QStringList& names, const QStringList& at, bool iterationLimit)
{
    return QStringLiteral("The refinement ended with %1 (not converged).\n")
        .arg(heldEndText(names, at, iterationLimit));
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
    // Names of the refined values held at an end of their range, which the steps could not move further, and
    // beside each the value it is held at, as written.
    QStringList heldAtLimit;
    QStringList heldAt;
    // A HeldAtLimit run that also reached its iteration limit.
    bool reachedIterationLimit = false;
    // Why a refused or failed run ended, as its log says it; for another end, a warning about the result (the
    // values still moving at the iteration limit, chi-squared far above what the uncertainties allow), if any.
    QString endMessage;
};
