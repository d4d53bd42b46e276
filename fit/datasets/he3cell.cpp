/*
 * Models how the polarisation of a 3He cell decays and fits that decay to repeated measurements of
 * one matrix element. calibrateCells assigns each calibration record to a cell, decayStart derives
 * start values from the points, and the fit refines them into decayParameters, which
 * He3Cell::efficiency later evaluates for any time. Fit and evaluation share one convention: times
 * in hours since the cell's startTime, and constants in the order wavelength, 12, cell constant.
 * Changing it in one place only would make the corrections disagree with the fit.
 */
#include "he3cell.h"

#include "model/fit_curves.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

double He3Cell::efficiency(double lambda, std::time_t when) const
{
    if (!hasEfficiency()) return std::numeric_limits<double>::quiet_NaN();
    // Negative for a time before startTime, where the curve is extrapolated backwards.
    const double t = static_cast<double>(when - startTime) / 3600.0;
    Eigen::VectorXd c(3);
    c << lambda, 12.0, cellConstant;
    return ff_expdecay(decayParameters, t, c);
}

namespace datasets {

// v is written only when the text is accepted.
bool directionOf(const QString& text, Eigen::Vector3d& v)
{
    if (text.size() != 2) return false;
    const QChar s = text.at(0), a = text.at(1);
    if (s != QLatin1Char('+') && s != QLatin1Char('-')) return false;
    Eigen::Vector3d u = Eigen::Vector3d::Zero();
    if (a == QLatin1Char('x'))
        u.x() = 1;
    else if (a == QLatin1Char('y'))
        u.y() = 1;
    else if (a == QLatin1Char('z'))
        u.z() = 1;
    else
        return false;
    // The explicit Vector3d gives both branches the same type; a bare -u is an Eigen expression.
    v = s == QLatin1Char('-') ? Eigen::Vector3d(-u) : u;
    return true;
}

double angleDeg(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const double c = a.dot(b) / (a.norm() * b.norm());
    // Rounding can push the cosine of parallel vectors slightly past 1, where acos gives NaN, so
    // it is clamped.
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

// Taking ln(atanh(P)) turns the decay curve into a straight line, so start values come from a
// closed formula without iterating.
Eigen::Vector2d decayStart(const Eigen::VectorXd& t, const Eigen::VectorXd& P, const Eigen::VectorXd& sigma,
                           double lambda, double cellConstant, const Eigen::Vector2d& fallback)
{
    const double k = 0.07282 * lambda * 12.0 * cellConstant;
    if (!(k > 0) || !std::isfinite(k)) return fallback;
    // Weighted least squares of z = a + b t, with sigma_z = sigma_P dz/dP = sigma_P / (atanh(P) (1 - P^2)).
    double S = 0, St = 0, Sz = 0, Stt = 0, Stz = 0;
    int used = 0;
    for (Eigen::Index i = 0; i < std::min({t.size(), P.size(), sigma.size()}); ++i) {
        const double p = P(i);
        // Outside 0 < P < 1 the logarithm of atanh(P) has no finite value; such points are
        // skipped, NaN included.
        if (!(p > 0 && p < 1) || !std::isfinite(t(i))) continue;
        const double a = std::atanh(p);
        const double sz = sigma(i) / (a * (1 - p * p));
        // P = 0.5 with sigma 0.01 gives sz = 0.01 / (0.549 * 0.75) = 0.0243 and a weight of about
        // 1700. A point without a usable uncertainty still counts, with weight 1.
        const double w = sz > 0 && std::isfinite(sz) ? 1 / (sz * sz) : 1.0;
        const double z = std::log(a);
        S += w;
        St += w * t(i);
        Sz += w * z;
        Stt += w * t(i) * t(i);
        Stz += w * t(i) * z;
        ++used;
    }
    const double det = S * Stt - St * St;
    // The determinant vanishes when all points share one time, which leaves the slope undefined.
    if (used < 2 || !(det > 0)) return fallback;
    const double slope = (S * Stz - St * Sz) / det;
    const double intercept = (Stt * Sz - St * Stz) / det;
    if (!(slope < 0)) return fallback; // no decay to fit
    // Undoes the logarithm: the intercept is ln(k pHe0) and the slope -1 / t1, so a slope of -0.01
    // per hour means t1 = 100 hours.
    const Eigen::Vector2d start(std::exp(intercept) / k, -1 / slope);
    return start.allFinite() ? start : fallback;
}

Calibration calibrateCells(const Dataset& set, const std::vector<He3Cell>& fileCells, bool fromFile,
                           const QString& hkl, const Eigen::Vector3d& Pi, const Eigen::Vector3d& Pf,
                           double lambda)
{
    Calibration out;
    if (set.empty()) {
        out.outcome = refuse(0, QStringLiteral("The data set holds no record."));
        return out;
    }
    out.records = set;
    if (fromFile) {
        // The cell lines carry no points: collecting them afresh makes a second run give the same cells.
        out.cells = fileCells;
        for (He3Cell& c : out.cells) {
            c.calibrationTimes.clear();
            c.calibrationPolarisations.clear();
            c.calibrationErrors.clear();
        }
    }
    // Order matters for raw runs: a record belongs to the cell opened last before it, so the
    // records have to come in the order of measurement.
    for (Rawdata& r : out.records) {
        const bool chosen = hklText(r) == hkl;
        if (!fromFile) {
            // Raw runs match directions within one degree, while list files are compared exactly
            // below, since their directions are read as exact axes.
            const bool calibration = chosen && angleDeg(r.Pin, Pi) < 1.0 && angleDeg(r.Pout, Pf) < 1.0;
            if (calibration) {
                // Within one cell the polarisation falls, so a rise of at least 0.1 over the
                // previous calibration point means a new cell: 0.60 to 0.72 opens one, 0.60 to
                // 0.65 does not.
                const bool refilled = !out.cells.empty() &&
                                      !out.cells.back().calibrationPolarisations.empty() &&
                                      out.cells.back().calibrationPolarisations.back() - r.pol <= -0.1;
                if (out.cells.empty() || refilled) {
                    He3Cell c;
                    c.number = static_cast<int>(out.cells.size());
                    c.cellConstant = 0.75;
                    c.startTime = r.measured;
                    c.firstPolarisation = r.pol;
                    out.cells.push_back(c);
                }
                // Taken after the push, which may move the vector's elements and leave an earlier
                // reference dangling.
                He3Cell& c = out.cells.back();
                c.calibrationTimes.push_back(r.measured);
                c.calibrationPolarisations.push_back(r.pol);
                c.calibrationErrors.push_back(r.dpol);
            }
            // Set after a new cell may have been opened, so the record that opens it already
            // belongs to it. Records before the first calibration point get 0.
            r.cellIndex = static_cast<int>(out.cells.size());
        } else {
            const bool calibration = chosen && r.Pin == Pi && r.Pout == Pf;
            // cellIndex is 1-based; 0 stands for a record without a cell line before it.
            const bool hasCell = r.cellIndex >= 1 && r.cellIndex <= static_cast<int>(out.cells.size());
            if (calibration && hasCell) {
                He3Cell& c = out.cells[static_cast<size_t>(r.cellIndex - 1)];
                c.calibrationTimes.push_back(r.measured);
                c.calibrationPolarisations.push_back(r.pol);
                c.calibrationErrors.push_back(r.dpol);
            }
        }
        if (r.cellIndex < 1 || r.cellIndex > static_cast<int>(out.cells.size())) ++out.cellless;
    }

    QString warning;
    for (size_t i = 0; i < out.cells.size(); ++i) {
        He3Cell& c = out.cells[i];
        Eigen::VectorXd start(2);
        // The first polarisation and 100 hours serve as fallback for the fit and as the result for
        // a cell without points.
        start << c.firstPolarisation, 100.0;
        const Eigen::Index n = static_cast<Eigen::Index>(c.calibrationTimes.size());
        c.fitSummary = ErrorPos();
        if (n > 0) {
            Eigen::VectorXd x(n), y(n), s(n);
            for (Eigen::Index j = 0; j < n; ++j) {
                x(j) = static_cast<double>(c.calibrationTimes[static_cast<size_t>(j)] - c.startTime) / 3600.0;
                y(j) = c.calibrationPolarisations[static_cast<size_t>(j)];
                s(j) = c.calibrationErrors[static_cast<size_t>(j)];
            }
            Eigen::VectorXd constants(3);
            constants << lambda, 12.0, c.cellConstant;
            // A start near the data: from the default t1 the minimiser does not reach a cell that
            // decays within hours.
            const Eigen::VectorXd guess = decayStart(x, y, s, lambda, c.cellConstant, Eigen::Vector2d(start));
            // The vector of ones leaves both parameters free.
            const fitresults f = fit<expdecay>(x, y, s, guess, Eigen::VectorXi::Ones(2), constants);
            c.decayParameters = f.values.size() >= 2 ? Eigen::VectorXd(f.values.head(2)) : guess;
            c.fitSummary.errors =
                f.errors.size() >= 2 ? Eigen::VectorXd(f.errors.head(2)) : Eigen::VectorXd::Zero(2);
            // A decay time that is not positive is no decay: keep the start rather than correct with it.
            const bool decays = c.decayParameters.allFinite() && c.decayParameters(0) > 0 &&
                                c.decayParameters(1) > 0;
            if (!decays) {
                c.decayParameters = guess;
                // NaN errors mark the failed fit and trigger the warning below.
                c.fitSummary.errors = Eigen::VectorXd::Constant(2, std::numeric_limits<double>::quiet_NaN());
            }
            c.fitSummary.values = c.decayParameters;
            c.fitSummary.refined = Eigen::VectorXi::Ones(2);
            if (!c.fitSummary.errors.allFinite())
                warning += QStringLiteral("The decay of cell %1 could not be fitted from %2 point(s); "
                                          "its start values are kept.\n")
                               .arg(i + 1)
                               .arg(n);
        } else {
            // A cell without points still gets parameters, so efficiency returns a number for it;
            // the zeros in refined record that nothing was fitted.
            c.decayParameters = start;
            c.fitSummary.values = start;
            c.fitSummary.errors = Eigen::VectorXd::Zero(2);
            c.fitSummary.refined = Eigen::VectorXi::Zero(2);
            warning += QStringLiteral("No calibration data for cell %1. Assumed p0=%2 and t1=%3.\n")
                           .arg(i + 1)
                           .arg(start(0))
                           .arg(start(1));
        }
        // Comes last because values, errors and refined must be set by then, whichever branch ran.
        c.fitSummary.caldec();
    }
    if (out.cellless > 0)
        warning += QStringLiteral("%1 record(s) lie before the first calibration point or name no cell; "
                                  "they cannot be corrected.\n")
                       .arg(out.cellless);
    out.warning = warning;
    // Missing points and records without a cell do not refuse the calibration; they are reported
    // through the warning alone.
    out.outcome.ok = true;
    return out;
}

} // namespace datasets
