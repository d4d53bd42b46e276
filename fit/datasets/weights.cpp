/*
 * Converts between three weights that sum to 1 and a point in an equilateral triangle of side 1
 * whose corners each stand for one kind alone. A drag goes through placePoint, which snaps or
 * pulls the pointer to an allowed place, and fromPoint then reads the weights off it. Typed
 * numbers and changes of the available kinds work on the weights directly, and pointOf gives their
 * point.
 */
#include "weights.h"

#include <algorithm>
#include <cmath>

namespace weights {

namespace {
double clamp01(double x)
{
    // With the constants as first arguments a NaN comes out as 0, because std::max returns its
    // first argument when the comparison fails.
    return std::min(1.0, std::max(0.0, x));
}

const Eigen::Vector2d kInt(0, 0), kPow(1, 0), kSnp(0.5000000000000001, kHeight);

// Distance to the endless line through a and b, not to the segment: the cross product of the unit
// direction with p - a.
double distanceToLine(const Eigen::Vector2d& p, const Eigen::Vector2d& a, const Eigen::Vector2d& b)
{
    const Eigen::Vector2d d = (b - a).normalized();
    const Eigen::Vector2d v = p - a;
    return std::fabs(d.x() * v.y() - d.y() * v.x());
}

Eigen::Vector2d project(const Eigen::Vector2d& p, const Eigen::Vector2d& a, const Eigen::Vector2d& b)
{
    const Eigen::Vector2d d = b - a;
    return a + d * ((p - a).dot(d) / d.squaredNorm());
}

// Nearest point on the side from base to the SNP corner. Both such sides rise from y = 0 to
// kHeight, so the height alone tells when the projection has run past an end.
Eigen::Vector2d onEdge(const Eigen::Vector2d& p, const Eigen::Vector2d& base)
{
    Eigen::Vector2d q = project(p, base, kSnp);
    if (q.y() > kHeight)
        q = kSnp;
    else if (q.y() < 0)
        q = base;
    return q;
}

bool inside(const Eigen::Vector2d& p)
{
    const double s3 = std::sqrt(3.0);
    return p.y() >= 0 && p.y() <= s3 * p.x() && p.y() <= s3 * (1 - p.x());
}
} // namespace

Values typed(Values v, Kind changed, double value, Kinds a)
{
    value = clamp01(value);
    switch (changed) {
    case Kind::Polar:
        v.polar = value;
        // With all three kinds the rest is split evenly: polar 0.4 gives 0.3 and 0.3. With no
        // other kind available the weight stays 1.
        if (a.ints && !a.patterns)
            v.ints = 1 - value;
        else if (!a.ints && a.patterns)
            v.patterns = 1 - value;
        else if (a.ints && a.patterns)
            v.ints = v.patterns = (1 - value) * 0.5;
        else
            v.polar = 1;
        break;
    case Kind::Ints:
        v.ints = value;
        if (a.polar && !a.patterns)
            v.polar = 1 - value;
        else if (!a.polar && a.patterns)
            v.patterns = 1 - value;
        else if (a.polar && a.patterns) {
            // Polar holds its value and patterns gives way first. With polar 0.5, typing ints 0.3
            // leaves patterns 0.2; typing 0.7 is cut back to 0.5 with patterns 0.
            if ((1 - value) - v.polar < 0) {
                v.ints = 1 - v.polar;
                v.patterns = 0;
            } else
                v.patterns = 1 - value - v.polar;
        } else
            v.ints = 1;
        break;
    case Kind::Patterns:
        v.patterns = value;
        if (a.polar && !a.ints)
            v.polar = 1 - value;
        else if (!a.polar && a.ints)
            v.ints = 1 - value;
        else if (a.polar && a.ints) {
            if ((1 - value) - v.polar < 0) {
                v.patterns = 1 - v.polar;
                v.ints = 0;
            } else
                v.ints = 1 - value - v.polar;
        } else
            v.patterns = 1;
        break;
    }
    v.polar = clamp01(v.polar);
    v.ints = clamp01(v.ints);
    v.patterns = clamp01(v.patterns);
    return v;
}

Eigen::Vector2d pointOf(const Values& v)
{
    return v.polar * Eigen::Vector2d(0.5, kHeight) + v.patterns * kPow;
}

// Inverse of pointOf: (0.5, kHeight / 2) gives polar 0.5, patterns 0.25, ints 0.25. Nothing is
// clamped, so a point outside the triangle yields a negative weight.
Values fromPoint(const Eigen::Vector2d& q)
{
    Values v;
    v.polar = q.y() / kHeight;
    v.patterns = q.x() - 0.5 * v.polar;
    v.ints = 1 - v.polar - v.patterns;
    return v;
}

Eigen::Vector2d centroid()
{
    return (kSnp + kPow + kInt) / 3.0;
}

bool placePoint(const Eigen::Vector2d& p, const Kinds& a, Eigen::Vector2d& q)
{
    const double snap = 0.05;
    const double s3 = std::sqrt(3.0);
    const Eigen::Vector2d C = centroid();
    // With fewer than two kinds there is nothing to drag, and q is left unset.
    if (a.count() < 2) return false;
    if (!a.polar) {
        q = std::fabs(p.x() - 0.5) < snap ? Eigen::Vector2d(0.5, 0) : Eigen::Vector2d(clamp01(p.x()), 0);
        return true;
    }
    if (!a.patterns) {
        // The line from POW through the centroid meets the INT-SNP side at its middle, so a
        // pointer near it snaps to equal halves.
        q = distanceToLine(p, C, kPow) < snap ? Eigen::Vector2d(0.25, kHeight / 2) : onEdge(p, kInt);
        return true;
    }
    if (!a.ints) {
        q = distanceToLine(p, C, kInt) < snap ? Eigen::Vector2d(0.75, kHeight / 2) : onEdge(p, kPow);
        return true;
    }
    // The centroid is tested first because the three medians cross there and their own snaps would
    // otherwise win. On a median two weights are equal: ints and patterns at x = 0.5, polar and
    // patterns through INT, polar and ints through POW.
    if ((p - C).norm() < snap)
        q = C;
    else if (std::fabs(p.x() - 0.5) < snap)
        q = Eigen::Vector2d(0.5, std::min(kHeight, std::max(0.0, p.y())));
    else if (distanceToLine(p, C, kInt) < snap) {
        if (inside(p))
            q = project(p, C, kInt);
        else if (p.y() > s3 * p.x() || p.x() < 0 || p.y() < 0)
            q = kInt;
        else if (p.y() > s3 * (1 - p.x()))
            q = Eigen::Vector2d(0.75, kHeight / 2);
        else
            q = p;
    } else if (distanceToLine(p, C, kPow) < snap) {
        if (inside(p))
            q = project(p, C, kPow);
        else if (p.y() > s3 * (1 - p.x()) || p.x() > 1 || p.y() < 0)
            q = kPow;
        else if (p.y() > s3 * p.x())
            q = Eigen::Vector2d(0.25, kHeight / 2);
        else
            q = p;
    } else if (p.y() < 0)
        q = Eigen::Vector2d(clamp01(p.x()), 0);
    else if (p.x() <= 0.5 && p.y() > s3 * p.x())
        q = onEdge(p, kInt);
    else if (p.x() > 0.5 && p.y() > s3 * (1 - p.x()))
        q = onEdge(p, kPow);
    else
        q = p;
    return true;
}

Values renormalised(Values v, const Kinds& a)
{
    if (!a.polar) v.polar = 0;
    if (!a.ints) v.ints = 0;
    if (!a.patterns) v.patterns = 0;
    const double sum = v.polar + v.ints + v.patterns;
    // Must come before the equal split, which would divide by a count of 0.
    if (a.count() == 0) return Values{};
    // Dividing by the sum keeps the ratios: 0.5, 0.3, 0.2 without patterns becomes 0.625, 0.375,
    // 0.
    if (sum > 0) {
        v.polar /= sum;
        v.ints /= sum;
        v.patterns /= sum;
    } else {
        const double each = 1.0 / a.count();
        v.polar = a.polar ? each : 0;
        v.ints = a.ints ? each : 0;
        v.patterns = a.patterns ? each : 0;
    }
    return v;
}

void equalWeights(std::vector<Dataset>& sets)
{
    if (sets.empty()) return;
    // N counts sets, not records: with four sets every record gets 0.25, however many its set
    // holds.
    const double w = 1.0 / static_cast<double>(sets.size());
    for (Dataset& s : sets)
        for (Rawdata& r : s)
            r.weight = w;
}

} // namespace weights
