// Background curve, the Rietveld partition of the observed counts among the reflections, R factors.

#include "hkl_constants.h"
#include "powderpattern.h"

#include <algorithm>
#include <cmath>

void PowderPattern::calcBackground()
{
    backgroundCurveX = x;
    const int N = x.size();
    if (backgroundType < 0 || backgroundType > 3) return;
    backgroundCurve.resize(N);
    const int n = std::min(backgroundX.size(), backgroundCounts.size());
    const double* bx = backgroundX.constData();
    const double* by = backgroundCounts.constData();
    // Coefficient vectors shorter than their model count as zero beyond their end.
    auto coef = [](const Eigen::VectorXd& v, int i) { return i < v.size() ? v(i) : 0.0; };
    for (int i = 0; i < N; ++i) {
        const double xi = x[i];
        double val = 0.0;
        if (backgroundType == 0) {
            if (n == 0) {
                val = 0.0;
            } else if (n == 1) {
                val = by[0];
            } else if (xi < bx[0]) {
                val = by[0] + (xi - bx[0]) * (by[1] - by[0]) / (bx[1] - bx[0]);
            } else if (xi > bx[n - 1]) {
                val = by[n - 1] + (xi - bx[n - 1]) * (by[n - 1] - by[n - 2]) / (bx[n - 1] - bx[n - 2]);
            } else {
                // Unordered points may leave x in no interval: take the nearest background point then.
                bool found = false;
                for (int e = 0; e + 1 < n; ++e) {
                    if (bx[e] <= xi && xi <= bx[e + 1]) {
                        val = by[e] + (xi - bx[e]) * (by[e + 1] - by[e]) / (bx[e + 1] - bx[e]);
                        found = true;
                    }
                }
                if (!found) {
                    int best = 0;
                    for (int e = 1; e < n; ++e)
                        if (std::fabs(bx[e] - xi) < std::fabs(bx[best] - xi)) best = e;
                    val = by[best];
                }
            }
        } else {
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
                const double Q = hklconst::fourPi * std::sin(xi / 2.0 * hklconst::pi / 180.0) / lambda;
                for (int k = 0; k < 6; ++k) {
                    if (k >= debyeCoefficients.size() || k >= debyeRadii.size()) break;
                    const double qr = Q * debyeRadii(k);
                    val += debyeCoefficients(k) * std::sin(qr) / qr;
                }
            }
        }
        backgroundCurve[i] = val;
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
                const double P = s.P;
                double Sc = 0.0, Sf = 0.0, Sw = 0.0;
                int m = 0;
                const long first = std::max(0L, long(r.centreIndex) - long(r.halfWidth));
                const long last = std::min(long(N) - 1, long(r.centreIndex) + long(r.halfWidth));
                for (long k = first; k <= last; ++k) {
                    const double xk = x[int(k)];
                    if (excluded(xk)) continue;
                    double shape;
                    const double fk = profileAt(s, xk - P, shape);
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
