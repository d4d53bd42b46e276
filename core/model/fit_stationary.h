#pragma once

// A free value whose derivative is 0 at its start stands at a stationary point of chi-squared: a minimum, a
// maximum or a saddle, which a Gauss-Newton step cannot tell apart and never leaves (a March-Dollase G1 of 1
// for a cubic family, an axial divergence of 0 that acts at second order). Trial values either side of it,
// at its scale and at tenths down to a ten-thousandth of it, are compared by chi-squared; the start moves to
// the lowest where that lies below the start's. Include only where the refinement is instantiated.

#include <QString>
#include <QStringList>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "diffunc.h"

namespace fitstart {

// Whether a Jacobian column is 0, or at the rounding level of a difference step, beside the largest one
// (each over a step of its value's scale).
inline std::vector<bool> flatColumns(const Eigen::MatrixXd& J, const Eigen::VectorXd& scales)
{
    std::vector<bool> out(static_cast<std::size_t>(J.cols()), false);
    if (J.rows() == 0 || !J.allFinite()) return out;
    double largest = 0.0;
    Eigen::VectorXd size(J.cols());
    for (Eigen::Index j = 0; j < J.cols(); ++j) {
        size(j) = J.col(j).norm() * (j < scales.size() && scales(j) > 0.0 ? scales(j) : 1.0);
        largest = std::max(largest, size(j));
    }
    for (Eigen::Index j = 0; j < J.cols(); ++j)
        out[static_cast<std::size_t>(j)] = size(j) == 0.0 || size(j) <= 1e-7 * largest;
    return out;
}

// x: the free start values, moved where a trial lowers chi-squared; flags: the full vector's refinement
// flags (for the names); name: a position's display name. Returns the log's lines, one per value moved.
template <class Model>
QStringList leaveStationaryStarts(diffunc<Model>& wrapped, Eigen::VectorXd& x, const Eigen::VectorXi& flags,
                                  const std::function<QString(int)>& name)
{
    QStringList said;
    const Eigen::Index n = x.size();
    if (n == 0) return said;
    // The trials are the values as tried, never brought into bounds: one beyond a bound is undefined.
    auto project = std::move(wrapped.project);
    wrapped.project = nullptr;
    struct Restore
    {
        diffunc<Model>& w;
        std::function<void(Eigen::VectorXd&)>& p;
        ~Restore() { w.project = std::move(p); }
    } restore{wrapped, project};
    const auto chi2At = [&](const Eigen::VectorXd& at) {
        Eigen::VectorXd tried = at, f(wrapped.values());
        if (wrapped(tried, f) < 0 || (wrapped.undefined && wrapped.undefined()) || !f.allFinite())
            return std::numeric_limits<double>::quiet_NaN();
        return f.squaredNorm();
    };
    double chi2 = chi2At(x);
    if (!std::isfinite(chi2)) return said; // an undefined start is the run's to refuse
    Eigen::MatrixXd J;
    if (wrapped.df(x, J) < 0) return said;
    const Eigen::VectorXd scales =
        wrapped.stepScales.size() == n ? Eigen::VectorXd(wrapped.stepScales) : Eigen::VectorXd::Ones(n);
    std::vector<bool> flat = flatColumns(J, scales);
    for (Eigen::Index j = 0; j < n; ++j) {
        if (!flat[static_cast<std::size_t>(j)]) continue;
        const double from = x(j);
        double best = chi2, to = from;
        for (double h = scales(j); h >= 1e-4 * scales(j); h /= 10.0)
            for (double sign : {1.0, -1.0}) {
                Eigen::VectorXd trial = x;
                trial(j) = from + sign * h;
                const double c = chi2At(trial);
                if (c < best) {
                    best = c;
                    to = trial(j);
                }
            }
        if (to == from) continue;
        x(j) = to;
        chi2 = best;
        int position = -1;
        for (Eigen::Index k = 0, seen = -1; k < flags.size(); ++k)
            if (flags(k) != 0 && ++seen == j) {
                position = static_cast<int>(k);
                break;
            }
        const QString label = name && position >= 0 ? name(position) : QStringLiteral("parameter %1").arg(j + 1);
        said << QStringLiteral("%1 has no derivative at its start value %2, where the steps could not leave it: "
                               "a trial step starts it from %3, where chi-squared is lower.\n")
                    .arg(label, QString::number(from, 'g', 6), QString::number(to, 'g', 6));
        // The others' derivatives where this one now stands (two values that act alike must not both move).
        if (j + 1 < n) {
            chi2At(x);
            if (wrapped.df(x, J) < 0) break;
            flat = flatColumns(J, scales);
        }
    }
    return said;
}

} // namespace fitstart
