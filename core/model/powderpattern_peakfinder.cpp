// Peak search over a sampled curve for the cell finder.

#include "powderpattern.h"

#include <algorithm>

PowderPattern::PeakFinder::PeakFinder(QVector<double> c) : curve(std::move(c)) {}

void PowderPattern::PeakFinder::diff(QVector<double> in, QVector<double>& out)
{
    // `in` is passed by value here and in the other helpers, so `out` may be the same vector:
    // clearing or resizing it leaves the copy intact. findPeaks relies on this when it scales the
    // curve.
    out.clear();
    for (int i = 0; i + 1 < in.size(); ++i)
        out.append(in[i + 1] - in[i]);
}

void PowderPattern::PeakFinder::vectorElementsProduct(QVector<double> a, QVector<double> b,
                                                      QVector<double>& out)
{
    out.resize(a.size());
    for (int i = 0; i < a.size(); ++i)
        out[i] = a[i] * (i < b.size() ? b[i] : 0.0);
}

void PowderPattern::PeakFinder::scalarProduct(double s, QVector<double> in, QVector<double>& out)
{
    out.resize(in.size());
    for (int i = 0; i < in.size(); ++i)
        out[i] = s * in[i];
}

void PowderPattern::PeakFinder::signVector(QVector<double> in, QVector<int>& out)
{
    out.resize(in.size());
    for (int i = 0; i < in.size(); ++i)
        out[i] = in[i] > 0.0 ? 1 : (in[i] < 0.0 ? -1 : 0);
}

void PowderPattern::PeakFinder::findIndicesLessThan(QVector<double> in, double threshold, QVector<int>& out)
{
    // Product i joins the steps d[i] and d[i + 1], which meet at curve point i + 1, hence the
    // offset. The curve 1, 3, 2 has steps 2 and -1 and the product -2, so index 1 is appended, the
    // point of value 3.
    for (int i = 0; i < in.size(); ++i)
        if (in[i] < threshold) out.append(i + 1);
}

void PowderPattern::PeakFinder::selectElementsFromIndices(QVector<double> in, QVector<int> idx,
                                                          QVector<double>& out)
{
    for (int k : idx)
        if (k >= 0 && k < in.size()) out.append(in[k]);
}

void PowderPattern::PeakFinder::selectElementsFromIndices(QVector<int> in, QVector<int> idx,
                                                          QVector<int>& out)
{
    for (int k : idx)
        if (k >= 0 && k < in.size()) out.append(in[k]);
}

QVector<int> PowderPattern::PeakFinder::findPeaks(int divisor, bool withEnds, int kind)
{
    QVector<int> result;
    const int N = curve.size();
    if (N == 0) return result;
    const auto mm = std::minmax_element(curve.constBegin(), curve.constEnd());
    const double largest = *mm.second, smallest = *mm.first;
    // A kind of -1 turns minima into maxima, so one search serves both. The stored curve itself is
    // scaled, and a later call starts from the scaled one.
    scalarProduct(double(kind), curve, curve);
    if (N < 3) return result;

    QVector<double> d;
    diff(curve, d);
    // A zero step would make the product 0 and hide the turn at a plateau. With a positive
    // flatStep, 1, 3, 3, 2 turns at index 1, the plateau's first point.
    for (double& di : d)
        if (di == 0.0) di = -flatStep;
    QVector<double> prod;
    vectorElementsProduct(d.mid(0, N - 2), d.mid(1), prod);
    QVector<int> p;
    findIndicesLessThan(prod, 0.0, p);
    QVector<double> v;
    selectElementsFromIndices(curve, p, v);

    float minMag, leftMin;
    if (withEnds) {
        v.prepend(curve[0]);
        v.append(curve[N - 1]);
        p.prepend(0);
        p.append(N - 1);
        minMag = float(*std::min_element(v.constBegin(), v.constEnd()));
        if (v.size() <= 2) return result;
        const double d1 = v[1] - v[0], d2 = v[2] - v[1];
        const int s1 = d1 > 0 ? 1 : (d1 < 0 ? -1 : 0), s2 = d2 > 0 ? 1 : (d2 < 0 ? -1 : 0);
        // The search below takes every second entry, so v has to alternate between high and low.
        // If the first three run the same way, one is dropped: 1, 2, 5 starts as 2, 5, and 5, 3, 1
        // as 5, 1.
        if (s1 <= 0 && s2 == s1) {
            v.remove(1);
            p.remove(1);
        } else if (s1 > 0 && s2 == s1) {
            v.remove(0);
            p.remove(0);
        }
        leftMin = minMag;
    } else {
        if (v.size() <= 2) return result;
        minMag = float(*std::min_element(v.constBegin(), v.constEnd()));
        leftMin = float(std::min(v[0], curve[0]));
    }
    const int L = v.size();
    if (L < 2) return result;

    // The height a peak needs over the valleys beside it: a range of 100 and a divisor of 4 give
    // 25.
    const float sel = float((largest - smallest) / double(divisor));
    float candMag = minMag;
    int candPos = 0;
    bool found = false;
    QVector<int> peaks;
    peaks.reserve((L + 1) / 2);
    // Starts on a maximum; steps of 2 then keep i on maxima and i + 1 on minima.
    int i = v[0] >= v[1] ? 0 : 1;
    for (;;) {
        if (found) candMag = minMag;
        if (v[i] > double(candMag) && v[i] > double(leftMin + sel)) {
            candPos = i;
            candMag = float(v[i]);
        }
        if (i == L - 1) {
            found = false;
            break;
        }
        // A candidate becomes a peak once the curve falls more than `sel` below it. With sel = 25,
        // a maximum of 40 before a valley of 10 passes, and that valley becomes the new left
        // level.
        if (double(candMag) > double(sel) + v[i + 1]) {
            peaks.append(candPos);
            leftMin = float(v[i + 1]);
            found = true;
        } else {
            if (double(leftMin) > v[i + 1]) leftMin = float(v[i + 1]);
            found = false;
        }
        i += 2;
        if (i >= L) break;
    }
    // A maximum that no later valley has confirmed is settled here. Without the ends, the curve's
    // last point may serve as the closing valley.
    if (withEnds) {
        if (v[L - 1] > double(candMag) && v[L - 1] > double(leftMin + sel))
            peaks.append(L - 1);
        else if (!found && candMag > minMag)
            peaks.append(candPos);
    } else if (!found) {
        if (v[L - 1] > double(candMag) && v[L - 1] > double(leftMin + sel))
            peaks.append(L - 1);
        else if (double(candMag) > double(sel) + std::min(curve[N - 1], v[L - 1]))
            peaks.append(candPos);
    }
    // `peaks` holds positions in v; p turns them into indices of the curve.
    for (int k : peaks)
        result.append(p[k]);
    return result;
}
