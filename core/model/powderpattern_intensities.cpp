// Background curve, the Rietveld partition of the observed counts among the reflections, R factors.

#include "hkl_constants.h"
#include "powderpattern.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <vector>

namespace {
// Linear interpolation between background points (bx, by), n ≥ 2, at every position of xs. Outside the
// points the end segments are extended; inside, the last interval e in list order with
// bx[e] ≤ x ≤ bx[e+1] gives the value, and a position that lies in no interval (points out of order)
// takes the count of the nearest point (the first of equally near ones). Ascending points are found by
// bisection; others by one sweep over the positions in ascending order, so either way the work grows as
// (N + n)·log n, not N·n.
void interpolateBackground(const double* xs, int N, const double* bx, const double* by, int n, double* out)
{
    auto segment = [&](int e, double x) {
        return by[e] + (x - bx[e]) * (by[e + 1] - by[e]) / (bx[e + 1] - bx[e]);
    };
    const double first = bx[0], last = bx[n - 1];
    bool ascending = true;
    for (int e = 0; e + 1 < n; ++e)
        if (!(bx[e] <= bx[e + 1])) ascending = false;

    // Nearest point by bisection in a copy ordered by position, then by index. As in a scan that starts
    // at the first point and takes a strictly nearer one: a first point whose position is not a number
    // is kept, and other such points are never taken.
    std::vector<int> byPos;
    auto nearest = [&](double x) {
        if (std::isnan(x) || std::isnan(bx[0])) return 0;
        if (byPos.empty()) {
            for (int i = 0; i < n; ++i)
                if (!std::isnan(bx[i])) byPos.push_back(i);
            std::stable_sort(byPos.begin(), byPos.end(), [&](int i, int j) { return bx[i] < bx[j]; });
        }
        auto posLess = [&](int i, double v) { return bx[i] < v; };
        // The first point of the run at the smallest position ≥ x, and of the run at the largest below.
        const auto hi = std::lower_bound(byPos.begin(), byPos.end(), x, posLess);
        int best = -1;
        double bestDist = 0.0;
        auto consider = [&](int i) {
            const double dist = std::fabs(bx[i] - x);
            if (best < 0 || dist < bestDist || (dist == bestDist && i < best)) {
                best = i;
                bestDist = dist;
            }
        };
        if (hi != byPos.end()) consider(*hi);
        if (hi != byPos.begin()) consider(*std::lower_bound(byPos.begin(), hi, bx[*(hi - 1)], posLess));
        return best;
    };

    std::vector<int> inside; // positions within [first, last] that need an interval
    for (int i = 0; i < N; ++i) {
        const double x = xs[i];
        if (x < first)
            out[i] = segment(0, x);
        else if (x > last)
            out[i] = by[n - 1] + (x - last) * (by[n - 1] - by[n - 2]) / (last - bx[n - 2]);
        else if (ascending && !std::isnan(x)) {
            // The last interval whose lower end is ≤ x is the last that contains it.
            const int m = int(std::upper_bound(bx, bx + n, x) - bx);
            out[i] = segment(std::min(m - 1, n - 2), x);
        } else if (std::isnan(x)) {
            out[i] = by[nearest(x)];
        } else {
            inside.push_back(i);
        }
    }
    if (inside.empty()) return;

    // Sweep: intervals enter when the position reaches their lower end; the largest index among them
    // whose upper end is not below the position contains it (those that ended stay ended).
    std::vector<int> intervals;
    for (int e = 0; e + 1 < n; ++e)
        if (bx[e] <= bx[e + 1]) intervals.push_back(e);
    std::sort(intervals.begin(), intervals.end(), [&](int a, int b) { return bx[a] < bx[b]; });
    std::stable_sort(inside.begin(), inside.end(), [&](int a, int b) { return xs[a] < xs[b]; });
    std::priority_queue<int> open;
    std::size_t next = 0;
    for (int i : inside) {
        const double x = xs[i];
        while (next < intervals.size() && bx[intervals[next]] <= x)
            open.push(intervals[next++]);
        while (!open.empty() && bx[open.top() + 1] < x)
            open.pop();
        out[i] = open.empty() ? by[nearest(x)] : segment(open.top(), x);
    }
}
} // namespace

void PowderPattern::calcBackground()
{
    backgroundCurveX = x;
    const int N = x.size();
    if (backgroundType < 0 || backgroundType > 3) return;
    backgroundCurve.resize(N);
    double* out = backgroundCurve.data();
    const double* xs = x.constData();
    const int n = std::min(backgroundX.size(), backgroundCounts.size());
    const double* bx = backgroundX.constData();
    const double* by = backgroundCounts.constData();
    if (backgroundType == 0) {
        if (n >= 2) {
            interpolateBackground(xs, N, bx, by, n, out);
        } else {
            for (int i = 0; i < N; ++i)
                out[i] = n == 1 ? by[0] : 0.0;
        }
        return;
    }
    // Coefficient vectors shorter than their model count as zero beyond their end.
    auto coef = [](const Eigen::VectorXd& v, int i) { return i < v.size() ? v(i) : 0.0; };
    for (int i = 0; i < N; ++i) {
        const double xi = xs[i];
        double val = 0.0;
        const double t = xi / origin - 1.0;
        const int terms = backgroundType == 2 ? 9 : 6;
        double tp = 1.0;
        for (int p = 0; p < terms; ++p) {
            val += coef(polyCoefficients, p) * tp;
            tp *= t;
        }
        if (backgroundType == 2)
            val += coef(polyCoefficients, 9) / xi + coef(polyCoefficients, 10) / (xi * xi) +
                   coef(polyCoefficients, 11) / (xi * xi * xi);
        if (backgroundType == 3) {
            // Q from 2θ in degrees, or from the time of flight in µs with the diffractometer constant.
            const double Q = constantWavelength
                                 ? hklconst::fourPi * std::sin(xi / 2.0 * hklconst::pi / 180.0) / lambda
                                 : 2.0 * hklconst::pi * deltaX / xi;
            for (int k = 0; k < 6; ++k) {
                if (k >= debyeCoefficients.size() || k >= debyeRadii.size()) break;
                const double qr = Q * debyeRadii(k);
                val += debyeCoefficients(k) * (std::abs(qr) < 1e-12 ? 1.0 : std::sin(qr) / qr);
            }
        }
        out[i] = val;
    }
}

void PowderPattern::calcIobs()
{
    const int N = x.size();
    const bool sizesOk =
        y.size() == N && sigma.size() == N && yCalc.size() == N && backgroundCurve.size() == N;
    auto excluded = [&](double xv) { return peakIsExcluded(xv); };
    for (int kind = 0; kind < 2; ++kind) {
        auto& lists = kind == 0 ? nuclearReflections : magneticReflections;
        for (std::size_t p = 0; p < lists.size(); ++p) {
            for (Reflection& r : lists[p]) {
                r.Iobs = 0.0;
                r.sigmaIobs = 0.0;
                const double Ifac =
                    r.F2 * r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity;
                if (!sizesOk || !(Ifac >= 1e-14) || r.centreIndex < 0 || r.centreIndex >= N) continue;
                const PeakShape s = peakShape(int(p), r, kind == 1);
                const double P = s.P, reach = weightedReach(s);
                double Sc = 0.0, Sf = 0.0, Sw = 0.0;
                int m = 0;
                const long first = std::max(0L, long(r.centreIndex) - long(r.halfWidth));
                const long last = std::min(long(N) - 1, long(r.centreIndex) + long(r.halfWidth));
                for (long k = first; k <= last; ++k) {
                    const double xk = x[int(k)];
                    if (excluded(xk)) continue;
                    double shape;
                    const double fk = profileAt(s, xk - P, shape) * windowWeight(xk - P, reach); // as drawn
                    const double yk = y[int(k)], ck = yCalc[int(k)], bk = backgroundCurve[int(k)];
                    const double sk = sigma[int(k)];
                    const double tk = ck - bk;
                    if (!(tk > 1e-6)) continue;
                    const double gk = fk * (yk - bk) / tk;
                    if (gk > 1e-6) {
                        Sc += gk;
                        ++m;
                    }
                    if (fk > 1e-6) {
                        Sf += fk;
                        const double Ak = (yk - bk) * ck / (tk * tk * yk);
                        const double Bk = (yk - ck) * bk / (tk * tk * yk);
                        Sw += 1.0 / ((Ak * Ak + Bk * Bk + 1.0 / (tk * tk)) * sk * sk);
                    }
                }
                if (m == 0) continue;
                double ratioObs = Sc / Sf;
                if (!std::isfinite(Sc) || !std::isfinite(Sf) || !std::isfinite(ratioObs)) ratioObs = 0.0;
                r.Iobs = std::max(0.0, ratioObs) * Ifac;
                r.sigmaIobs = std::isfinite(Sw) ? Ifac / std::sqrt(Sw) : 0.0;
            }
        }
    }
}

void PowderPattern::calcRfs()
{
    Rf.clear();
    Rfmag.clear();
    const bool haveX = !x.isEmpty();
    const double xFirst = haveX ? x.first() : 0.0, xLast = haveX ? x.last() : 0.0;
    auto counted = [&](const Reflection& r) {
        if (!haveX || r.position < xFirst || r.position > xLast) return false;
        for (const Range& reg : excludedRegions)
            if (reg.lower < r.position && r.position < reg.upper) return false;
        return true;
    };
    const std::size_t nPhases = std::max(nuclearReflections.size(), magneticReflections.size());
    const std::vector<Reflection> none;
    for (int kind = 0; kind < 2; ++kind) {
        const auto& lists = kind == 0 ? nuclearReflections : magneticReflections;
        std::vector<double>& out = kind == 0 ? Rf : Rfmag;
        for (std::size_t p = 0; p < nPhases; ++p) {
            const std::vector<Reflection>& list = p < lists.size() ? lists[p] : none;
            double num = 0.0, den = 0.0;
            for (const Reflection& r : list) {
                if (!counted(r)) continue;
                const double Fo = std::sqrt(
                    r.Iobs / (r.lorentz * r.absorption * r.prefOrientation * r.extinction * r.multiplicity));
                const double Fc = std::sqrt(r.F2);
                num += std::fabs(Fo - Fc);
                den += std::fabs(Fo);
            }
            out.push_back(100.0 * num / den);
        }
    }
    const double Nr = double(weightedResiduals.size());
    chiSquare = weightedResiduals.squaredNorm() / Nr / weight / powderWeight;
}

bool PowderPattern::peakIsExcluded(double position) const
{
    for (const Range& reg : excludedRegions)
        if (reg.lower <= position && position <= reg.upper) return true;
    return false;
}
