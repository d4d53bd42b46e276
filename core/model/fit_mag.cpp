#include "fit_mag.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "fit_driver.h"
#include "fit_stationary.h"
#include "parameterstate.h"
#include "polmat.h"
#include "powderpattern_match.h"
#include "powderpattern_slots.h"
#include "symmetry/rotmats.h"

namespace {

// Length of the full parameter vector the phases and patterns describe.
int expectedParameterCount(const std::vector<MagMode*>& phases, const std::vector<PowderPattern*>& patterns)
{
    int n = 0;
    for (const MagMode* p : phases)
        n += p ? p->totalParameterCount : 0;
    for (const PowderPattern* pat : patterns) {
        if (!pat) continue;
        int bg = 0;
        switch (pat->backgroundType) {
        case 0:
            bg = pat->backgroundCounts.size();
            break;
        case 1:
            bg = 7;
            break;
        case 2:
            bg = 13;
            break;
        case 3:
            bg = 19;
            break;
        default:
            break;
        }
        n += 45 * static_cast<int>(pat->phases.size()) + 5 + bg;
    }
    return n;
}

QString checkInput(const std::vector<hkl>& observations, const Eigen::VectorXd& observed,
                   const Eigen::VectorXd& sigma, const std::vector<PowderPattern*>& patterns,
                   const Eigen::VectorXd& freeStart, const Eigen::VectorXd* fixed,
                   const Eigen::VectorXi& flags, const Eigen::Vector2i& counts,
                   const Eigen::Vector3d& weights)
{
    if (!fixed) return QStringLiteral("No vector of fixed parameter values was given: nothing refined!\n");
    if (observations.empty() && patterns.empty())
        return QStringLiteral("No observations and no powder patterns: nothing refined!\n");
    const Eigen::Index nFree = (flags.array() != 0).count();
    if (nFree != freeStart.size() || flags.size() - nFree != fixed->size())
        return QStringLiteral("The parameter values do not match the fit flags (%1 flags, %2 refined and %3 "
                              "fixed values): nothing refined!\n")
            .arg(flags.size())
            .arg(freeStart.size())
            .arg(fixed->size());
    const Eigen::Index nObs = static_cast<Eigen::Index>(observations.size());
    if (observed.size() != nObs || sigma.size() != nObs || counts(0) < 0 || counts(1) < 0 ||
        counts(0) + counts(1) != nObs)
        return QStringLiteral("The observations do not match their values, uncertainties and counts: nothing "
                              "refined!\n");
    for (Eigen::Index i = 0; i < nObs; ++i) {
        // A negative sigma is a fault of its source, which its size would only hide.
        if (!std::isfinite(sigma(i)) || !(sigma(i) > 0.0))
            return QStringLiteral("Observation %1 has an unusable uncertainty (%2): nothing refined!\n")
                .arg(i + 1)
                .arg(sigma(i));
        const double w =
            (i < counts(0) ? weights(0) : weights(1)) * observations[static_cast<size_t>(i)].weight;
        if (!(w >= 0.0) || !std::isfinite(observed(i)))
            return QStringLiteral("Observation %1 has a negative weight or an unusable value: nothing "
                                  "refined!\n")
                .arg(i + 1);
    }
    for (size_t q = 0; q < patterns.size(); ++q) {
        const PowderPattern* p = patterns[q];
        if (!p) return QStringLiteral("Powder pattern %1 is missing: nothing refined!\n").arg(q + 1);
        for (Eigen::Index r = 0; r < p->includedRanges.rows(); ++r)
            for (long i = std::max(0L, long(p->includedRanges(r, 0)));
                 i <= long(p->includedRanges(r, 1)) && i < long(p->x.size()); ++i) {
                // A point weighs 1/sigma²: sigma 0 has no weight to give, and a negative sigma is a fault
                // of the file that its size would only hide (the reader said so at load).
                const double s = i < p->sigma.size() ? p->sigma[int(i)] : 0.0;
                if (!(std::isfinite(s) && s > 0.0))
                    return QStringLiteral(
                               "Powder pattern %1 has a point with an unusable uncertainty (point %2, "
                               "sigma %3, not above 0): nothing refined!\n")
                        .arg(q + 1)
                        .arg(i + 1)
                        .arg(s);
            }
    }
    const std::vector<MagMode*> phases =
        !observations.empty() ? observations[0].writable : patterns[0]->phases.writable();
    for (const MagMode* p : phases)
        if (!p) return QStringLiteral("An observation refers to a missing phase: nothing refined!\n");
    const int expected = expectedParameterCount(phases, patterns);
    if (expected != flags.size())
        return QStringLiteral("The model has %1 parameters, the fit flags %2: nothing refined!\n")
            .arg(expected)
            .arg(flags.size());
    return QString();
}

QString phaseNumbers(const QVector<int>& indices)
{
    QStringList numbers;
    for (int i : indices)
        numbers << QString::number(i + 1);
    return (indices.size() == 1 ? QStringLiteral("phase ") : QStringLiteral("phases ")) +
           numbers.join(QStringLiteral(", "));
}

// The magnetic cells at the phases' current moments: a phase whose cell cannot be generated completely
// would be refined against a part of its structure.
QString checkMagneticCells(const std::vector<MagMode*>& phases)
{
    QVector<int> partial;
    for (size_t a = 0; a < phases.size(); ++a) {
        MagMode& p = *phases[a];
        for (size_t k = 0; k < p.magneticSites.size(); ++k)
            p.calcMoment(static_cast<int>(k));
        if (!p.genmagcell()) partial << static_cast<int>(a);
    }
    if (partial.isEmpty()) return QString();
    return QStringLiteral("The magnetic cell of %1 cannot be generated completely (an orbit reached its atom "
                          "bound, a magnetic domain names an arm outside the star, or the site data are "
                          "inconsistent): nothing refined!\n")
        .arg(phaseNumbers(partial));
}

void reportSkippedRows(const QMap<int, int>& rows, FitMonitor* monitor)
{
    if (!monitor) return;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (it.value() == polmat<double>::ZeroModulus)
            monitor->insertPlainText(
                QStringLiteral("Constraint %1 was skipped: the moment whose modulus it sets "
                               "has zero length, so it cannot be rescaled.\n")
                    .arg(it.key() + 1));
        else
            monitor->insertPlainText(
                QStringLiteral("Constraint %1 was skipped: it pairs a moment with a plain "
                               "parameter or names no parameter of a phase.\n")
                    .arg(it.key() + 1));
    }
}

// A result over the working flags (some refined parameters held out as fixed) in the caller's layout:
// the held-out parameters count as refined ones again, with their values, uncertainty 0 and zero rows
// and columns in the covariance and correlation. The caller's fixed values receive the run's.
void toCallerLayout(fitresults& r, const Eigen::VectorXi& callerFlags, const Eigen::VectorXi& flags,
                    const Eigen::VectorXd& workingFixed, Eigen::VectorXd& callerFixed)
{
    const Eigen::Index nCaller = (callerFlags.array() != 0).count();
    Eigen::VectorXd freeValues(nCaller);
    std::vector<Eigen::Index> working(static_cast<size_t>(nCaller), -1); // caller ordinal -> working
    for (Eigen::Index k = 0, fc = 0, fi = 0, gc = 0, gi = 0; k < callerFlags.size(); ++k) {
        if (flags(k) != 0) {
            working[static_cast<size_t>(fc)] = fi;
            freeValues(fc++) = fi < r.freeValues.size() ? r.freeValues(fi) : r.values(k);
            ++fi;
        } else {
            if (callerFlags(k) != 0)
                freeValues(fc++) = r.values(k);
            else if (gc < callerFixed.size() && gi < workingFixed.size())
                callerFixed(gc++) = workingFixed(gi);
            ++gi;
        }
    }
    auto expand = [&](const Eigen::MatrixXd& M) {
        Eigen::MatrixXd out = Eigen::MatrixXd::Zero(nCaller, nCaller);
        for (Eigen::Index i = 0; i < nCaller; ++i)
            for (Eigen::Index j = 0; j < nCaller; ++j) {
                const Eigen::Index a = working[static_cast<size_t>(i)], b = working[static_cast<size_t>(j)];
                if (a >= 0 && b >= 0 && a < M.rows() && b < M.cols()) out(i, j) = M(a, b);
            }
        return out;
    };
    r.covariance = expand(r.covariance);
    r.correlation = expand(r.correlation);
    r.freeValues = freeValues;
    r.fixedValues = callerFixed;
    r.freeFlags = callerFlags;
}

// The distinct reflections of the listed observations, as "(h k l)".
QString reflectionList(const std::vector<hkl>& observations, const QVector<int>& indices)
{
    QStringList names;
    for (int j : indices) {
        if (j < 0 || static_cast<size_t>(j) >= observations.size()) continue;
        const hkl& r = observations[static_cast<size_t>(j)];
        const QString name = QStringLiteral("(%1 %2 %3)")
                                 .arg(QString::number(r.H), QString::number(r.K), QString::number(r.L));
        if (!names.contains(name)) names << name;
    }
    return names.join(QStringLiteral(", "));
}

// A run refused before its first step: the start values, undetermined uncertainties.
fitresults refusedRun(const Eigen::VectorXi& fitFlags, const Eigen::VectorXd& freeStart,
                      const Eigen::VectorXd* fixedValues, const QString& why)
{
    fitresults refused;
    refused.iterations = -1;
    refused.end = FitEnd::Refused;
    refused.endMessage = why;
    refused.freeFlags = fitFlags;
    refused.freeValues = freeStart;
    if (fixedValues) refused.fixedValues = *fixedValues;
    refused.errors = Eigen::VectorXd::Zero(fitFlags.size());
    for (Eigen::Index k = 0; k < fitFlags.size(); ++k)
        if (fitFlags(k) != 0) refused.errors(k) = std::numeric_limits<double>::quiet_NaN();
    return refused;
}

// The phases and the patterns take the values of r (the residual function writes the patterns, not
// calculatedValues).
template <class Wrapped>
void takeValues(const fitresults& r, const std::vector<PowderPattern*>& patterns, Wrapped& wrapped)
{
    wrapped.calculatedValues(r.freeValues);
    if (patterns.empty()) return;
    Eigen::VectorXd full = r.values;
    int points = 0;
    wrapped.setPatternParameters(full, wrapped.patternParameterStart(), points);
    wrapped.applyPatternConstraints(full, wrapped.patternParameterStart());
}

// The model keeps a site's B, betas and occupancy, its moment, the extinction and a powder pattern's
// values within the ranges the tables and the sample file hold them to: a refined value beyond one is held
// at its end, with a line in the log, and the phases and patterns take the held values. Returns the
// positions held, none when every value was within its range.
template <class Wrapped>
std::vector<int> holdRefinedValues(fitresults& r, const std::vector<MagMode*>& phases,
                                   const std::vector<PowderPattern*>& patterns, const Eigen::VectorXi& flags,
                                   bool refineNuclear, int dataSets, Wrapped& wrapped, FitMonitor* monitor)
{
    const std::vector<polmat_detail::RangedPosition> ranged =
        polmat_detail::rangedPositions(phases, refineNuclear, dataSets, patterns);
    std::vector<polmat_detail::HeldValue> held = polmat_detail::holdToRanges(r.values, ranged);
    if (held.empty()) return {};
    Eigen::VectorXd scratch = r.freeValues;
    wrapped.apply_constraints(scratch, r.values);
    wrapped.tieCopies(scratch, r.values);
    // A constraint may carry a held value past another range: held once more, as it is then written.
    for (const polmat_detail::HeldValue& h : polmat_detail::holdToRanges(r.values, ranged))
        held.push_back(h);
    for (Eigen::Index k = 0, f = 0; k < flags.size() && f < r.freeValues.size(); ++k)
        if (flags(k) != 0) r.freeValues(f++) = r.values(k);
    takeValues(r, patterns, wrapped);
    std::vector<int> positions;
    for (const polmat_detail::HeldValue& h : held)
        positions.push_back(h.position);
    if (!monitor) return positions;
    int phaseEnd = 0;
    for (const MagMode* p : phases)
        phaseEnd += p ? p->totalParameterCount : 0;
    for (const polmat_detail::HeldValue& h : held) {
        QString name = getParameterName(phases, patterns, h.position, false);
        if (name.isEmpty()) name = powderslots::slotName(phaseEnd, patterns, h.position);
        monitor->insertPlainText(
            QStringLiteral("%1 refined to %2, beyond the values the model keeps: it is held at %3.\n")
                .arg(name.isEmpty() ? QStringLiteral("Parameter %1").arg(h.position + 1) : name,
                     QString::number(h.refined, 'g', 6),
                     QString::number(h.held, 'g', QLocale::FloatingPointShortest)));
    }
    return positions;
}

// The uncertainties of a run whose values were held (holdRefinedValues): the last step's belong to values
// the model does not take. A parameter held at an end of its range is fixed there, as a parameter the fit
// holds out is: uncertainty 0, a zero row and column. The others' covariance is (J^T J)^-1 with J the
// Jacobian at the held values over them alone, scaled by the reduced chi-squared there; NaN where J^T J is
// singular. r's values, chi-squared and reduced chi-squared are those at the held values; the phases and
// patterns are left holding them.
template <class Wrapped>
void heldUncertainties(fitresults& r, const std::vector<int>& held, const Eigen::VectorXi& flags,
                       const std::vector<PowderPattern*>& patterns, Wrapped& wrapped)
{
    const Eigen::Index nFree = r.freeValues.size();
    if (nFree == 0 || r.covariance.rows() != nFree) return;
    std::vector<Eigen::Index> kept; // free ordinals not held
    std::vector<bool> isHeld(static_cast<size_t>(nFree), false);
    for (Eigen::Index k = 0, f = 0; k < flags.size() && f < nFree; ++k) {
        if (flags(k) == 0) continue;
        if (std::find(held.begin(), held.end(), int(k)) != held.end()) isHeld[static_cast<size_t>(f)] = true;
        else kept.push_back(f);
        ++f;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(nFree, nFree);
    if (!kept.empty()) {
        Eigen::VectorXd x = r.freeValues;
        Eigen::MatrixXd J, sub;
        Eigen::MatrixXd Csub;
        const bool derived = wrapped.df(x, J) >= 0;
        takeValues(r, patterns, wrapped); // df left them at its last trial point
        if (derived) {
            sub.resize(J.rows(), Eigen::Index(kept.size()));
            for (size_t j = 0; j < kept.size(); ++j)
                sub.col(Eigen::Index(j)) = J.col(kept[j]);
        }
        const bool determined = derived && std::isfinite(r.reducedChi2) &&
                                covarianceFromJacobian(sub, r.reducedChi2, Csub);
        for (size_t i = 0; i < kept.size(); ++i)
            for (size_t j = 0; j < kept.size(); ++j)
                C(kept[i], kept[j]) = determined ? Csub(Eigen::Index(i), Eigen::Index(j)) : nan;
    }
    Eigen::VectorXd e(nFree);
    for (Eigen::Index f = 0; f < nFree; ++f)
        e(f) = isHeld[static_cast<size_t>(f)] ? 0.0 : C(f, f) >= 0.0 ? std::sqrt(C(f, f)) : nan;
    for (Eigen::Index k = 0, f = 0; k < flags.size() && f < nFree; ++k)
        if (flags(k) != 0) r.errors(k) = e(f++);
    r.covariance = C;
    r.correlation = Eigen::MatrixXd::Zero(nFree, nFree);
    for (Eigen::Index i = 0; i < nFree; ++i)
        for (Eigen::Index j = 0; j < nFree; ++j)
            if (!isHeld[static_cast<size_t>(i)] && !isHeld[static_cast<size_t>(j)])
                r.correlation(i, j) = C(i, j) / (e(i) * e(j));
}

// A moment (r, theta, phi) refined in spherical coordinates, in degrees, written as the same vector with
// r >= 0, theta in [0, 180] and phi in [-180, 180], as the spin table shows it: a run may end at -r or
// at a negative theta, the same moment. A value flipped in sign flips its rows of the covariance and
// correlations; its uncertainty stays.
void canonicalSpherical(fitresults& r, const Eigen::VectorXi& flags, int q)
{
    if (q < 0 || q + 2 >= r.values.size()) return;
    double radius = r.values(q), theta = r.values(q + 1), phi = r.values(q + 2);
    if (!std::isfinite(radius) || !std::isfinite(theta) || !std::isfinite(phi)) return;
    // Repeated +-360 into [-180, 180], without looping over huge values.
    const auto fold = [](double a) {
        a = std::fmod(a, 360.0);
        while (a > 180.0)
            a -= 360.0;
        while (a < -180.0)
            a += 360.0;
        return a;
    };
    double sign[3] = {1, 1, 1};
    if (radius < 0) { // -m: theta -> 180 - theta, phi -> phi + 180
        radius = -radius;
        theta = 180.0 - theta;
        phi += 180.0;
        sign[0] = sign[1] = -1;
    }
    theta = fold(theta);
    if (theta < 0) {
        theta = -theta;
        phi += 180.0;
        sign[1] = -sign[1];
    }
    r.values(q) = radius;
    r.values(q + 1) = theta;
    r.values(q + 2) = fold(phi);
    const Eigen::Index n = r.covariance.rows();
    for (int e = 0; e < 3; ++e) {
        if (sign[e] > 0 || q + e >= flags.size() || flags(q + e) == 0) continue;
        const Eigen::Index f = (flags.head(q + e).array() != 0).count();
        if (f >= n || r.covariance.cols() != n) continue;
        r.covariance.row(f) *= -1;
        r.covariance.col(f) *= -1;
        if (r.correlation.rows() == n && r.correlation.cols() == n) {
            r.correlation.row(f) *= -1;
            r.correlation.col(f) *= -1;
        }
    }
}

double roundTo5(double v)
{
    return makeInt(v * 100000.0) / 100000.0;
}

// Whether chi-squared lies far above its distribution for nu degrees of freedom: more than 5 standard
// deviations by the Wilson-Hilferty cube-root form, a chance below 3e-7 for a model and uncertainties that
// hold.
bool chi2FarAbove(double chi2, double nu)
{
    if (!(nu > 0.0) || !std::isfinite(chi2)) return false;
    const double v = 2.0 / (9.0 * nu);
    return (std::cbrt(chi2 / nu) - (1.0 - v)) / std::sqrt(v) > 5.0;
}

// The free ordinals of the values a moment scales with (real and imaginary components, basis-vector
// coefficients, the moduli of spherical ones), with their positions; none for local susceptibilities.
// Whether parameter q is the modulus of a moment part refined in spherical coordinates.
bool sphericalModulus(const std::vector<MagMode*>& phases, int q)
{
    for (const MagMode* ph : phases) {
        if (!ph || ph->localSusceptibility || !ph->sphericalCoordinates || ph->useBasisVectors) continue;
        const int mag = ph->firstParameterIndex + ph->nuclearParameterCount;
        const int e = q - mag;
        if (e >= 0 && e < 7 * static_cast<int>(ph->magneticSites.size()) && (e % 7 == 0 || e % 7 == 3))
            return true;
    }
    return false;
}

// The modulus (muB) a restart "from the moment at 0" gives a moment in spherical coordinates.
constexpr double kNearZeroModulus = 0.01;

// The positions of the single-crystal scales and lambda/2 ratios (the intensities are linear in them, so no
// false minimum of theirs); none without the structural section.
std::vector<int> scalePositions(const std::vector<MagMode*>& phases, bool refineNuclear, int dataSets)
{
    std::vector<int> out;
    if (!refineNuclear) return out;
    for (const MagMode* ph : phases) {
        if (!ph) continue;
        int j = ph->firstParameterIndex;
        for (const AtomInfo* site : ph->sites)
            if (site) j += site->aniso ? 10 : 5;
        for (int d = 0; d < 2 * std::max(dataSets, 0); ++d)
            out.push_back(j + d);
    }
    return out;
}

// The positions of the moment parts of every magnetic site (components, basis-vector coefficients or r,
// theta, phi of both parts), not their phase.
std::vector<int> momentPartPositions(const std::vector<MagMode*>& phases)
{
    std::vector<int> out;
    for (const MagMode* ph : phases) {
        if (!ph || ph->localSusceptibility) continue;
        const int mag = ph->firstParameterIndex + ph->nuclearParameterCount;
        for (int k = 0; k < static_cast<int>(ph->magneticSites.size()); ++k)
            for (int e = 0; e < 6; ++e)
                out.push_back(mag + 7 * k + e);
    }
    return out;
}

std::vector<std::pair<Eigen::Index, int>> momentOrdinals(const std::vector<MagMode*>& phases,
                                                         const Eigen::VectorXi& flags)
{
    std::vector<int> positions;
    for (const MagMode* ph : phases) {
        if (!ph || ph->localSusceptibility) continue;
        const int mag = ph->firstParameterIndex + ph->nuclearParameterCount;
        const bool spherical = ph->sphericalCoordinates && !ph->useBasisVectors;
        for (int k = 0; k < static_cast<int>(ph->magneticSites.size()); ++k)
            for (int e = 0; e < 6; ++e)
                if (!spherical || e == 0 || e == 3) positions.push_back(mag + 7 * k + e);
    }
    std::vector<std::pair<Eigen::Index, int>> out;
    for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k) {
        if (flags(k) == 0) continue;
        if (std::find(positions.begin(), positions.end(), int(k)) != positions.end())
            out.emplace_back(f, int(k));
        ++f;
    }
    return out;
}

// The log of a restart: its step lines are shown, its messages kept back (its outcome is reported as a
// whole); a stop request still ends it.
struct RestartMonitor : FitMonitor
{
    FitMonitor* outer = nullptr;
    void insertPlainText(const QString&) override {}
    void insertHtml(const QString& html) override
    {
        if (outer) outer->insertHtml(html);
    }
    bool stopRequested() override { return outer && outer->stopRequested(); }
    void keepAlive() override
    {
        if (outer) outer->keepAlive();
    }
    bool evaluated(int k, int n) override { return outer && outer->evaluated(k, n); }
};

} // namespace

template <class Model>
fitresults fit_mag(std::vector<hkl>& observations, Eigen::VectorXd observed, Eigen::VectorXd sigma,
                   std::vector<PowderPattern*> patterns, Eigen::VectorXd freeStart,
                   Eigen::VectorXd* fixedValues, Eigen::VectorXi fitFlags, Eigen::MatrixXd constraints,
                   int dataSets, bool refineNuclear, bool flippingRatios, bool formFactors,
                   Eigen::Vector2i observationCounts, Eigen::Vector3d weights, FitMonitor* monitor,
                   int maxIterations, double convergenceFactor, ParameterState* history)
{
    QString problem = checkInput(observations, observed, sigma, patterns, freeStart, fixedValues, fitFlags,
                                 observationCounts, weights);
    if (problem.isEmpty())
        problem = checkMagneticCells(!observations.empty() ? observations[0].writable
                                                           : patterns[0]->phases.writable());
    if (!problem.isEmpty()) {
        if (monitor) monitor->insertPlainText(problem);
        return refusedRun(fitFlags, freeStart, fixedValues, problem);
    }

    // Values the model does not read (copies of the first phase's or site's value, derived populations
    // and fractions) would be refined without effect, and their zero derivatives would leave every
    // uncertainty undetermined: they are held out of the minimiser, as fixed values of a working copy.
    const std::vector<MagMode*>& listed =
        !observations.empty() ? observations[0].writable : patterns[0]->phases.writable();
    Eigen::VectorXi flags = fitFlags;
    std::vector<int> heldOut;
    for (const std::pair<int, int>& d :
         polmat_detail::dependentPositions(listed, refineNuclear, dataSets, !observations.empty()))
        if (d.first >= 0 && d.first < flags.size() && flags(d.first) != 0) {
            flags(d.first) = 0;
            heldOut.push_back(d.first);
        }
    std::sort(heldOut.begin(), heldOut.end());
    Eigen::VectorXd start = freeStart, workingFixed;
    Eigen::VectorXd* fixed = fixedValues;
    if (!heldOut.empty()) {
        start.resize((flags.array() != 0).count());
        workingFixed.resize(flags.size() - start.size());
        for (Eigen::Index k = 0, f = 0, g = 0, fi = 0, gi = 0; k < flags.size(); ++k) {
            const double v = fitFlags(k) != 0 ? freeStart(f++) : (*fixedValues)(g++);
            (flags(k) != 0 ? start(fi++) : workingFixed(gi++)) = v;
        }
        fixed = &workingFixed;
        if (monitor) {
            QStringList names;
            for (int q : heldOut) {
                const QString name = getParameterName(listed, patterns, q, false);
                names << (name.isEmpty() ? QStringLiteral("parameter %1").arg(q + 1) : name);
            }
            monitor->insertPlainText(
                QStringLiteral("Not refined, as the model takes them from the first phase "
                               "or site or derives them: %1\n")
                    .arg(names.join(QStringLiteral(", "))));
        }
    }

    Model model(observations, observed, sigma, patterns, start, fixed, flags, constraints, dataSets,
                refineNuclear, flippingRatios, formFactors, observationCounts, weights);
    model.createMaps();
    {
        Eigen::VectorXd x = start, full = model.fullVector(x);
        model.apply_constraints(x, full);
        reportSkippedRows(model.skippedConstraintRows, monitor);
    }
    // A polarisation-matrix element or flipping ratio of a reflection that scatters nothing is 0/0: it
    // would enter the fit as NaN or as rounding noise.
    const QString undefinedValue =
        flippingRatios ? QStringLiteral("flipping ratio") : QStringLiteral("polarisation");
    if (observationCounts(0) > 0) {
        model.calculatedValues(start);
        if (!model.zeroIntensityObservations.isEmpty()) {
            const QString why =
                QStringLiteral("The calculated intensity of %1 is zero at the start values, so its "
                               "%2 is undefined: remove these observations or start from "
                               "values under which they scatter. Nothing refined!\n")
                    .arg(reflectionList(observations, model.zeroIntensityObservations), undefinedValue);
            if (monitor) monitor->insertPlainText(why);
            return refusedRun(fitFlags, freeStart, fixedValues, why);
        }
    }
    diffunc<Model> wrapped(std::move(model));
    const std::vector<MagMode*> phases = wrapped.modelPhases();
    wrapped.stepScales = wrapped.derivativeScales();
    wrapped.undefined = [&wrapped]() { return !wrapped.undefinedWhy.isEmpty(); };
    wrapped.project = [&wrapped](Eigen::VectorXd& x) { wrapped.clampToBounds(x); };

    double S1 = 0.0, S2 = 0.0, S3 = 0.0;
    for (size_t i = 0; i < observations.size(); ++i)
        (static_cast<int>(i) < observationCounts(0) ? S1 : S2) += observations[i].weight;
    for (const PowderPattern* p : patterns)
        if (p) S3 += static_cast<double>(p->weightedResiduals.size()) * p->weight;

    RefinementSettings settings;
    settings.maxIterations = maxIterations;
    settings.convergenceFactor = convergenceFactor;
    settings.weightedObservations = S1 * weights(0) + S2 * weights(1) + S3 * weights(2);
    settings.monitor = monitor;

    auto patternPoints = [&]() {
        Eigen::Index n = 0;
        for (const PowderPattern* p : patterns)
            if (p) n += p->yCalc.size();
        return n;
    };

    RefinementHooks hooks;
    hooks.calculatedValues = [&](const Eigen::VectorXd& x) {
        const Eigen::Index nObs = static_cast<Eigen::Index>(observations.size());
        Eigen::VectorXd c(nObs + patternPoints()), single;
        // The accepted step was the last evaluation: its values serve, without another pass.
        if (!wrapped.lastCalculatedValues(x, single)) single = wrapped.calculatedValues(x);
        c.head(nObs) = single;
        Eigen::Index h = nObs;
        for (const PowderPattern* p : patterns)
            if (p)
                for (double v : p->yCalc)
                    c(h++) = v;
        return c;
    };
    int phaseEnd = 0;
    for (const MagMode* p : phases)
        phaseEnd += p ? p->totalParameterCount : 0;
    hooks.parameterName = [&](int position) {
        const QString name = getParameterName(phases, patterns, position, false);
        if (!name.isEmpty()) return name;
        // Pattern entries without a table name: the layout's own name, so every step line names one.
        const QString slot = powderslots::slotName(phaseEnd, patterns, position);
        return slot.isEmpty() ? QStringLiteral("parameter %1").arg(position + 1) : slot;
    };
    hooks.failure = [&]() {
        QString message;
        if (!wrapped.partialMagneticCells.isEmpty())
            message += QStringLiteral("The magnetic cell of %1 could not be generated completely during the "
                                      "refinement: the refinement was stopped.\n")
                           .arg(phaseNumbers(wrapped.partialMagneticCells));
        if (!wrapped.scatteredNothing.isEmpty())
            message += QStringLiteral("The calculated intensity of %1 became zero during the refinement, so "
                                      "its %2 is undefined: the refinement was stopped.\n")
                           .arg(reflectionList(observations, wrapped.scatteredNothing), undefinedValue);
        return message;
    };
    hooks.undefined = [&wrapped]() { return wrapped.undefinedWhy; };
    if (history)
        hooks.record = [history](const Eigen::VectorXd& c) {
            Eigen::VectorXd copy = c;
            history->addData(copy);
        };
    // Chi-squared and the calculated values at x (the phases and patterns hold its values).
    const auto calculateAt = [&](const Eigen::VectorXd& x, fitresults& r) {
        double chi2 = 0.0;
        Eigen::VectorXd c(static_cast<Eigen::Index>(observations.size()) + patternPoints());
        const Eigen::VectorXd single = wrapped.calculatedValues(x);
        Eigen::Index h = 0;
        for (size_t i = 0; i < observations.size(); ++i) {
            const double v = single(static_cast<Eigen::Index>(i));
            const double w = static_cast<int>(i) < observationCounts(0) ? weights(0) : weights(1);
            const double d =
                (v - observed(static_cast<Eigen::Index>(i))) / sigma(static_cast<Eigen::Index>(i));
            chi2 += observations[i].weight * w * d * d;
            c(h++) = v;
        }
        for (PowderPattern* p : patterns) {
            if (!p) continue;
            p->updateReflections();
            p->calcReflections();
            p->calcMu();
            p->calcBackground();
            p->calcPattern();
            chi2 += p->weightedResiduals.squaredNorm();
            for (double v : p->yCalc)
                if (h < c.size()) c(h++) = v;
        }
        r.chi2 = chi2;
        r.ycal = c.head(h);
    };
    hooks.withoutFreeParameters = [&](fitresults& r) {
        Eigen::VectorXd x;
        wrapped.apply_constraints(x, r.values);
        wrapped.tieCopies(x, r.values);
        calculateAt(x, r);
    };
    hooks.finish = [&](fitresults& r) {
        if (r.ycal.size() == 0) // refused by the minimiser: one (zero) value per observation and point
            r.ycal = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(observations.size()) + patternPoints());
        Eigen::VectorXd scratch = r.freeValues;
        if (refineNuclear) {
            for (const MagMode* p : phases) {
                int j = p->firstParameterIndex;
                for (const AtomInfo* site : p->sites) {
                    if (!site) continue;
                    for (int k = 0; k < 3 && j + k < r.values.size(); ++k)
                        r.values(j + k) = roundTo5(r.values(j + k));
                    j += site->aniso ? 10 : 5;
                }
            }
            wrapped.apply_constraints(scratch, r.values);
            wrapped.tieCopies(scratch, r.values);
            for (MagMode* p : phases) {
                int j = p->firstParameterIndex;
                for (AtomInfo* site : p->sites) {
                    if (!site) continue;
                    if (j + 2 < r.values.size())
                        site->position = Eigen::Vector3d(polmat_detail::foldCoordinate(r.values(j)),
                                                         polmat_detail::foldCoordinate(r.values(j + 1)),
                                                         polmat_detail::foldCoordinate(r.values(j + 2)));
                    j += site->aniso ? 10 : 5;
                }
            }
        }
        bool spherical = false;
        for (const MagMode* p : phases) {
            if (!p->sphericalCoordinates || p->useBasisVectors) continue;
            spherical = true;
            const int base = p->firstParameterIndex + p->nuclearParameterCount;
            for (size_t k = 0; k < p->magneticSites.size(); ++k)
                for (int part : {0, 3})
                    canonicalSpherical(r, flags, base + 7 * static_cast<int>(k) + part);
        }
        if (spherical) {
            wrapped.apply_constraints(scratch, r.values);
            wrapped.tieCopies(scratch, r.values);
        }
        reportSkippedRows(wrapped.skippedConstraintRows, monitor);
        const std::vector<int> held =
            holdRefinedValues(r, phases, patterns, flags, refineNuclear, dataSets, wrapped, monitor);
        if (!held.empty()) {
            for (int q : held)
                if (!r.heldAtLimit.contains(hooks.parameterName(q))) r.heldAtLimit << hooks.parameterName(q);
            // The curve, chi-squared, R factors and uncertainties shown are those of the values the model
            // takes, not of the last step's.
            calculateAt(r.freeValues, r);
            r.reducedChi2 = refinement_detail::reducedScale(std::sqrt(r.chi2),
                                                            settings.weightedObservations - flags.sum());
            heldUncertainties(r, held, flags, patterns, wrapped);
            calculateAt(r.freeValues, r);
            if (history) history->addData(r.ycal);
        }
    };

    // A start at a stationary point that need not be a minimum: trial steps either side let it leave.
    for (const QString& line : fitstart::leaveStationaryStarts(wrapped, start, flags, hooks.parameterName))
        if (monitor) monitor->insertPlainText(line);
    const Eigen::VectorXd startValues = start;
    fitresults result = runRefinement(wrapped, start, settings, hooks);
    // A restart of the refinement from other values: its step lines are shown and its steps counted in the
    // run's; its messages and series are kept back, as its outcome is reported as a whole.
    int restartIterations = 0, restartEvaluations = 0;
    const auto restartFrom = [&](const Eigen::VectorXd& x) {
        FitMonitor* const shown = monitor; // the hooks log through `monitor`
        ParameterState* const recorded = history;
        RestartMonitor quiet;
        quiet.outer = shown;
        RefinementSettings quietSettings = settings;
        quietSettings.monitor = &quiet;
        RefinementHooks quietHooks = hooks;
        quietHooks.record = nullptr;
        monitor = &quiet;
        history = nullptr;
        wrapped.scatteredNothing.clear();
        wrapped.partialMagneticCells.clear();
        fitresults r = runRefinement(wrapped, x, quietSettings, quietHooks);
        wrapped.scatteredNothing.clear();
        wrapped.partialMagneticCells.clear();
        monitor = shown;
        history = recorded;
        restartIterations += std::max(r.iterations, 0);
        restartEvaluations += r.nfev;
        return r;
    };
    // After restarts: every step shown is counted, the phases and patterns hold the kept run's values, and
    // its curve is recorded where it is not the first run's.
    const auto keepRun = [&](fitresults& kept, const fitresults& first, bool restarted) {
        kept.iterations = first.iterations + restartIterations;
        kept.nfev = first.nfev + restartEvaluations;
        takeValues(kept, patterns, wrapped);
        if (restarted && hooks.record) hooks.record(kept.ycal);
    };
    const auto cleanEnd = [](const fitresults& r) {
        return (r.end == FitEnd::Converged || r.end == FitEnd::IterationLimit) && r.values.allFinite() &&
               r.errors.allFinite();
    };
    // A flipping ratio is ((N + M_z)^2 + M_y^2) / ((N - M_z)^2 + M_y^2): where N is smaller than the moment's
    // M, chi-squared has ridges near N - M_z = 0, and a moment started beyond them (at the boxes' limits,
    // turned) ends in a minimum of another branch. Refusing steps across a ridge would hold such a start
    // there for good, as the truth lies across it; instead a run that ends far above what the uncertainties
    // allow is restarted from the moment at 0, where each ratio is linear in it, and from the best moment
    // reversed (R becomes 1/R), and the lowest minimum is kept. A polarisation matrix is such a ratio too
    // (its elements tend to values set by the moment's direction alone as the moment outweighs N): a
    // moment started far out runs off to the boxes' ends, and from 0, where the matrix is linear in it,
    // it does not. Intensities alone go with |M_perp|^2: reversed is the same fit and 0 is no start, so
    // they are not restarted.
    // Refined with powder patterns, the single-crystal part decides: its chi-squared against its own weighted
    // count of observations (the shared parameters not subtracted, so it is never judged far above for want
    // of freedom). The powder part's misfit is its own; the kept run is the lowest in the whole chi-squared.
    const std::vector<std::pair<Eigen::Index, int>> moments = momentOrdinals(phases, flags);
    const double freedom = settings.weightedObservations - flags.sum();
    const double singleFreedom = patterns.empty() ? freedom : S1 * weights(0) + S2 * weights(1);
    const auto singleChi2 = [&](const fitresults& r) {
        if (patterns.empty()) return r.reducedChi2 * freedom;
        const Eigen::Index n = static_cast<Eigen::Index>(observations.size());
        if (r.ycal.size() < n) return std::numeric_limits<double>::quiet_NaN();
        double chi2 = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double w = i < observationCounts(0) ? weights(0) : weights(1);
            const double d = (r.ycal(i) - observed(i)) / sigma(i);
            chi2 += observations[std::size_t(i)].weight * w * d * d;
        }
        return chi2;
    };
    const auto farAbove = [&](const fitresults& r) { return chi2FarAbove(singleChi2(r), singleFreedom); };
    const bool polarised = observationCounts(0) > 0 && weights(0) > 0.0;
    const bool intensities = observationCounts(1) > 0 && weights(1) > 0.0;
    const QString data = !polarised       ? QStringLiteral("the intensities")
                         : flippingRatios ? QStringLiteral("the flipping ratios")
                         : intensities    ? QStringLiteral("the polarisation matrices and intensities")
                                          : QStringLiteral("the polarisation matrices");
    const auto chi = [&](const fitresults& r) {
        return QString::number(patterns.empty() ? r.reducedChi2 : singleChi2(r) / singleFreedom, 'g', 4);
    };
    // Where the restarts below reached the kept minimum again (what they found), else empty.
    QString reachedAgain;
    if (polarised && !moments.empty() &&
        (result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) &&
        result.errors.allFinite() && farAbove(result)) {
        QStringList names;
        for (const auto& m : moments)
            names << hooks.parameterName(m.second);
        const QString which = names.join(QStringLiteral(", "));
        Eigen::VectorXd zero = start;
        bool startAtZero = true, spherical = false, cartesian = false;
        for (const auto& m : moments) {
            startAtZero = startAtZero && start(m.first) == 0.0;
            // At a modulus of exactly 0 a direction in spherical coordinates has no derivative: the run
            // starts just beside 0, where the ratios are as linear in the moment.
            const bool modulus = sphericalModulus(phases, m.second);
            zero(m.first) = modulus ? kNearZeroModulus : 0.0;
            (modulus ? spherical : cartesian) = true;
        }
        const QString nearZero = QString::number(kNearZeroModulus) + QStringLiteral(" \u00b5B");
        const QString fromZeroText =
            !spherical   ? QStringLiteral("the moment at 0")
            : !cartesian ? QStringLiteral("the moment at a modulus of %1").arg(nearZero)
                         : QStringLiteral("the moment at 0 (each spherical modulus at %1)").arg(nearZero);
        if (monitor)
            monitor->insertPlainText(
                QStringLiteral(
                    "The reduced \u03c7\u00b2%6 = %1 lies far above what the uncertainties of %2 allow: "
                    "%3 may have ended in a false minimum%4. Restarting %5.\n")
                    .arg(chi(result), data, which,
                         flippingRatios ? QStringLiteral(" between the poles of the ratios")
                                        : QStringLiteral(" or run off where the moment outweighs the "
                                                         "nuclear scattering"),
                         startAtZero
                             ? QStringLiteral("from the moment reversed")
                             : QStringLiteral("from %1 and from the best moment reversed").arg(fromZeroText),
                         patterns.empty() ? QString() : QStringLiteral(" of %1 alone").arg(data)));
        QString report = QStringLiteral("Restarted");
        std::vector<fitresults> ends{result};
        const fitresults first = result;
        int fromZero = startAtZero ? 0 : -1; // the run from the moment at 0 among the ends
        QString keptFrom;
        bool stopped = false;
        for (int trial = startAtZero ? 1 : 0; trial < 2; ++trial) {
            const QString from = trial == 0 ? fromZeroText : QStringLiteral("the best moment reversed");
            Eigen::VectorXd x = trial == 0 ? zero : result.freeValues;
            if (trial == 1)
                for (const auto& m : moments)
                    x(m.first) = -x(m.first);
            fitresults r = restartFrom(x);
            const bool good = cleanEnd(r);
            report +=
                QStringLiteral(" from %1: %2;")
                    .arg(from, good ? QStringLiteral("reduced \u03c7\u00b2 = ") + chi(r) : fitEndText(r.end));
            stopped = r.end == FitEnd::Stopped;
            if (stopped) break;
            if (!good) continue;
            if (trial == 0) fromZero = int(ends.size());
            ends.push_back(r);
            if (r.chi2 < result.chi2) {
                result = r;
                keptFrom = from;
            }
        }
        keepRun(result, first, !keptFrom.isEmpty());
        report.chop(1);
        report += keptFrom.isEmpty() ? QStringLiteral(". Kept the first run.\n")
                                     : QStringLiteral(". Kept the run from %1.\n").arg(keptFrom);
        // Still far above: the kept minimum is believed when another start reached it too; a minimum only one
        // start finds, among others, is a false one as far as the data can tell. A polarisation matrix
        // reversed is another fit, whose run ends in a mirrored minimum of its own: there the minimum is
        // also believed when the run from 0, where the matrix is linear in the moment, reached it.
        const auto atKept = [&](const fitresults& r) {
            for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k)
                if (flags(k) != 0) {
                    if (std::abs(r.freeValues(f) - result.freeValues(f)) > 3.0 * result.errors(k))
                        return false;
                    ++f;
                }
            return true;
        };
        const int reached = int(std::count_if(ends.begin(), ends.end(), atKept));
        const bool zeroReached = !flippingRatios && fromZero >= 0 && atKept(ends[std::size_t(fromZero)]);
        if (stopped) {
            result.end = FitEnd::Stopped;
        } else if (farAbove(result)) {
            if (reached >= 2 || zeroReached) {
                reachedAgain = reached >= 2 ? QStringLiteral("a minimum %1 starts reached").arg(reached)
                                            : QStringLiteral("the minimum reached from %1").arg(fromZeroText);
            } else {
                result.endMessage =
                    QStringLiteral("The refinement ended in a false minimum of %1: no start reached a "
                                   "reduced \u03c7\u00b2 the uncertainties allow, and each ended in a "
                                   "minimum of its own. The result is not kept; start %1 elsewhere.\n")
                        .arg(which);
                report += result.endMessage;
                result.end = FitEnd::Failed;
            }
        }
        if (monitor) monitor->insertPlainText(report);
    }
    const bool endedClean = result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit;
    if (endedClean || (result.end == FitEnd::Failed && result.freeValues.size() == startValues.size())) {
        // A clean end whose calculated peaks lie off the observed ones is a false minimum, not a result. The
        // match of the two patterns tells how far the peaks are off: the run is restarted from the values
        // moved that far and kept if its peaks then lie on the observed ones. A run that failed (peaks far
        // off shrink the scale to 0, where nothing else has a derivative) is restarted so from its start
        // values if the peaks lay off there.
        // A group of refined values that place peaks, matched together: the pattern's own values (zero,
        // wavelength or difc, the shift terms; the cell where one phase holds it) move every peak; a cell of
        // one phase of several moves that phase's; a refined q moves the phase's satellites, each its own
        // way, and is matched by calculating them at trial values of q.
        struct Placing
        {
            std::size_t pattern = 0;
            powdermatch::Part part;
            QStringList names;                     // the refined values that place the peaks
            std::vector<powdermatch::Move> moves;  // how they move the part's peaks (two are matched)
            std::vector<int> lengths;              // refined cell edges the spacing change moves
            int lambda = -1, zero = -1, difc = -1; // refined positions, else -1
            int shiftX = -1, shiftY = -1;          // the cos / sin 2θ terms (time of flight: deltaY·d²)
            std::vector<int> q;                    // refined components of the phase's q
        };
        std::vector<Placing> placings;
        const auto refined = [&](int position) { return position < flags.size() && flags(position) != 0; };
        int q = phaseEnd;
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            const PowderPattern* p = patterns[k];
            if (!p) continue;
            const int phaseCount = int(p->phases.size());
            const bool cw = p->constantWavelength;
            Placing whole;
            whole.pattern = k;
            for (int j = 0; j < phaseCount; ++j) {
                Placing phase, satellites;
                phase.pattern = satellites.pattern = k;
                phase.part.phase = satellites.part.phase = j;
                satellites.part.magneticOnly = true;
                for (int s = 0; s <= 5; ++s) {
                    const int position = q + powderslots::kPerPhase * j + s;
                    if (!refined(position)) continue;
                    phase.names << hooks.parameterName(position);
                    if (s <= 2) phase.lengths.push_back(position);
                }
                for (int s : {23, 24, 25}) {
                    const int position = q + powderslots::kPerPhase * j + s;
                    if (!refined(position)) continue;
                    satellites.names << hooks.parameterName(position);
                    satellites.q.push_back(position);
                }
                // Satellites a refined q places are matched on their own; the matches of the phase's
                // and the whole pattern's peaks leave them out, as q moves them too (started off, they
                // would pull the cell over other peaks).
                if (!satellites.q.empty()) {
                    placings.push_back(satellites);
                    phase.part.withoutMagnetic.push_back(j);
                    whole.part.withoutMagnetic.push_back(j);
                }
                if (phaseCount == 1) {
                    // The one phase's cell moves every peak, with the pattern's own values.
                    whole.names << phase.names;
                    whole.lengths = phase.lengths;
                } else if (!phase.names.isEmpty()) {
                    // Angles alone move no spacing the match can undo: checked, and named if off.
                    if (!phase.lengths.empty()) phase.moves = {powdermatch::Move::Spacing};
                    placings.push_back(phase);
                }
            }
            q += powderslots::kPerPhase * phaseCount;
            for (int s = 0; s < 4; ++s)
                if (refined(q + s)) whole.names << hooks.parameterName(q + s);
            whole.lambda = refined(q) ? q : -1;
            whole.zero = refined(q + 1) ? q + 1 : -1;
            whole.difc = refined(q + 2) ? q + 2 : -1;
            whole.shiftX = cw && refined(q + 2) ? q + 2 : -1;
            whole.shiftY = refined(q + 3) ? q + 3 : -1;
            if (cw) whole.difc = -1;
            q += 5 + powderslots::backgroundSlots(*p);
            using powdermatch::Move;
            if (whole.zero >= 0) whole.moves.push_back(Move::Zero);
            if ((cw ? whole.lambda : whole.difc) >= 0 || !whole.lengths.empty())
                whole.moves.push_back(Move::Spacing);
            if (whole.shiftX >= 0) whole.moves.push_back(Move::Cos2Theta);
            if (whole.shiftY >= 0) whole.moves.push_back(cw ? Move::Sin2Theta : Move::SquaredSpacing);
            // Only a refinement of where the peaks lie can end in a false minimum of it.
            if (!whole.names.isEmpty()) placings.push_back(whole);
        }
        std::vector<Eigen::Index> freeIndex(std::size_t(flags.size()), -1);
        for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k)
            if (flags(k) != 0) freeIndex[std::size_t(k)] = f++;
        // The patterns calculated at free values x.
        const auto evaluateAt = [&](const Eigen::VectorXd& x) {
            Eigen::VectorXd at = x, residuals(wrapped.values());
            wrapped(at, residuals);
        };
        // The best match of a refined q: each component in turn over trial values in steps that move the
        // satellites by half a median width, as far as `reach` widths; `by` takes the moves of the
        // components. The patterns are calculated at `now` again at the end.
        const auto satelliteOffset = [&](const Placing& pl, const Eigen::VectorXd& now, int reach) {
            powdermatch::PeakOffset out;
            out.by.assign(pl.q.size(), 0.0);
            const PowderPattern& p = *patterns[pl.pattern];
            const powdermatch::Trials trials(p, pl.part);
            if (!trials.usable()) return out;
            const std::vector<powdermatch::Peak> before = powdermatch::peaksOf(p, pl.part);
            // What the trial calculations note is not the run's to report.
            const QVector<int> partial = wrapped.partialMagneticCells, nothing = wrapped.scatteredNothing,
                               zeroIntensity = wrapped.zeroIntensityObservations;
            Eigen::VectorXd x = now;
            double moved = 0.0;
            for (std::size_t c = 0; c < pl.q.size(); ++c) {
                const Eigen::Index f = freeIndex[std::size_t(pl.q[c])];
                const double q0 = x(f), delta = 1e-5;
                x(f) = q0 + delta;
                evaluateAt(x);
                const std::vector<powdermatch::Peak> after = powdermatch::peaksOf(p, pl.part);
                x(f) = q0;
                if (after.size() != before.size()) continue;
                std::vector<double> relative;
                for (std::size_t i = 0; i < after.size(); ++i) {
                    const double rate = std::abs(after[i].at - before[i].at) / delta;
                    if (rate > 0.0) relative.push_back(before[i].fwhm / rate);
                }
                if (relative.empty()) continue;
                std::sort(relative.begin(), relative.end());
                const double step = relative[relative.size() / 2] / 2.0;
                // Of matches nearly as good as the best (q and an equivalent one, such as 1 - q, place
                // the same satellites; the grid meets each a little off), the nearest.
                std::vector<double> values;
                for (int i = -2 * reach; i <= 2 * reach; ++i) {
                    x(f) = q0 + i * step;
                    evaluateAt(x);
                    const double v = trials.correlation(p);
                    values.push_back(std::isfinite(v) ? v : -std::numeric_limits<double>::infinity());
                }
                const double top = *std::max_element(values.begin(), values.end());
                int best = 0;
                bool found = false;
                for (int i = -2 * reach; i <= 2 * reach; ++i)
                    if (values[std::size_t(i + 2 * reach)] >= 0.9 * top &&
                        (!found || std::abs(i) < std::abs(best))) {
                        best = i;
                        found = true;
                    }
                x(f) = q0 + best * step;
                out.by[c] = best * step;
                moved = std::max(moved, 0.5 * std::abs(best));
            }
            if (moved > 1.0) {
                evaluateAt(x);
                out.widths = moved;
                out.significance = trials.significance(p);
                out.off = out.significance > 6.0;
            }
            evaluateAt(now);
            wrapped.partialMagneticCells = partial;
            wrapped.scatteredNothing = nothing;
            wrapped.zeroIntensityObservations = zeroIntensity;
            return out;
        };
        // The check (`detect`) also tries a zero shift with a spacing change, whatever is refined: a match
        // of the refined moves alone can lie beyond its reach where the pair finds the peaks.
        const auto offsetOf = [&](const Placing& pl, const Eigen::VectorXd& now, int reach, bool detect) {
            if (!pl.q.empty()) return satelliteOffset(pl, now, reach);
            const PowderPattern& p = *patterns[pl.pattern];
            const powdermatch::PeakOffset own = powdermatch::peakOffset(p, pl.moves, pl.part, reach);
            if (!detect || own.off) return own;
            using powdermatch::Move;
            return powdermatch::peakOffset(p, std::vector<Move>{Move::Zero, Move::Spacing}, pl.part, reach);
        };
        typedef std::vector<std::pair<const Placing*, powdermatch::PeakOffset>> Misplaced;
        // At the values the patterns hold now (`now`, the free values). Where every peak of a pattern is
        // off, its phases are not matched on their own at the same time: the two would move the same peaks.
        const auto misplaced = [&](const Eigen::VectorXd& now) {
            Misplaced out;
            std::vector<bool> wholeOff(patterns.size(), false);
            for (const Placing& placing : placings)
                if (placing.part.phase < 0) {
                    const powdermatch::PeakOffset off = offsetOf(placing, now, 10, true);
                    if (!off.off) continue;
                    out.push_back({&placing, off});
                    wholeOff[placing.pattern] = true;
                }
            for (const Placing& placing : placings)
                if (placing.part.phase >= 0 && !wholeOff[placing.pattern]) {
                    const powdermatch::PeakOffset off = offsetOf(placing, now, 10, true);
                    if (off.off) out.push_back({&placing, off});
                }
            return out;
        };
        // The calculated peaks lie at the observed ones' x + z + e·g(x) (+ the shift terms' c·cos 2θ,
        // c·sin 2θ or c·d²): at a constant wavelength the zero takes -z, the shift terms -c, and the
        // spacings d grow by 1 + e (the wavelength, else the cell edges); in time of flight t = zero +
        // difc·d + deltaY·d² becomes (1 - e)·t - z - c·d² (difc, else the cell edges, take 1 - e; deltaY
        // follows). A refined q takes the move its trials found.
        const auto moveToMatch = [&](const Misplaced& off, Eigen::VectorXd& x, QStringList& moved) {
            const Eigen::VectorXd now = x;
            for (const auto& o : off) {
                const Placing& pl = *o.first;
                auto set = [&](int position, double value) {
                    const Eigen::Index f = freeIndex[std::size_t(position)];
                    if (f < 0 || !std::isfinite(value) || value == x(f)) return;
                    x(f) = value;
                    moved << QStringLiteral("%1 = %2").arg(hooks.parameterName(position),
                                                           QString::number(value, 'g', 6));
                };
                const auto at = [&](int position) { return x(freeIndex[std::size_t(position)]); };
                // Farther than the check looks: a start may lie beyond its reach.
                const powdermatch::PeakOffset m = offsetOf(pl, now, 40, false);
                if (!pl.q.empty()) {
                    for (std::size_t c = 0; c < pl.q.size(); ++c)
                        if (m.by[c] != 0.0) set(pl.q[c], at(pl.q[c]) + m.by[c]);
                    continue;
                }
                const PowderPattern& p = *patterns[pl.pattern];
                const bool cw = p.constantWavelength;
                using powdermatch::Move;
                double z = 0.0, e = 0.0, cx = 0.0, cy = 0.0;
                for (std::size_t i = 0; i < m.by.size() && i < pl.moves.size(); ++i)
                    (pl.moves[i] == Move::Zero        ? z
                     : pl.moves[i] == Move::Spacing   ? e
                     : pl.moves[i] == Move::Cos2Theta ? cx
                                                      : cy) = m.by[i];
                const int spacingValue = cw ? pl.lambda : pl.difc;
                const bool spacingMoves = spacingValue >= 0 || !pl.lengths.empty();
                if (pl.zero >= 0 && (z != 0.0 || (!cw && e != 0.0)))
                    set(pl.zero, cw ? at(pl.zero) - z : (1.0 - e) * at(pl.zero) - z);
                if (pl.shiftX >= 0 && cx != 0.0) set(pl.shiftX, at(pl.shiftX) - cx);
                if (pl.shiftY >= 0 && (cy != 0.0 || (!cw && e != 0.0 && spacingMoves))) {
                    // d² of the new spacings: difc·(1 - e) keeps d, cell edges·(1 - e) shrink it by (1 - e)².
                    const double y = at(pl.shiftY);
                    if (cw)
                        set(pl.shiftY, y - cy);
                    else if (!spacingMoves || e == 0.0)
                        set(pl.shiftY, y - cy);
                    else if (spacingValue >= 0)
                        set(pl.shiftY, (1.0 - e) * y - cy);
                    else
                        set(pl.shiftY, y / (1.0 - e) - cy / ((1.0 - e) * (1.0 - e)));
                }
                if (e == 0.0 || !spacingMoves) continue;
                const double factor = cw ? 1.0 + e : 1.0 - e;
                if (spacingValue >= 0)
                    set(spacingValue, cw ? at(spacingValue) / factor : at(spacingValue) * factor);
                else
                    for (int position : pl.lengths)
                        set(position, at(position) * factor);
            }
        };
        fitresults from = result;
        if (!endedClean && !placings.empty()) {
            from.freeValues = startValues;
            evaluateAt(startValues);
        }
        Misplaced off = placings.empty() ? Misplaced() : misplaced(from.freeValues);
        if (!endedClean && off.empty() && !placings.empty() && result.freeValues.allFinite())
            evaluateAt(result.freeValues);
        if (!off.empty()) {
            const Misplaced firstOff = off;
            const fitresults first = result;
            QStringList starts;
            QString outcome;
            bool kept = false;
            // A pattern's whole offset first, then a phase's own where it is left: three starts at most.
            for (int attempt = 0; attempt < 3 && !off.empty(); ++attempt) {
                Eigen::VectorXd x = from.freeValues;
                QStringList moved;
                moveToMatch(off, x, moved);
                if (moved.isEmpty()) break;
                starts << moved.join(QStringLiteral(", "));
                fitresults r = restartFrom(x);
                if (!cleanEnd(r)) {
                    outcome = fitEndText(r.end);
                    break;
                }
                evaluateAt(r.freeValues);
                off = misplaced(r.freeValues);
                if (off.empty()) {
                    kept = !endedClean || r.chi2 < first.chi2;
                    outcome = QStringLiteral("reduced \u03c7\u00b2 = %1")
                                  .arg(QString::number(r.reducedChi2, 'g', 4));
                    if (!kept) outcome += QStringLiteral(", not below the first run's");
                    if (kept) result = r;
                    break;
                }
                outcome = QStringLiteral("its peaks still lie off the observed ones");
                from = r;
            }
            if (!kept && first.freeValues.allFinite()) evaluateAt(first.freeValues);
            keepRun(result, first, kept);
            // "pattern 1", "phase 2 of pattern 1", "the satellites of phase 1 of pattern 1"
            const auto partName = [](const Placing& pl) {
                const QString pattern = QStringLiteral("pattern %1").arg(int(pl.pattern) + 1);
                if (pl.part.phase < 0) return pattern;
                return QStringLiteral("%1phase %2 of %3")
                    .arg(pl.part.magneticOnly ? QStringLiteral("the satellites of ") : QString())
                    .arg(pl.part.phase + 1)
                    .arg(pattern);
            };
            QStringList patternsOff, widths;
            for (const auto& o : firstOff) {
                patternsOff << partName(*o.first);
                widths << QString::number(std::abs(o.second.widths), 'f', 1);
            }
            const QString restarted = QStringLiteral("restarted from %1 where the peaks match")
                                          .arg(starts.join(QStringLiteral(", then from ")));
            const QString where =
                endedClean
                    ? QStringLiteral("at the end of the refinement (reduced \u03c7\u00b2 = %1), a false "
                                     "minimum of the peak positions")
                          .arg(QString::number(first.reducedChi2, 'g', 4))
                    : QStringLiteral("at the start values, and the refinement ended without a result");
            if (kept) {
                if (monitor)
                    monitor->insertPlainText(
                        QStringLiteral(
                            "The calculated peaks of %1 sat about %2 peak widths from the "
                            "observed ones %3: %4; %5, the peaks in place. Kept the restarted run.\n")
                            .arg(patternsOff.join(QStringLiteral(", ")), widths.join(QStringLiteral(", ")),
                                 where, restarted, outcome));
            } else if (!endedClean) {
                if (monitor && !starts.isEmpty())
                    monitor->insertPlainText(
                        QStringLiteral(
                            "The calculated peaks of %1 sat about %2 peak widths from the "
                            "observed ones %3; the refinement %4 did not place them either (%5).\n")
                            .arg(patternsOff.join(QStringLiteral(", ")), widths.join(QStringLiteral(", ")),
                                 where, restarted, outcome));
            } else {
                QString why;
                {
                    for (const auto& o : firstOff) {
                        const QString which =
                            QStringLiteral("start %1 where the calculated peaks lie nearer the observed ones")
                                .arg(o.first->names.join(QStringLiteral(", ")));
                        const QString line =
                            QStringLiteral(
                                "The calculated peaks of %1 sit about %2 peak widths from the "
                                "observed "
                                "ones (the best match of the two patterns, %3 standard deviations "
                                "better than none): the refinement ended in a false minimum of the peak "
                                "positions, and the result is not kept; %4.\n")
                                .arg(partName(*o.first))
                                .arg(QString::number(std::abs(o.second.widths), 'f', 1))
                                .arg(QString::number(o.second.significance, 'f', 0))
                                .arg(which);
                        why += line;
                        if (monitor) monitor->insertPlainText(line);
                    }
                    if (monitor && !starts.isEmpty())
                        monitor->insertPlainText(
                            QStringLiteral("The refinement %1 did not place them either (%2).\n")
                                .arg(restarted,
                                     outcome.isEmpty() ? QStringLiteral("no lower \u03c7\u00b2") : outcome));
                }
                result.endMessage = why;
                result.end = FitEnd::Failed;
            }
        }
    }
    // March-Dollase texture: G1 and 1/G1 (plates and needles along the same direction) give nearly the
    // same intensities once each family's factor is averaged and the scale is free, so a run may end in
    // the minimum near the reciprocal of the truth. After a clean end each refined G1 (a phase's, and the
    // magnetic peaks' G1 + P1mag) is tried once from its reciprocal, the other values as they ended, and
    // the lower chi-squared kept; where the two minima lie within what the noise tells apart, the end
    // says so, naming G1.
    if (!patterns.empty() && cleanEnd(result)) {
        std::vector<Eigen::Index> freeAt(std::size_t(flags.size()), -1);
        for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k)
            if (flags(k) != 0) freeAt[std::size_t(k)] = f++;
        const auto freeOf = [&](int position) {
            return position >= 0 && position < flags.size() ? freeAt[std::size_t(position)]
                                                            : Eigen::Index(-1);
        };
        Eigen::VectorXd x = result.freeValues;
        QStringList names, moved;
        std::vector<int> tried; // the positions started from their reciprocal
        int q = phaseEnd;
        for (const PowderPattern* p : patterns) {
            if (!p) continue;
            const int phaseCount = int(p->phases.size());
            for (int j = 0; j < phaseCount; ++j) {
                if (std::size_t(j) >= p->prefFunction.size() || p->prefFunction[std::size_t(j)] != 1)
                    continue;
                const int g1 = q + powderslots::kPerPhase * j + 21,
                          g1mag = q + powderslots::kPerPhase * j + 40;
                const Eigen::Index f1 = freeOf(g1), f2 = freeOf(g1mag);
                const double G = result.values(g1), dG = result.values(g1mag);
                // Another start only where the reciprocal lies beyond the value's own uncertainty.
                const auto apart = [&](double v, int position) {
                    return v > 0.0 && std::isfinite(v) &&
                           std::abs(v - 1.0 / v) > 3.0 * std::abs(result.errors(position));
                };
                const bool nuclear = f1 >= 0 && apart(G, g1);
                const double newG = nuclear ? 1.0 / G : G;
                if (nuclear) {
                    x(f1) = newG;
                    tried.push_back(g1);
                    names << hooks.parameterName(g1);
                    moved << QStringLiteral("%1 = %2").arg(hooks.parameterName(g1),
                                                           QString::number(newG, 'g', 6));
                }
                if (f2 >= 0 && apart(G + dG, g1mag)) {
                    x(f2) = 1.0 / (G + dG) - newG;
                    tried.push_back(g1mag);
                    names << hooks.parameterName(g1mag);
                    moved << QStringLiteral("%1 = %2").arg(hooks.parameterName(g1mag),
                                                           QString::number(x(f2), 'g', 6));
                }
            }
            q += powderslots::kPerPhase * phaseCount + 5 + powderslots::backgroundSlots(*p);
        }
        if (!names.isEmpty()) {
            const fitresults first = result;
            const int iterationsBefore = restartIterations, evaluationsBefore = restartEvaluations;
            fitresults r = restartFrom(x);
            // The two ends are one minimum where no value of G1 lies apart by its uncertainty.
            bool other = false;
            for (int position : tried)
                if (r.values.size() > position && r.errors.size() > position)
                    other = other || std::abs(r.values(position) - first.values(position)) >
                                         3.0 * std::max(std::abs(first.errors(position)),
                                                        std::abs(r.errors(position)));
            const bool clean = cleanEnd(r);
            const bool lower = clean && other && r.chi2 < first.chi2;
            // Two minima closer than 9 in chi-squared (3 standard deviations of one value) are not told
            // apart by the data.
            const bool undecided = clean && other && std::abs(r.chi2 - first.chi2) < 9.0;
            if (lower) result = r;
            result.iterations = first.iterations + (restartIterations - iterationsBefore);
            result.nfev = first.nfev + (restartEvaluations - evaluationsBefore);
            takeValues(result, patterns, wrapped);
            if (lower && hooks.record) hooks.record(result.ycal);
            const QString which = names.join(QStringLiteral(", "));
            QString line;
            if (undecided)
                line =
                    QStringLiteral("The texture %1 and its reciprocal fit the data alike (\u03c7\u00b2 = %2 "
                                   "and %3 from the reciprocal start %4): the data cannot tell the two "
                                   "minima of the March-Dollase function apart; kept the lower.\n")
                        .arg(which, QString::number(first.chi2, 'f', 1), QString::number(r.chi2, 'f', 1),
                             moved.join(QStringLiteral(", ")));
            else if (lower)
                line = QStringLiteral("The March-Dollase %1 restarted from the reciprocal (%2) ended lower "
                                      "(\u03c7\u00b2 = %3 against %4): kept the restarted run.\n")
                           .arg(which, moved.join(QStringLiteral(", ")), QString::number(r.chi2, 'f', 1),
                                QString::number(first.chi2, 'f', 1));
            if (undecided) result.endMessage += line;
            if (monitor && !line.isEmpty()) monitor->insertPlainText(line);
        }
    }
    // A clean end whose single-crystal part lies far above its distribution: a false minimum of a refined
    // value or a model (or uncertainties) that does not hold the data, so the result stays, with a word
    // naming the values. The scales are linear, and a moment whose restarts reached the minimum again is not
    // in a false minimum of its own. A value held at an end of its range is said by its own line: the data
    // lead beyond the range, and chi-squared at the held value tells of no minimum.
    if (S1 + S2 > 0.0 && (result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) &&
        result.heldAtLimit.isEmpty() && result.errors.allFinite() && farAbove(result)) {
        std::vector<int> linear = scalePositions(phases, refineNuclear, dataSets);
        if (!reachedAgain.isEmpty())
            for (int q : momentPartPositions(phases))
                linear.push_back(q);
        QStringList others;
        for (int q = 0; q < phaseEnd && q < flags.size(); ++q)
            if (flags(q) != 0 && std::find(linear.begin(), linear.end(), q) == linear.end())
                others << hooks.parameterName(q);
        QString line =
            QStringLiteral("The reduced \u03c7\u00b2%1 = %2 lies far above what the uncertainties allow")
                .arg(patterns.empty() ? QString() : QStringLiteral(" of %1 alone").arg(data), chi(result));
        if (!reachedAgain.isEmpty()) line += QStringLiteral(" at ") + reachedAgain;
        line +=
            others.isEmpty()
                ? QStringLiteral(": the model or the uncertainties do not describe %1.\n").arg(data)
                : QStringLiteral(": the refinement may have stopped in a false minimum of %1, or the model "
                                 "may not describe %2.\n")
                      .arg(others.join(QStringLiteral(", ")), data);
        result.endMessage += line;
        if (monitor) monitor->insertPlainText(line);
    }
    // A clean powder end far above its distribution while the peaks' places or shapes were refined: a false
    // minimum of those values or a model that does not hold the data (an impurity gives the same), so the
    // result stays, with a word naming the values. A run that held a value at an end of its range says that
    // instead, as the single-crystal line does.
    if (!patterns.empty() && (result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) &&
        result.heldAtLimit.isEmpty() && result.errors.allFinite() &&
        chi2FarAbove(result.reducedChi2 * freedom, freedom)) {
        QStringList placing;
        const auto refinedAt = [&](int position) { return position < flags.size() && flags(position) != 0; };
        int q = phaseEnd;
        for (const PowderPattern* p : patterns) {
            if (!p) continue;
            const int phaseCount = int(p->phases.size());
            for (int j = 0; j < phaseCount; ++j)
                for (int s = 0; s < powderslots::kPerPhase; ++s) {
                    // Cell, widths and asymmetry, q and the satellites' width and asymmetry terms: not the
                    // overall B, the texture, absorption or extinction, which scale intensities only.
                    const bool shapes = s <= 5 || (s >= 7 && s <= 20) || (s >= 23 && s <= 39);
                    const int position = q + powderslots::kPerPhase * j + s;
                    if (shapes && refinedAt(position)) placing << hooks.parameterName(position);
                }
            q += powderslots::kPerPhase * phaseCount;
            for (int s = 0; s < 4; ++s)
                if (refinedAt(q + s)) placing << hooks.parameterName(q + s);
            q += 5 + powderslots::backgroundSlots(*p);
        }
        if (!placing.isEmpty()) {
            const QString line =
                QStringLiteral(
                    "The reduced \u03c7\u00b2 = %1 lies far above what the uncertainties allow: the "
                    "refinement may have stopped in a false minimum of %2, or the model may not "
                    "describe the data.\n")
                    .arg(QString::number(result.reducedChi2, 'g', 4), placing.join(QStringLiteral(", ")));
            result.endMessage += line;
            if (monitor) monitor->insertPlainText(line);
        }
    }
    // A value held at an end of its range could not go where the data wanted it: not a converged result, and
    // at the iteration limit not one that more iterations move on. One end line names where each is held.
    if ((result.end == FitEnd::Converged || result.end == FitEnd::IterationLimit) &&
        !result.heldAtLimit.isEmpty()) {
        result.reachedIterationLimit = result.end == FitEnd::IterationLimit;
        result.end = FitEnd::HeldAtLimit;
        result.heldAt.clear();
        for (const QString& name : result.heldAtLimit)
            for (int q = 0; q < int(result.values.size()); ++q)
                if (hooks.parameterName(q) == name) {
                    result.heldAt << QString::number(result.values(q), 'g', QLocale::FloatingPointShortest);
                    break;
                }
        if (result.heldAt.size() != result.heldAtLimit.size()) result.heldAt.clear();
        const QString line = heldEndMessage(result.heldAtLimit, result.heldAt, result.reachedIterationLimit);
        result.endMessage += line;
        if (monitor) monitor->insertPlainText(line);
    }
    if (!heldOut.empty()) toCallerLayout(result, fitFlags, flags, workingFixed, *fixedValues);
    return result;
}

template fitresults fit_mag<polmat<double>>(std::vector<hkl>&, Eigen::VectorXd, Eigen::VectorXd,
                                            std::vector<PowderPattern*>, Eigen::VectorXd, Eigen::VectorXd*,
                                            Eigen::VectorXi, Eigen::MatrixXd, int, bool, bool, bool,
                                            Eigen::Vector2i, Eigen::Vector3d, FitMonitor*, int, double,
                                            ParameterState*);
