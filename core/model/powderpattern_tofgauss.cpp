// Four points at a time in the AVX2 copy (two in the plain one). This file is compiled without contracted
// multiply-adds, so both copies round every operation alike and equal the one-point form.

#include "powderpattern_tofgauss.h"
#include "powderpattern_erfcx_vec.h"
#include "powderpattern_fastexp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
using powderfastexp::expNeg;

// Below this |c| the correction e^(−c) is 1 − c to rounding (c²/2 < 5e-19); c is a few roundings of y², so
// only |y| beyond 10³ or so reaches it.
constexpr double kSmallCorrection = 0x1p-30;

// One point of termFactors; returns c (the exponent of the correction) for the check of its size.
inline double factorAt(double r, double sg, double w, double rs, double root, double dj, double qj,
                       double& absY, double& factor)
{
    const double D = sg * dj;
    const double num = rs - D;
    const double y = num / root;
    const double e = (r / 2.0) * (rs - 2.0 * D);
    const double P = y * y;
    const double split = 134217729.0 * y, yh = split - (split - y), yl = y - yh;
    const double pl = ((yh * yh - P) + 2.0 * yh * yl) + yl * yl;
    const double s = P - qj, back = s - P;
    const double err = (P - (s - back)) + (-qj - back);
    const double c = ((s - e) + err) + pl;
    absY = std::fabs(y);
    factor = (num < 0.0 ? (-e < 700.0 ? -w : 0.0) : w) * (1.0 - c);
    return c;
}

// The three tails of the scaled copies at a point where all three are present and within range, from their
// e (see Tails::copies); e0 = e₀ as formed for a tail, e10 = e₁ − e₀, e20 = e₂ − e₀.
inline void copiesAt(const powdertofgauss::Tails& tl, double e0, double e1, double e2, double& t0, double& t1,
                     double& t2)
{
    const double e10 = e1 - e0, e20 = e2 - e0;
    const double E0 = expNeg(-e0), w = expNeg(-e20);
    const double eps = (e10 - 2.0 * e20) - tl.copyRho;
    const double E2 = E0 * w, E1 = E2 * (w * (tl.copyK + tl.copyK * eps));
    t0 = tl.w2[0] * E0;
    t1 = tl.w2[1] * E1;
    t2 = tl.w2[2] * E2;
}

// One point's tails, term by term in order (each w2·expNeg(−e) where present; the scaled copies' by
// copiesAt where all three are present and within range).
inline double tailsAt(const powdertofgauss::Tails& tl, double dk)
{
    double tk = 0.0;
    int first = 0;
    if (tl.copies) {
        double e[3];
        bool all = true;
        for (int i = 0; i < 3; ++i) {
            const double D = tl.sg[i] * dk;
            e[i] = (tl.r[i] / 2.0) * (tl.rs[i] - 2.0 * D);
            all = all && tl.rs[i] - D < 0.0 && -e[i] < 700.0;
        }
        if (all) {
            double t0, t1, t2;
            copiesAt(tl, e[0], e[1], e[2], t0, t1, t2);
            tk += t0;
            tk += t1;
            tk += t2;
            first = 3;
        }
    }
    for (int i = first; i < tl.count; ++i) {
        const double D = tl.sg[i] * dk;
        if (tl.rs[i] - D < 0.0) {
            const double e = (tl.r[i] / 2.0) * (tl.rs[i] - 2.0 * D);
            tk += tl.w2[i] * (-e < 700.0 ? expNeg(-e) : 0.0);
        }
    }
    return tk;
}

// The cheap test of screenRow: q + ln|fast| ≥ ln C + 17·ln 10 + margin with ln|fast| taken from below as
// ln 2·(⌊b/2¹²⌋·2⁻⁴⁰ − 1023), b the bits of a normal |fast| (the bits read as a number, b·2⁻⁵² − 1023 =
// E + m ≤ E + log₂(1 + m) = log₂|fast|). The roundings stay far inside the margin of 1e-6. It only decides
// what the full test G·C ≤ 1e-17·|fast| would decide too, so any point takes the same decision whether or
// not it was made.
constexpr double kLeastNormal = 0x1p-1022, kGreatest = 0x1.fffffffffffffp+1023;
constexpr double kLnScale = 0x1.62e42fefa39efp-1 * 0x1p-40; // ln 2·2⁻⁴⁰
constexpr double kLnBias = 1023.0 * 0x1.62e42fefa39efp-1;   // moved to the bound's side
constexpr double kTwo52 = 4503599627370496.0;
constexpr std::uint64_t kTwo52Bits = 0x4330000000000000ULL;

// ln|v| + 1023·ln 2 from below for a normal v > 0.
inline double lnBelow(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits >> 12) | kTwo52Bits;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return (x - kTwo52) * kLnScale;
}

// One point of screenRow: fast into out, and whether the Gaussian terms are needed (G, q set then).
inline bool screenAt(const powdertofgauss::Screen& c, double dk, double tk, double lk, double& out, double& g,
                     double& q)
{
    const double fast = c.withLorentz ? c.scale * (c.gauss * tk - c.lorentz * lk) : c.scale * c.gauss * tk;
    out = fast;
    q = dk * dk / (2.0 * c.sigma2);
    if (c.cheap) {
        const double absFast = std::fabs(fast);
        if (absFast >= kLeastNormal && absFast <= kGreatest && q + lnBelow(absFast) >= c.logBound + kLnBias)
            return false;
    }
    g = q < 700.0 ? expNeg(q) : 0.0;
    const double bound = c.cAbs * g;
    return !(c.sigma2 > 0.0 && bound <= 1e-17 * std::fabs(fast));
}

// Point k of screenRow, added to nd where it needs its terms.
inline void screenPoint(const powdertofgauss::Screen& c, const powdertofgauss::Tails& tl, const double* d,
                        const double* lsum, int k, double* out, powdertofgauss::Needed& nd, int& m)
{
    const double tk = tailsAt(tl, d[k]), lk = c.withLorentz ? lsum[k] : 0.0;
    if (!screenAt(c, d[k], tk, lk, out[k], nd.g[m], nd.q[m])) return;
    nd.index[m] = k;
    nd.d[m] = d[k];
    nd.tails[m] = tk;
    nd.lsum[m] = lk;
    ++m;
}

// The least and greatest of d[k … n − 1] taken into lo and hi; numbers cleared by a value that is not one.
inline void extremesFrom(const double* d, int k, int n, double& lo, double& hi, bool& numbers)
{
    for (; k < n; ++k) {
        lo = d[k] < lo ? d[k] : lo;
        hi = d[k] > hi ? d[k] : hi;
        numbers = numbers && d[k] == d[k];
    }
}

#if defined(__GNUC__)
// The profile from the tails and G times the terms' sum, as screenAt forms fast from the tails.
inline void profileAt(const powdertofgauss::Screen& c, double tk, double gk, double sk, double lk, double& gp,
                      double& value)
{
    gp = tk + gk * sk;
    value = c.withLorentz ? c.scale * (c.gauss * gp - c.lorentz * lk) : c.scale * c.gauss * gp;
}

typedef double V4d __attribute__((vector_size(32)));
typedef long long V4i __attribute__((vector_size(32)));
typedef unsigned long long V4u __attribute__((vector_size(32)));

typedef int V4si __attribute__((vector_size(16)));

// Lanes i, j, k, l of m.
#if defined(__clang__)
#define QUORVEX_TOF_SHUFFLE(m, i, j, k, l) __builtin_shufflevector(m, m, i, j, k, l)
#else
#define QUORVEX_TOF_SHUFFLE(m, i, j, k, l) __builtin_shuffle(m, V4i{i, j, k, l})
#endif

// Whether every lane of the mask m is set, and whether any is.
__attribute__((always_inline)) inline bool allSet(const V4i& m)
{
    const V4i h = m & QUORVEX_TOF_SHUFFLE(m, 2, 3, 0, 1);
    return (h[0] & h[1]) != 0;
}
__attribute__((always_inline)) inline bool anySet(const V4i& m)
{
    const V4i h = m | QUORVEX_TOF_SHUFFLE(m, 2, 3, 0, 1);
    return (h[0] | h[1]) != 0;
}
#undef QUORVEX_TOF_SHUFFLE

// expNeg on four lanes from and to memory; a lane outside [0, 700] gives a meaningless value, which the
// caller masks.
__attribute__((always_inline)) inline void expNeg4(const double* in, double* out)
{
    V4d t, r;
    std::memcpy(&t, in, sizeof t);
    powderfastexp::expNeg4(t, r);
    std::memcpy(out, &r, sizeof r);
}

QUORVEX_PROFILE_CLONES bool extremesKernel(const double* d, int n, double& lo, double& hi)
{
    V4d l = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL}, h = -l;
    V4i nan = {0, 0, 0, 0};
    int k = 0;
    for (; k + 3 < n; k += 4) {
        V4d v;
        std::memcpy(&v, d + k, sizeof v);
        l = v < l ? v : l;
        h = v > h ? v : h;
        nan |= v != v;
    }
    double a = HUGE_VAL, b = -HUGE_VAL;
    bool numbers = !(nan[0] | nan[1] | nan[2] | nan[3]);
    for (int i = 0; i < 4; ++i) {
        a = l[i] < a ? l[i] : a;
        b = h[i] > b ? h[i] : b;
    }
    extremesFrom(d, k, n, a, b, numbers);
    lo = a;
    hi = b;
    return numbers;
}

// f and |y| of four (term, point) pairs, each as factorAt forms them (half = r/2); far set where the
// correction is not small.
__attribute__((always_inline)) inline void factors4(const V4d& half, const V4d& sg, const V4d& w, const V4d& rs,
                                                    double root, const V4d& dv, const V4d& qv, V4d& ay, V4d& f,
                                                    V4i& far)
{
    const V4d zero = {0.0, 0.0, 0.0, 0.0};
    const V4d D = sg * dv;
    const V4d num = rs - D;
    const V4d y = num / root;
    const V4d e = half * (rs - 2.0 * D);
    const V4d P = y * y;
    const V4d split = 134217729.0 * y, yh = split - (split - y), yl = y - yh;
    const V4d pl = ((yh * yh - P) + 2.0 * yh * yl) + yl * yl;
    const V4d s = P - qv, back = s - P;
    const V4d err = (P - (s - back)) + (-qv - back);
    const V4d c = ((s - e) + err) + pl;
    ay = (V4d)((V4u)y & 0x7fffffffffffffffULL);
    const V4d sw = num < 0.0 ? (-e < 700.0 ? -w : zero) : w;
    f = sw * (1.0 - c);
    far |= ~((V4d)((V4u)c & 0x7fffffffffffffffULL) < kSmallCorrection);
}

QUORVEX_PROFILE_CLONES bool factorsKernel(double r, double sg, double w, double rs, double root,
                                          const double* d, const double* q, int m, double* absY,
                                          double* factor)
{
    const V4d wv = {w, w, w, w};
    V4i far = {0, 0, 0, 0};
    int j = 0;
    const V4d half = {r / 2.0, r / 2.0, r / 2.0, r / 2.0}, sgv = {sg, sg, sg, sg}, rsv = {rs, rs, rs, rs};
    for (; j + 3 < m; j += 4) {
        V4d dv, qv, ay, f;
        std::memcpy(&dv, d + j, sizeof dv);
        std::memcpy(&qv, q + j, sizeof qv);
        factors4(half, sgv, wv, rsv, root, dv, qv, ay, f, far);
        std::memcpy(absY + j, &ay, sizeof ay);
        std::memcpy(factor + j, &f, sizeof f);
    }
    bool farOff = far[0] | far[1] | far[2] | far[3];
    for (; j < m; ++j)
        farOff |=
            !(std::fabs(factorAt(r, sg, w, rs, root, d[j], q[j], absY[j], factor[j])) < kSmallCorrection);
    return farOff;
}
// Four (term, point) pairs: f·erfcx(|y|) of each, f and |y| as factorsKernel forms them; far set where the
// correction is not small.
__attribute__((always_inline)) inline void termProducts(const powdererfcx::Table& et, const V4d& half,
                                                        const V4d& sg, const V4d& w, const V4d& rs,
                                                        double root, const V4d& dv, const V4d& qv, V4d& prod,
                                                        V4i& far)
{
    V4d ay, f, ex;
    factors4(half, sg, w, rs, root, dv, qv, ay, f, far);
    powdererfcx::erfcx4(et, (const double*)&ay, (double*)&ex);
    prod = f * ex;
}

// fullKernel for N terms: for each block of four points the terms' products and their sum in the terms'
// order; the last one to three points as (term, point) pairs four at a time, so that few lanes go unused.
// False where some correction needs the exact exponential.
template <int N>
__attribute__((always_inline)) inline bool
fullLoop(const double* rate, const double* sign, const double* weight, double sigma2, double root,
         const powdertofgauss::Screen& c, const powdertofgauss::Needed& nd, int m, double* gp, double* value)
{
    const double* d = nd.d;
    const double* q = nd.q;
    const double scale = c.scale, gauss = c.gauss, lorentz = c.lorentz;
    const bool withLorentz = c.withLorentz;
    const powdererfcx::Table& et = powdererfcx::erfcxTable();
    double half[N], rs[N];
    V4d hv[N], sgv[N], wv[N], rsv[N];
    for (int i = 0; i < N; ++i) {
        half[i] = rate[i] / 2.0;
        rs[i] = rate[i] * sigma2;
        hv[i] = V4d{half[i], half[i], half[i], half[i]};
        sgv[i] = V4d{sign[i], sign[i], sign[i], sign[i]};
        wv[i] = V4d{weight[i], weight[i], weight[i], weight[i]};
        rsv[i] = V4d{rs[i], rs[i], rs[i], rs[i]};
    }
    V4i far = {0, 0, 0, 0};
    int j = 0;
    for (; j + 3 < m; j += 4) {
        V4d dv, qv, sv = {0.0, 0.0, 0.0, 0.0};
        std::memcpy(&dv, d + j, sizeof dv);
        std::memcpy(&qv, q + j, sizeof qv);
        for (int i = 0; i < N; ++i) {
            V4d prod;
            termProducts(et, hv[i], sgv[i], wv[i], rsv[i], root, dv, qv, prod, far);
            sv += prod;
        }
        // profileAt four points at a time.
        V4d tv, gv, lv;
        std::memcpy(&tv, nd.tails + j, sizeof tv);
        std::memcpy(&gv, nd.g + j, sizeof gv);
        std::memcpy(&lv, nd.lsum + j, sizeof lv);
        const V4d gpv = tv + gv * sv;
        const V4d v = withLorentz ? scale * (gauss * gpv - lorentz * lv) : scale * gauss * gpv;
        std::memcpy(gp + j, &gpv, sizeof gpv);
        std::memcpy(value + j, &v, sizeof v);
    }
    const int left = m - j;
    if (left > 0) {
        // Pair p = i·left + l: term i at point j + l; the last block padded with copies of the last pair.
        const int pairs = N * left;
        double ph[4 * N], psg[4 * N], pw[4 * N], prs[4 * N], pd[4 * N], pq[4 * N], pr[4 * N];
        int p = 0;
        for (int i = 0; i < N; ++i)
            for (int l = 0; l < left; ++l, ++p) {
                ph[p] = half[i];
                psg[p] = sign[i];
                pw[p] = weight[i];
                prs[p] = rs[i];
                pd[p] = d[j + l];
                pq[p] = q[j + l];
            }
        for (; p % 4 != 0; ++p) {
            ph[p] = ph[p - 1];
            psg[p] = psg[p - 1];
            pw[p] = pw[p - 1];
            prs[p] = prs[p - 1];
            pd[p] = pd[p - 1];
            pq[p] = pq[p - 1];
        }
        for (int p = 0; p < pairs; p += 4) {
            V4d h4, sg4, w4, rs4, d4, q4, prod;
            std::memcpy(&h4, ph + p, sizeof h4);
            std::memcpy(&sg4, psg + p, sizeof sg4);
            std::memcpy(&w4, pw + p, sizeof w4);
            std::memcpy(&rs4, prs + p, sizeof rs4);
            std::memcpy(&d4, pd + p, sizeof d4);
            std::memcpy(&q4, pq + p, sizeof q4);
            termProducts(et, h4, sg4, w4, rs4, root, d4, q4, prod, far);
            std::memcpy(pr + p, &prod, sizeof prod);
        }
        for (int l = 0; l < left; ++l) {
            double sl = 0.0;
            for (int i = 0; i < N; ++i)
                sl += pr[i * left + l];
            profileAt(c, nd.tails[j + l], nd.g[j + l], sl, nd.lsum[j + l], gp[j + l], value[j + l]);
        }
    }
    return !(far[0] | far[1] | far[2] | far[3]);
}

QUORVEX_PROFILE_CLONES bool fullKernel(const double* rate, const double* sign, const double* weight,
                                       double sigma2, double root, int lanes, const powdertofgauss::Screen& s,
                                       const powdertofgauss::Needed& nd, int m, double* gp, double* value)
{
    switch (lanes) {
    case 1:
        return fullLoop<1>(rate, sign, weight, sigma2, root, s, nd, m, gp, value);
    case 2:
        return fullLoop<2>(rate, sign, weight, sigma2, root, s, nd, m, gp, value);
    case 3:
        return fullLoop<3>(rate, sign, weight, sigma2, root, s, nd, m, gp, value);
    case 4:
        return fullLoop<4>(rate, sign, weight, sigma2, root, s, nd, m, gp, value);
    default:
        return false;
    }
}

// The vector part of screenKernel for N terms with tails (their constants kept in registers); returns
// where it stopped, the points left to the one-point form.
template <int N, bool All = false, bool Copies = false>
__attribute__((always_inline)) inline int
screenLoop(const powdertofgauss::Screen& c, const powdertofgauss::Tails& tl, const double* d,
           const double* lsum, int n, double* out, powdertofgauss::Needed& nd, int& m)
{
    static_assert(!Copies || N >= 3, "three scaled copies");
    const double copyRho = tl.copyRho, copyK = tl.copyK;
    int k = 0;
    // The row's constants held apart from the arrays written (which might alias them otherwise).
    const double twoS = 2.0 * c.sigma2, scale = c.scale, gauss = c.gauss, lorentz = c.lorentz;
    const double cheapBound = c.logBound + kLnBias, cAbs = c.cAbs;
    const bool withLorentz = c.withLorentz, cheap = c.cheap, width = c.sigma2 > 0.0;
    const V4d zero = {0.0, 0.0, 0.0, 0.0};
    double sg[N > 0 ? N : 1], half[N > 0 ? N : 1], rs[N > 0 ? N : 1], w2[N > 0 ? N : 1];
    for (int i = 0; i < N; ++i) {
        sg[i] = tl.sg[i];
        half[i] = tl.r[i] / 2.0;
        rs[i] = tl.rs[i];
        w2[i] = tl.w2[i];
    }
    for (; k + 3 < n; k += 4) {
        V4d dv, tv = zero, lv = zero;
        std::memcpy(&dv, d + k, sizeof dv);
        int first = 0;
        if (Copies) {
            // copiesAt four points at a time; where not all three tails are present and within range (only
            // in rows not wholly so), each term's own.
            V4d e[3], ex[3];
            V4i use[3];
            for (int i = 0; i < 3; ++i) {
                const V4d D = dv * sg[i];
                e[i] = half[i] * (rs[i] - 2.0 * D);
                if (!All) use[i] = (rs[i] - D < 0.0) & (-e[i] < 700.0);
            }
            const V4d e10 = e[1] - e[0], e20 = e[2] - e[0];
            // expNeg's own clamp to [0, 700] for w (its argument is at most −e₂).
            V4d wa = -e20;
            wa = 700.0 < wa ? V4d{700.0, 700.0, 700.0, 700.0} : wa;
            wa = wa < 0.0 ? zero : wa;
            V4d E0, w;
            V4d a0 = -e[0];
            if (!All) a0 = use[0] ? a0 : zero;
            expNeg4((const double*)&a0, (double*)&E0);
            expNeg4((const double*)&wa, (double*)&w);
            const V4d eps = (e10 - 2.0 * e20) - copyRho;
            const V4d E2 = E0 * w, E1 = E2 * (w * (copyK + copyK * eps));
            if (All) {
                ex[0] = E0;
                ex[1] = E1;
                ex[2] = E2;
            } else {
                const V4i all = use[0] & use[1] & use[2];
                ex[0] = (V4d)((V4i)E0 & use[0]);
                for (int i = 1; i < 3; ++i) {
                    V4d own;
                    const V4d a = use[i] ? -e[i] : zero;
                    expNeg4((const double*)&a, (double*)&own);
                    own = (V4d)((V4i)own & use[i]);
                    ex[i] = all ? (i == 1 ? E1 : E2) : own;
                }
            }
            for (int i = 0; i < 3; ++i)
                tv += w2[i] * ex[i];
            first = 3;
        }
        for (int i = first; i < N; ++i) {
            const V4d D = dv * sg[i];
            const V4d e = half[i] * (rs[i] - 2.0 * D);
            const V4d arg = -e;
            V4d ex;
            if (All) {
                expNeg4((const double*)&arg, (double*)&ex);
                tv += w2[i] * ex;
            } else {
                const V4i use = (rs[i] - D < 0.0) & (arg < 700.0);
                const V4d a = use ? arg : zero;
                expNeg4((const double*)&a, (double*)&ex);
                tv += w2[i] * (V4d)((V4i)ex & use);
            }
        }
        if (withLorentz) std::memcpy(&lv, lsum + k, sizeof lv);
        const V4d fast = withLorentz ? scale * (gauss * tv - lorentz * lv) : scale * gauss * tv;
        std::memcpy(out + k, &fast, sizeof fast);
        const V4d qv = dv * dv / twoS;
        const V4d absFast = (V4d)((V4u)fast & 0x7fffffffffffffffULL);
        V4i done = {0, 0, 0, 0};
        if (cheap) {
            // lnBelow of four lanes: the bits of |fast| shifted under those of 2⁵².
            const V4d x = (V4d)(((V4u)absFast >> 12) | kTwo52Bits) - kTwo52;
            done = (absFast >= kLeastNormal) & (absFast <= kGreatest) & (qv + (x * kLnScale) >= cheapBound);
            if (allSet(done)) continue;
        }
        const V4i inRange = qv < 700.0;
        // expNeg's own clamp to [0, 700] (q < 0 only for σ² < 0).
        const V4d arg = inRange ? (qv < 0.0 ? zero : qv) : zero;
        V4d gv;
        expNeg4((const double*)&arg, (double*)&gv);
        gv = (V4d)((V4i)gv & inRange);
        if (width) done |= cAbs * gv <= 1e-17 * absFast;
        if (!anySet(done)) {
            // All four points need their terms (most blocks near the peak).
            const V4si idx = V4si{k, k, k, k} + V4si{0, 1, 2, 3};
            std::memcpy(nd.index + m, &idx, sizeof idx);
            std::memcpy(nd.g + m, &gv, sizeof gv);
            std::memcpy(nd.q + m, &qv, sizeof qv);
            std::memcpy(nd.d + m, &dv, sizeof dv);
            std::memcpy(nd.tails + m, &tv, sizeof tv);
            std::memcpy(nd.lsum + m, &lv, sizeof lv);
            m += 4;
            continue;
        }
        for (unsigned left = ~unsigned((done[0] & 1) | (done[1] & 2) | (done[2] & 4) | (done[3] & 8)) & 15u;
             left; left &= left - 1) {
            const int l = __builtin_ctz(left);
            nd.index[m] = k + l;
            nd.g[m] = gv[l];
            nd.q[m] = qv[l];
            nd.d[m] = dv[l];
            nd.tails[m] = tv[l];
            nd.lsum[m] = lv[l];
            ++m;
        }
    }
    return k;
}

// screenLoop for N tails, every point's tails present or not, the scaled copies' form where N ≥ 3 allows it.
template <int N>
__attribute__((always_inline)) inline int
screenFor(const powdertofgauss::Screen& c, const powdertofgauss::Tails& tl, const double* d,
          const double* lsum, int n, double* out, powdertofgauss::Needed& nd, int& m)
{
    if constexpr (N == 0) {
        return screenLoop<0>(c, tl, d, lsum, n, out, nd, m);
    } else {
        if constexpr (N >= 3) {
            if (tl.copies)
                return tl.everywhere ? screenLoop<N, true, true>(c, tl, d, lsum, n, out, nd, m)
                                     : screenLoop<N, false, true>(c, tl, d, lsum, n, out, nd, m);
        }
        return tl.everywhere ? screenLoop<N, true>(c, tl, d, lsum, n, out, nd, m)
                             : screenLoop<N>(c, tl, d, lsum, n, out, nd, m);
    }
}

QUORVEX_PROFILE_CLONES int screenKernel(const powdertofgauss::Screen& c, const powdertofgauss::Tails& tl,
                                        const double* d, const double* lsum, int n, double* out,
                                        powdertofgauss::Needed& nd)
{
    int m = 0;
    int k = tl.count == 0   ? screenFor<0>(c, tl, d, lsum, n, out, nd, m)
            : tl.count == 1 ? screenFor<1>(c, tl, d, lsum, n, out, nd, m)
            : tl.count == 2 ? screenFor<2>(c, tl, d, lsum, n, out, nd, m)
            : tl.count == 3 ? screenFor<3>(c, tl, d, lsum, n, out, nd, m)
                            : screenFor<4>(c, tl, d, lsum, n, out, nd, m);
    for (; k < n; ++k)
        screenPoint(c, tl, d, lsum, k, out, nd, m);
    return m;
}
#else
bool fullKernel(const double*, const double*, const double*, double, double, int,
                const powdertofgauss::Screen&, const powdertofgauss::Needed&, int, double*, double*)
{
    return false;
}

bool extremesKernel(const double* d, int n, double& lo, double& hi)
{
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    bool numbers = true;
    extremesFrom(d, 0, n, lo, hi, numbers);
    return numbers;
}

bool factorsKernel(double r, double sg, double w, double rs, double root, const double* d, const double* q,
                   int m, double* absY, double* factor)
{
    bool farOff = false;
    for (int j = 0; j < m; ++j)
        farOff |=
            !(std::fabs(factorAt(r, sg, w, rs, root, d[j], q[j], absY[j], factor[j])) < kSmallCorrection);
    return farOff;
}
int screenKernel(const powdertofgauss::Screen& c, const powdertofgauss::Tails& tl, const double* d,
                 const double* lsum, int n, double* out, powdertofgauss::Needed& nd)
{
    int m = 0;
    for (int k = 0; k < n; ++k)
        screenPoint(c, tl, d, lsum, k, out, nd, m);
    return m;
}
#endif
} // namespace

namespace powdertofgauss {

bool rowExtremes(const double* d, int n, double& lo, double& hi)
{
    return extremesKernel(d, n, lo, hi);
}

int screenRow(const Screen& s, const Tails& tl, const double* d, const double* lsum, int n, double* out,
              Needed& nd)
{
    return screenKernel(s, tl, d, lsum, n, out, nd);
}

bool fullRow(const double* rate, const double* sign, const double* weight, double sigma2, double root,
             int lanes, const Screen& s, const Needed& nd, int m, double* gp, double* value)
{
    return m > 0 && fullKernel(rate, sign, weight, sigma2, root, lanes, s, nd, m, gp, value);
}

void termFactors(double r, double sg, double w, double rs, double root, const double* d, const double* q,
                 int m, double* absY, double* factor)
{
    if (!factorsKernel(r, sg, w, rs, root, d, q, m, absY, factor)) return;
    // Where the roundings are far from small (|y| beyond 10³ or so) the correction is taken exactly.
    for (int j = 0; j < m; ++j) {
        double ay, f;
        const double c = factorAt(r, sg, w, rs, root, d[j], q[j], ay, f);
        if (!(std::fabs(c) < kSmallCorrection)) {
            const double D = sg * d[j];
            const double e = (r / 2.0) * (rs - 2.0 * D);
            factor[j] = (rs - D < 0.0 ? (-e < 700.0 ? -w : 0.0) : w) * std::exp(-c);
        }
    }
}

} // namespace powdertofgauss
