#include "errorpos.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <string>

namespace {

// An integral double written as a plain integer for a format text; out-of-range values are clamped,
// which only happens for inputs that cannot come from caldec.
int asInt(double x)
{
    if (!std::isfinite(x)) return 0;
    if (x > 1e9) return 1000000000;
    if (x < -1e9) return -1000000000;
    return static_cast<int>(x);
}

} // namespace

void ErrorPos::caldec()
{
    esdDigits.clear();
    decimals.clear();
    const Eigen::Index n = errors.size();
    esdDigits.reserve(n);
    decimals.reserve(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double e = errors[i];
        // A missing flag counts as not refined.
        const bool isRefined = i < refined.size() && refined[i] != 0;
        if (!isRefined || !std::isfinite(e)) {
            esdDigits.push_back(-1);
            decimals.push_back(-1);
            continue;
        }
        bool found = false;
        for (int p = 0; p <= 100; ++p) {
            const double scale = std::pow(10.0, p);
            const double up = e * scale;
            if (std::fabs(up) < 9.5 && up >= 0.95) {
                esdDigits.push_back(std::round(up));
                decimals.push_back(p);
                found = true;
                break;
            }
            const double down = e / scale;
            if (std::fabs(down) >= 0.95 && std::fabs(down) < 9.5) {
                esdDigits.push_back(std::round(down));
                decimals.push_back(p == 0 ? 0 : -p);
                found = true;
                break;
            }
        }
        if (!found) {
            esdDigits.push_back(0);
            decimals.push_back(0);
        }
    }
}

QStringList ErrorPos::makeQStrings(int type) const
{
    QStringList out;
    const Eigen::Index n = refined.size();
    // The value alone; for a refined entry without usable decimals too, so that text k stays the text
    // of value k.
    auto plain = [type](double v) {
        const int places = type >= 3 && type <= 6 ? type : 6;
        return QString::asprintf(("%." + std::to_string(places) + "f").c_str(), v);
    };
    for (Eigen::Index i = 0; i < n; ++i) {
        // Entries without a value (inconsistent lengths) get no text rather than a read past the end.
        if (i >= values.size()) break;
        const double v = values[i];
        if (refined[i] != 1) {
            if (type >= 3 && type <= 6) out << plain(v);
            continue;
        }
        if (i >= errors.size() || static_cast<size_t>(i) >= decimals.size() ||
            static_cast<size_t>(i) >= esdDigits.size()) {
            out << plain(v); // caldec has not run for this entry
            continue;
        }
        const double e = errors[i];
        const double d = decimals[static_cast<size_t>(i)];
        const double g = esdDigits[static_cast<size_t>(i)];
        if (!std::isfinite(e)) {
            out << QString::number(v, 'g', QLocale::FloatingPointShortest) + QStringLiteral("(undefined)");
            continue;
        }
        if (e > std::fabs(v)) {
            out << QString::asprintf("%f(%f)", v, e);
            continue;
        }
        // No decimals (a non-finite uncertainty, or fields set by hand): the value without uncertainty.
        if (!std::isfinite(d) || !std::isfinite(g) || g < 0) {
            out << plain(v);
            continue;
        }
        // No uncertainty digit (a zero or negative uncertainty): rounding to it would invent an integer,
        // so the value keeps every digit it has.
        if (g == 0) {
            out << QString::number(v, 'g', QLocale::FloatingPointShortest);
            continue;
        }
        if (d >= 0) {
            const int di = asInt(d);
            const std::string fmt = "%." + std::to_string(di) + "f(" + std::to_string(asInt(g)) + ")";
            const double p = std::pow(10.0, di);
            out << QString::asprintf(fmt.c_str(), std::round(v * p) / p);
            continue;
        }
        const int di = asInt(d);
        const double av = std::fabs(v);
        // log10 of zero or of a non-finite value has no decade; write the mantissa unscaled then.
        const int L = (av > 0 && std::isfinite(av)) ? static_cast<int>(std::floor(std::log10(av))) : 0;
        // The precision L + d drops below zero only when the esd rounds into the decade above the value;
        // printf has no negative precision, so no decimals are shown then.
        const int precision = std::max(0, L + di);
        const int width = std::max(0, di + L + 2);
        const std::string fmt = "%" + std::to_string(width) + "." + std::to_string(precision) + "f(" +
                                std::to_string(asInt(g)) + ")e+" + std::to_string(L);
        const double p = std::pow(10.0, di);
        out << QString::asprintf(fmt.c_str(), std::round(v * p) / p / std::pow(10.0, L));
    }
    return out;
}

QString ErrorPos::valueText(double value, double error, bool refined)
{
    ErrorPos one;
    one.values = Eigen::VectorXd::Constant(1, value);
    one.errors = Eigen::VectorXd::Constant(1, error);
    one.refined = Eigen::VectorXi::Constant(1, refined ? 1 : 0);
    one.caldec();
    return one.makeQStrings(3).value(0);
}

Eigen::MatrixXd ErrorPos::covarianceOf(const std::vector<Eigen::Index>& entries) const
{
    const Eigen::Index n = static_cast<Eigen::Index>(entries.size());
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(n, n);
    // Position of each refined entry among the refined ones, the covariance's row.
    std::vector<Eigen::Index> row(static_cast<size_t>(refined.size()), -1);
    Eigen::Index count = 0;
    for (Eigen::Index i = 0; i < refined.size(); ++i)
        if (refined[i] != 0) row[static_cast<size_t>(i)] = count++;
    const bool whole = covariance.rows() == count && covariance.cols() == count && count > 0;
    auto rowOf = [&](Eigen::Index i) {
        return i >= 0 && i < refined.size() ? row[static_cast<size_t>(i)] : -1;
    };
    for (Eigen::Index a = 0; a < n; ++a) {
        const Eigen::Index i = entries[static_cast<size_t>(a)], ri = rowOf(i);
        if (ri < 0) continue;
        if (!whole) {
            const double e = i < errors.size() ? errors[i] : 0.0;
            C(a, a) = e * e;
            continue;
        }
        for (Eigen::Index b = 0; b < n; ++b) {
            const Eigen::Index rj = rowOf(entries[static_cast<size_t>(b)]);
            if (rj >= 0) C(a, b) = covariance(ri, rj);
        }
    }
    return C;
}

double ErrorPos::derivedError(const Eigen::VectorXd& gradient, bool* refinedPart) const
{
    std::vector<Eigen::Index> entries;
    std::vector<double> g;
    bool part = false;
    for (Eigen::Index i = 0; i < gradient.size(); ++i) {
        if (gradient[i] == 0.0) continue;
        entries.push_back(i);
        g.push_back(gradient[i]);
        part = part || (i < refined.size() && refined[i] != 0);
    }
    if (refinedPart) *refinedPart = part;
    if (entries.empty()) return 0.0;
    const Eigen::Map<const Eigen::VectorXd> G(g.data(), static_cast<Eigen::Index>(g.size()));
    const Eigen::MatrixXd C = covarianceOf(entries);
    double variance = G.dot(C * G);
    // Rounding can leave a zero variance just below zero; a clearly negative one (a covariance that is not
    // positive) has no root: undefined, not made up.
    if (variance < 0.0 && variance >= -1e-12 * G.squaredNorm() * C.cwiseAbs().maxCoeff()) variance = 0.0;
    return variance >= 0.0 ? std::sqrt(variance) : std::numeric_limits<double>::quiet_NaN();
}
