#pragma once

// The step loop of the main refinement, independent of what the model computes: one minimiser step at a
// time, one log line per step, the stop and convergence tests and the uncertainties from the Jacobian of
// the last step. `fit_mag` runs it over the refinement model; include only where it is instantiated.

#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>

#include "diffunc.h"
#include "fit_monitor.h"
#include "fitresults.h"

struct RefinementHooks
{
    // Calculated value of every observation (single-crystal ones, then every pattern point) at x.
    std::function<Eigen::VectorXd(const Eigen::VectorXd& x)> calculatedValues;
    // Display name of a position of the full parameter vector.
    std::function<QString(int position)> parameterName;
    // Receives the calculated values after every step.
    std::function<void(const Eigen::VectorXd& calculated)> record;
    // Nothing refined: chi-squared, calculated values and constrained values at the start values.
    std::function<void(fitresults& result)> withoutFreeParameters;
    // Model-specific touches of the result (rounding, folding, constraint expansion), run last.
    std::function<void(fitresults& result)> finish;
    // A model failure that must end the run: its log message, empty while there is none. Checked after
    // the start, after every step and after an evaluation without free parameters; logged once.
    std::function<QString()> failure;
    // Why the model was undefined at the last evaluation (a value beyond its bounds, a peak without width,
    // a value that is no number), empty when it was defined.
    std::function<QString()> undefined;
};

struct RefinementSettings
{
    int maxIterations = 50;
    double convergenceFactor = 0.01;
    double weightedObservations = 0.0; // before subtracting the number of refined parameters
    FitMonitor* monitor = nullptr;
};

namespace refinement_detail {

inline double reducedScale(double fnorm, double weightedCount)
{
    return weightedCount > 0.0 ? fnorm * fnorm / weightedCount : std::numeric_limits<double>::quiet_NaN();
}

// Uncertainties of the free parameters from the kept Jacobian; NaN where none can be given.
inline Eigen::VectorXd freeErrors(const Eigen::MatrixXd& J, Eigen::Index nFree, double scale,
                                  Eigen::MatrixXd& C)
{
    Eigen::VectorXd e = Eigen::VectorXd::Constant(nFree, std::numeric_limits<double>::quiet_NaN());
    if (J.cols() != nFree || !std::isfinite(scale) || !covarianceFromJacobian(J, scale, C)) {
        C = Eigen::MatrixXd::Constant(nFree, nFree, std::numeric_limits<double>::quiet_NaN());
        return e;
    }
    for (Eigen::Index j = 0; j < nFree; ++j)
        e(j) = C(j, j) >= 0.0 ? std::sqrt(C(j, j)) : std::numeric_limits<double>::quiet_NaN();
    return e;
}

// Whether the Gauss-Newton shift from where a damped step ended, -(JᵀJ)⁻¹Jᵀf with C = (JᵀJ)⁻¹·scale, is below
// factor times every uncertainty: a step the damping kept short is small because it was kept short, which
// says nothing about convergence (a start far off, where the first steps are damped, would stop there).
inline bool fullStepSmall(const Eigen::MatrixXd& J, const Eigen::VectorXd& f, const Eigen::MatrixXd& C,
                          double scale, const Eigen::VectorXd& e, double factor)
{
    if (J.rows() != f.size() || C.rows() != J.cols() || e.size() != J.cols() || !(scale > 0.0)) return true;
    const Eigen::VectorXd shift = -(C / scale) * (J.transpose() * f);
    for (Eigen::Index j = 0; j < shift.size(); ++j) {
        const double r = std::abs(shift(j)) / (factor * e(j));
        if (std::isfinite(r) && r >= 1.0) return false;
    }
    return true;
}

} // namespace refinement_detail

// Model: a model functor with the members stepParams, fitFlags and fixedParamsSource.
template <class Model>
fitresults runRefinement(diffunc<Model>& model, Eigen::VectorXd x, const RefinementSettings& settings,
                         const RefinementHooks& hooks)
{
    using namespace Eigen::LevenbergMarquardtSpace;
    FitMonitor* monitor = settings.monitor;
    const Eigen::VectorXi flags = model.fitFlags;
    const Eigen::Index nFree = x.size();

    Eigen::LevenbergMarquardt<diffunc<Model>> lm(model);
    LMSettings::refinement().applyTo(lm);

    fitresults result;
    const double flagSum = flags.size() > 0 ? static_cast<double>(flags.sum()) : 0.0;
    const double Nw = settings.weightedObservations - flagSum;
    result.ycal = Eigen::VectorXd();

    // The values still moving at the iteration limit, said once the result's values are known.
    QStringList moving;
    bool failed = false;
    auto checkFailure = [&]() {
        if (failed || !hooks.failure) return failed;
        const QString message = hooks.failure();
        if (message.isEmpty()) return false;
        failed = true;
        result.endMessage = message;
        if (monitor) monitor->insertPlainText(message);
        return true;
    };

    // Uncertainties of the last step, which the result reuses when its scale is the same.
    Eigen::MatrixXd stepCovariance;
    Eigen::VectorXd stepErrors;
    double stepScale = std::numeric_limits<double>::quiet_NaN();

    // The per-evaluation poll: evaluation k of about nFree + 1 in the current step.
    int evaluation = 0;
    bool interrupted = false;
    if (monitor)
        model.interrupt = [&]() {
            ++evaluation;
            interrupted = interrupted || monitor->evaluated(evaluation, static_cast<int>(nFree) + 1);
            return interrupted;
        };

    auto undefinedWhy = [&]() { return hooks.undefined ? hooks.undefined() : QString(); };
    Eigen::VectorXd xOld = x;
    // The start values are the person's: refused when beyond a bound, never moved to it.
    auto project = std::move(model.project);
    model.project = nullptr;
    Status status = lm.minimizeInit(x);
    model.project = std::move(project);
    bool refused = status == ImproperInputParameters;
    if (!refused && status != UserAsked && nFree > 0) {
        const QString why = undefinedWhy();
        if (!why.isEmpty()) {
            refused = true;
            result.endMessage = QStringLiteral("The model is undefined at the start values: %1. Nothing refined!\n").arg(why);
            if (monitor) monitor->insertPlainText(result.endMessage);
        }
    }
    result.end = nFree == 0 ? FitEnd::NothingRefined : refused ? FitEnd::Refused : FitEnd::Converged;
    if (status == UserAsked) {
        result.end = FitEnd::Stopped;
    } else if (refused && status != ImproperInputParameters) {
        // said above
    } else if (refused) {
        const QString message = nFree == 0 ? QStringLiteral("Nothing to refine!\n")
                                           : QStringLiteral("%1 refined parameters for %2 observations!\n")
                                                 .arg(nFree)
                                                 .arg(model.values());
        result.endMessage = message;
        if (monitor) monitor->insertPlainText(message);
    } else if (!checkFailure()) {
        const int limit = std::max(1, settings.maxIterations);
        for (int i = 1;; ++i) {
            model.stepParams = x;
            evaluation = 0;
            const auto stepsBefore = lm.iter;
            status = lm.minimizeOneStep(x);
            // A pass may end on trials it refused without moving: no step, no iteration.
            const bool stepped = lm.iter != stepsBefore;
            if (status == UserAsked) { // stopped within the step: x is the last completed step
                result.end = FitEnd::Stopped;
                break;
            }
            // A minimiser that ends on trials it refused leaves the model at the last of them.
            const QString refusedTrial = undefinedWhy();
            // A step that went to a bound was cut short: its size says nothing about convergence.
            const bool cut = status == Running && model.lastEvaluatedAt(x) && model.lastProjected();
            if (!model.lastEvaluatedAt(x)) {
                Eigen::VectorXd at = x, f(model.values());
                model(at, f);
            }
            if (status != Running && !refusedTrial.isEmpty()) {
                result.endMessage = QStringLiteral("The refinement cannot go on: every step it tried from here "
                                                   "makes the model undefined (%1). The result is not kept.\n")
                                        .arg(refusedTrial);
                if (monitor) monitor->insertPlainText(result.endMessage);
                result.end = FitEnd::Failed;
                break;
            }
            const double c = refinement_detail::reducedScale(lm.fnorm, Nw);
            Eigen::MatrixXd& C = stepCovariance;
            stepErrors = refinement_detail::freeErrors(model.keptJacobian, nFree, c, C);
            stepScale = c;
            const Eigen::VectorXd& e = stepErrors;

            // Largest shift over its uncertainty; NaN ratios never win and never converge.
            double R = -1.0, d = std::numeric_limits<double>::quiet_NaN();
            Eigen::Index worst = -1;
            bool undetermined = false;
            for (Eigen::Index j = 0; j < nFree; ++j) {
                const double shift = x(j) - xOld(j);
                const double r = std::abs(shift) / (settings.convergenceFactor * e(j));
                if (std::isnan(r)) {
                    undetermined = true;
                    continue;
                }
                if (r > R) {
                    R = r;
                    worst = j;
                    d = shift / (settings.convergenceFactor * e(j));
                }
            }
            int position = -1;
            for (Eigen::Index k = 0, seen = -1; k < flags.size(); ++k)
                if (flags(k) != 0 && ++seen == worst) {
                    position = static_cast<int>(k);
                    break;
                }
            const QString name =
                hooks.parameterName && position >= 0 ? hooks.parameterName(position) : QString();

            if (hooks.calculatedValues) {
                result.ycal = hooks.calculatedValues(x);
                // A run that takes no step at all still records what it calculated.
                if (hooks.record && (stepped || i == 1)) hooks.record(result.ycal);
            }
            // A pass without a step logs no line: the run's end (converged, or the evaluation limit) says why
            // it stopped there.
            if (monitor && !stepped) {
                monitor->keepAlive();
            } else if (monitor) {
                monitor->insertHtml(QStringLiteral("<i>iteration %1</i><br>").arg(lm.iter - 1) +
                                    QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;\u03c7<sup>2</sup>  = %1")
                                        .arg(QString::number(c, 'g', 6)) +
                                    QStringLiteral(", (\u0394 / \u03b5\u03c3)<sub>max</sub> (%1) = %2<br>")
                                        .arg(name, QString::number(d, 'g', 6)));
                monitor->keepAlive();
            }
            if (checkFailure()) {
                result.end = FitEnd::Failed;
                break;
            }
            if (!undetermined && !cut && R >= 0.0 && R < 1.0 &&
                (lm.lm_param() == 0.0 || refinement_detail::fullStepSmall(model.keptJacobian, lm.fvec, C, c,
                                                                          e, settings.convergenceFactor)))
                break;
            // A parameter that changes nothing at all stays undetermined: more steps do not help.
            if (undetermined && (model.keptJacobian.colwise().squaredNorm().array() == 0.0).any()) break;
            if (i >= limit) {
                result.end = FitEnd::IterationLimit;
                // The values still moving: the last step, or the undamped step from here, at least the
                // convergence factor times their uncertainty.
                moving.clear();
                const bool full = model.keptJacobian.rows() == lm.fvec.size() &&
                                  C.rows() == model.keptJacobian.cols() && c > 0.0;
                const Eigen::VectorXd gn =
                    full ? Eigen::VectorXd(-(C / c) * (model.keptJacobian.transpose() * lm.fvec))
                         : Eigen::VectorXd::Zero(nFree);
                for (Eigen::Index k = 0, j = 0; k < flags.size() && j < nFree; ++k) {
                    if (flags(k) == 0) continue;
                    const double scale = settings.convergenceFactor * e(j);
                    const bool moves = std::abs(x(j) - xOld(j)) >= scale || std::abs(gn(j)) >= scale;
                    if (moves && hooks.parameterName) moving << hooks.parameterName(static_cast<int>(k));
                    ++j;
                }
                break;
            }
            if (monitor && monitor->stopRequested()) {
                result.end = FitEnd::Stopped;
                break;
            }
            xOld = x;
            if (status != Running) {
                if (status == TooManyFunctionEvaluation) result.end = FitEnd::IterationLimit;
                break;
            }
        }
    } else {
        result.end = FitEnd::Failed;
    }
    model.interrupt = nullptr;

    // Result.
    const Eigen::VectorXd fixed = model.fixedParamsSource ? *model.fixedParamsSource : Eigen::VectorXd();
    result.values = Eigen::VectorXd::Zero(flags.size());
    for (Eigen::Index k = 0, f = 0, g = 0; k < flags.size(); ++k) {
        if (flags(k) != 0)
            result.values(k) = f < x.size() ? x(f++) : std::numeric_limits<double>::quiet_NaN();
        else
            result.values(k) = g < fixed.size() ? fixed(g++) : std::numeric_limits<double>::quiet_NaN();
    }
    result.freeValues = x;
    result.fixedValues = fixed;
    result.freeFlags = flags;
    result.iterations = static_cast<int>(lm.iter) - 1;
    if (result.end == FitEnd::Stopped && result.iterations < 0)
        result.iterations = 0; // before the first step
    result.nfev = static_cast<int>(lm.nfev);
    result.chi2 = lm.fnorm * lm.fnorm;
    result.reducedChi2 = refinement_detail::reducedScale(lm.fnorm, Nw);
    result.errors = Eigen::VectorXd::Zero(flags.size());
    if (nFree > 0) {
        Eigen::MatrixXd C;
        Eigen::VectorXd e;
        if (refused) {
            e = Eigen::VectorXd::Constant(nFree, std::numeric_limits<double>::quiet_NaN());
            C = Eigen::MatrixXd::Constant(nFree, nFree, std::numeric_limits<double>::quiet_NaN());
        } else if (stepErrors.size() == nFree && stepScale == result.reducedChi2) {
            e = stepErrors; // the Jacobian and the scale of the last step
            C = stepCovariance;
        } else {
            e = refinement_detail::freeErrors(model.keptJacobian, nFree, result.reducedChi2, C);
        }
        for (Eigen::Index k = 0, f = 0; k < flags.size() && f < nFree; ++k)
            if (flags(k) != 0) result.errors(k) = e(f++);
        result.covariance = C;
        result.correlation = Eigen::MatrixXd(nFree, nFree);
        for (Eigen::Index i = 0; i < nFree; ++i)
            for (Eigen::Index j = 0; j < nFree; ++j)
                result.correlation(i, j) = C(i, j) / (e(i) * e(j));
    } else {
        result.chi2 = 0.0;
        if (hooks.withoutFreeParameters) hooks.withoutFreeParameters(result);
        if (checkFailure()) result.end = FitEnd::Failed;
        result.reducedChi2 = settings.weightedObservations > 0.0 ? result.chi2 / settings.weightedObservations
                                                                 : std::numeric_limits<double>::quiet_NaN();
        if (hooks.record) hooks.record(result.ycal);
    }
    if (hooks.finish) hooks.finish(result);
    // A value the finish held at an end of its range moves no further: its own end line says so.
    for (const QString& name : result.heldAtLimit)
        moving.removeAll(name);
    if (result.end == FitEnd::IterationLimit && !moving.isEmpty()) {
        result.endMessage =
            QStringLiteral("The refinement reached its iteration limit with %1 still moving: refine "
                           "again from here, or allow more iterations.\n")
                .arg(moving.join(QStringLiteral(", ")));
        if (monitor) monitor->insertPlainText(result.endMessage);
    }
    if (result.end != FitEnd::Refused && result.end != FitEnd::Failed && !result.values.allFinite()) {
        // A value that is not a number is no result.
        QStringList names;
        for (Eigen::Index k = 0; k < result.values.size(); ++k)
            if (!std::isfinite(result.values(k)))
                names << (hooks.parameterName ? hooks.parameterName(static_cast<int>(k))
                                              : QStringLiteral("parameter %1").arg(k + 1));
        result.endMessage = QStringLiteral("The refinement ended with %1 not a number: the result is not kept.\n")
                                .arg(names.join(QStringLiteral(", ")));
        if (monitor) monitor->insertPlainText(result.endMessage);
        result.end = FitEnd::Failed;
    }
    if (nFree > 0 && result.end != FitEnd::Refused && result.end != FitEnd::Failed &&
        !result.errors.allFinite()) {
        // Not a result: say which parameters the data do not determine, and why.
        QStringList still, tied;
        const Eigen::MatrixXd& J = model.keptJacobian;
        for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k) {
            if (flags(k) == 0) continue;
            if (k < result.errors.size() && !std::isfinite(result.errors(k))) {
                const QString name = hooks.parameterName ? hooks.parameterName(static_cast<int>(k))
                                                         : QStringLiteral("parameter %1").arg(k + 1);
                const bool flat = f < J.cols() && J.rows() > 0 && !(J.col(f).squaredNorm() > 0.0);
                (flat ? still : tied) << name;
            }
            ++f;
        }
        QString message = QStringLiteral("The refinement has no uncertainty for ");
        QStringList parts;
        if (!still.isEmpty())
            parts << QStringLiteral("%1, whose derivative is 0 where the refinement stands (a small change of it "
                                    "changes nothing that is calculated)")
                         .arg(still.join(QStringLiteral(", ")));
        if (!tied.isEmpty())
            parts << QStringLiteral("%1, which the data cannot tell apart from the other refined parameters")
                         .arg(tied.join(QStringLiteral(", ")));
        message += parts.join(QStringLiteral("; nor for ")) +
                   QStringLiteral(": the result is not kept. Fix or untie these parameters, or start them "
                                  "elsewhere.\n");
        result.endMessage = message;
        if (monitor) monitor->insertPlainText(message);
        result.end = FitEnd::Failed;
    }
    return result;
}
