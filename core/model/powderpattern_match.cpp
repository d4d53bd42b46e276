/*
 * Measures how far the calculated peaks of a pattern sit from the observed ones by looking for the
 * largest normalised correlation of the two net curves. curvesOf first isolates the wanted part of
 * both curves, then points that are excluded or not finite are dropped, and the matching works on
 * the shortened arrays. peakOffset slides the one calculated curve over a grid of shifts; Trials
 * keeps the first curves and takes recalculated patterns one by one. Both weigh a gain against
 * noiseOfGain, so their significances are on the same scale.
 */
#include "powderpattern_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace powdermatch {

namespace {

constexpr double deg = 3.141592653589793 / 180.0;

// The part's calculated net curve at every point (background taken off), and the observed net one: the
// counts less the background and the rest of the calculation.
bool curvesOf(const PowderPattern& p, Part part, std::vector<double>& calc, std::vector<double>& observed)
{
    const int N = p.x.size();
    if (p.y.size() != N || p.yCalc.size() != N) return false;
    const bool haveBackground = p.backgroundCurve.size() == N;
    calc.assign(std::size_t(N), 0.0);
    observed.assign(std::size_t(N), 0.0);
    if (part.phase < 0) {
        for (int i = 0; i < N; ++i) {
            const double b = haveBackground ? p.backgroundCurve[i] : 0.0;
            calc[std::size_t(i)] = p.yCalc[i] - b;
            observed[std::size_t(i)] = p.y[i] - b;
        }
        for (int j : part.withoutMagnetic)
            if (j >= 0 && std::size_t(j) < p.magneticCurves.size() && p.magneticCurves[j].size() == N)
                for (int i = 0; i < N; ++i) {
                    calc[std::size_t(i)] -= p.magneticCurves[j][i];
                    observed[std::size_t(i)] -= p.magneticCurves[j][i];
                }
        return true;
    }
    const std::size_t j = std::size_t(part.phase);
    bool any = false;
    const bool withoutMagnetic = std::find(part.withoutMagnetic.begin(), part.withoutMagnetic.end(),
                                           part.phase) != part.withoutMagnetic.end();
    // Kind 0 is nuclear, kind 1 magnetic. A part that is magnetic only and also lists its phase in
    // withoutMagnetic leaves this loop empty, and the function then reports failure through `any`.
    for (int kind = part.magneticOnly ? 1 : 0; kind < (withoutMagnetic ? 1 : 2); ++kind) {
        const auto& curves = kind == 1 ? p.magneticCurves : p.nuclearCurves;
        if (j >= curves.size() || curves[j].size() != N) continue;
        any = true;
        for (int i = 0; i < N; ++i)
            calc[std::size_t(i)] += curves[j][i];
    }
    if (!any) return false;
    // y - yCalc is the misfit of the whole calculation; adding the part back leaves the data less
    // the background and the other contributions. With y = 130, yCalc = 120 and a part of 40 the
    // observed net value is 50.
    for (int i = 0; i < N; ++i)
        observed[std::size_t(i)] = p.y[i] - p.yCalc[i] + calc[std::size_t(i)];
    return true;
}

// A run can end with the scale (or a fraction) below 0: the peaks are then matched by their shape.
void positive(std::vector<double>& calc)
{
    double sum = 0.0;
    for (double v : calc)
        sum += v;
    // The sum over the whole curve decides, so a few negative points do not turn it. Left
    // negative, the curve would correlate best where it misses the observed peaks.
    if (sum < 0.0)
        for (double& v : calc)
            v = -v;
}

bool usablePoint(const PowderPattern& p, int i)
{
    return !p.peakIsExcluded(p.x[i]) && std::isfinite(p.y[i]) && std::isfinite(p.yCalc[i]);
}

double variance(const PowderPattern& p, int i)
{
    const double s = i < p.sigma.size() ? p.sigma[i] : 0.0;
    // Without a usable sigma the counts stand for their own variance, as in Poisson statistics,
    // with a floor of 1: y = 400 gives 400, y = 0 gives 1.
    return std::isfinite(s) && s > 0.0 ? s * s : std::max(std::abs(p.y[i]), 1.0);
}

std::vector<Peak> peaksIn(const PowderPattern& p, Part part, double first, double last)
{
    std::vector<Peak> peaks;
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 0 && part.magneticOnly) continue;
        const auto& lists = kind == 1 ? p.magneticReflections : p.nuclearReflections;
        for (std::size_t j = 0; j < lists.size(); ++j) {
            if (part.phase >= 0 && j != std::size_t(part.phase)) continue;
            if (kind == 1 && std::find(part.withoutMagnetic.begin(), part.withoutMagnetic.end(), int(j)) !=
                                 part.withoutMagnetic.end())
                continue;
            for (const PowderPattern::Reflection& r : lists[j]) {
                const double at = r.position + r.shift;
                // Later steps divide by the width, so reflections without a finite positive one
                // are left out. A position that is not a number fails the range test and drops out
                // too.
                if (r.fwhm > 0.0 && std::isfinite(r.fwhm) && at >= first && at <= last)
                    peaks.push_back({at, r.fwhm});
            }
        }
    }
    return peaks;
}

// The gain of `moved` over `now` (the calculated net curves) against what the counting noise of the
// observed pattern gives it.
double noiseOfGain(const std::vector<double>& moved, const std::vector<double>& now,
                   const std::vector<double>& s2)
{
    double a = 0.0, b = 0.0;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        a += moved[i] * moved[i];
        b += now[i] * now[i];
    }
    // The gain is Σ o·d, with d the difference of the two curves scaled to unit norm, so its
    // variance is Σ s2·d². The result is that variance, not its root, and 0 when either curve is
    // zero throughout.
    double noise = 0.0;
    if (a > 0.0 && b > 0.0)
        for (std::size_t i = 0; i < moved.size(); ++i) {
            const double d = moved[i] / std::sqrt(a) - now[i] / std::sqrt(b);
            noise += s2[i] * d * d;
        }
    return noise;
}

double normalisedCorrelation(const std::vector<double>& o, const std::vector<double>& c)
{
    double sum = 0.0, norm = 0.0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        sum += o[i] * c[i];
        norm += c[i] * c[i];
    }
    // The norm of `o` is not divided out, so two results compare only when they share the same
    // observed curve.
    return norm > 0.0 ? sum / std::sqrt(norm) : 0.0;
}

} // namespace

PeakOffset peakOffset(const PowderPattern& p, const std::vector<Move>& movesAsked, Part part, int reach)
{
    PeakOffset out;
    const std::vector<Move> moves(movesAsked.begin(),
                                  movesAsked.begin() + std::min<std::size_t>(2, movesAsked.size()));
    out.by.assign(moves.size(), 0.0);
    const int N = p.x.size();
    if (N < 20 || moves.empty()) return out;
    std::vector<double> calcAll, observedAll;
    if (!curvesOf(p, part, calcAll, observedAll)) return out;
    positive(calcAll);
    const bool tof = !p.constantWavelength;
    const auto shape = [&](Move m, double x) {
        switch (m) {
        case Move::Zero:
            return 1.0;
        // x is capped at 170 because tan θ grows without bound towards 2θ = 180. At 2θ = 90 the
        // factor is about 114.6, so a relative spacing change of 0.001 moves the peak by about
        // 0.115 degrees.
        case Move::Spacing:
            // proportional to the time of flight, and to 2 tan θ in 2θ
            return tof ? x : 2.0 * std::tan(std::min(x, 170.0) * deg / 2.0) / deg;
        case Move::Cos2Theta:
            return tof ? 0.0 : std::cos(x * deg);
        case Move::Sin2Theta:
            return tof ? 0.0 : std::sin(x * deg);
        case Move::SquaredSpacing: {
            const double d = tof && p.deltaX > 0.0 ? (x - p.delta0) / p.deltaX : 0.0;
            return d * d;
        }
        }
        return 0.0;
    };
    // Parallel arrays over the usable points, with g holding the factor of each move there. An
    // excluded stretch closes up, and the interpolation below runs straight across it.
    std::vector<double> o, c, s2, x;
    std::vector<std::vector<double>> g(moves.size());
    for (int i = 0; i < N; ++i) {
        if (!usablePoint(p, i)) continue;
        x.push_back(p.x[i]);
        for (std::size_t m = 0; m < moves.size(); ++m)
            g[m].push_back(shape(moves[m], p.x[i]));
        o.push_back(observedAll[std::size_t(i)]);
        c.push_back(calcAll[std::size_t(i)]);
        s2.push_back(variance(p, i));
    }
    const int n = int(x.size());
    if (n < 20 || !(x.back() > x.front())) return out;
    const std::vector<Peak> peaks = peaksIn(p, part, x.front(), x.back());
    if (peaks.empty()) return out;
    // Shifts as far as `reach` median widths, in steps of half of one: a peak's correlation falls over about
    // a width, so the grid cannot step over a match.
    const int steps = 2 * std::max(reach, 1);
    std::vector<double> stepOf(moves.size(), 0.0);
    std::vector<int> range(moves.size(), 0);
    for (std::size_t m = 0; m < moves.size(); ++m) {
        std::vector<double> relative;
        for (const Peak& q : peaks) {
            const double gq = std::abs(shape(moves[m], q.at));
            // Where a move hardly shifts a peak, as cos 2θ does near 90 degrees, the ratio would
            // become huge and stretch the step, so such peaks have no say in it.
            if (gq > 1e-3 * std::max(1.0, std::abs(shape(moves[m], x.back()))))
                relative.push_back(q.fwhm / gq);
        }
        if (relative.empty()) continue;
        std::sort(relative.begin(), relative.end());
        // Half the median of width over factor. For a zero shift with widths of 0.2 the step is
        // 0.1, and a reach of 10 gives 20 steps, up to 2.0 either way.
        stepOf[m] = relative[relative.size() / 2] / 2.0;
        range[m] = stepOf[m] > 0.0 ? steps : 0;
    }
    // A missing second move is padded with a range of 0, so the double loop below still runs once
    // over it.
    while (range.size() < 2) {
        range.push_back(0);
        stepOf.push_back(0.0);
        g.emplace_back(std::size_t(n), 0.0);
    }
    std::vector<double> shifted(std::size_t(n), 0.0);
    // The calculated net pattern at the moved points, linear between its points and 0 beyond them; the moved
    // points rise with x (the moves are small against the range), so one walk finds each interval.
    auto correlation = [&](int i0, int i1, bool keep) {
        const double c0 = i0 * stepOf[0], c1 = i1 * stepOf[1];
        double sum = 0.0, norm = 0.0;
        std::size_t j = 1;
        for (std::size_t i = 0; i < std::size_t(n); ++i) {
            const double v = x[i] + c0 * g[0][i] + c1 * g[1][i];
            double value = 0.0;
            if (v >= x.front() && v <= x.back()) {
                // Interpolation needs x[j - 1] <= v <= x[j]. Should a moved point fall behind the
                // current interval, the walk starts over from the first one.
                if (x[j - 1] > v) j = 1;
                while (j + 1 < std::size_t(n) && x[j] < v)
                    ++j;
                const double x0 = x[j - 1], x1 = x[j], t = x1 > x0 ? (v - x0) / (x1 - x0) : 0.0;
                value = c[j - 1] + t * (c[j] - c[j - 1]);
            }
            if (keep) shifted[i] = value;
            sum += o[i] * value;
            norm += value * value;
        }
        return norm > 0.0 ? sum / std::sqrt(norm) : 0.0;
    };
    const double atZero = correlation(0, 0, false);
    double top = atZero;
    int b0 = 0, b1 = 0;
    for (int i0 = -range[0]; i0 <= range[0]; ++i0)
        for (int i1 = -range[1]; i1 <= range[1]; ++i1) {
            const double v = correlation(i0, i1, false);
            // Strictly greater, so a shift that merely equals the unmoved match does not replace
            // it.
            if (v > top) {
                top = v;
                b0 = i0;
                b1 = i1;
            }
        }
    if (b0 == 0 && b1 == 0) return out;
    // The calculated curve was read at x plus the shift, which fixes the sign: an observed peak at
    // 30.0 and a calculated one at 30.4 give +0.4.
    const double c0 = b0 * stepOf[0], c1 = b1 * stepOf[1];
    for (std::size_t m = 0; m < moves.size(); ++m) {
        out.by[m] = m == 0 ? c0 : c1;
        if (moves[m] == Move::Zero) out.zeroShift = out.by[m];
        if (moves[m] == Move::Spacing) out.spacing = out.by[m];
    }
    // How far that moves each peak, in its own width: the median over the peaks.
    std::vector<double> moved;
    for (const Peak& q : peaks) {
        double by = 0.0;
        for (std::size_t m = 0; m < moves.size(); ++m)
            by += out.by[m] * shape(moves[m], q.at);
        moved.push_back(by / q.fwhm);
    }
    // Sorted by size with the sign kept: -0.5, 2 and 3 have the median 2.
    std::sort(moved.begin(), moved.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    out.widths = moved[moved.size() / 2]; // the calculated peaks sit this far beyond the observed ones
    // Up to one width counts as in place; `by` and `widths` are still returned, while the
    // significance stays 0.
    if (std::abs(out.widths) <= 1.0) return out;
    // Repeated just to fill `shifted` for the winning shift, which the grid search did not keep.
    correlation(b0, b1, true);
    const double noise = noiseOfGain(shifted, c, s2);
    out.significance = noise > 0.0 ? (top - atZero) / std::sqrt(noise) : 0.0;
    out.off = out.significance > 6.0;
    return out;
}

PeakOffset peakOffset(const PowderPattern& p, bool zeroMoves, bool spacingMoves, int reach)
{
    // With both arguments false the list stays empty and the result reports no offset.
    std::vector<Move> moves;
    if (zeroMoves) moves.push_back(Move::Zero);
    if (spacingMoves) moves.push_back(Move::Spacing);
    return peakOffset(p, moves, Part(), reach);
}

Trials::Trials(const PowderPattern& p, Part part_) : part(part_)
{
    std::vector<double> calcAll, observedAll;
    if (p.x.size() < 20 || !curvesOf(p, part, calcAll, observedAll)) return;
    positive(calcAll);
    for (int i = 0; i < p.x.size(); ++i) {
        if (!usablePoint(p, i)) continue;
        points.push_back(i);
        o.push_back(observedAll[std::size_t(i)]);
        c.push_back(calcAll[std::size_t(i)]);
        s2.push_back(variance(p, i));
    }
    // Clearing `points` is what marks the object unusable: usable() tests it, and both public
    // measures then return 0.
    if (points.size() < 20) {
        points.clear();
        return;
    }
    std::vector<double> widths;
    for (const Peak& q : peaksIn(p, part, p.x[points.front()], p.x[points.back()]))
        widths.push_back(q.fwhm);
    if (widths.empty()) {
        points.clear();
        return;
    }
    std::sort(widths.begin(), widths.end());
    medianWidth = widths[widths.size() / 2];
}

std::vector<double> Trials::curve(const PowderPattern& p) const
{
    std::vector<double> calcAll, observedAll, out;
    // A trial without a usable curve counts as all zeros, which gives it a correlation and a
    // significance of 0.
    if (!curvesOf(p, part, calcAll, observedAll)) return std::vector<double>(points.size(), 0.0);
    positive(calcAll);
    // The points chosen in the constructor are used again, so a trial must have the same x grid;
    // its own exclusions are not looked at.
    for (int i : points)
        out.push_back(calcAll[std::size_t(i)]);
    return out;
}

double Trials::correlation(const PowderPattern& trial) const
{
    return points.empty() ? 0.0 : normalisedCorrelation(o, curve(trial));
}

double Trials::significance(const PowderPattern& trial) const
{
    if (points.empty()) return 0.0;
    const std::vector<double> moved = curve(trial);
    const double noise = noiseOfGain(moved, c, s2);
    return noise > 0.0 ? (normalisedCorrelation(o, moved) - normalisedCorrelation(o, c)) / std::sqrt(noise)
                       : 0.0;
}

std::vector<Peak> peaksOf(const PowderPattern& p, Part part)
{
    // No range limit: reflections outside the measured range are listed too, unlike in peakOffset
    // and the Trials constructor.
    return peaksIn(p, part, -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity());
}

} // namespace powdermatch
