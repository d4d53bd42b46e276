// Conversion of the x axis between the measured axis, Q and d, and the analysis of the x steps.

#include "hkl_constants.h"
#include "powderpattern.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using hklconst::fourPi;
using hklconst::pi;
using hklconst::twoPi;

double twoThetaFromSine(double a, bool clampLow)
{
    if (a > 1.0) return 180.0;
    if (clampLow && a < -1.0) return -180.0;
    return std::asin(a) * 360.0 / pi;
}
} // namespace

double PowderPattern::convertPoint(double value, QString direction) const
{
    if (xAxis == 0) return value;
    const double D1 = deltaX;
    if (direction == "toX") {
        if (xAxis == 1)
            return constantWavelength ? std::sin(value * pi / 360.0) * fourPi / lambda : twoPi * D1 / value;
        if (xAxis == 2)
            return constantWavelength ? lambda / (2.0 * std::sin(value * pi / 360.0)) : value / D1;
    } else if (direction == "fromX") {
        if (xAxis == 1)
            return constantWavelength ? twoThetaFromSine(value * lambda / fourPi, true) : twoPi * D1 / value;
        if (xAxis == 2)
            return constantWavelength ? twoThetaFromSine(lambda / (2.0 * value), true) : value * D1;
    }
    return value; // other directions leave the value as it is
}

PowderPattern::Range PowderPattern::convertRange(Range r, QString direction) const
{
    const double lo = r.lower, up = r.upper, D1 = deltaX;
    auto tt = [&](double a) { return std::asin(std::min(1.0, a)) * 360.0 / pi; };
    if (direction == "cycle") {
        if (xAxis == 0) {
            if (constantWavelength) return Range(tt(lambda / (2.0 * up)), tt(lambda / (2.0 * lo)));
            return Range(lo * D1, up * D1);
        }
        if (xAxis == 1) {
            if (constantWavelength)
                return Range(std::sin(lo * pi / 360.0) * fourPi / lambda,
                             std::sin(up * pi / 360.0) * fourPi / lambda);
            return Range(twoPi * D1 / up, twoPi * D1 / lo);
        }
        if (xAxis == 2) return Range(twoPi / up, twoPi / lo);
        return r;
    }
    if (xAxis == 0) return r;
    if (direction == "toX") {
        if (xAxis == 1) {
            if (constantWavelength) return Range(convertPoint(lo, "toX"), convertPoint(up, "toX"));
            return Range(twoPi * D1 / up, twoPi * D1 / lo);
        }
        if (xAxis == 2) {
            if (constantWavelength) return Range(convertPoint(up, "toX"), convertPoint(lo, "toX"));
            return Range(lo / D1, up / D1);
        }
    } else if (direction == "fromX") {
        if (xAxis == 1) {
            if (constantWavelength) return Range(tt(lo * lambda / fourPi), tt(up * lambda / fourPi));
            return Range(twoPi * D1 / up, twoPi * D1 / lo);
        }
        if (xAxis == 2) {
            if (constantWavelength) return Range(tt(lambda / (2.0 * up)), tt(lambda / (2.0 * lo)));
            return Range(lo * D1, up * D1);
        }
    }
    return r;
}

QVector<double> PowderPattern::convertPattern(QVector<double> values, QString direction) const
{
    QVector<double> out(values.size());
    for (int i = 0; i < values.size(); ++i)
        out[i] = convertPoint(values[i], direction);
    return out;
}

QVector<QVector<double>> PowderPattern::convertPatterns(QVector<QVector<double>> values,
                                                        QString direction) const
{
    QVector<QVector<double>> out;
    out.reserve(values.size());
    for (const QVector<double>& v : values)
        out.append(convertPattern(v, direction));
    return out;
}

std::vector<QMultiMap<double, QString>>
PowderPattern::convertLabels(std::vector<QMultiMap<double, QString>> labels, QString direction) const
{
    std::vector<QMultiMap<double, QString>> out;
    out.reserve(labels.size());
    for (const auto& map : labels) {
        QMultiMap<double, QString> m;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            m.insert(convertPoint(it.key(), direction), it.value());
        out.push_back(m);
    }
    return out;
}

void PowderPattern::analyzeStepSize()
{
    constantStep = true;
    const int n = x.size();
    if (n == 0) return;
    stepSize = (x[n - 1] - x[0]) / double(n - 1);
    if (n == 1) return;
    for (int i = 1; i < n; ++i) {
        if (std::fabs(x[i] - x[i - 1] - stepSize) > 0.01) {
            constantStep = false;
            break;
        }
    }
    if (constantStep) return;
    const int wdt = constantWavelength ? 5 : 500;
    stepWindow = wdt;
    const double w = wdt;
    // Windows are visited only where points lie: a gap is crossed in one jump to the window of the next
    // point, so work and map size are bounded by the number of points however far apart they are. Window
    // indices beyond kMaxWindow (positions past 10⁹ widths) have no int key; such points are left out.
    auto indexable = [&](double v) { return std::fabs(v) < kMaxWindow * w; };
    QMap<int, int> start;
    QMap<int, double> size;
    int j = 0;
    while (j < n && !indexable(x[j]))
        ++j;
    if (j < n) {
        // The first window: its lower bound is the first position truncated, then divided by the width
        // (both toward zero).
        double k = std::trunc(std::trunc(x[j]) / w);
        double lower = k * w, upper = lower + w;
        double lastStep = stepSize;
        while (j < n) {
            const double xj = x[j];
            if (xj < lower) {
                ++j;
                continue;
            }
            if (!(xj < upper)) {
                if (!indexable(xj)) break; // also a position that is not a number
                // Empty windows up to the one that holds x_j: none is recorded, the look-up covers them.
                double kj = std::floor(xj / w);
                if (kj * w > xj) kj -= 1.0;
                if ((kj + 1.0) * w <= xj) kj += 1.0;
                k = std::max(kj, k + 1.0);
                lower = k * w;
                upper = lower + w;
                continue;
            }
            int l = j;
            while (x[l] < upper && l + 1 < n)
                ++l;
            // The window's step runs from its first point to the first point of the next window; a window
            // whose only point is the last one keeps the step of the window before.
            const double st = l > j ? (x[l] - x[j]) / double(l - j) : lastStep;
            start.insert(int(k), j);
            size.insert(int(k), st);
            lastStep = st;
            if (l == j) break; // the last point: nothing follows
            k += 1.0;
            lower = k * w;
            upper = lower + w;
            j = l;
        }
    }
    if (!start.isEmpty()) {
        const int kmin = start.firstKey(), kmax = start.lastKey();
        if (kmin > 0) {
            start.insert(kmin - 1, start.value(kmin));
            size.insert(kmin - 1, size.value(kmin));
        }
        start.insert(kmax + 1, start.value(kmax));
        size.insert(kmax + 1, size.value(kmax));
    }
    stepWindowStart = start;
    stepWindowSize = size;
}

bool PowderPattern::stepWindowFor(double p, int& first, double& step) const
{
    first = 0;
    step = 0.0;
    if (stepWindowStart.isEmpty() || stepWindow <= 0) return false;
    const double t = std::trunc(p);
    if (!(std::fabs(t) < kMaxWindow * double(stepWindow))) return false;
    const int k = int(std::trunc(t / double(stepWindow))); // integer division, toward zero
    const auto it = stepWindowStart.constFind(k);
    if (it != stepWindowStart.constEnd()) {
        first = it.value();
        step = stepWindowSize.value(k, 0.0);
        return stepWindowSize.contains(k);
    }
    // A window inside a gap between recorded windows: the centre search starts at the first point after
    // the gap, and the half width counts steps of the window before it.
    const auto above = stepWindowStart.upperBound(k);
    if (above == stepWindowStart.constBegin() || above == stepWindowStart.constEnd()) return false;
    auto below = stepWindowSize.lowerBound(k);
    if (below == stepWindowSize.constBegin()) return false;
    --below;
    first = above.value();
    step = below.value();
    return true;
}
