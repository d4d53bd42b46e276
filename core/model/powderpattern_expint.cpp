// The scaled exponential integral e^z·E1(z) of the time-of-flight profiles.
//
// Three evaluations, chosen by where z lies (upper half plane; the lower one by conjugation):
// - near the real axis (the profiles' arguments mostly lie there), a Taylor polynomial about the nearest
//   of a row of real centres, from a table built once;
// - far from the origin, the even continued fraction at a fixed depth;
// - elsewhere (small |z|, or moderate |z| well off the real axis), the power series or the continued
//   fraction run to convergence.
// Along a row of points at one imaginary part (expIntImagRow): points with b ≤ 0.35·|a|, 1/16 ≤ |a| < 40, take
// sin b·F(a) plus a series in 1/a whose coefficients are common to the row, F(a) a real Taylor polynomial;
// points within 3/4 of the origin the entire series of e^z·E1(z); points well off the axis Taylor polynomials
// about centres off it; from |a| = 40 on an asymptotic series with the row's coefficients.

#include "hkl_constants.h"
#include "powderpattern.h"
#include "powderpattern_fastexp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {
using hklconst::pi;

constexpr double kEuler = 0.5772156649015328;

// 1/w by one real division; std::complex's division guards against overflow that the arguments here
// (moduli between 1e-150 and 1e150) never reach, and it is taken when they do.
inline std::complex<double> reciprocal(std::complex<double> w)
{
    const double n = w.real() * w.real() + w.imag() * w.imag();
    if (n > 1e-300 && n < 1e300) return {w.real() / n, -w.imag() / n};
    return 1.0 / w;
}

// Power series (|z| up to 20) or continued fraction run until it converges: the general evaluation,
// used where neither the table nor the fixed-depth fraction applies.
std::complex<double> seriesOrFraction(std::complex<double> z)
{
    const double a = z.real(), bim = z.imag();
    const double mod = std::sqrt(a * a + bim * bim);
    if (mod <= 10.0 || (a <= 0.0 && mod < 20.0)) {
        // Σ (−z)^n/((n + 1)·(n + 1)!) until a term falls to 1e-15 of the sum (compared squared); the ratio
        // of successive terms is −z·n/(n + 1)².
        static const auto ratios = [] {
            std::array<double, 150> r{};
            for (int n = 1; n < 150; ++n)
                r[std::size_t(n)] = -double(n) / (double(n + 1) * double(n + 1));
            return r;
        }();
        std::complex<double> t(1.0, 0.0), S(1.0, 0.0);
        for (int n = 1; n <= 149; ++n) {
            t = (z * t) * ratios[std::size_t(n)];
            S += t;
            if (std::norm(t) <= 1e-30 * std::norm(S)) break;
        }
        return std::exp(z) * (-kEuler - std::log(z) + z * S);
    }
    // Continued fraction e^z·E1(z) = 1/(z + 1/(1 + 1/(z + 2/(1 + 2/(z + …))))) in its even form
    // 1/(z + 1 − 1²/(z + 3 − 2²/(z + 5 − …))), evaluated forward (modified Lentz) until a level changes
    // nothing, at most 120 levels.
    std::complex<double> bk = z + 1.0;
    std::complex<double> d = reciprocal(bk);
    std::complex<double> c = bk;
    std::complex<double> r = d;
    for (int n = 1; n <= 120; ++n) {
        const double an = -double(n) * double(n);
        bk += 2.0;
        d = reciprocal(an * d + bk);
        c = n == 1 ? bk : bk + an * reciprocal(c);
        const std::complex<double> step = c * d;
        r *= step;
        if (std::norm(step - 1.0) < 1e-31) break;
    }
    if (a <= 0.0 && std::fabs(bim) <= 1e-9) return r - std::complex<double>(0.0, pi) * std::exp(z);
    return r;
}

// The even continued fraction to depth n (partial numerators up to n²), through the forward recurrence of
// its convergents A/B: multiplications only, one division at the end. Far from the origin ten levels give
// full double precision (|z| ≥ 40 anywhere, |z| ≥ 20 on the right), twenty on the right from |z| = 10.
inline std::complex<double> fixedFraction(std::complex<double> z, int n)
{
    // A_1 = 1, B_1 = z + 1; A_k = b_k·A_{k−1} − (k − 1)²·A_{k−2} with b_k = z + 2k − 1.
    double ar0 = 0.0, ai0 = 0.0, ar1 = 1.0, ai1 = 0.0;                 // A_{k−2}, A_{k−1}
    double br0 = 1.0, bi0 = 0.0, br1 = z.real() + 1.0, bi1 = z.imag(); // B_{k−2}, B_{k−1}
    const double zi = z.imag();
    for (int k = 2; k <= n + 1; ++k) {
        const double zr = z.real() + double(2 * k - 1), m = double(k - 1) * double(k - 1);
        const double ar = zr * ar1 - zi * ai1 - m * ar0, ai = zr * ai1 + zi * ar1 - m * ai0;
        const double br = zr * br1 - zi * bi1 - m * br0, bi = zr * bi1 + zi * br1 - m * bi0;
        ar0 = ar1;
        ai0 = ai1;
        ar1 = ar;
        ai1 = ai;
        br0 = br1;
        bi0 = bi1;
        br1 = br;
        bi1 = bi;
    }
    const double nb = br1 * br1 + bi1 * bi1;
    return {(ar1 * br1 + ai1 * bi1) / nb, (ai1 * br1 - ar1 * bi1) / nb};
}

// Taylor polynomials about real centres a0: every 1/16 within 8 of the origin, every 1/4 out to 100. Since F
// = e^z·E1(z) obeys F' = F − 1/z, F^(k)(a0) = F^(k−1)(a0) − (−1)^(k−1)·(k − 1)!/a0^k: real coefficients c_k =
// F^(k)(a0)/k! from the real part of F(a0), plus, left of the origin, the imaginary part −π·e^a0 shared by
// every derivative, which contributes −π·e^a0·e^h. A point a + ib is expanded about the nearest centre with h
// = (a − a0) + ib; the terms fall as ρ^k with ρ = |h|/|a0| (the distance to the branch point at 0), and the
// polynomial is used for ρ ≤ 0.4 with as many terms as ρ needs.
constexpr double kCentreFirst = -100.0, kCentreStep = 0.25;
constexpr int kCoarse = 801;
constexpr double kFineFirst = -8.0, kFineStep = 1.0 / 16.0;
constexpr int kFine = 257;
constexpr int kCentres = kCoarse + kFine;

inline double centreOf(int j)
{
    return j < kCoarse ? kCentreFirst + kCentreStep * j : kFineFirst + kFineStep * (j - kCoarse);
}
constexpr int kMaxTerms = 42;
constexpr int kStored = kMaxTerms + 2; // c_0 … c_43: the even and odd halves have equal length

// Terms for ρ² up to each bound: ρ^K/K below 1e-16.
constexpr int kBands = 11;
constexpr double kRhoSquared[kBands] = {0.01 * 0.01, 0.02 * 0.02, 0.03 * 0.03, 0.05 * 0.05,
                                        0.1 * 0.1,   0.15 * 0.15, 0.2 * 0.2,   0.25 * 0.25,
                                        0.3 * 0.3,   0.35 * 0.35, 0.4 * 0.4};
constexpr int kTermsFor[kBands] = {8, 9, 10, 12, 16, 20, 24, 28, 32, 37, 42};
// The terms looked up by ρ² in bins of 1e-4, each bin taking the band of its upper end (never fewer terms
// than its points need).
constexpr double kBinsPerRhoSquared = 1e4;
constexpr int kBins = 1601;

struct CentreTable
{
    std::vector<double> coefficients; // kStored per centre, c_0 first
    std::vector<double> stokes;       // −π·e^a0 left of the origin, 0 right of it
    std::vector<double> inverseSquares; // 1/a0² (0 at the origin)
    std::vector<int> terms;             // kBins
};

// e^a·E1(a) for real a ≠ 0 (the real part on the negative axis), in long double: the series on the
// left (positive terms, no cancellation) and up to 2 on the right, the continued fraction beyond.
long double realScaled(long double a)
{
    const long double euler = 0.57721566490153286060651209008240243L;
    if (a < 0.0L) {
        const long double x = -a;
        long double term = 1.0L, sum = 0.0L;
        for (int n = 1; n < 400; ++n) {
            term *= x / n;
            sum += term / n;
            if (n > x && term / n < 1e-22L * sum) break;
        }
        return -std::exp(a) * (euler + std::log(x) + sum);
    }
    if (a <= 2.0L) {
        long double term = 1.0L, sum = 0.0L;
        for (int n = 1; n < 200; ++n) {
            term *= -a / n;
            sum -= term / n;
            if (std::fabs(term) < 1e-24L) break;
        }
        return std::exp(a) * (-euler - std::log(a) + sum);
    }
    // From depth 40 + 240/a: at least twice the depth after which the value no longer changes in long double
    // (75 at a = 2.06, 26 at 8, 6 at 100).
    long double w = 0.0L;
    for (int k = 40 + int(240.0L / a); k >= 1; --k)
        w = (long double)k * k / (a + 2.0L * k + 1.0L - w);
    return 1.0L / (a + 1.0L - w);
}

const CentreTable& centreTable()
{
    static const CentreTable table = [] {
        CentreTable t;
        t.coefficients.assign(std::size_t(kCentres) * kStored, 0.0);
        t.stokes.assign(std::size_t(kCentres), 0.0);
        t.inverseSquares.assign(std::size_t(kCentres), 0.0);
        t.terms.assign(std::size_t(kBins), kTermsFor[kBands - 1]);
        for (int i = 0; i < kBins; ++i) {
            const double upperEnd = (i + 1) / kBinsPerRhoSquared;
            for (int band = 0; band < kBands; ++band)
                if (upperEnd <= kRhoSquared[band]) {
                    t.terms[std::size_t(i)] = kTermsFor[band];
                    break;
                }
        }
        for (int j = 0; j < kCentres; ++j) {
            const long double a0 = centreOf(j);
            if (a0 == 0.0L) continue; // never used: ρ is infinite there
            t.inverseSquares[std::size_t(j)] = double(1.0L / (a0 * a0));
            double* c = t.coefficients.data() + std::size_t(j) * kStored;
            long double ck = realScaled(a0), inv = 1.0L;
            c[0] = double(ck);
            for (int k = 1; k < kStored; ++k) {
                inv /= a0; // a0^−k
                ck = ck / k - ((k % 2) ? inv : -inv) / k;
                c[k] = double(ck);
            }
            // Left of −44 the imaginary part e^a0·π stays below 1e-16 of |F| ≥ 1/|a0| over the whole step.
            if (a0 < 0.0L && a0 > -44.0L)
                t.stokes[std::size_t(j)] = double(-3.14159265358979323846264338327950288L * std::exp(a0));
        }
        return t;
    }();
    return table;
}

const std::array<double, kStored>& inverseFactorials()
{
    static const auto f = [] {
        std::array<double, kStored> v{};
        long double x = 1.0L;
        for (int k = 0; k < kStored; ++k) {
            if (k > 0) x /= k;
            v[std::size_t(k)] = double(x);
        }
        return v;
    }();
    return f;
}

// The coefficients carry the long-double rounding of the recurrence, amplified in the sum by up to e^|h|:
// |h| ≤ 6 keeps that below 2e-17.
constexpr double kMaxStepSquared = 36.0;

// The centre for a + ib (b ≥ 0) and the number of Taylor terms it needs; false where the table does not
// serve (beyond ±100, ρ above 0.4 or |h| above 6).
inline bool findCentre(const CentreTable& table, double a, double b, int& j, double& h, int& terms)
{
    if (std::fabs(a) < 8.0 - kFineStep / 2.0) {
        j = kCoarse + int((a - kFineFirst) / kFineStep + 0.5);
    } else {
        const double u = (a - kCentreFirst) / kCentreStep + 0.5;
        if (!(u >= 0.0 && u < double(kCoarse))) return false;
        j = int(u);
    }
    const double a0 = centreOf(j);
    h = a - a0;
    const double h2 = h * h + b * b, a02 = a0 * a0;
    // ρ² = h2/a0², compared as products.
    if (!(h2 <= kRhoSquared[kBands - 1] * a02 && h2 <= kMaxStepSquared)) return false;
    const int bin = std::min(kBins - 1, int(h2 * table.inverseSquares[std::size_t(j)] * kBinsPerRhoSquared));
    terms = table.terms[std::size_t(bin)];
    return true;
}

// The upper half plane, b ≥ 0 (b = 0 on the negative axis is its limit from above).
std::complex<double> upper(double a, double b)
{
    const double mod2 = a * a + b * b;
    if (!(mod2 > 1e-24)) {
        if (mod2 <= 1e-24) return {1e300, 0.0};
        return {a + b, a + b}; // not a number
    }
    // From |z| = 1e16 on F = 1/z to rounding (the next term is 1/z of it, the Stokes term below e^-1e16);
    // the library's complex division keeps it finite where |z|² overflows and the fraction would not.
    if (mod2 >= 1e32) return 1.0 / std::complex<double>(a, b);
    int j, K;
    double hr;
    const CentreTable& t = centreTable();
    if (findCentre(t, a, b, j, hr, K)) {
        const double* c = t.coefficients.data() + std::size_t(j) * kStored;
        double pr = c[K], pi_ = 0.0;
        for (int k = K - 1; k >= 0; --k) {
            const double nr = pr * hr - pi_ * b + c[k];
            pi_ = pr * b + pi_ * hr;
            pr = nr;
        }
        const double s = t.stokes[std::size_t(j)];
        if (s != 0.0) {
            // e^h by its Taylor polynomial, to the same number of terms (its terms fall faster).
            const std::array<double, kStored>& inv = inverseFactorials();
            double qr = inv[std::size_t(K)], qi = 0.0;
            for (int k = K - 1; k >= 0; --k) {
                const double nr = qr * hr - qi * b + inv[std::size_t(k)];
                qi = qr * b + qi * hr;
                qr = nr;
            }
            pr -= s * qi;
            pi_ += s * qr;
        }
        return {pr, pi_};
    }
    // Depths of the fraction for full precision, found against 30-digit values: they grow towards the
    // origin and towards the negative real axis (near which the table serves instead).
    const std::complex<double> z(a, b);
    if (mod2 >= 1600.0) return fixedFraction(z, 10);
    if (a >= 0.0) {
        if (mod2 >= 400.0) return fixedFraction(z, 10);
        if (mod2 >= 100.0) return fixedFraction(z, 20);
        if (mod2 >= 36.0) return fixedFraction(z, 30);
        if (mod2 >= 16.0) return fixedFraction(z, 40);
        if (mod2 >= 9.0) return fixedFraction(z, 60);
        return seriesOrFraction(z);
    }
    if (mod2 >= 400.0) return fixedFraction(z, b >= 0.5095 * -a ? 30 : 60); // within 0.85π of the axis
    if (mod2 >= 100.0 && b >= -a) return fixedFraction(z, 40);              // within 0.75π
    if (mod2 >= 36.0 && b >= 3.0777 * -a) return fixedFraction(z, 40);      // within 0.6π
    return seriesOrFraction(z);
}

// Imaginary parts of up to four Taylor polynomials (coefficients coef[t][0 … 2M + 1], M per pair of lanes) at
// h = hr + i·hi and, with Q, the real parts of e^h, for V pairs of lanes. Each polynomial is split into its
// even and odd halves, p(h) = E(w) + h·O(w) with w = h², so that four short recurrences run side by side
// instead of one long one; each half is evaluated in the second-order (Goertzel) form for real coefficients
// at complex w: with r = 2·Re w, s = |w|², g_m = c_m + r·g_(m+1) − s·g_(m+2) gives E(w) = g_0 − Re w·g_1 +
// i·Im w·g_1.
template <int V, bool Q>
inline void evenOdd(const double* const coef[4], const double hr[4], const double hi[4], const int M[2],
                    double imP[4], double reExp[4])
{
    const double* f = inverseFactorials().data();
    double wr[4], wi[4], r[4], s[4];
    for (int t = 0; t < 2 * V; ++t) {
        wr[t] = hr[t] * hr[t] - hi[t] * hi[t];
        wi[t] = 2.0 * hr[t] * hi[t];
        r[t] = 2.0 * wr[t];
        s[t] = wr[t] * wr[t] + wi[t] * wi[t];
    }
    double e1[4], o0[4], o1[4], qe0[4], qe1[4], qo0[4], qo1[4];
#if defined(__GNUC__)
    typedef double V2d __attribute__((vector_size(16)));
    for (int v = 0; v < V; ++v) {
        const int t0 = 2 * v, t1 = 2 * v + 1;
        const double* c0 = coef[t0];
        const double* c1 = coef[t1];
        const V2d rv = {r[t0], r[t1]}, sv = {s[t0], s[t1]};
        V2d ea = {0.0, 0.0}, eb = ea, oa = ea, ob = ea, qea = ea, qeb = ea, qoa = ea, qob = ea;
        for (int m = M[v]; m >= 1; --m) {
            const V2d ce = {c0[2 * m], c1[2 * m]}, co = {c0[2 * m + 1], c1[2 * m + 1]};
            const V2d ge = (ce - sv * eb) + rv * ea;
            eb = ea;
            ea = ge;
            const V2d go = (co - sv * ob) + rv * oa;
            ob = oa;
            oa = go;
            if (Q) {
                const V2d qe = (f[2 * m] - sv * qeb) + rv * qea;
                qeb = qea;
                qea = qe;
                const V2d qo = (f[2 * m + 1] - sv * qob) + rv * qoa;
                qob = qoa;
                qoa = qo;
            }
        }
        const V2d one = {c0[1], c1[1]};
        const V2d oz = (one - sv * ob) + rv * oa;
        const V2d qoz = (1.0 - sv * qob) + rv * qoa;
        const V2d qez = (1.0 - sv * qeb) + rv * qea;
        for (int l = 0; l < 2; ++l) {
            e1[t0 + l] = ea[l];
            o1[t0 + l] = oa[l];
            o0[t0 + l] = oz[l];
            qe1[t0 + l] = qea[l];
            qe0[t0 + l] = qez[l];
            qo1[t0 + l] = qoa[l];
            qo0[t0 + l] = qoz[l];
        }
    }
#else
    for (int t = 0; t < 2 * V; ++t) {
        const double* c = coef[t];
        double ea = 0, eb = 0, oa = 0, ob = 0, qea = 0, qeb = 0, qoa = 0, qob = 0;
        for (int m = M[t / 2]; m >= 1; --m) {
            const double ge = (c[2 * m] - s[t] * eb) + r[t] * ea;
            eb = ea;
            ea = ge;
            const double go = (c[2 * m + 1] - s[t] * ob) + r[t] * oa;
            ob = oa;
            oa = go;
            if (Q) {
                const double qe = (f[2 * m] - s[t] * qeb) + r[t] * qea;
                qeb = qea;
                qea = qe;
                const double qo = (f[2 * m + 1] - s[t] * qob) + r[t] * qoa;
                qob = qoa;
                qoa = qo;
            }
        }
        e1[t] = ea;
        o1[t] = oa;
        o0[t] = (c[1] - s[t] * ob) + r[t] * oa;
        qe1[t] = qea;
        qe0[t] = (1.0 - s[t] * qeb) + r[t] * qea;
        qo1[t] = qoa;
        qo0[t] = (1.0 - s[t] * qob) + r[t] * qoa;
    }
#endif
    for (int t = 0; t < 2 * V; ++t) {
        // Im p = Im E + Re h·Im O + Im h·Re O; Re e^h = Re E_q + Re h·Re O_q − Im h·Im O_q.
        const double reO = o0[t] - wr[t] * o1[t], imO = wi[t] * o1[t];
        imP[t] = wi[t] * e1[t] + hr[t] * imO + hi[t] * reO;
        if (Q) {
            const double reQo = qo0[t] - wr[t] * qo1[t], imQo = wi[t] * qo1[t];
            reExp[t] = (qe0[t] - wr[t] * qe1[t]) + hr[t] * reQo - hi[t] * imQo;
        }
    }
}
} // namespace

std::complex<double> PowderPattern::expIntContFract(std::complex<double> z)
{
    // F(z̄) is the conjugate of F(z) off the negative real axis; on it F is taken from above.
    if (z.imag() < 0.0) return std::conj(upper(z.real(), -z.imag()));
    return upper(z.real(), z.imag());
}

void PowderPattern::expIntImag(const double* re, const double* im, int n, double* out)
{
    // The points the table serves run through their Taylor polynomials side by side (evenOdd), in pairs of
    // lanes; each pair takes the larger number of terms of its two (more terms only add digits below the
    // rounding). The others are evaluated one by one.
    const CentreTable& table = centreTable();
    const double* coef[4];
    double hr[4], hi[4], stokes[4], sign[4];
    int lane[4], taylor = 0;
    int need[4];
    for (int i = 0; i < n && i < 4; ++i) {
        const double a = re[i], b = std::fabs(im[i]);
        sign[i] = im[i] < 0.0 ? -1.0 : 1.0;
        int j, K;
        double h;
        if (a * a + b * b > 1e-24 && findCentre(table, a, b, j, h, K)) {
            // Kept in descending order of terms, so that each pair of lanes runs about as long as it needs.
            int t = taylor++;
            for (; t > 0 && need[t - 1] < K; --t) {
                need[t] = need[t - 1];
                coef[t] = coef[t - 1];
                stokes[t] = stokes[t - 1];
                hr[t] = hr[t - 1];
                hi[t] = hi[t - 1];
                lane[t] = lane[t - 1];
            }
            need[t] = K;
            coef[t] = table.coefficients.data() + std::size_t(j) * kStored;
            stokes[t] = table.stokes[std::size_t(j)];
            hr[t] = h;
            hi[t] = b;
            lane[t] = i;
            continue;
        }
        out[i] = expIntContFract({re[i], im[i]}).imag();
    }
    if (taylor == 0) return;
    static const double zeros[kStored] = {};
    bool anyStokes = false;
    for (int t = 0; t < 4; ++t) {
        if (t >= taylor) {
            coef[t] = zeros;
            hr[t] = hi[t] = stokes[t] = 0.0;
        }
        anyStokes = anyStokes || stokes[t] != 0.0;
    }
    // Terms c_0 … c_(2M+1) for each pair of lanes, at least as many as either needs.
    const int M[2] = {need[0] / 2, taylor > 2 ? need[2] / 2 : 0};
    double imP[4], reExp[4] = {};
    const bool two = taylor > 2;
    if (anyStokes)
        two ? evenOdd<2, true>(coef, hr, hi, M, imP, reExp) : evenOdd<1, true>(coef, hr, hi, M, imP, reExp);
    else
        two ? evenOdd<2, false>(coef, hr, hi, M, imP, reExp) : evenOdd<1, false>(coef, hr, hi, M, imP, reExp);
    for (int t = 0; t < taylor; ++t)
        out[lane[t]] = sign[lane[t]] * (imP[t] + stokes[t] * reExp[t]);
}

namespace {
// Centres off the real axis, for rows whose imaginary part keeps the real centres' ρ above 0.4 (the profiles'
// back-to-back α term has b ≈ 2–5): z0 = a0 + i·b0 on a grid of 1/4 for |a0| ≤ 16 and 1/4 ≤ b0 ≤ 6. F is
// analytic in the disc |h| < |z0| around such a centre as far as points of the upper half plane go (the path
// from z0 never meets the cut), so no Stokes term enters; complex coefficients c_k = F^(k)(z0)/k! by the same
// recurrence as on the axis, from F(z0) in long double (the series left of the imaginary axis and within 6
// of the origin, where its terms cancel by at most e^6; the continued fraction elsewhere).
constexpr double kOffStep = 0.25, kOffFirst = -16.0;
constexpr int kOffColumns = 129; // a0 = −16 … 16
constexpr int kOffLevels = 24;   // b0 = 1/4 … 6

struct OffAxisTable
{
    std::vector<double> re, im; // kStored per centre, c_0 first; centre (level − 1)·kOffColumns + column
};

std::complex<long double> scaledLong(std::complex<long double> z)
{
    const long double euler = 0.57721566490153286060651209008240243L;
    if (z.real() <= 0.0L || std::abs(z) <= 6.0L) {
        // E1(z) = −γ − log z − Σ (−z)^n/(n·n!)
        std::complex<long double> term(1.0L, 0.0L), sum(0.0L, 0.0L);
        const long double past = 2.0L * std::abs(z);
        for (int n = 1; n < 400; ++n) {
            term *= -z / (long double)n;
            const std::complex<long double> add = term / (long double)n;
            sum += add;
            if (n > past && std::norm(add) < 1e-48L * std::norm(sum)) break;
        }
        return std::exp(z) * (-euler - std::log(z) - sum);
    }
    // Backward, each level's quotient by one real division (the moduli stay far from overflow here).
    auto over = [](long double num, std::complex<long double> d) {
        const long double n2 = d.real() * d.real() + d.imag() * d.imag();
        return std::complex<long double>(num * d.real() / n2, -num * d.imag() / n2);
    };
    // From depth 20 + 600/|z|: at the table's centres at least twice the depth after which the value no
    // longer changes in long double.
    std::complex<long double> w(0.0L, 0.0L);
    for (int k = 20 + int(600.0L / std::abs(z)); k >= 1; --k)
        w = over((long double)k * (long double)k, z + 2.0L * k + 1.0L - w);
    return over(1.0L, z + 1.0L - w);
}

const OffAxisTable& offAxisTable()
{
    static const OffAxisTable table = [] {
        OffAxisTable t;
        const std::size_t centres = std::size_t(kOffLevels) * kOffColumns;
        t.re.assign(centres * kStored, 0.0);
        t.im.assign(centres * kStored, 0.0);
        for (int level = 1; level <= kOffLevels; ++level)
            for (int column = 0; column < kOffColumns; ++column) {
                const std::complex<long double> z0((long double)(kOffFirst + kOffStep * column),
                                                   (long double)(kOffStep * level));
                const std::size_t at = (std::size_t(level - 1) * kOffColumns + std::size_t(column)) * kStored;
                const long double n2 = z0.real() * z0.real() + z0.imag() * z0.imag();
                const std::complex<long double> r0(z0.real() / n2, -z0.imag() / n2); // 1/z0
                std::complex<long double> ck = scaledLong(z0), inv(1.0L, 0.0L);
                t.re[at] = double(ck.real());
                t.im[at] = double(ck.imag());
                for (int k = 1; k < kStored; ++k) {
                    inv *= r0; // z0^−k
                    ck = ck / (long double)k - ((k % 2) ? inv : -inv) / (long double)k;
                    t.re[at + std::size_t(k)] = double(ck.real());
                    t.im[at + std::size_t(k)] = double(ck.imag());
                }
            }
        return t;
    }();
    return table;
}

// Imaginary parts of the complex Taylor polynomials of eight points at h = hr + i·hi (one hi for all), K
// terms each.
QUORVEX_PROFILE_CLONES void offAxisKernel(const double* const re[8], const double* const im[8], const double hr[8], double hi, int K,
                   double imP[8])
{
#if defined(__GNUC__)
    typedef double V2d __attribute__((vector_size(16)));
    V2d pr[4], pi_[4], hv[4];
    const V2d iv = {hi, hi};
    for (int v = 0; v < 4; ++v) {
        pr[v] = V2d{re[2 * v][K], re[2 * v + 1][K]};
        pi_[v] = V2d{im[2 * v][K], im[2 * v + 1][K]};
        hv[v] = V2d{hr[2 * v], hr[2 * v + 1]};
    }
    for (int k = K - 1; k >= 0; --k)
        for (int v = 0; v < 4; ++v) {
            const V2d cr = {re[2 * v][k], re[2 * v + 1][k]}, ci = {im[2 * v][k], im[2 * v + 1][k]};
            const V2d nr = (pr[v] * hv[v] - pi_[v] * iv) + cr;
            pi_[v] = (pr[v] * iv + pi_[v] * hv[v]) + ci;
            pr[v] = nr;
        }
    for (int v = 0; v < 4; ++v) {
        imP[2 * v] = pi_[v][0];
        imP[2 * v + 1] = pi_[v][1];
    }
#else
    for (int t = 0; t < 8; ++t) {
        double pr = re[t][K], pi_ = im[t][K];
        for (int k = K - 1; k >= 0; --k) {
            const double nr = (pr * hr[t] - pi_ * hi) + re[t][k];
            pi_ = (pr * hi + pi_ * hr[t]) + im[t][k];
            pr = nr;
        }
        imP[t] = pi_;
    }
#endif
}
} // namespace

namespace {
// Imaginary parts of the Taylor polynomials of eight points sharing one imaginary part b, from their centres'
// coefficients (K terms each, at least as many as any of them needs). For real coefficients at h = hr + ib,
// the second-order recurrence g_m = c_m + r·g_(m+1) − s·g_(m+2) with r = 2hr, s = |h|² gives Im p(h) = b·g_1:
// two operations a term instead of a complex product, on four independent chains.
QUORVEX_PROFILE_CLONES void rowKernel(const double* const coef[8], const double hr[8], double b, int K, double imP[8])
{
    double r[8], s[8];
    for (int t = 0; t < 8; ++t) {
        r[t] = 2.0 * hr[t];
        s[t] = hr[t] * hr[t] + b * b;
    }
#if defined(__GNUC__)
    typedef double V2d __attribute__((vector_size(16)));
    V2d ga[4], gb[4], rv[4], sv[4];
    for (int v = 0; v < 4; ++v) {
        ga[v] = gb[v] = V2d{0.0, 0.0};
        rv[v] = V2d{r[2 * v], r[2 * v + 1]};
        sv[v] = V2d{s[2 * v], s[2 * v + 1]};
    }
    for (int m = K; m >= 1; --m) {
        for (int v = 0; v < 4; ++v) {
            const V2d c = {coef[2 * v][m], coef[2 * v + 1][m]};
            const V2d g = (c - sv[v] * gb[v]) + rv[v] * ga[v];
            gb[v] = ga[v];
            ga[v] = g;
        }
    }
    for (int v = 0; v < 4; ++v) {
        imP[2 * v] = b * ga[v][0];
        imP[2 * v + 1] = b * ga[v][1];
    }
#else
    for (int t = 0; t < 8; ++t) {
        double ga = 0.0, gb = 0.0;
        for (int m = K; m >= 1; --m) {
            const double g = (coef[t][m] - s[t] * gb) + r[t] * ga;
            gb = ga;
            ga = g;
        }
        imP[t] = b * ga;
    }
#endif
}
} // namespace

namespace {
// Σ_{j=1..J} c_j·u^j at eight points, in Horner's form u·(c_1 + u·(c_2 + …)): one multiply-add a term. Inlined
// into each kernel, so the kernels' AVX2 copies vectorise it too. (The vector kernels have their own; this is
// the portable form's.)
#if defined(__GNUC__)
__attribute__((always_inline, unused))
#endif
inline void inverseSeries(const double* c, int J, const double u[8], double v[8])
{
#if defined(__GNUC__)
    typedef double V2d __attribute__((vector_size(16)));
    V2d uv[4], acc[4];
    for (int w = 0; w < 4; ++w) {
        uv[w] = V2d{u[2 * w], u[2 * w + 1]};
        acc[w] = V2d{0.0, 0.0};
    }
    for (int j = J; j >= 1; --j)
        for (int w = 0; w < 4; ++w)
            acc[w] = acc[w] * uv[w] + c[j];
    for (int w = 0; w < 4; ++w) {
        acc[w] *= uv[w];
        v[2 * w] = acc[w][0];
        v[2 * w + 1] = acc[w][1];
    }
#else
    for (int t = 0; t < 8; ++t)
        v[t] = 0.0;
    for (int j = J; j >= 1; --j)
        for (int t = 0; t < 8; ++t)
            v[t] = v[t] * u[t] + c[j];
    for (int t = 0; t < 8; ++t)
        v[t] *= u[t];
#endif
}
} // namespace

namespace {
// Far from the origin, along a row at one imaginary part b ≤ 6: F(a + ib) = Σ_k (−1)^k·k!/(a + ib)^(k+1),
// re-expanded in u = 1/a, is Im F = Σ_j p_j·u^j with real p_j = (−1)^(j−1)·(j−1)!·s_j(b), s_j the sine series
// summed over the odd powers below j; left of the origin the exponentially small −π·e^a·cos b is added. The
// series is asymptotic: the terms it needs for 1e-16 of |F| (found against 40-digit values for b up to 6)
// fall from 40 at |a| = 40 to 9 at |a| = 1000. Polynomials with coefficients common to the whole row, so no
// table lookups.
constexpr double kFarReal = 40.0, kFarImag = 6.0;
constexpr int kFarTerms = 40;
constexpr int kFarBands = 15;
constexpr double kFarFrom[kFarBands] = {40, 42, 45, 48, 50, 56, 64, 72, 80, 100, 128, 200, 256, 400, 1000};
constexpr int kFarNeeds[kFarBands] = {40, 35, 28, 25, 23, 21, 18, 17, 16, 14, 13, 12, 11, 10, 9};

struct FarSeries
{
    double p[kFarTerms + 1] = {};
    void build(double b)
    {
        // Built for every reflection's rows, so in double: the partial sine sums cancel by up to e^6, which
        // reaches only the coefficients of terms far below 1e-16 of |F| at |a| ≥ 40.
        static const auto inverses = [] {
            std::array<double, kFarTerms + 1> v{};
            for (int m = 1; m <= kFarTerms; ++m)
                v[std::size_t(m)] = 1.0 / m;
            return v;
        }();
        double s = 0.0, factorial = 1.0, power = 1.0, odd = 1.0; // (j−1)!, b^(j−1)/(j−1)!
        p[1] = 0.0;
        // In pairs, m = j − 1 odd (a new term of the sine sum, p_j negative) then even, without tests.
        static_assert(kFarTerms % 2 == 0, "pairs of terms");
        for (int m = 1; m < kFarTerms; m += 2) {
            factorial *= m;
            power *= b * inverses[std::size_t(m)];
            s += odd * power;
            odd = -odd;
            p[m + 1] = -factorial * s;
            if (m + 1 == kFarTerms) break;
            factorial *= m + 1;
            power *= b * inverses[std::size_t(m + 1)];
            p[m + 2] = factorial * s;
        }
    }
};

// The series of the last few rows' imaginary parts (the profiles alternate between up to four), per thread.
template <class Series> const Series& keptSeries(double b)
{
    constexpr int kKept = 8;
    thread_local Series kept[kKept];
    thread_local double keys[kKept] = {-1, -1, -1, -1, -1, -1, -1, -1};
    thread_local int next = 0, last = 0;
    if (keys[last] == b) return kept[last]; // most often the row before's
    for (int i = 0; i < kKept; ++i)
        if (keys[i] == b) {
            last = i;
            return kept[i];
        }
    const int i = next;
    next = (next + 1) % kKept;
    kept[i].build(b);
    keys[i] = b;
    last = i;
    return kept[i];
}

const FarSeries& farSeries(double b)
{
    return keptSeries<FarSeries>(b);
}

// The terms by the whole part of |a| below 1000 (the bands start at whole numbers).
struct FarTermsTable
{
    unsigned char J[1000];
};

constexpr FarTermsTable makeFarTerms()
{
    FarTermsTable t{};
    for (int i = 0; i < 1000; ++i) {
        int J = kFarNeeds[0];
        for (int band = 1; band < kFarBands; ++band)
            J = i >= kFarFrom[band] ? kFarNeeds[band] : J;
        t.J[i] = static_cast<unsigned char>(J);
    }
    return t;
}

constexpr FarTermsTable kFarTermsTable = makeFarTerms();

inline int farTerms(double a)
{
    if (!(a >= kFarFrom[1])) return kFarNeeds[0]; // below the second band, or not a number
    if (a >= kFarFrom[kFarBands - 1]) return kFarNeeds[kFarBands - 1];
    return kFarTermsTable.J[int(a)];
}

#if defined(__GNUC__)
typedef double V4dLine __attribute__((vector_size(32)));
typedef long long V4lLine __attribute__((vector_size(32)));

typedef double V4dLineUnaligned __attribute__((vector_size(32), aligned(8), may_alias));

// Lanes i, j, k, l of the eight of a and b (0–3 from a, 4–7 from b).
#if defined(__clang__)
#define QUORVEX_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define QUORVEX_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, V4lLine{i, j, k, l})
#endif

// Four rows of four (lane l's c_k … c_(k+3)) into four columns (c_(k+i) of the four lanes).
__attribute__((always_inline)) inline void transpose4(const V4dLine* rows, V4dLine* columns)
{
    const V4dLine t0 = QUORVEX_SHUFFLE(rows[0], rows[1], 0, 4, 2, 6);
    const V4dLine t1 = QUORVEX_SHUFFLE(rows[0], rows[1], 1, 5, 3, 7);
    const V4dLine t2 = QUORVEX_SHUFFLE(rows[2], rows[3], 0, 4, 2, 6);
    const V4dLine t3 = QUORVEX_SHUFFLE(rows[2], rows[3], 1, 5, 3, 7);
    columns[0] = QUORVEX_SHUFFLE(t0, t2, 0, 1, 4, 5);
    columns[1] = QUORVEX_SHUFFLE(t1, t3, 0, 1, 4, 5);
    columns[2] = QUORVEX_SHUFFLE(t0, t2, 2, 3, 6, 7);
    columns[3] = QUORVEX_SHUFFLE(t1, t3, 2, 3, 6, 7);
}

// Four doubles from anywhere (by reference: vectors of this width passed by value would change the ABI
// between the clones).
__attribute__((always_inline)) inline void load4(const double* p, V4dLine& v)
{
    v = *reinterpret_cast<const V4dLineUnaligned*>(p);
}

// And four to anywhere.
__attribute__((always_inline)) inline void store4(const V4dLine& v, double* p)
{
    *reinterpret_cast<V4dLineUnaligned*>(p) = v;
}

using powderfastexp::expNeg4;

// The nearest real centre of four points, fine (where `fine` is set) or coarse as findCentre chooses, by
// rounding with the shifter: the centre a0 and its index j.
__attribute__((always_inline)) inline void nearestCentre4(const V4dLine& a, const V4lLine& fine, V4dLine& a0,
                                                          V4lLine& j)
{
    using powderfastexp::kShifter;
    const V4dLine first = fine ? V4dLine{} + kFineFirst : V4dLine{} + kCentreFirst;
    const V4dLine step = fine ? V4dLine{} + kFineStep : V4dLine{} + kCentreStep;
    const V4dLine perStep = fine ? V4dLine{} + 1.0 / kFineStep : V4dLine{} + 1.0 / kCentreStep;
    const V4dLine k = (a - first) * perStep + kShifter;
    a0 = first + (k - kShifter) * step;
    j = ((V4lLine)k - (long long)powderfastexp::kShifterBits) + (fine & kCoarse);
}
#endif

// The points listed in `at` (|a| ≥ 40), eight at a time.
QUORVEX_PROFILE_CLONES void farKernel(const FarSeries& series, const double* x, const int* at, int count, double stokes, double sign,
               double* y)
{
#if defined(__GNUC__)
    // Four points a vector, two vectors side by side; the left points' exponentials only where a group has any.
    const double* p = series.p;
    for (int q0 = 0; q0 < count; q0 += 8) {
        const int g = std::min(8, count - q0);
        // Built in registers: eight single stores read back as two vectors would stall the loads.
        const int* i = at + q0;
        V4dLine a0, a1;
        if (g == 8) {
            a0 = V4dLine{x[i[0]], x[i[1]], x[i[2]], x[i[3]]};
            a1 = V4dLine{x[i[4]], x[i[5]], x[i[6]], x[i[7]]};
        } else {
            a0 = V4dLine{x[i[0]], g > 1 ? x[i[1]] : 1e3, g > 2 ? x[i[2]] : 1e3, g > 3 ? x[i[3]] : 1e3};
            a1 = V4dLine{g > 4 ? x[i[4]] : 1e3, g > 5 ? x[i[5]] : 1e3, g > 6 ? x[i[6]] : 1e3, 1e3};
        }
        const V4dLine u0 = 1.0 / a0, u1 = 1.0 / a1;
        const V4dLine m0 = a0 < 0.0 ? -a0 : a0, m1 = a1 < 0.0 ? -a1 : a1;
        V4dLine m = m0 < m1 ? m0 : m1;
        const V4dLine ms = QUORVEX_SHUFFLE(m, m, 2, 3, 0, 1);
        m = m < ms ? m : ms;
        const int J = farTerms(std::min(m[0], m[1]));
        V4dLine s0 = V4dLine{} + p[J], s1 = s0;
        int j = J - 1;
        for (; j >= 2; j -= 2) { // two terms a step: half the loop's own instructions
            s0 = (s0 * u0 + p[j]) * u0 + p[j - 1];
            s1 = (s1 * u1 + p[j]) * u1 + p[j - 1];
        }
        if (j == 1) {
            s0 = s0 * u0 + p[1];
            s1 = s1 * u1 + p[1];
        }
        V4dLine w0 = s0 * u0, w1 = s1 * u1;
        const V4lLine left0 = (a0 < 0.0) & (a0 > -50.0), left1 = (a1 < 0.0) & (a1 > -50.0);
        V4lLine anyLeft = left0 | left1;
        anyLeft |= QUORVEX_SHUFFLE(anyLeft, anyLeft, 2, 3, 0, 1);
        if (anyLeft[0] | anyLeft[1]) {
            V4dLine e0, e1;
            expNeg4(left0 ? -a0 : V4dLine{}, e0);
            expNeg4(left1 ? -a1 : V4dLine{}, e1);
            w0 += left0 ? stokes * e0 : V4dLine{};
            w1 += left1 ? stokes * e1 : V4dLine{};
        }
        w0 *= sign;
        w1 *= sign;
        for (int t = 0; t < g; ++t)
            y[i[t]] = t < 4 ? w0[t] : w1[t - 4];
    }
#else
    for (int q0 = 0; q0 < count; q0 += 8) {
        const int g = std::min(8, count - q0);
        double u[8], v[8];
        double nearest = 1e300;
        for (int t = 0; t < 8; ++t) {
            const double a = t < g ? x[at[q0 + t]] : 1e3;
            u[t] = 1.0 / a;
            nearest = std::min(nearest, std::fabs(a));
        }
        const int J = farTerms(nearest);
        inverseSeries(series.p, J, u, v);
        for (int t = 0; t < g; ++t) {
            const double a = x[at[q0 + t]];
            const double tail = a < 0.0 && a > -50.0 ? stokes * powderfastexp::expNeg(-a) : 0.0;
            y[at[q0 + t]] = sign * (v[t] + tail);
        }
    }
#endif
}
} // namespace

namespace {
// Below the far series, b ≤ 0.35·|a| (the rows of small imaginary part, and the Ikeda-Carpenter lanes' middle
// range 10 ≤ |a| < 40): F(a + ib) = Σ_k F^(k)(a)·(ib)^k/k!
// converges for b < |a|, and F^(k) = F − Σ_(m<k) (−1)^m·m!/z^(m+1) turns it into e^(ib)·F(a) less Σ_m
// (−1)^m·m!·T_m(b)/a^(m+1), T_m the tail Σ_(k>m) (ib)^k/k! of e^(ib). So Im F = sin b·F(a) + Σ_j d_j·u^j
// (u = 1/a) with coefficients common to the row: only the real value F(a) needs the table, a few real terms
// about the nearest centre (nine from |a| = 10 on, ρ ≤ 0.0125), instead of up to forty complex ones. Left of
// the origin F(a) is taken from above, which adds −π·e^a·cos b as in the far series.
constexpr double kMidReal = 10.0, kMidRatio = 0.35;
constexpr int kMidTerms = 48;
constexpr int kMidRealTerms = 9; // c_0 … c_8: (1/80)^9 below 1e-17
constexpr int kMidBands = 12;
constexpr double kMidFrom[kMidBands] = {10, 11, 12, 13, 14, 16, 18, 20, 23, 26, 30, 35};

struct MidSeries
{
    double sine = 0.0;
    double d[kMidTerms + 1] = {};
    int needs[kMidBands] = {};
    void build(double b)
    {
        // q_m = m!·Im T_m. Up to m = ⌊b⌋ from sin b less the partial sums of the sine series (their rounding,
        // ε·b^m, stays below ε·|a|^m); beyond, summed backwards from m = 72 by q_m = q_(m+1)/(m+1) +
        // m!·Im((ib)^(m+1))/(m+1)!, whose terms there only fall. Starting from 0 there changes the series by
        // less than b^(72−m)·0.35^(m+1)·m!/73!, far below rounding for b ≤ 6. Built once for every
        // reflection's rows, so without divisions.
        constexpr int kFrom = 72;
        static const auto inverses = [] {
            std::array<double, kFrom + 2> v{};
            for (int k = 1; k <= kFrom + 1; ++k)
                v[std::size_t(k)] = 1.0 / k;
            return v;
        }();
        // m!·Im((ib)^(m+1))/(m+1)! = Im((ib)^(m+1))/(m+1): (−1)^(m/2)·b^(m+1)/(m+1) for even m, nothing for
        // odd m; so the steps go in pairs, even m then m − 1. The signed odd powers (−1)^t·b^(2t+1) by steps
        // of −b².
        static_assert(kFrom % 4 == 0 && kMidTerms % 2 == 0 && kMidTerms < kFrom, "pairs of steps");
        double powers[kFrom / 2 + 1];
        powers[0] = b;
        const double step = -(b * b);
        for (int t = 1; t <= kFrom / 2; ++t)
            powers[t] = powers[t - 1] * step;
        // d_(m+1) = ±q_m straight away (q_m itself is not kept): first the steps above the kept terms.
        double back = 0.0;
        int m = kFrom;
        for (; m >= kMidTerms; m -= 2) {
            const double inv = inverses[std::size_t(m + 1)];
            back = back * inv + powers[m / 2] * inv;
            back = back * inverses[std::size_t(m)];
        }
        d[kMidTerms] = back; // q_47
        for (; m >= 2; m -= 2) {
            const double inv = inverses[std::size_t(m + 1)];
            back = back * inv + powers[m / 2] * inv;
            d[m + 1] = -back;
            back = back * inverses[std::size_t(m)];
            d[m] = back;
        }
        back = back * inverses[1] + powers[0] * inverses[1];
        d[1] = -back;
        sine = std::sin(b);
        double partial = 0.0, factorial = 1.0, term = 1.0; // Σ_(k≤m) Im((ib)^k)/k!, m!, b^m/m!
        for (int m = 0; m < kMidTerms && m <= int(b); ++m) {
            if (m > 0) {
                factorial *= m;
                term *= b / m;
            }
            if (m % 2) partial += (m / 2) % 2 ? -term : term;
            const double q = factorial * (sine - partial);
            d[m + 1] = m % 2 ? q : -q;
        }
        // Terms for each band of |a|, from its nearest point (never nearer than b/0.35): the tail after J
        // terms is below (b/|a|)^(J+1)/(J + 1) of 1/|a|, held to 1e-16/(J + 1) of |F| ≈ 1/|a|.
        static const auto logs = [] {
            std::array<double, kMidBands> v{};
            for (int band = 0; band < kMidBands; ++band)
                v[std::size_t(band)] = std::log(kMidFrom[band]);
            return v;
        }();
        const double logB = b > 0.0 ? std::log(b) : 0.0, logNearest = logB - std::log(kMidRatio);
        for (int band = 0; band < kMidBands; ++band) {
            const double logA = std::max(logs[std::size_t(band)], logNearest); // ln max(from, b/0.35)
            int J = 1;
            if (b > 0.0) {
                // ln 1e-16; the quotient is positive and below 100 (b/|a| ≤ 0.35), its ceiling taken by hand
                const double x = (-36.841361487904734 - logA) / (logB - logA);
                J = int(x);
                J += double(J) < x;
            }
            needs[band] = std::max(1, std::min(kMidTerms, J));
        }
    }
    int terms(double a) const
    {
        int J = needs[0];
        for (int band = 1; band < kMidBands; ++band)
            J = a >= kMidFrom[band] ? needs[band] : J;
        return J;
    }
};

const MidSeries& midSeries(double b)
{
    return keptSeries<MidSeries>(b);
}

} // namespace

namespace {
QUORVEX_PROFILE_CLONES void nearRow(const double* re, double im, int n, double* out)
{
    // Left of the origin F = P(h) − iπ·e^z with P's coefficients real, so the table's imaginary part there
    // is b·g_1 − π·e^a·cos b exactly. In passes over rows of up to 64 points (centres, Stokes terms, the
    // polynomials eight at a time), so that each pass runs without branches between independent points.
    // Points the real centres do not serve take the centres off the axis at the row's level, the rest the
    // general evaluation one by one.
    constexpr int kRow = 64;
    const CentreTable& table = centreTable();
    static const double zeros[kStored] = {};
    const double b = std::fabs(im), sign = im < 0.0 ? -1.0 : 1.0;
    const double stokes = -pi * std::cos(b);
    // The level of off-axis centres for this row (0: none).
    const int offLevel = b < kOffStep / 2.0 || b >= kOffStep * (kOffLevels + 0.5) ? 0 : int(b / kOffStep + 0.5);
    const double offHi = b - kOffStep * offLevel;
    for (int first = 0; first < n; first += kRow) {
        const int m = std::min(kRow, n - first);
        const double* x = re + first;
        double* y = out + first;
        // The centre of every point without branches (findCentre's choice, the same arithmetic), then the
        // points served gathered.
        int cj[kRow], ok[kRow];
        double ch[kRow], cr[kRow];
        for (int k = 0; k < m; ++k) {
            // Held to ±1000 (NaN to −1000) so that the conversions below stay defined; such points fail
            // a == x[k] and go the general way.
            const double a = x[k] >= -1e3 && x[k] <= 1e3 ? x[k] : (x[k] > 1e3 ? 1e3 : -1e3);
            const bool fine = std::fabs(a) < 8.0 - kFineStep / 2.0;
            const double u = (a - kCentreFirst) / kCentreStep + 0.5;
            const int jf = kCoarse + int((a - kFineFirst) / kFineStep + 0.5);
            const int jc = u < 0.0 ? 0 : (u >= double(kCoarse) ? kCoarse - 1 : int(u));
            const int j = fine ? jf : jc;
            const double a0 = fine ? kFineFirst + kFineStep * (jf - kCoarse) : kCentreFirst + kCentreStep * jc;
            const double h = a - a0, h2 = h * h + b * b;
            cj[k] = j;
            ch[k] = h;
            cr[k] = h2 * table.inverseSquares[std::size_t(j)];
            ok[k] = (fine || (u >= 0.0 && u < double(kCoarse))) && h2 <= kRhoSquared[kBands - 1] * (a0 * a0) &&
                    h2 <= kMaxStepSquared && x[k] * x[k] + b * b > 1e-24 && a == x[k];
        }
        int served[kRow], centre[kRow], terms[kRow], count = 0;
        int offServed[kRow], offCentre[kRow], offTerms[kRow], offCount = 0;
        double hr[kRow], offHr[kRow];
        for (int k = 0; k < m; ++k) {
            if (ok[k]) {
                served[count] = k;
                centre[count] = cj[k];
                terms[count] = table.terms[std::size_t(std::min(kBins - 1, int(cr[k] * kBinsPerRhoSquared)))];
                hr[count++] = ch[k];
                continue;
            }
            if (offLevel > 0 && x[k] >= kOffFirst - kOffStep / 2.0 && x[k] < -kOffFirst + kOffStep / 2.0) {
                const int column = int((x[k] - kOffFirst) / kOffStep + 0.5);
                const double a0 = kOffFirst + kOffStep * column, b0 = kOffStep * offLevel;
                const double h = x[k] - a0, h2 = h * h + offHi * offHi, z2 = a0 * a0 + b0 * b0;
                if (h2 <= kRhoSquared[kBands - 1] * z2) {
                    offServed[offCount] = k;
                    offCentre[offCount] = (offLevel - 1) * kOffColumns + column;
                    offTerms[offCount] =
                        table.terms[std::size_t(std::min(kBins - 1, int(h2 / z2 * kBinsPerRhoSquared)))];
                    offHr[offCount++] = h;
                    continue;
                }
            }
            y[k] = PowderPattern::expIntContFract({x[k], im}).imag();
        }
        for (int q0 = 0; q0 < offCount; q0 += 8) {
            const OffAxisTable& off = offAxisTable();
            const int g = std::min(8, offCount - q0);
            const double *cre[8], *cim[8];
            double h8[8], imP[8];
            int K = 0;
            for (int t = 0; t < 8; ++t) {
                if (t < g) {
                    cre[t] = off.re.data() + std::size_t(offCentre[q0 + t]) * kStored;
                    cim[t] = off.im.data() + std::size_t(offCentre[q0 + t]) * kStored;
                    h8[t] = offHr[q0 + t];
                    K = std::max(K, offTerms[q0 + t]);
                } else {
                    cre[t] = cim[t] = zeros;
                    h8[t] = 0.0;
                }
            }
            offAxisKernel(cre, cim, h8, offHi, K, imP);
            for (int t = 0; t < g; ++t)
                y[offServed[q0 + t]] = sign * imP[t];
        }
        // Two points at a time (each lane as expNeg; the arguments lie in (0, 44.2]).
        double st[kRow];
        int q1 = 0;
#if defined(__GNUC__)
        for (; q1 + 1 < count; q1 += 2) {
            const bool u0 = table.stokes[std::size_t(centre[q1])] != 0.0;
            const bool u1 = table.stokes[std::size_t(centre[q1 + 1])] != 0.0;
            if (!u0 && !u1) {
                st[q1] = st[q1 + 1] = 0.0;
                continue;
            }
            const powderfastexp::V2dFast e = powderfastexp::expNeg2(
                powderfastexp::V2dFast{u0 ? -x[served[q1]] : 0.0, u1 ? -x[served[q1 + 1]] : 0.0});
            st[q1] = u0 ? stokes * e[0] : 0.0;
            st[q1 + 1] = u1 ? stokes * e[1] : 0.0;
        }
#endif
        for (int q = q1; q < count; ++q)
            st[q] = table.stokes[std::size_t(centre[q])] != 0.0
                        ? stokes * powderfastexp::expNeg(-x[served[q]])
                        : 0.0;
        for (int q0 = 0; q0 < count; q0 += 8) {
            const int g = std::min(8, count - q0);
            const double* coef[8];
            double h8[8], imP[8];
            int K = 0;
            for (int t = 0; t < 8; ++t) {
                if (t < g) {
                    coef[t] = table.coefficients.data() + std::size_t(centre[q0 + t]) * kStored;
                    h8[t] = hr[q0 + t];
                    K = std::max(K, terms[q0 + t]);
                } else {
                    coef[t] = zeros;
                    h8[t] = 0.0;
                }
            }
            rowKernel(coef, h8, b, K, imP);
            for (int t = 0; t < g; ++t)
                y[served[q0 + t]] = sign * (imP[t] + st[q0 + t]);
        }
    }
}
} // namespace

namespace {
// Rows of small imaginary part, wherever b ≤ 0.35·|a| and the real centres serve (1/16 ≤ |a| < 40): the
// middle series' form Im F = sin b·F(a) + Σ_j d_j·u^j (u = 1/a; −π·e^a·cos b added left of the origin) with
// the real value F(a) from a real Taylor polynomial about the nearest centre. Near the peaks most points of
// the profiles' rows lie here (b ≈ 0.02–0.8 against |a| up to 12, b ≈ 0.15 out to 40): a few real terms of
// each polynomial instead of the complex ones about a centre, and no table search, so that eight points at a
// time run through one branch-free pass. (Beyond 40 the sum's cancellation, up to |a|, would cost more digits
// of small imaginary parts than the far series loses.)
constexpr double kLineRatio = kMidRatio, kLineMin = 1.0 / 16.0, kLineMax = kFarReal;
constexpr int kLineBands = 10;
constexpr double kLineImagTo[kLineBands] = {0.03, 0.1, 0.2, 0.5, 1.0, 2.0, 3.0, 4.0, 5.0, kFarImag};
constexpr int kLineBins = 700; // of b/|a| up to 0.35
constexpr double kLineBinsPerRatio = kLineBins / kLineRatio;
constexpr int kLineStepBins = 300; // of t = |h|/|a| up to 0.3 (ρ ≤ 0.4 keeps t below 0.286)
constexpr double kLineStepBinsPerT = kLineStepBins / 0.3;

// The terms J of the series in u for each band of b and bin of the ratio r = b/|a| (the bin's upper end, the
// band's largest b). The j-th term is at most r^j·C_j/j with C_j = Σ_i b^i·j!/(j + i)! (|d_j| = (j − 1)!·|Im
// T_(j−1)(b)|), so the tail after J terms is below r^(J+1)·C_(J+1)/((J + 1)·(1 − r)); held to 1e-17 of |w| ≥
// 1/(|a| + 1 + b).
struct LineTerms
{
    unsigned char J[kLineBands][kLineBins + 1];
    unsigned char K[kLineStepBins + 1]; // the real terms by t = |h|/|a|, from ρ = |h|/|a0| ≤ t/(1 − t)
};

const LineTerms& lineTerms()
{
    static const LineTerms terms = [] {
        LineTerms t{};
        for (int band = 0; band < kLineBands; ++band) {
            const double b = kLineImagTo[band];
            double C[kMidTerms + 2] = {};
            for (int j = 1; j <= kMidTerms + 1; ++j) {
                double sum = 0.0, term = 1.0;
                for (int i = 0; i < 400 && term > 1e-20 * sum; ++i) {
                    sum += term;
                    term *= b / (j + i + 1);
                }
                C[j] = sum;
            }
            // The bound grows with r at every k (so does each rounded step of it): the search for the next
            // bin starts from this bin's number of terms, with the same values.
            int from = 1;
            for (int bin = 0; bin <= kLineBins; ++bin) {
                const double r = std::min(kLineRatio, (bin + 1) / kLineBinsPerRatio);
                int J = kMidTerms;
                double power = r; // r^k
                for (int k = 1; k < from; ++k)
                    power *= r;
                for (int k = from; k < kMidTerms; ++k, power *= r)
                    if ((b * (1.0 + r) + r) * power * C[k + 1] / ((k + 1) * (1.0 - r)) <= 1e-17) {
                        J = k;
                        break;
                    }
                t.J[band][bin] = static_cast<unsigned char>(J);
                from = J;
            }
        }
        const CentreTable& table = centreTable();
        for (int bin = 0; bin <= kLineStepBins; ++bin) {
            const double tu = std::min(0.3, (bin + 1) / kLineStepBinsPerT), rho = tu / (1.0 - tu);
            t.K[bin] = static_cast<unsigned char>(
                table.terms[std::size_t(std::min(kBins - 1, int(rho * rho * kBinsPerRhoSquared)))]);
        }
        return t;
    }();
    return terms;
}

inline const unsigned char* lineTermsFor(double b)
{
    int band = 0;
    while (band < kLineBands - 1 && b > kLineImagTo[band])
        ++band;
    return lineTerms().J[band];
}

// The points of a row (n ≤ 64) that the form serves, into y; the others' bits (1 << k) are returned, their y
// (written too) for the other evaluations to fill.
QUORVEX_PROFILE_CLONES unsigned long long lineRow(const MidSeries& series, const unsigned char* needs,
                                                  const double* x, int n, double b, double cosine,
                                                  double sign, double* y)
{
    const CentreTable& table = centreTable();
    const double* coef = table.coefficients.data();
    const double* d = series.d;
    unsigned long long rest = 0;
#if defined(__GNUC__)
    const int padded = (n + 7) & ~7;
    using powderfastexp::kShifter;
    const unsigned char* stepTerms = lineTerms().K;
    // Each point's bit: served in the low byte, left of the origin in the next.
    const V4lLine servedBits[2] = {{1, 2, 4, 8}, {16, 32, 64, 128}};
    const V4lLine magnitude = V4lLine{} + 0x7fffffffffffffffLL; // |v| as (V4lLine)v & magnitude
    for (int g = 0; g < padded; g += 8) {
        V4dLine h[2], u[2], r[2], t[2];
        V4lLine at[2], centre[2], bits = {};
        for (int v = 0; v < 2; ++v) {
            // Straight from the row; the last group's missing points, 0, are not served. (Built in registers:
            // single stores read back as a vector would stall the load.)
            const int g4 = g + 4 * v;
            V4dLine av;
            if (g4 + 4 <= n)
                load4(x + g4, av);
            else
                av = V4dLine{g4 < n ? x[g4] : 0.0, g4 + 1 < n ? x[g4 + 1] : 0.0, g4 + 2 < n ? x[g4 + 2] : 0.0,
                             g4 + 3 < n ? x[g4 + 3] : 0.0};
            const V4dLine aa = (V4dLine)((V4lLine)av & magnitude);
            // Not a number fails every comparison and is left out.
            V4lLine use = (aa >= kLineMin) & (aa < kLineMax) & (b <= kLineRatio * aa);
            av = use ? av : V4dLine{50.0, 50.0, 50.0, 50.0}; // a harmless stand-in
            const V4lLine fine = (aa < 8.0 - kFineStep / 2.0) & use;
            V4dLine a0;
            V4lLine j;
            nearestCentre4(av, fine, a0, j);
            centre[v] = j;
            at[v] = (j << 5) + (j << 3) + (j << 2); // j·kStored
            h[v] = av - a0;
            use &= h[v] * h[v] <= kRhoSquared[kBands - 1] * (a0 * a0);
            u[v] = 1.0 / av;
            const V4dLine au = (V4dLine)((V4lLine)u[v] & magnitude);
            r[v] = (V4dLine)((V4lLine)au & use);
            t[v] = (V4dLine)((V4lLine)(((V4dLine)((V4lLine)h[v] & magnitude)) * au) & use);
            bits |= (use & servedBits[v]) | ((av < 0.0) & (servedBits[v] << 8));
        }
        bits |= QUORVEX_SHUFFLE(bits, bits, 2, 3, 0, 1);
        bits |= QUORVEX_SHUFFLE(bits, bits, 1, 0, 3, 2);
        const unsigned long long served = (unsigned long long)bits[0] & 0xffULL;
        rest |= (~served & 0xffULL) << g;
        if (!served) continue;
        // The largest b/|a| and |h|/|a| of the served points: J from the first, K from ρ = |h|/|a0| ≤ t/(1 − t).
        V4dLine rm = r[0] > r[1] ? r[0] : r[1], tm = t[0] > t[1] ? t[0] : t[1];
        const V4dLine rs = QUORVEX_SHUFFLE(rm, rm, 2, 3, 0, 1), ts = QUORVEX_SHUFFLE(tm, tm, 2, 3, 0, 1);
        rm = rm > rs ? rm : rs;
        tm = tm > ts ? tm : ts;
        const double ratio = b * std::max(rm[0], rm[1]), tt = std::max(tm[0], tm[1]);
        const int K = stepTerms[std::min(kLineStepBins, int(tt * kLineStepBinsPerT))];
        const int J = needs[std::min(kLineBins, int(ratio * kLineBinsPerRatio))];
        const double* c[8];
        for (int v = 0; v < 2; ++v)
            for (int l = 0; l < 4; ++l)
                c[4 * v + l] = coef + at[v][l];
        // F(a) by Horner's rule in h, K terms: below the last whole four, each lane's four coefficients loaded at
        // once and turned into four vectors of one coefficient of the lanes.
        const int top = K & ~3;
        V4dLine p0 = {}, p1 = {}, s0 = V4dLine{} + d[J], s1 = s0;
        for (int k = K - 1; k >= top; --k) { // the terms above the last four, one load a lane
            p0 = p0 * h[0] + V4dLine{c[0][k], c[1][k], c[2][k], c[3][k]};
            p1 = p1 * h[1] + V4dLine{c[4][k], c[5][k], c[6][k], c[7][k]};
        }
        for (int k = top - 4; k >= 0; k -= 4) {
            V4dLine q[8];
            load4(c[0] + k, q[0]);
            load4(c[1] + k, q[1]);
            load4(c[2] + k, q[2]);
            load4(c[3] + k, q[3]);
            load4(c[4] + k, q[4]);
            load4(c[5] + k, q[5]);
            load4(c[6] + k, q[6]);
            load4(c[7] + k, q[7]);
            for (int v = 0; v < 2; ++v) {
                V4dLine col[4];
                transpose4(q + 4 * v, col);
                V4dLine& pv = v ? p1 : p0;
                pv = pv * h[v] + col[3];
                pv = pv * h[v] + col[2];
                pv = pv * h[v] + col[1];
                pv = pv * h[v] + col[0];
            }
        }
        int i = J - 1;
        for (; i >= 2; i -= 2) { // two terms a step: half the loop's own instructions
            s0 = (s0 * u[0] + d[i]) * u[0] + d[i - 1];
            s1 = (s1 * u[1] + d[i]) * u[1] + d[i - 1];
        }
        if (i == 1) {
            s0 = s0 * u[0] + d[1];
            s1 = s1 * u[1] + d[1];
        }
        V4dLine w0 = series.sine * p0 + s0 * u[0], w1 = series.sine * p1 + s1 * u[1];
        if (bits[0] >> 8) {
            // −π·e^a·cos b with e^a = e^a0·e^h: −π·e^a0 from the table (0 at the centres right of the origin,
            // which serve the right points and the stand-ins), e^h by its Taylor polynomial (|h| ≤ 1/8: the
            // eleventh term is below 3e-18), instead of the exponential with its table gather.
            const double* st = table.stokes.data();
            const double* f = inverseFactorials().data();
            V4dLine w[2] = {w0, w1};
            for (int v = 0; v < 2; ++v) {
                const V4dLine e0 = {st[centre[v][0]], st[centre[v][1]], st[centre[v][2]], st[centre[v][3]]};
                const V4dLine hv = h[v];
                V4dLine e = hv * f[10] + f[9];
                for (int k = 8; k >= 0; --k)
                    e = e * hv + f[k];
                w[v] += cosine * (e0 * e);
            }
            w0 = w[0];
            w1 = w[1];
        }
        w0 *= sign;
        w1 *= sign;
        // Every lane written (the others' points get their values afterwards).
        if (g + 8 <= n) {
            store4(w0, y + g);
            store4(w1, y + g + 4);
        } else {
            for (int k = g; k < n; ++k)
                y[k] = k < g + 4 ? w0[k - g] : w1[k - g - 4];
        }
    }
#else
    const int* termsFor = table.terms.data();
    for (int k = 0; k < n; ++k) {
        const double a = x[k], aa = std::fabs(a);
        if (!(aa >= kLineMin && aa < kLineMax && b <= kLineRatio * aa)) {
            rest |= 1ULL << k;
            continue;
        }
        const bool fine = aa < 8.0 - kFineStep / 2.0;
        const int j = fine ? kCoarse + int(std::floor((a - kFineFirst) / kFineStep + 0.5))
                           : int(std::floor((a - kCentreFirst) / kCentreStep + 0.5));
        const double h = a - centreOf(j), a0 = centreOf(j);
        if (!(h * h <= kRhoSquared[kBands - 1] * a0 * a0)) {
            rest |= 1ULL << k;
            continue;
        }
        const int K = termsFor[std::min(kBins - 1, int(h * h / (a0 * a0) * kBinsPerRhoSquared))];
        const double u = 1.0 / a;
        const int J = needs[std::min(kLineBins, int(b * std::fabs(u) * kLineBinsPerRatio))];
        const double* c = coef + std::size_t(j) * kStored;
        double p = c[K - 1], s = d[J];
        for (int i = K - 2; i >= 0; --i)
            p = p * h + c[i];
        for (int i = J - 1; i >= 1; --i)
            s = s * u + d[i];
        const double tail = a < 0.0 ? -pi * cosine * powderfastexp::expNeg(-a) : 0.0;
        y[k] = sign * ((series.sine * p + s * u) + tail);
    }
#endif
    return n < 64 ? rest & ((1ULL << n) - 1) : rest; // without the padding
}
} // namespace

namespace {
// Near the origin (|z| ≤ 3/4), out of the real centres' reach: F = e^z·(−γ − log z) + T(z) with T = e^z·Ein(z) =
// Σ_k H_k·z^k/k! (H_k the harmonic numbers), an entire function with positive coefficients. So Im F = e^a·(−(γ
// + ln|z|)·sin b − θ·cos b) + Im T with θ = arg z (π on the negative axis, taken from above), and Im T = b·g_1
// by the second-order recurrence for real coefficients (as in rowKernel). Nineteen terms reach 3e-18 at |z| =
// 3/4; left of the origin T's terms alternate, which costs at most a factor e^1.5 of its rounding.
constexpr double kSmallRadius = 0.75;
constexpr int kSmallTerms = 19; // t_0 = 0, t_1 … t_18

const std::array<double, kSmallTerms>& smallCoefficients()
{
    static const auto t = [] {
        std::array<double, kSmallTerms> v{};
        long double harmonic = 0.0L, factorial = 1.0L;
        for (int k = 1; k < kSmallTerms; ++k) {
            harmonic += 1.0L / k;
            factorial *= k;
            v[std::size_t(k)] = double(harmonic / factorial);
        }
        return v;
    }();
    return t;
}

#if defined(__GNUC__)
// arg z = atan2(b, a) at four points (b ≥ 0, z ≠ 0): the angle from the nearer axis, atan x with x = n/d ≤ 1,
// by x > tan(π/8) reduced to π/4 + atan((n − d)/(n + d)), and atan y = y·P(y²) on |y| ≤ tan(π/8) (P fitted
// to 1.3e-18). Within a few units of rounding of the library's atan2.
constexpr double kSmallAtan[12] = {1.0,
                                   -0.3333333333333312,
                                   0.19999999999940893,
                                   -0.14285714279250245,
                                   0.11111110744919658,
                                   -0.09090896809064027,
                                   0.07692045330902225,
                                   -0.06662951813629191,
                                   0.05846878297330872,
                                   -0.05035102456601552,
                                   0.03796525745386593,
                                   -0.017805397205419446};
__attribute__((always_inline)) inline void smallArg4(const V4dLine& a, double b, V4dLine& theta)
{
    const V4dLine ax = a < 0.0 ? -a : a, bv = V4dLine{} + b;
    const V4lLine steep = bv > ax;
    const V4dLine num = steep ? ax : bv, den = steep ? bv : ax;
    // Reduced straight from the two sides, one division a point.
    const V4lLine high = num > 0.41421356237309503 * den;
    const V4dLine x = (high ? num - den : num) / (high ? num + den : den);
    const V4dLine w = x * x;
    V4dLine p = V4dLine{} + kSmallAtan[11];
    for (int k = 10; k >= 0; --k)
        p = p * w + kSmallAtan[k];
    V4dLine phi = x * p;
    phi = high ? 0.7853981633974483 + (phi + 3.061616997868383e-17) : phi;
    phi = steep ? (1.5707963267948966 - phi) + 6.123233995736766e-17 : phi;
    theta = a < 0.0 ? (3.141592653589793 - phi) + 1.2246467991473532e-16 : phi;
}

// ln s at four points (normal s > 0): s = 2^e·m with √½ ≤ m < √2, ln m = 2f·Q(f²) with f = (m − 1)/(m + 1)
// (Q fitted to 1.2e-18), e·ln 2 in two parts (the first exact for |e| < 2^20).
constexpr double kSmallLog[8] = {1.0,
                                 0.33333333333333826,
                                 0.1999999999965117,
                                 0.1428571438032084,
                                 0.11111098528363024,
                                 0.09091815840114664,
                                 0.07656264074182095,
                                 0.07404855180327638};
__attribute__((always_inline)) inline void smallLog4(const V4dLine& s, V4dLine& result)
{
    const V4lLine bits = (V4lLine)s;
    V4lLine e = ((bits >> 52) & 0x7ff) - 1023;
    V4dLine m = (V4dLine)((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const V4lLine big = m > 1.4142135623730951;
    m = big ? 0.5 * m : m;
    e -= big; // the mask is −1 where set
    const V4dLine f = (m - 1.0) / (m + 1.0), w = f * f;
    V4dLine q = V4dLine{} + kSmallLog[7];
    for (int k = 6; k >= 0; --k)
        q = q * w + kSmallLog[k];
    // e as a double through the shifter (|e| is far below 2^51).
    const V4dLine ed = (V4dLine)(e + (long long)powderfastexp::kShifterBits) - powderfastexp::kShifter;
    result = ed * 0.6931471806019545 + (ed * -4.2009150726810846e-11 + 2.0 * f * q);
}
#endif

// The points listed in `at` (0 < a² + b² ≤ 9/16), four at a time.
QUORVEX_PROFILE_CLONES void smallKernel(const double* x, const int* at, int count, double b, double sine,
                                        double cosine, double sign, double* y)
{
    const double* t = smallCoefficients().data();
#if defined(__GNUC__)
    for (int q0 = 0; q0 < count; q0 += 4) {
        const int g = std::min(4, count - q0);
        const int* i = at + q0;
        // The missing lanes take a point inside the range.
        const V4dLine a = {x[i[0]], g > 1 ? x[i[1]] : 0.5, g > 2 ? x[i[2]] : 0.5, g > 3 ? x[i[3]] : 0.5};
        const V4dLine r = 2.0 * a, s = a * a + b * b;
        V4dLine ga = {}, gb = {};
#if !defined(__clang__)
#pragma GCC unroll 18
#endif
        for (int m = kSmallTerms - 1; m >= 1; --m) {
            const V4dLine gn = (t[m] - s * gb) + r * ga;
            gb = ga;
            ga = gn;
        }
        V4dLine theta, logS, e;
        smallArg4(a, b, theta);
        smallLog4(s, logS);
        expNeg4(a < 0.0 ? -a : a, e); // |a| ≤ 3/4
        e = a < 0.0 ? e : 1.0 / e;
        const V4dLine w = sign * (e * (-(kEuler + 0.5 * logS) * sine - theta * cosine) + b * ga);
        for (int l = 0; l < g; ++l)
            y[i[l]] = w[l];
    }
#else
    for (int q = 0; q < count; ++q) {
        const double a = x[at[q]];
        const double r = 2.0 * a, s = a * a + b * b;
        double ga = 0.0, gb = 0.0;
        for (int m = kSmallTerms - 1; m >= 1; --m) {
            const double g = (t[m] - s * gb) + r * ga;
            gb = ga;
            ga = g;
        }
        const double theta = std::atan2(b, a);
        y[at[q]] = sign * (std::exp(a) * (-(kEuler + 0.5 * std::log(s)) * sine - theta * cosine) + b * ga);
    }
#endif
}
} // namespace

namespace {
// The points listed in `at` by the centres off the axis at the row's level (as nearRow takes them, but eight
// at a time without a table search, and before the real centres, which need up to 42 terms where b/|a| nears
// 0.4), for rows of b ≥ 1/8. The points the centres do not serve (ρ above 0.4) are listed in `rest`; their
// number is returned.
QUORVEX_PROFILE_CLONES int offRow(const double* x, const int* at, int count, int level, double offHi, double sign,
                                  double* y, int* rest)
{
    const OffAxisTable& off = offAxisTable();
    const double* const offRe = off.re.data() + std::size_t(level - 1) * kOffColumns * kStored;
    const double* const offIm = off.im.data() + std::size_t(level - 1) * kOffColumns * kStored;
    const int* termsFor = centreTable().terms.data();
    const double b0 = kOffStep * level, hi2 = offHi * offHi;
    int restCount = 0;
    for (int q0 = 0; q0 < count; q0 += 8) {
        const int g = std::min(8, count - q0);
        double h8[8];
        int column[8];
        double rho2 = 0.0;
        for (int t = 0; t < 8; ++t) {
            const double a = t < g ? x[at[q0 + t]] : 0.0;
            bool use = a >= kOffFirst - kOffStep / 2.0 && a < -kOffFirst + kOffStep / 2.0;
            const int c = use ? int((a - kOffFirst) / kOffStep + 0.5) : kOffColumns / 2;
            const double a0 = kOffFirst + kOffStep * c, h = a - a0, h2 = h * h + hi2, z2 = a0 * a0 + b0 * b0;
            use = use && h2 <= kRhoSquared[kBands - 1] * z2;
            if (t < g && !use) rest[restCount++] = at[q0 + t];
            h8[t] = use ? h : 0.0;
            column[t] = use ? c : kOffColumns / 2;
            rho2 = std::max(rho2, use ? h2 / z2 : 0.0);
        }
        const int K = termsFor[std::min(kBins - 1, int(rho2 * kBinsPerRhoSquared))];
        const double *cr[8], *ci[8];
        for (int t = 0; t < 8; ++t) {
            cr[t] = offRe + std::size_t(column[t]) * kStored;
            ci[t] = offIm + std::size_t(column[t]) * kStored;
        }
        double w[8];
#if defined(__GNUC__)
        // Horner's rule for complex coefficients at h = hr + i·offHi, four lanes a vector: below the last whole
        // four of terms each lane's four coefficients loaded at once and transposed.
        // (hr element by element: the single stores of h8 read back as one vector would stall the load.)
        const V4dLine hr[2] = {{h8[0], h8[1], h8[2], h8[3]}, {h8[4], h8[5], h8[6], h8[7]}};
        V4dLine pr[2] = {}, pi_[2] = {};
        const int top = K & ~3;
        for (int k = K - 1; k >= top; --k)
            for (int v = 0; v < 2; ++v) {
                const V4dLine re = {cr[4 * v][k], cr[4 * v + 1][k], cr[4 * v + 2][k], cr[4 * v + 3][k]};
                const V4dLine im = {ci[4 * v][k], ci[4 * v + 1][k], ci[4 * v + 2][k], ci[4 * v + 3][k]};
                const V4dLine nr = (pr[v] * hr[v] - pi_[v] * offHi) + re;
                pi_[v] = (pr[v] * offHi + pi_[v] * hr[v]) + im;
                pr[v] = nr;
            }
        for (int k = top - 4; k >= 0; k -= 4)
            for (int v = 0; v < 2; ++v) {
                V4dLine re[4], im[4], qr[4], qi[4];
                for (int l = 0; l < 4; ++l) {
                    load4(cr[4 * v + l] + k, qr[l]);
                    load4(ci[4 * v + l] + k, qi[l]);
                }
                transpose4(qr, re);
                transpose4(qi, im);
                for (int l = 3; l >= 0; --l) {
                    const V4dLine nr = (pr[v] * hr[v] - pi_[v] * offHi) + re[l];
                    pi_[v] = (pr[v] * offHi + pi_[v] * hr[v]) + im[l];
                    pr[v] = nr;
                }
            }
        for (int t = 0; t < 8; ++t)
            w[t] = sign * (t < 4 ? pi_[0][t] : pi_[1][t - 4]);
#else
        for (int t = 0; t < 8; ++t) {
            double pr = 0.0, pi_ = 0.0;
            for (int k = K - 1; k >= 0; --k) {
                const double nr = (pr * h8[t] - pi_ * offHi) + cr[t][k];
                pi_ = (pr * offHi + pi_ * h8[t]) + ci[t][k];
                pr = nr;
            }
            w[t] = sign * pi_;
        }
#endif
        for (int t = 0; t < g; ++t)
            y[at[q0 + t]] = w[t];
    }
    return restCount;
}
} // namespace

namespace {
// The smallest |x[k]|, not-a-number left out.
inline double nearestMagnitude(const double* x, int m)
{
    double nearest = 1e300;
#if defined(__GNUC__)
    typedef double V2dRow __attribute__((vector_size(16)));
    typedef long long V2lRow __attribute__((vector_size(16)));
    const V2lRow magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    V2dRow lo = {1e300, 1e300};
    int k = 0;
    for (; k + 1 < m; k += 2) {
        V2dRow v;
        std::memcpy(&v, x + k, sizeof v);
        v = (V2dRow)((V2lRow)v & magnitude);
        lo = v < lo ? v : lo;
    }
    nearest = std::min(lo[0], lo[1]);
    if (k < m) nearest = std::min(nearest, std::fabs(x[k]));
#else
    for (int k = 0; k < m; ++k)
        nearest = std::min(nearest, std::fabs(x[k]));
#endif
    return nearest;
}

// −π·cos b of the last few rows' imaginary parts (the profiles alternate between up to four).
struct StokesFactor
{
    double value = 0.0, cosine = 1.0, sine = 0.0;
    void build(double b)
    {
        cosine = std::cos(b);
        sine = std::sin(b);
        value = -pi * cosine;
    }
};

// Whether every one of a few points lies nearer the origin than b/0.35, where the form for small imaginary
// parts serves none (the scaled rows leave such ones near the peak).
inline bool nearerThanLine(const double* x, int m, double b)
{
    bool all = true;
    for (int k = 0; k < m; ++k)
        all = all && b > kLineRatio * std::fabs(x[k]); // not a number fails
    return all;
}
} // namespace

void PowderPattern::expIntImagRow(const double* re, double im, int n, double* out)
{
    // Each block of 64 first by the form for small imaginary parts; of the points it leaves, the far ones by
    // the row's far series, those within 3/4 of the origin by the power series there, those the centres off
    // the axis serve by them, the others gathered for the table.
    constexpr int kBlock = 64;
    const double b = std::fabs(im), sign = im < 0.0 ? -1.0 : 1.0;
    if (!(b <= kFarImag)) {
        nearRow(re, im, n, out);
        return;
    }
    const StokesFactor& factor = keptSeries<StokesFactor>(b);
    const double stokes = factor.value;
    // The level of off-axis centres for this row (0: none), as nearRow finds it.
    const int offLevel = b < kOffStep / 2.0 || b >= kOffStep * (kOffLevels + 0.5) ? 0 : int(b / kOffStep + 0.5);
    const double offHi = b - kOffStep * offLevel;
    const MidSeries* line = nullptr; // the form's series and terms, fetched when a block first needs them
    const unsigned char* needs = nullptr;
    const FarSeries* series = nullptr;
    for (int first = 0; first < n; first += kBlock) {
        const int m = std::min(kBlock, n - first);
        const double* x = re + first;
        double* y = out + first;
        // Blocks wholly far out go straight to the far series (not a number there gives not a number too); the
        // profiles' rows run away from the peak, so only blocks that start far out are looked at.
        if (std::fabs(x[0]) >= kFarReal && nearestMagnitude(x, m) >= kFarReal) {
            static const auto identity = [] {
                std::array<int, kBlock> v{};
                for (int k = 0; k < kBlock; ++k)
                    v[std::size_t(k)] = k;
                return v;
            }();
            if (!series) series = &farSeries(b);
            farKernel(*series, x, identity.data(), m, stokes, sign, y);
            continue;
        }
        unsigned long long rest;
        if (m <= 8 && nearerThanLine(x, m, b)) {
            rest = (1ULL << m) - 1;
        } else {
            if (!line) {
                line = &midSeries(b);
                needs = lineTermsFor(b);
            }
            rest = lineRow(*line, needs, x, m, b, factor.cosine, sign, y);
        }
        if (!rest) continue;
        int far[kBlock], small[kBlock], offAxis[kBlock], near[kBlock];
        int farCount = 0, smallCount = 0, offCount = 0, nearCount = 0;
        for (; rest; rest &= rest - 1) {
#if defined(__GNUC__)
            const int k = __builtin_ctzll(rest);
#else
            int k = 0;
            while (!((rest >> k) & 1ULL))
                ++k;
#endif
            // Not a number goes the near way (to the general evaluation).
            const double mod2 = x[k] * x[k] + b * b;
            if (std::fabs(x[k]) >= kFarReal)
                far[farCount++] = k;
            else if (mod2 <= kSmallRadius * kSmallRadius && mod2 > 1e-24)
                small[smallCount++] = k;
            else if (offLevel > 0 && std::fabs(x[k]) < -kOffFirst + kOffStep / 2.0)
                offAxis[offCount++] = k;
            else
                near[nearCount++] = k;
        }
        if (offCount > 0) nearCount += offRow(x, offAxis, offCount, offLevel, offHi, sign, y, near + nearCount);
        if (smallCount > 0) smallKernel(x, small, smallCount, b, factor.sine, factor.cosine, sign, y);
        if (farCount > 0) {
            if (!series) series = &farSeries(b);
            farKernel(*series, x, far, farCount, stokes, sign, y);
        }
        if (nearCount == m) {
            nearRow(x, im, m, y);
        } else if (nearCount > 0) {
            double nx[kBlock], ny[kBlock];
            for (int q = 0; q < nearCount; ++q)
                nx[q] = x[near[q]];
            nearRow(nx, im, nearCount, ny);
            for (int q = 0; q < nearCount; ++q)
                y[near[q]] = ny[q];
        }
    }
}

namespace {
// Three rows that are scaled copies of one, z_i = s_i·(a + ib), summed with weights: Σ_i w_i·Im F(s_i·z).
// Where every lane of a point lies in the far range, Im F(s_i·z) = Σ_j p_j(s_i·b)·(s_i·a)^−j, so the three
// series are one in u = 1/a with coefficients Σ_i w_i·p_j(s_i·b)·s_i^−j, common to the row; in the middle
// range likewise for the d_j, on top of the three real values w_i·sin(s_i·b)·F(s_i·a). The Stokes terms left
// of the origin stay per lane. The middle form also serves lanes a little past 40 (it converges there), so a
// point whose lanes straddle 40 takes it; not much farther, since its two parts cancel to Im F by a factor
// |a|/b. Each series takes the most terms any of its lanes needs, the middle one a term more: its terms are
// held to 1e-16 of |F|, and Im F is smaller by about b/|a|, the ratio of one term to the next.
// Nearer the origin, where b ≤ 0.35·|a| and every |s_i·a| lies between 1/8 and 40, the same form as the
// small-imaginary-part rows take lane by lane (lineRow): the combined series in u, its terms from b/|a| (the
// lanes' common ratio), on top of each lane's real value from the nearest centre, fine or coarse. Where the
// scales lie close together (as the profiles' 0.95, 1.05 and 1 do), the middle and line forms take the three
// real values from one centre's coefficients. Within 3/4 of the origin in every lane, the lanes' entire
// series side by side; the rest lane by lane as expIntImagRow gives them.
constexpr int kScaledLanes = 3;
constexpr double kScaledMidEnd = 45.0;    // the middle form's lanes below this
constexpr double kScaledTableEnd = 100.0; // the terms of the middle series looked up by |a| below this
constexpr double kScaledLineMin = 0.125;  // ρ ≤ 1/3 at the fine centres from here on
// One coarse centre a0 for the three lanes of a middle point, the nearest to s_c·a (s_c the middle scale):
// with every |s_i·a| ≥ 10 and |s_i − s_c| ≤ 0.055·s_c, ρ = |s_i·a − a0|/|a0| stays below 0.055·(1 + 1/79) +
// 1/79 < 0.069, and sixteen terms reach ρ^16 < 3e-19.
constexpr double kSharedSpread = 0.055;
constexpr int kSharedTerms = 16;

// The least x ≥ 0 with s·x ≥ c (s > 0, c ≥ 0): the product is monotonic in x, so from the quotient a step or
// two of one unit in the last place either way.
inline double leastReaching(double s, double c)
{
    // The neighbours of a positive double by its bits.
    auto step = [](double x, long long by) {
        long long bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits += by;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    };
    double x = c / s;
    while (x > 0.0 && s * step(x, -1) >= c)
        x = step(x, -1);
    while (s * x < c)
        x = step(x, 1);
    return x;
}

struct ScaledRow
{
    double s[kScaledLanes] = {}, w[kScaledLanes] = {};
    double im = 0.0, b = 0.0, sign = 1.0, smin = 0.0, smax = 0.0;
    bool series = false;
    double midLo[kScaledLanes] = {};   // the middle range of lane i: |s_i·a| ≥ max(10, s_i·b/0.35)
    double stokes[kScaledLanes] = {};  // −π·w_i·cos(s_i·b)
    double midSine[kScaledLanes] = {}; // w_i·sin(s_i·b)
    const unsigned char* lineNeeds = nullptr;
    bool haveFar = false, haveMid = false, haveSmall = false;
    // For points within 3/4 of the origin in every lane: sin(s_i·b), cos(s_i·b) and ln s_i.
    double smallSin[kScaledLanes] = {}, smallCos[kScaledLanes] = {}, logScale[kScaledLanes] = {};
    double far[kFarTerms + 1] = {};
    double mid[kMidTerms + 1] = {};
    // The middle series' terms for |a| ≥ k (k < 100), the most any lane needs there.
    int midTerms[int(kScaledTableEnd)] = {};
    // Lane i's band of |s_i·a| for |a| ≥ k, kept for the scales bandScale (they change less often than b).
    double bandScale[kScaledLanes] = {};
    unsigned char bandAt[kScaledLanes][int(kScaledTableEnd)] = {};
    // Scales within kSharedSpread of the middle one, s[centre]: the middle form's three real values from one
    // centre, the nearest to s[centre]·a.
    bool shared = false;
    int centre = 0;
    // The other two lanes, below and above it; mirrored where they lie equally far from it (then one
    // exponential of their distance serves both lanes' Stokes terms).
    int below = 0, above = 0;
    bool mirrored = false;
    // The forms' ranges of |a| as bounds on |a| itself, each the least |a| that passes the test on products
    // it stands for: far from farFrom on, middle within [midFrom, midTo), line within [lineFrom, lineTo).
    double farFrom = 0.0, midFrom = 0.0, midTo = 0.0, lineFrom = 0.0, lineTo = 0.0;
    double midSineSum = 0.0; // Σ_i w_i·sin(s_i·b) in long double: the weights nearly cancel

    // Made ready for these lanes, unless it holds them already (the series then stay as built).
    void setFor(const double* scale, const double* weight, double imag)
    {
        if (scale[0] == s[0] && scale[1] == s[1] && scale[2] == s[2] && weight[0] == w[0] &&
            weight[1] == w[1] && weight[2] == w[2] && imag == im)
            return;
        im = imag;
        b = std::fabs(imag);
        sign = imag < 0.0 ? -1.0 : 1.0;
        series = true;
        for (int i = 0; i < kScaledLanes; ++i) {
            s[i] = scale[i];
            w[i] = weight[i];
            series = series && s[i] > 0.0 && s[i] < 1e10 && std::isfinite(w[i]) && s[i] * b <= kFarImag;
        }
        smin = std::min({s[0], s[1], s[2]});
        smax = std::max({s[0], s[1], s[2]});
        for (int i = 0; i < kScaledLanes; ++i) {
            midLo[i] = std::max(kMidReal, s[i] * b / kMidRatio);
            stokes[i] = -pi * w[i] * std::cos(s[i] * b);
        }
        // The line form's terms from the band of the largest s_i·b.
        lineNeeds = lineTermsFor(smax * b);
        int lo = 0, hi = 0; // the smallest scale's lane and the largest's (the last of equal ones)
        for (int i = 1; i < kScaledLanes; ++i) {
            lo = s[i] < s[lo] ? i : lo;
            hi = s[i] >= s[hi] ? i : hi;
        }
        centre = 3 - lo - hi;
        below = lo;
        above = hi;
        mirrored = s[hi] - s[centre] == s[centre] - s[lo] && s[lo] < s[centre];
        shared = true;
        for (int i = 0; i < kScaledLanes; ++i)
            shared = shared && std::fabs(s[i] - s[centre]) <= kSharedSpread * s[centre];
        if (series) {
            farFrom = leastReaching(smin, kFarReal);
            midFrom = 0.0;
            for (int i = 0; i < kScaledLanes; ++i)
                midFrom = std::max(midFrom, leastReaching(s[i], midLo[i]));
            midTo = std::min(farFrom, leastReaching(smax, kScaledMidEnd));
            lineFrom = std::max(leastReaching(smin, kScaledLineMin), leastReaching(kLineRatio, b));
            lineTo = std::min(farFrom, leastReaching(smax, kLineMax));
        }
        haveFar = haveMid = haveSmall = false;
    }
};

// sum[j] (+)= w·s^−j·p[j] for j = 1 … n (n even), two terms a step (the first lane sets the sums).
inline void addScaledTerms(double* sum, const double* p, int n, double s, double w, bool first)
{
    const double inv = 1.0 / s;
#if defined(__GNUC__)
    typedef double V2t __attribute__((vector_size(16)));
    const double inv2 = inv * inv;
    V2t power = {w * inv, (w * inv) * inv};
    for (int j = 1; j < n; j += 2) {
        V2t c, acc = {};
        std::memcpy(&c, p + j, sizeof c);
        if (!first) std::memcpy(&acc, sum + j, sizeof acc);
        acc += power * c;
        std::memcpy(sum + j, &acc, sizeof acc);
        power *= inv2;
    }
#else
    double power = w;
    for (int j = 1; j <= n; ++j) {
        power *= inv;
        sum[j] = (first ? 0.0 : sum[j]) + power * p[j];
    }
#endif
}

// Far coefficients to the most terms any point needs (those nearest, at |s_i·a| = 40).
void buildScaledFar(ScaledRow& r)
{
    static_assert(kFarTerms % 2 == 0 && kMidTerms % 2 == 0, "pairs of terms");
    for (int i = 0; i < kScaledLanes; ++i)
        addScaledTerms(r.far, farSeries(r.s[i] * r.b).p, kFarTerms, r.s[i], r.w[i], i == 0);
    r.haveFar = true;
}

void buildScaledMid(ScaledRow& r)
{
    int needs[kScaledLanes][kMidBands];
    long double sineSum = 0.0L;
    for (int i = 0; i < kScaledLanes; ++i) {
        const MidSeries& lane = midSeries(r.s[i] * r.b);
        r.midSine[i] = r.w[i] * lane.sine;
        sineSum += (long double)r.w[i] * std::sin((long double)(r.s[i] * r.b));
        std::copy(lane.needs, lane.needs + kMidBands, needs[i]);
        addScaledTerms(r.mid, lane.d, kMidTerms, r.s[i], r.w[i], i == 0);
    }
    r.midSineSum = double(sineSum);
    // Fewer terms the farther out (a lane's band is that of its own |s_i·a|).
    // Middle points have |a| < 45/smin, so only the entries up to there are asked for.
    const int last = int(std::min(kScaledTableEnd - 1.0, kScaledMidEnd / r.smin + 1.0));
    if (r.bandScale[0] != r.s[0] || r.bandScale[1] != r.s[1] || r.bandScale[2] != r.s[2]) {
        // Band b of lane i from the first k with s_i·k ≥ its lower end (band 0 below band 1).
        for (int i = 0; i < kScaledLanes; ++i) {
            int band = 0;
            for (int k = 0; k < int(kScaledTableEnd); ++k) {
                while (band + 1 < kMidBands && r.s[i] * k >= kMidFrom[band + 1])
                    ++band;
                r.bandAt[i][k] = static_cast<unsigned char>(band);
            }
            r.bandScale[i] = r.s[i];
        }
    }
    for (int k = 0; k <= last; ++k) {
        const int J =
            std::max({1, needs[0][r.bandAt[0][k]], needs[1][r.bandAt[1][k]], needs[2][r.bandAt[2][k]]});
        r.midTerms[k] = std::min(kMidTerms, J + 1);
    }
    r.haveMid = true;
}

#if defined(__GNUC__)
#define QUORVEX_SCALED_INLINE __attribute__((always_inline)) inline
typedef double V4s __attribute__((vector_size(32)));
typedef unsigned long long V4u __attribute__((vector_size(32)));
typedef long long V4l __attribute__((vector_size(32)));
typedef int V4i __attribute__((vector_size(16)));

inline void load4(V4s& v, const double* p)
{
    std::memcpy(&v, p, sizeof v);
}

inline void store4(double* p, const V4s& v)
{
    std::memcpy(p, &v, sizeof v);
}
#else
#define QUORVEX_SCALED_INLINE inline
#endif

// expNeg at eight arguments in [0, 700], step for step in each lane.
QUORVEX_SCALED_INLINE void expNeg8(const double t[8], double e[8])
{
#if defined(__GNUC__)
    using namespace powderfastexp;
    for (int half = 0; half < 2; ++half) {
        V4s tv, ev;
        load4(tv, t + 4 * half);
        expNeg4(tv, ev);
        store4(e + 4 * half, ev);
    }
#else
    for (int l = 0; l < 8; ++l)
        e[l] = powderfastexp::expNeg(t[l]);
#endif
}

// Σ_(j=1..J) c_j·u^j at eight points.
QUORVEX_SCALED_INLINE void scaledSeries(const double* c, int J, const double u[8], double v[8])
{
#if defined(__GNUC__)
    V4s u0, u1;
    load4(u0, u);
    load4(u1, u + 4);
    V4s a0 = V4s{} + c[J], a1 = a0;
    int j = J - 1;
    for (; j >= 2; j -= 2) { // two terms a step: the loop's own work halved
        a0 = a0 * u0 + c[j];
        a1 = a1 * u1 + c[j];
        a0 = a0 * u0 + c[j - 1];
        a1 = a1 * u1 + c[j - 1];
    }
    if (j == 1) {
        a0 = a0 * u0 + c[1];
        a1 = a1 * u1 + c[1];
    }
    store4(v, a0 * u0);
    store4(v + 4, a1 * u1);
#else
    for (int t = 0; t < 8; ++t) {
        double acc = 0.0;
        for (int j = J; j >= 1; --j)
            acc = acc * u[t] + c[j];
        v[t] = acc * u[t];
    }
#endif
}

// The lanes' Stokes terms at eight points (x[i] = s_i·a), left of the origin and right of `from`.
QUORVEX_SCALED_INLINE void scaledStokes(const ScaledRow& r, const double x[kScaledLanes][8], double from,
                                        double v[8])
{
    // The lanes' points share their sides (s_i > 0): none left of the origin, nothing to add.
    bool left = false;
    for (int l = 0; l < 8; ++l)
        left = left || x[0][l] < 0.0;
    if (!left) return;
    for (int i = 0; i < kScaledLanes; ++i) {
        double t[8], e[8];
#if defined(__GNUC__)
        for (int half = 0; half < 2; ++half) {
            V4s a;
            load4(a, x[i] + 4 * half);
            const V4l use = (a < 0.0) & (a > from);
            store4(t + 4 * half, (V4s)((V4l)(-a) & use));
        }
        expNeg8(t, e);
        for (int half = 0; half < 2; ++half) {
            V4s tv, ev, acc;
            load4(tv, t + 4 * half);
            load4(ev, e + 4 * half);
            load4(acc, v + 4 * half);
            const V4l use = tv > 0.0;
            store4(v + 4 * half, acc + (V4s)((V4l)(r.stokes[i] * ev) & use));
        }
#else
        for (int l = 0; l < 8; ++l)
            t[l] = x[i][l] < 0.0 && x[i][l] > from ? -x[i][l] : 0.0;
        expNeg8(t, e);
        for (int l = 0; l < 8; ++l)
            v[l] += t[l] > 0.0 ? r.stokes[i] * e[l] : 0.0;
#endif
    }
}

// e^a0 at the coarse centres left of the origin, 0 right of it.
const std::vector<double>& centreExponentials()
{
    static const std::vector<double> e = [] {
        std::vector<double> v(std::size_t(kCoarse), 0.0);
        for (int j = 0; j < kCoarse; ++j)
            if (centreOf(j) < 0.0) v[std::size_t(j)] = std::exp(centreOf(j));
        return v;
    }();
    return e;
}

// The real values and the Stokes terms of the middle form at eight points, Σ_i w_i·(sin(s_i·b)·F(s_i·a) −
// π·cos(s_i·b)·e^(s_i·a)), about the nearest coarse centre a0: nine terms of F, and e^a = e^a0·e^h with e^h
// to eleven terms (|h| ≤ 1/8: h^11/11! below 3e-18).
QUORVEX_SCALED_INLINE void scaledReal(const ScaledRow& r, const double x[kScaledLanes][8], double v[8])
{
    const double* coef = centreTable().coefficients.data();
    const double* ex = centreExponentials().data();
    constexpr int kExpTerms = 11;
    const std::array<double, kStored>& f = inverseFactorials();
    for (int i = 0; i < kScaledLanes; ++i) {
#if defined(__GNUC__)
        for (int half = 0; half < 2; ++half) {
            V4s a, acc;
            load4(a, x[i] + 4 * half);
            load4(acc, v + 4 * half);
            const V4i j = __builtin_convertvector((a - kCentreFirst) * (1.0 / kCentreStep) + 0.5, V4i);
            const V4s h = a - (kCentreFirst + kCentreStep * __builtin_convertvector(j, V4s));
            const double* c0 = coef + std::size_t(j[0]) * kStored;
            const double* c1 = coef + std::size_t(j[1]) * kStored;
            const double* c2 = coef + std::size_t(j[2]) * kStored;
            const double* c3 = coef + std::size_t(j[3]) * kStored;
            // c_0 … c_7 of the four centres read as rows of four and turned into columns; c_8 one by one.
            V4s cols[8];
            for (int quarter = 0; quarter < 2; ++quarter) {
                V4s r0, r1, r2, r3;
                load4(r0, c0 + 4 * quarter);
                load4(r1, c1 + 4 * quarter);
                load4(r2, c2 + 4 * quarter);
                load4(r3, c3 + 4 * quarter);
                const V4s rows[4] = {r0, r1, r2, r3};
                transpose4(rows, cols + 4 * quarter);
            }
            static_assert(kMidRealTerms == 9, "eight columns and the last term");
            V4s p = {c0[8], c1[8], c2[8], c3[8]};
            for (int k = 7; k >= 0; --k)
                p = p * h + cols[k];
            V4s q = h * f[kExpTerms - 1] + f[kExpTerms - 2];
            for (int k = kExpTerms - 3; k >= 0; --k)
                q = q * h + f[std::size_t(k)];
            const V4s e0 = {ex[j[0]], ex[j[1]], ex[j[2]], ex[j[3]]};
            store4(v + 4 * half, acc + (r.midSine[i] * p + r.stokes[i] * (e0 * q)));
        }
#else
        for (int l = 0; l < 8; ++l) {
            const double a = x[i][l];
            const int j = int((a - kCentreFirst) / kCentreStep + 0.5);
            const double h = a - centreOf(j);
            const double* c = coef + std::size_t(j) * kStored;
            double p = c[kMidRealTerms - 1];
            for (int k = kMidRealTerms - 2; k >= 0; --k)
                p = p * h + c[k];
            double q = f[kExpTerms - 1];
            for (int k = kExpTerms - 2; k >= 0; --k)
                q = q * h + f[std::size_t(k)];
            v[l] += r.midSine[i] * p + r.stokes[i] * (ex[j] * q);
        }
#endif
    }
}

#if defined(__GNUC__)
// The three lanes' Stokes terms Σ_i −π·w_i·cos(s_i·b)·e^(s_i·a) at four points added to `sum` where they lie
// left of the origin.
QUORVEX_SCALED_INLINE void sharedStokes(const ScaledRow& r, const V4s& a, V4s& sum)
{
    const V4l left = a < 0.0;
    if ((left[0] | left[1] | left[2] | left[3]) == 0) return;
    if (r.mirrored) {
        // With x_i = s_i·a < 0: e^x_below, e^(x_c − x_below) = E, e^x_c = e^x_below·E and e^x_above =
        // e^x_c·E·(1 + δ), δ = (x_above − x_c) − (x_c − x_below) a few units of rounding (the differences
        // are exact, the lanes' arguments within a factor two of each other).
        const V4s xl = r.s[r.below] * a, xc = r.s[r.centre] * a, xu = r.s[r.above] * a;
        V4s el, e;
        powderfastexp::expNeg4((V4s)((V4l)(-xl) & left), el);
        powderfastexp::expNeg4((V4s)((V4l)(xl - xc) & left), e);
        const V4s ec = el * e, eu = (ec * e) * (1.0 + ((xu - xc) - (xc - xl)));
        const V4s st = r.stokes[r.below] * el + r.stokes[r.centre] * ec + r.stokes[r.above] * eu;
        sum += (V4s)((V4l)st & left);
        return;
    }
    for (int i = 0; i < kScaledLanes; ++i) {
        V4s e;
        powderfastexp::expNeg4((V4s)((V4l)(-(r.s[i] * a)) & left), e);
        sum += (V4s)((V4l)(r.stokes[i] * e) & left);
    }
}
#endif

// scaledReal where one centre serves the three lanes (ScaledRow::shared), at eight points a: the nearest
// coarse centre a0 to s_c·a, its first sixteen coefficients read as rows and transposed once for the three
// lanes' h_i = s_i·a − a0; the Stokes terms by expNeg4 where a point lies left of the origin.
QUORVEX_SCALED_INLINE void scaledRealShared(const ScaledRow& r, const double* a8, double v[8])
{
    const double* coef = centreTable().coefficients.data();
    const double sc = r.s[r.centre];
#if defined(__GNUC__)
    for (int half = 0; half < 2; ++half) {
        V4s a, acc;
        load4(a, a8 + 4 * half);
        load4(acc, v + 4 * half);
        const V4i j = __builtin_convertvector((sc * a - kCentreFirst) * (1.0 / kCentreStep) + 0.5, V4i);
        const V4s a0 = kCentreFirst + kCentreStep * __builtin_convertvector(j, V4s);
        // The outer lanes first, the middle one last: its |h| ≤ 1/8 (ρ ≤ 1/79) needs only nine terms.
        const int lane[kScaledLanes] = {r.below, r.above, r.centre};
        V4s h[kScaledLanes], p[kScaledLanes];
        for (int i = 0; i < kScaledLanes; ++i) {
            h[i] = r.s[lane[i]] * a - a0;
            p[i] = V4s{};
        }
        const double* c0 = coef + std::size_t(j[0]) * kStored;
        const double* c1 = coef + std::size_t(j[1]) * kStored;
        const double* c2 = coef + std::size_t(j[2]) * kStored;
        const double* c3 = coef + std::size_t(j[3]) * kStored;
        static_assert(kSharedTerms % 4 == 0 && kSharedTerms >= 12 && kMidRealTerms == 9, "rows of four");
        V4s col[4];
        for (int k = kSharedTerms - 4; k >= 0; k -= 4) {
            V4s q[4];
            load4(q[0], c0 + k);
            load4(q[1], c1 + k);
            load4(q[2], c2 + k);
            load4(q[3], c3 + k);
            transpose4(q, col);
            for (int l = 3; l >= (k == 0 ? 1 : 0); --l) {
                p[0] = p[0] * h[0] + col[l];
                p[1] = p[1] * h[1] + col[l];
                if (k + l < kMidRealTerms) p[2] = p[2] * h[2] + col[l];
            }
        }
        // Σ_i w_i·sin(s_i·b)·(c_0 + h_i·p_i): the c_0 parts as one product with the weights' sum, so that
        // their cancellation costs no rounding.
        V4s sum = r.midSineSum * col[0];
        for (int i = 0; i < kScaledLanes; ++i)
            sum += (r.midSine[lane[i]] * h[i]) * p[i];
        sharedStokes(r, a, sum);
        store4(v + 4 * half, acc + sum);
    }
#else
    for (int l = 0; l < 8; ++l) {
        const double a = a8[l];
        const int j = int((sc * a - kCentreFirst) / kCentreStep + 0.5);
        const double* c = coef + std::size_t(j) * kStored;
        double sum = r.midSineSum * c[0];
        for (int i = 0; i < kScaledLanes; ++i) {
            const double h = r.s[i] * a - centreOf(j);
            double p = c[kSharedTerms - 1];
            for (int k = kSharedTerms - 2; k >= 1; --k)
                p = p * h + c[k];
            sum += (r.midSine[i] * h) * p;
            if (a < 0.0) sum += r.stokes[i] * powderfastexp::expNeg(-(r.s[i] * a));
        }
        v[l] += sum;
    }
#endif
}

// scaledLineReal and the Stokes terms where one centre serves the three lanes (ScaledRow::shared): the
// nearest centre a0 to s_c·a, fine or coarse as lineRow chooses, its coefficients read and transposed once
// for the three lanes' h_i = s_i·a − a0, to the terms the largest ρ = |h_i|/|a0| of four points needs. False,
// and v untouched, where some ρ exceeds the table's 0.4.
QUORVEX_SCALED_INLINE bool scaledLineShared(const ScaledRow& r, const double* a8, double v[8])
{
#if defined(__GNUC__)
    const CentreTable& table = centreTable();
    const double* coef = table.coefficients.data();
    const double sc = r.s[r.centre];
    V4s a[2], h[2][kScaledLanes];
    const double* c[2][4];
    int K[2];
    for (int half = 0; half < 2; ++half) {
        load4(a[half], a8 + 4 * half);
        const V4s xc = sc * a[half];
        const V4s ac = xc < 0.0 ? -xc : xc;
        V4s a0;
        V4l j;
        nearestCentre4(xc, ac < 8.0 - kFineStep / 2.0, a0, j);
        V4s hm = {};
        for (int i = 0; i < kScaledLanes; ++i) {
            h[half][i] = r.s[i] * a[half] - a0;
            const V4s ah = h[half][i] < 0.0 ? -h[half][i] : h[half][i];
            hm = ah > hm ? ah : hm;
        }
        const V4s rho2 = (hm * hm) / (a0 * a0);
        const double top = std::max({rho2[0], rho2[1], rho2[2], rho2[3]});
        if (!(top <= kRhoSquared[kBands - 1])) return false;
        K[half] = table.terms[std::size_t(std::min(kBins - 1, int(top * kBinsPerRhoSquared)))];
        for (int l = 0; l < 4; ++l)
            c[half][l] = coef + std::size_t(j[l]) * kStored;
    }
    for (int half = 0; half < 2; ++half) {
        V4s p[kScaledLanes] = {}, col[4] = {};
        const V4s* hh = h[half];
        const double* const* cl = c[half];
        for (int k = ((K[half] + 3) & ~3) - 4; k >= 0; k -= 4) { // whole rows of four (kStored is 44)
            V4s q[4];
            load4(q[0], cl[0] + k);
            load4(q[1], cl[1] + k);
            load4(q[2], cl[2] + k);
            load4(q[3], cl[3] + k);
            transpose4(q, col);
            for (int l = 3; l >= (k == 0 ? 1 : 0); --l)
                for (int i = 0; i < kScaledLanes; ++i)
                    p[i] = p[i] * hh[i] + col[l];
        }
        // As in scaledRealShared: the c_0 parts with the summed weights.
        V4s sum = r.midSineSum * col[0], acc;
        for (int i = 0; i < kScaledLanes; ++i)
            sum += (r.midSine[i] * hh[i]) * p[i];
        sharedStokes(r, a[half], sum);
        load4(acc, v + 4 * half);
        store4(v + 4 * half, acc + sum);
    }
    return true;
#else
    (void)r;
    (void)a8;
    (void)v;
    return false;
#endif
}

// The lanes' real values at eight points of the line form, Σ_i w_i·sin(s_i·b)·F(s_i·a), about each lane's
// nearest centre as lineRow finds it, with as many terms as the largest |h|/|a| of the 24 needs.
QUORVEX_SCALED_INLINE void scaledLineReal(const ScaledRow& r, const double x[kScaledLanes][8], double v[8])
{
    const double* coef = centreTable().coefficients.data();
    const unsigned char* stepTerms = lineTerms().K;
#if defined(__GNUC__)
    using powderfastexp::kShifter;
    V4s h[kScaledLanes][2];
    const double* c[kScaledLanes][8];
    V4s tm = {};
    for (int i = 0; i < kScaledLanes; ++i)
        for (int half = 0; half < 2; ++half) {
            V4s av;
            load4(av, x[i] + 4 * half);
            const V4s aa = av < 0.0 ? -av : av;
            const V4l fine = aa < 8.0 - kFineStep / 2.0;
            V4s a0;
            V4l j;
            nearestCentre4(av, fine, a0, j);
            h[i][half] = av - a0;
            const V4s ah = h[i][half] < 0.0 ? -h[i][half] : h[i][half];
            const V4s t = ah / aa;
            tm = t > tm ? t : tm;
            for (int l = 0; l < 4; ++l)
                c[i][4 * half + l] = coef + std::size_t(j[l]) * kStored;
        }
    const double tt = std::max({tm[0], tm[1], tm[2], tm[3]});
    const int K = stepTerms[std::min(kLineStepBins, int(tt * kLineStepBinsPerT))];
    const int top = K & ~3;
    for (int i = 0; i < kScaledLanes; ++i)
        for (int half = 0; half < 2; ++half) {
            const double* const* cl = c[i] + 4 * half;
            const V4s hv = h[i][half];
            V4s p = {};
            for (int k = K - 1; k >= top; --k)
                p = p * hv + V4s{cl[0][k], cl[1][k], cl[2][k], cl[3][k]};
            for (int k = top - 4; k >= 0; k -= 4) {
                V4s q[4], col[4];
                load4(cl[0] + k, q[0]); // straight from the table (the copying form goes through the stack)
                load4(cl[1] + k, q[1]);
                load4(cl[2] + k, q[2]);
                load4(cl[3] + k, q[3]);
                transpose4(q, col);
                p = p * hv + col[3];
                p = p * hv + col[2];
                p = p * hv + col[1];
                p = p * hv + col[0];
            }
            V4s acc;
            load4(acc, v + 4 * half);
            store4(v + 4 * half, acc + r.midSine[i] * p);
        }
#else
    double tt = 0.0;
    int j[kScaledLanes][8];
    double h[kScaledLanes][8];
    for (int i = 0; i < kScaledLanes; ++i)
        for (int l = 0; l < 8; ++l) {
            const double a = x[i][l], aa = std::fabs(a);
            const bool fine = aa < 8.0 - kFineStep / 2.0;
            j[i][l] = fine ? kCoarse + int(std::floor((a - kFineFirst) / kFineStep + 0.5))
                           : int(std::floor((a - kCentreFirst) / kCentreStep + 0.5));
            h[i][l] = a - centreOf(j[i][l]);
            tt = std::max(tt, std::fabs(h[i][l]) / aa);
        }
    const int K = stepTerms[std::min(kLineStepBins, int(tt * kLineStepBinsPerT))];
    for (int i = 0; i < kScaledLanes; ++i)
        for (int l = 0; l < 8; ++l) {
            const double* cl = coef + std::size_t(j[i][l]) * kStored;
            double p = cl[K - 1];
            for (int k = K - 2; k >= 0; --k)
                p = p * h[i][l] + cl[k];
            v[l] += r.midSine[i] * p;
        }
#endif
}

// The lowest set bit's place.
inline int lowestBit(unsigned long long v)
{
#if defined(__GNUC__)
    return __builtin_ctzll(v);
#else
    int k = 0;
    while (!((v >> k) & 1ULL))
        ++k;
    return k;
#endif
}

// Eight points a of one form (0 far, 1 middle, 2 line) into v, before the row's sign.
QUORVEX_SCALED_INLINE void scaledGroup(const ScaledRow& r, int form, const double* a8, double* v)
{
    double u[8], xs[kScaledLanes][8];
    double nearest = 1e300;
#if defined(__GNUC__)
    {
        V4s a[2], lo = V4s{} + 1e300;
        const bool lanes = form != 1 || !r.shared; // the shared centre's middle form takes a itself
        for (int half = 0; half < 2; ++half) {
            load4(a[half], a8 + 4 * half);
            store4(u + 4 * half, 1.0 / a[half]);
            for (int i = 0; i < kScaledLanes && lanes; ++i)
                store4(xs[i] + 4 * half, r.s[i] * a[half]);
            const V4s aa = a[half] < 0.0 ? -a[half] : a[half];
            lo = aa < lo ? aa : lo;
        }
        nearest = std::min({lo[0], lo[1], lo[2], lo[3]});
    }
#else
    for (int t = 0; t < 8; ++t) {
        const double a = a8[t];
        u[t] = 1.0 / a;
        nearest = std::min(nearest, std::fabs(a));
        for (int i = 0; i < kScaledLanes; ++i)
            xs[i][t] = r.s[i] * a;
    }
#endif
    if (form == 0) {
        const int J = farTerms(r.smin * nearest);
        scaledSeries(r.far, J, u, v);
        scaledStokes(r, xs, -50.0, v);
    } else if (form == 1) {
        const int J = r.midTerms[std::min(int(kScaledTableEnd) - 1, int(nearest))];
        scaledSeries(r.mid, J, u, v);
        if (r.shared)
            scaledRealShared(r, a8, v);
        else
            scaledReal(r, xs, v);
    } else {
        const int J =
            std::min(kMidTerms, r.lineNeeds[std::min(kLineBins, int(r.b / nearest * kLineBinsPerRatio))] + 1);
        scaledSeries(r.mid, J, u, v);
        if (!(r.shared && scaledLineShared(r, a8, v))) {
            scaledStokes(r, xs, -50.0, v);
            scaledLineReal(r, xs, v);
        }
    }
}

// One block of up to 64 points: the far and middle ones by the combined series, the others listed in `near`.
QUORVEX_PROFILE_CLONES void scaledBlock(ScaledRow& r, const double* x, int m, double* y, int* near,
                                        int& nearCount)
{
    constexpr int kBlock = 64;
    // Each point's form as bits of three masks, four points a step. s_i·|a| is |s_i·a| exactly, and smallest
    // for the smallest scale; not a number fails every test and goes the near way.
    unsigned long long masks[3] = {};
#if defined(__GNUC__)
    {
        const V4l magnitude = V4l{} + 0x7fffffffffffffffLL;
        V4l at = {1, 2, 4, 8};
        V4l farBits = {}, midBits = {}, lineBits = {};
        for (int k = 0; k < m; k += 4, at <<= 4) {
            V4s a;
            if (k + 4 <= m)
                load4(a, x + k);
            else
                a = V4s{x[k], k + 1 < m ? x[k + 1] : 0.0, k + 2 < m ? x[k + 2] : 0.0, 0.0}; // 0: near
            a = (V4s)((V4l)a & magnitude);
            const V4l isFar = a >= r.farFrom;
            const V4l isMid = (a >= r.midFrom) & (a < r.midTo);
            const V4l isLine = ~isMid & (a >= r.lineFrom) & (a < r.lineTo);
            farBits |= isFar & at;
            midBits |= isMid & at;
            lineBits |= isLine & at;
        }
        const V4l* bits[3] = {&farBits, &midBits, &lineBits};
        for (int form = 0; form < 3; ++form) {
            const V4l& v = *bits[form];
            masks[form] = (unsigned long long)(v[0] | v[1] | v[2] | v[3]);
        }
    }
#else
    for (int k = 0; k < m; ++k) {
        const double a = std::fabs(x[k]);
        const bool isFar = r.smin * a >= kFarReal;
        const bool isMid = !isFar && r.s[0] * a >= r.midLo[0] && r.s[1] * a >= r.midLo[1] &&
                           r.s[2] * a >= r.midLo[2] && r.smax * a < kScaledMidEnd;
        const bool isLine = !isFar && !isMid && r.smin * a >= kScaledLineMin && r.b <= kLineRatio * a &&
                            r.smax * a < kLineMax;
        masks[0] |= (unsigned long long)isFar << k;
        masks[1] |= (unsigned long long)isMid << k;
        masks[2] |= (unsigned long long)isLine << k;
    }
#endif
    const unsigned long long all = m < 64 ? (1ULL << m) - 1 : ~0ULL;
    unsigned long long rest = all & ~(masks[0] | masks[1] | masks[2]);
    nearCount = 0;
    for (; rest; rest &= rest - 1)
        near[nearCount++] = lowestBit(rest);
    if (masks[0] && !r.haveFar) buildScaledFar(r);
    if ((masks[1] | masks[2]) && !r.haveMid) buildScaledMid(r);
    for (int form = 0; form < 3; ++form) {
        unsigned long long mask = masks[form];
        if (!mask) continue;
        // A form's points mostly lie side by side (the rows run away from the peak): then taken straight from
        // the row and written straight into it; otherwise gathered, the last group padded with its first
        // point.
        const int lo = lowestBit(mask);
        const unsigned long long run = mask >> lo;
        const bool side = (run & (run + 1)) == 0;
        int list[kBlock], count = 0;
        double xb[kBlock + 8], yb[kBlock + 8];
        if (side) {
#if defined(__GNUC__)
            count = __builtin_popcountll(mask);
#else
            for (unsigned long long t = run; t; t >>= 1)
                ++count;
#endif
        } else {
            for (; mask; mask &= mask - 1)
                list[count++] = lowestBit(mask);
            for (int q = 0; q < count; ++q)
                xb[q] = x[list[q]];
        }
        for (int q0 = 0; q0 < count; q0 += 8) {
            const int g = std::min(8, count - q0);
            double pad[8], out[8];
            const double* a8 = xb + q0;
            double* v = yb + q0;
            if (side && g == 8) {
                a8 = x + lo + q0;
                v = y + lo + q0;
            } else {
                double* in = side ? pad : xb + q0;
                if (side) std::copy(x + lo + q0, x + lo + q0 + g, pad);
                for (int t = g; t < 8; ++t)
                    in[t] = in[0];
                a8 = in;
                if (side) v = out;
            }
            scaledGroup(r, form, a8, v);
            if (side) {
                double* to = y + lo + q0;
#if defined(__GNUC__)
                if (g == 8) {
                    V4s w0, w1;
                    load4(w0, v);
                    load4(w1, v + 4);
                    store4(to, r.sign * w0);
                    store4(to + 4, r.sign * w1);
                    continue;
                }
#endif
                for (int t = 0; t < g; ++t)
                    to[t] = r.sign * v[t];
            }
        }
        if (!side) {
            for (int q = 0; q < count; ++q)
                y[list[q]] = r.sign * yb[q];
        }
    }
}
} // namespace

namespace {
// Near the origin in every lane (0 < |s_i·z|² ≤ 9/16), the three lanes of a point at once, as smallKernel
// takes each: the argument θ of s_i·z is that of z and ln|s_i·z| = ln s_i + ln|z|, so one arctangent and one
// logarithm serve the three, and the lanes' series run side by side. The block's near points listed in `near`
// that lie out of that reach (or are not a number) are kept there; their number is returned.
QUORVEX_PROFILE_CLONES int scaledSmall(ScaledRow& r, const double* x, int* near, int count, double* y)
{
    const double* t = smallCoefficients().data();
    int kept = 0;
    for (int q = 0; q < count; ++q) {
        const double a = x[near[q]];
        double xs[kScaledLanes + 1], bs[kScaledLanes + 1];
        bool inside = true;
        for (int i = 0; i < kScaledLanes; ++i) {
            xs[i] = r.s[i] * a;
            bs[i] = r.s[i] * r.b;
            const double mod2 = xs[i] * xs[i] + bs[i] * bs[i];
            inside = inside && mod2 <= kSmallRadius * kSmallRadius && mod2 > 1e-24;
        }
        if (!inside) {
            near[kept++] = near[q];
            continue;
        }
        if (!r.haveSmall) {
            for (int i = 0; i < kScaledLanes; ++i) {
                r.smallSin[i] = std::sin(bs[i]);
                r.smallCos[i] = std::cos(bs[i]);
                r.logScale[i] = std::log(r.s[i]);
            }
            r.haveSmall = true;
        }
        const double theta = std::atan2(r.b, a), logModulus = 0.5 * std::log(a * a + r.b * r.b);
#if defined(__GNUC__)
        // The fourth lane repeats the third with no weight. e^x = e·e^−(1 − x), 1 − x within [1/4, 7/4].
        xs[kScaledLanes] = xs[kScaledLanes - 1];
        bs[kScaledLanes] = bs[kScaledLanes - 1];
        V4s xv, bv;
        load4(xv, xs);
        load4(bv, bs);
        const V4s rr = 2.0 * xv, ss = xv * xv + bv * bv;
        V4s ga = {}, gb = {};
        for (int m = kSmallTerms - 1; m >= 1; --m) {
            const V4s g = (t[m] - ss * gb) + rr * ga;
            gb = ga;
            ga = g;
        }
        V4s e;
        powderfastexp::expNeg4(1.0 - xv, e);
        const V4s logs = {r.logScale[0], r.logScale[1], r.logScale[2], r.logScale[2]};
        const V4s sines = {r.smallSin[0], r.smallSin[1], r.smallSin[2], r.smallSin[2]};
        const V4s cosines = {r.smallCos[0], r.smallCos[1], r.smallCos[2], r.smallCos[2]};
        const V4s weights = {r.w[0], r.w[1], r.w[2], 0.0};
        const V4s lane =
            (2.718281828459045 * e) * (-(kEuler + (logModulus + logs)) * sines - theta * cosines) + bv * ga;
        const V4s sum = weights * lane;
        y[near[q]] = r.sign * ((sum[0] + sum[1]) + sum[2]);
#else
        double sum = 0.0;
        for (int i = 0; i < kScaledLanes; ++i) {
            const double rr = 2.0 * xs[i], ss = xs[i] * xs[i] + bs[i] * bs[i];
            double ga = 0.0, gb = 0.0;
            for (int m = kSmallTerms - 1; m >= 1; --m) {
                const double g = (t[m] - ss * gb) + rr * ga;
                gb = ga;
                ga = g;
            }
            const double lane = std::exp(xs[i]) * (-(kEuler + (logModulus + r.logScale[i])) * r.smallSin[i] -
                                                   theta * r.smallCos[i]) +
                                bs[i] * ga;
            sum += r.w[i] * lane;
        }
        y[near[q]] = r.sign * sum;
#endif
    }
    return kept;
}
} // namespace

void PowderPattern::expIntImagRowScaled(const double* re, double im, const double* scale,
                                        const double* weight, int n, double* out)
{
    // The combined series of the last lanes asked for, per thread: a profile asks for its rows one after
    // another.
    constexpr int kBlock = 64;
    thread_local ScaledRow kept;
    ScaledRow& r = kept;
    r.setFor(scale, weight, im);
    for (int first = 0; first < n; first += kBlock) {
        const int m = std::min(kBlock, n - first);
        const double* x = re + first;
        double* y = out + first;
        int near[kBlock], nearCount = m;
        if (r.series) {
            scaledBlock(r, x, m, y, near, nearCount);
        } else {
            for (int k = 0; k < m; ++k)
                near[k] = k;
        }
        if (nearCount == 0) continue;
        if (r.series) {
            // Those near the origin in every lane three lanes at once.
            nearCount = scaledSmall(r, x, near, nearCount, y);
            if (nearCount == 0) continue;
        }
        // Per lane, as expIntImagRow gives them; most such blocks are near as a whole (the list is then 0 … m
        // − 1).
        double xs[kBlock], ys[kBlock], sum[kBlock];
        const bool whole = nearCount == m;
        for (int i = 0; i < kScaledLanes; ++i) {
            if (whole) {
                for (int q = 0; q < m; ++q)
                    xs[q] = r.s[i] * x[q];
            } else {
                for (int q = 0; q < nearCount; ++q)
                    xs[q] = r.s[i] * x[near[q]];
            }
            expIntImagRow(xs, r.s[i] * im, nearCount, ys);
            for (int q = 0; q < nearCount; ++q)
                sum[q] = (i == 0 ? 0.0 : sum[q]) + r.w[i] * ys[q];
        }
        if (whole) {
            std::copy(sum, sum + m, y);
        } else {
            for (int q = 0; q < nearCount; ++q)
                y[near[q]] = sum[q];
        }
    }
}
