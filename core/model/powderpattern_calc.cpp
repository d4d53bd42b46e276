// The calculated pattern: every reflection's profile on the measured grid, the phase totals, the
// difference curve and the least-squares vectors over the included ranges.

#include "powderpattern.h"
#include "powderpattern_fastexp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Whole number of points from a floating value; out-of-range or undefined values give `bad`.
bool toIndex(double v, long& out)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
    out = long(v); // truncation toward zero
    return true;
}

} // namespace

void PowderPattern::calcPattern()
{
    const int N = x.size();
    nuclearCurveX.clear();
    nuclearCurves.clear();
    magneticCurveX.clear();
    magneticCurves.clear();
    phaseCurveX.clear();
    phaseCurves.clear();
    nuclearPositions.clear();
    magneticPositions.clear();
    nuclearLabels.clear();
    magneticLabels.clear();

    const double widthLimit = constantWavelength ? 10.0 : 5000.0;
    const double* xs = x.constData();
    const bool ascending =
        std::adjacent_find(xs, xs + N, [](double a, double b) { return !(a <= b); }) == xs + N;
    std::size_t reflections = 0, done = 0;
    undefinedWidths = 0;
    firstUndefinedWidth.clear();
    firstUndefinedWidthMagnetic = false;
    for (const auto* lists : {&nuclearReflections, &magneticReflections})
        for (const std::vector<Reflection>& list : *lists)
            reflections += list.size();
    for (int kind = 0; kind < 2; ++kind) {
        const bool magnetic = kind == 1;
        auto& lists = magnetic ? magneticReflections : nuclearReflections;
        for (std::size_t p = 0; p < lists.size(); ++p) {
            QVector<double> curve(N, 0.0);
            double* cv = curve.data();
            QVector<double> positions;
            QMultiMap<double, QString> labels;
            const Eigen::Vector3d hklDir = p < prefVector.size() ? prefVector[p] : Eigen::Vector3d::Zero();
            Eigen::Vector3d dir = cartesian(int(p), hklDir);
            if (dir.norm() > 0.0) dir.normalize();
            for (Reflection& r : lists[p]) {
                if (done++ % 64 == 0 && stopAsked(2, double(done) / double(reflections))) return;
                const PeakShape s = peakShape(int(p), r, magnetic);
                const double P = s.P;
                r.shift = s.shift;
                r.fwhm = s.fwhm;
                const bool noWidth = !(s.fwhm > 0.0); // a squared width of 0 or below: no peak to draw
                if (noWidth && undefinedWidths++ == 0) {
                    firstUndefinedWidth = r.label;
                    firstUndefinedWidthPhase = int(p);
                    firstUndefinedWidthMagnetic = magnetic;
                }
                if (s.H > widthLimit) {
                    r.centreIndex = -1; // not drawn: the partition must not use stale windows either
                    continue;
                }
                long i0 = -1, n = -1;
                bool usable = true;
                if (constantStep) {
                    usable = !noWidth && N > 0 && toIndex((P - xs[0]) / stepSize + 0.5, i0) &&
                             toIndex(drawnReach(s) / stepSize + 1.0, n);
                } else {
                    int first = 0;
                    double step = 0.0;
                    usable = !noWidth && stepWindowFor(P, first, step) && toIndex(drawnReach(s) / step + 1.0, n);
                    if (!usable && !noWidth && N > 1 && ascending && (P < xs[0] || P > xs[N - 1])) {
                        // A centre beyond the data: the steps at its nearer end count the window.
                        first = P < xs[0] ? 0 : N - 1;
                        step = P < xs[0] ? xs[1] - xs[0] : xs[N - 1] - xs[N - 2];
                        usable = step > 0.0 && toIndex(drawnReach(s) / step + 1.0, n);
                    }
                    if (usable) {
                        // The first point at or past P from the window's start: by bisection on ascending
                        // abscissae, else (unordered or undefined values) by the walk.
                        long i = std::max(0, first);
                        if (ascending && i < N)
                            i = long(std::lower_bound(xs + i, xs + N, P) - xs);
                        else
                            while (i < N && xs[i] < P)
                                ++i;
                        i0 = i;
                    }
                }
                r.centreIndex = usable ? int(i0) : -1;
                r.halfWidth = usable ? int(n) : 0;

                const double rounded = std::round(100.0 * P) / 100.0;
                positions.append(rounded);
                labels.insert(rounded, r.label + QString(" m = %1").arg(r.multiplicity));

                r.lorentz = getLorCorr(r, P);
                r.absorption = getAbsCorr(r, int(p), P);
                r.prefOrientation = getPrefCorr(r, int(p), dir);
                r.extinction = getExtCorr(r, int(p));

                if (!usable || !(r.F2 >= 1e-14) || n < 0) continue;
                const double T =
                    r.F2 * r.multiplicity * r.lorentz * r.absorption * r.prefOrientation * r.extinction;
                // Every point of the window, weighted down to 0 at its end (windowWeight): the window is
                // fixed by the peak's own width and range alone, never by where its values fall below some
                // level, so points neither appear nor vanish as a width or shape value changes. On
                // ascending abscissae the window's points are found by distance, whatever the steps.
                const double reach = weightedReach(s);
                long lo, hi;
                if (ascending) {
                    lo = long(std::lower_bound(xs, xs + N, P - reach) - xs);
                    hi = long(std::lower_bound(xs, xs + N, P + reach) - xs) - 1;
                } else {
                    lo = std::max(0L, i0 - n);
                    hi = std::min(long(N) - 1, i0 + n);
                }
                if (!constantWavelength && (s.function == 9 || s.function == 10)) {
                    // Time of flight: rows of up to 64 points through the vectorised profile.
                    double d[64], v[64];
                    for (long k = lo; k <= hi; k += 64) {
                        const int m = int(std::min<long>(64, hi - k + 1));
                        for (int q = 0; q < m; ++q)
                            d[q] = xs[k + q] - P;
                        tofRow(s.tof, d, m, v);
                        for (int q = 0; q < m; ++q)
                            cv[k + q] += v[q] * T * windowWeight(d[q], reach);
                    }
                    continue;
                }
                for (long k = lo; k <= hi; ++k) {
                    double shape;
                    const double delta = xs[k] - P;
                    cv[k] += profileAt(s, delta, shape) * T * windowWeight(delta, reach);
                }
            }
            (magnetic ? magneticCurveX : nuclearCurveX).push_back(x);
            (magnetic ? magneticCurves : nuclearCurves).push_back(curve);
            (magnetic ? magneticPositions : nuclearPositions).append(positions);
            (magnetic ? magneticLabels : nuclearLabels).push_back(labels);
        }
    }

    // Totals. The background enters once, also when no phase has reflection lists.
    const bool haveBackground = backgroundCurve.size() == N;
    QVector<double> total(N, 0.0), diff(N, 0.0);
    QVector<double> sumPhases(N, 0.0);
    for (std::size_t k = 0; k < nuclearCurves.size(); ++k) {
        QVector<double> pc = nuclearCurves[k];
        if (k < magneticCurves.size())
            for (int i = 0; i < N; ++i)
                pc[i] += magneticCurves[k][i];
        for (int i = 0; i < N; ++i)
            sumPhases[i] += pc[i];
        phaseCurveX.push_back(x);
        phaseCurves.push_back(pc);
    }
    const bool yVecOk = yVec.size() == N;
    Eigen::VectorXd residual(N);
    const double wfac = std::sqrt(weight * powderWeight);
    for (int i = 0; i < N; ++i) {
        const double bg = haveBackground ? backgroundCurve[i] : 0.0;
        total[i] = bg + sumPhases[i];
        const double yi = i < y.size() ? y[i] : 0.0;
        diff[i] = yi - bg - sumPhases[i];
        const double yv = yVecOk ? yVec(i) : yi;
        const double si = i < sigma.size() ? sigma[i] : 0.0;
        residual(i) = (yv - bg - sumPhases[i]) / si * wfac;
    }
    calcX = x;
    yCalc = total;
    difference = diff;
    backgroundCurveX = x;

    // Least-squares vectors over the included ranges.
    const bool sigOk = sigmaVec.size() == N;
    Eigen::Index covered = 0;
    for (Eigen::Index r = 0; r < includedRanges.rows(); ++r) {
        const long first = std::max(0L, long(includedRanges(r, 0)));
        const long last = std::min(long(N) - 1, long(includedRanges(r, 1)));
        if (last >= first) covered += last - first + 1;
    }
    if (weightedResiduals.size() != covered) weightedResiduals.resize(covered);
    if (yCalcIncluded.size() != covered) yCalcIncluded.resize(covered);
    if (sigmaIncluded.size() != covered) sigmaIncluded.resize(covered);
    Eigen::Index s = 0;
    for (Eigen::Index r = 0; r < includedRanges.rows(); ++r) {
        const long first = std::max(0L, long(includedRanges(r, 0)));
        const long last = std::min(long(N) - 1, long(includedRanges(r, 1)));
        for (long i = first; i <= last; ++i, ++s) {
            weightedResiduals(s) = residual(i);
            yCalcIncluded(s) = total[int(i)];
            sigmaIncluded(s) = sigOk ? sigmaVec(i) : (i < sigma.size() ? sigma[int(i)] : 0.0);
        }
    }
}

namespace {
// The joined list under construction: a treap in list order (in-order traversal gives the list) whose nodes
// carry the smallest position of their subtree, so that finding the last element whose position lies below
// a bound, and inserting right after it, take logarithmic time.
class JoinedList
{
public:
    explicit JoinedList(std::size_t capacity) { nodes_.reserve(capacity); }

    void append(int item, double position) { root_ = merge(root_, make(item, position)); }

    // Inserts after the last element whose position is below `bound`, or first when there is none.
    void insertAfterLastBelow(int item, double position, double bound)
    {
        int a, b;
        split(root_, bound, a, b);
        root_ = merge(merge(a, make(item, position)), b);
    }

    std::vector<int> items() const
    {
        std::vector<int> out, stack;
        out.reserve(nodes_.size());
        int t = root_;
        while (t >= 0 || !stack.empty()) {
            for (; t >= 0; t = nodes_[std::size_t(t)].left)
                stack.push_back(t);
            t = stack.back();
            stack.pop_back();
            out.push_back(nodes_[std::size_t(t)].item);
            t = nodes_[std::size_t(t)].right;
        }
        return out;
    }

private:
    struct Node
    {
        int left = -1, right = -1, item = 0;
        std::uint32_t priority = 0;
        double position = 0.0, least = 0.0;
    };

    int make(int item, double position)
    {
        // xorshift: a fixed sequence, so the shape (not the order) of the tree is the same on every run
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        Node n;
        n.item = item;
        n.priority = seed_;
        n.position = n.least = position;
        nodes_.push_back(n);
        return int(nodes_.size()) - 1;
    }
    Node& at(int t) { return nodes_[std::size_t(t)]; }
    void update(int t)
    {
        Node& n = at(t);
        n.least = n.position;
        if (n.left >= 0) n.least = std::min(n.least, at(n.left).least);
        if (n.right >= 0) n.least = std::min(n.least, at(n.right).least);
    }
    int merge(int a, int b)
    {
        if (a < 0) return b;
        if (b < 0) return a;
        if (at(a).priority > at(b).priority) {
            const int r = merge(at(a).right, b);
            at(a).right = r;
            update(a);
            return a;
        }
        const int l = merge(a, at(b).left);
        at(b).left = l;
        update(b);
        return b;
    }
    // a: the elements up to and including the last one below `bound`; b: the rest.
    void split(int t, double bound, int& a, int& b)
    {
        if (t < 0) {
            a = b = -1;
            return;
        }
        const int right = at(t).right;
        if (right >= 0 && at(right).least < bound) { // the last such element lies to the right
            int ra, rb;
            split(right, bound, ra, rb);
            at(t).right = ra;
            update(t);
            a = t;
            b = rb;
        } else if (at(t).position < bound) { // t itself is the last one
            at(t).right = -1;
            update(t);
            a = t;
            b = right;
        } else { // to the left, if anywhere
            int la, lb;
            split(at(t).left, bound, la, lb);
            at(t).left = lb;
            update(t);
            a = la;
            b = t;
        }
    }

    std::vector<Node> nodes_;
    int root_ = -1;
    std::uint32_t seed_ = 2463534242u;
};
} // namespace

void PowderPattern::joinReflections()
{
    joinedReflections.clear();
    const bool haveX = !x.isEmpty();
    const QString lambda2Mark = QString::fromUtf8("\u03bb2");
    auto usable = [&](const Reflection& r) {
        // Written so that a position that is not a number is not usable.
        if (!haveX || !(x.first() <= r.position && r.position <= x.last())) return false;
        for (const Range& reg : excludedRegions)
            if (reg.lower < r.position && r.position < reg.upper) return false;
        return !r.suffix.contains(lambda2Mark);
    };
    const std::size_t nPhases = std::max(nuclearReflections.size(), magneticReflections.size());
    for (std::size_t p = 0; p < nPhases; ++p) {
        std::vector<Reflection>* nuc = p < nuclearReflections.size() ? &nuclearReflections[p] : nullptr;
        std::vector<Reflection>* mag = p < magneticReflections.size() ? &magneticReflections[p] : nullptr;
        // Items: nuclear reflection i as i, magnetic reflection i as nNuc + i.
        const int nNuc = nuc ? int(nuc->size()) : 0;
        std::vector<int> nuclear;
        if (nuc)
            for (int i = 0; i < nNuc; ++i) {
                Reflection& r = (*nuc)[std::size_t(i)];
                if (!usable(r)) continue;
                r.F2nuclear = r.F2;
                r.F2magnetic = 0.0;
                nuclear.push_back(i);
            }
        std::vector<int> magnetic;
        if (mag)
            for (int i = 0; i < int(mag->size()); ++i) {
                Reflection& r = (*mag)[std::size_t(i)];
                if (!usable(r)) continue;
                r.F2nuclear = 0.0;
                r.F2magnetic = r.F2;
                magnetic.push_back(i);
            }
        // Nuclear reflections, each placed before the first of those before it that lies strictly higher:
        // sorted by position, equal positions in generation order.
        std::stable_sort(nuclear.begin(), nuclear.end(), [&](int i, int j) {
            return (*nuc)[std::size_t(i)].position < (*nuc)[std::size_t(j)].position;
        });
        JoinedList list(nuclear.size() + magnetic.size());
        for (int i : nuclear)
            list.append(i, (*nuc)[std::size_t(i)].position);
        // A satellite goes right after the last element below its position + 1e-6, so it follows the
        // reflections at its position; with none below it goes first.
        for (int i : magnetic) {
            const double position = (*mag)[std::size_t(i)].position;
            list.insertAfterLastBelow(nNuc + i, position, position + 1e-6);
        }
        std::vector<Reflection> L;
        L.reserve(nuclear.size() + magnetic.size());
        for (int item : list.items())
            L.push_back(item < nNuc ? (*nuc)[std::size_t(item)] : (*mag)[std::size_t(item - nNuc)]);
        joinedReflections.push_back(std::move(L));
    }
}
