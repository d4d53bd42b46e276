// Peak shapes, the asymmetry factor, the axial-divergence convolution and the time-of-flight profiles.

#include "gausslegendre.h"
#include "hkl_constants.h"
#include "powderpattern.h"
#include "powderpattern_erfcx.h"
#include "powderpattern_fastexp.h"
#include "powderpattern_tofgauss.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
using hklconst::deg;
using hklconst::pi;
using powderfastexp::expNeg;

// A Gaussian term whose exponent exceeds this carries less than e^−80 ≈ 2e-35 of the Gaussian's peak: far
// below the rounding of any sum it enters, so it is left out.
constexpr double kGaussTail = 80.0;

} // namespace

double PowderPattern::Gaussian(double x, double H)
{
    return (2.0 / H) * 0.46971863934982566 * std::exp(-2.772588722239781 * x * x / (H * H));
}

double PowderPattern::Lorentzian(double x, double H)
{
    return 0.15915494309189535 * H / (x * x + (H / 2.0) * (H / 2.0));
}

double PowderPattern::modifiedLorentzian(double x, double H)
{
    const double t = 1.0 + 1.6568542494923806 * x * x / (H * H);
    return 2.574377011622331 / (pi * H) / (t * t);
}

double PowderPattern::intermediateLorentzian(double x, double H)
{
    const double t = 1.0 + 2.3496042078727974 * x * x / (H * H);
    return (0.7664209365408798 / H) / (t * std::sqrt(t));
}

double PowderPattern::PseudoVoigt(double x, double H, double eta)
{
    return eta * Lorentzian(x, H) + (1.0 - eta) * Gaussian(x, H);
}

double PowderPattern::tripledPseudoVoigt(double x, double H, double eta, double f1, double f2, double delta)
{
    return f1 * PseudoVoigt(x - delta, H, eta) + (1.0 - f1 - f2) * PseudoVoigt(x, H, eta) +
           f2 * PseudoVoigt(x + delta, H, eta);
}

double PowderPattern::PearsonVII(double x, double H, double m)
{
    // Gamma ratio through logarithms once the gamma function itself would overflow.
    double ratio;
    if (m > 0.5 && m > 100.0)
        ratio = std::exp(std::lgamma(m) - std::lgamma(m - 0.5));
    else
        ratio = std::tgamma(m) / std::tgamma(m - 0.5);
    const double k = std::pow(2.0, 1.0 / m) - 1.0;
    return 2.0 * ratio * std::sqrt(k) / (H * 1.7724538509055159) *
           std::pow(1.0 + 4.0 * k * x * x / (H * H), -m);
}

double PowderPattern::Asymmetry(double z, double twoTheta, double A1, double A2, double A3, double A4)
{
    const double Fa = 2.0 * z * std::exp(-z * z);
    const double Fb = (2.0 * z * z - 3.0) * Fa;
    // Bérar & Baldinozzi divide by the circular tangents of θ and 2θ: the A3, A4 term changes sign at 90°.
    const double theta = twoTheta / 2.0 * deg;
    const double f = 1.0 - (A1 * Fa + A2 * Fb) * (std::cos(theta) / std::sin(theta)) -
                     (A3 * Fa + A4 * Fb) * (std::cos(2.0 * theta) / std::sin(2.0 * theta));
    return std::max(0.0, f);
}

double PowderPattern::TCHPseudoVoigt(double x, double twoTheta, double HG, double HL, double SL,
                                     double DL) const
{
    const double H =
        std::pow(std::pow(HG, 5) + 2.69269 * std::pow(HG, 4) * HL + 2.42843 * std::pow(HG, 3) * HL * HL +
                     4.47163 * HG * HG * std::pow(HL, 3) + 0.07842 * HG * std::pow(HL, 4) + std::pow(HL, 5),
                 0.2);
    const double q = HL / H;
    const double eta = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
    // Only exactly no divergence is the plain peak: a derivative step from 0 must see the tail it opens.
    if ((SL == 0.0 && DL == 0.0) || std::fabs(twoTheta - 90.0) < 0.1) return PseudoVoigt(x, H, eta);
    return PseudoVoigtFCJ(x, twoTheta, H, eta, SL, DL);
}

namespace {
// Gauss-Legendre rules of growing size, made once; the smallest with at least `wanted` nodes (the largest when
// none has).
const quadrature::GaussLegendreRule& fcjRule(double wanted)
{
    static const int sizes[] = {8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024};
    static const std::vector<quadrature::GaussLegendreRule> rules = [] {
        std::vector<quadrature::GaussLegendreRule> r;
        for (int n : sizes)
            r.push_back(quadrature::gaussLegendre(n));
        return r;
    }();
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (double(sizes[i]) >= wanted) return rules[i];
    return rules.back();
}
} // namespace

void PowderPattern::fcjNodes(double twoTheta, double SL, double DL, double fwhm, FcjNodes& out) const
{
    double S = SL, D = DL;
    if (std::fabs(DL) < 0.0002) {
        S = (SL - DL) / 2.0;
        D = (SL + DL) / 2.0;
    }
    const double c0 = std::cos(twoTheta * deg);
    double twoPhiInfl = twoTheta;
    if (std::fabs(S) >= 1e-6 && std::fabs(D) >= 1e-6 && std::fabs(D - S) >= 0.0002) {
        const double h1 = std::sqrt(1.0 + (D - S) * (D - S));
        if (std::fabs(h1 * c0) <= 1.0 && std::fabs(c0) < std::fabs(h1 * c0))
            twoPhiInfl = std::acos(h1 * c0) / deg;
    }
    double twoPhiMin;
    const double h2 = std::sqrt(1.0 + (S + D) * (S + D));
    if (std::fabs(h2 * c0) <= 1.0)
        twoPhiMin = std::acos(h2 * c0) / deg;
    else
        twoPhiMin = twoTheta < 90.0 ? 0.0 : 180.0;

    const bool low = twoTheta < 90.0;
    const double span = low ? twoTheta - twoPhiMin : twoPhiMin - twoTheta;
    const double inflection = std::fabs(twoTheta - twoPhiInfl);
    out.count = 0;
    out.shift.clear();
    out.weight.clear();
    out.sumWeights = 0.0;
    out.tail = span > 0.0 ? span : 0.0;
    if (!(span > 0.0)) {
        // No reach: the weight is a point at the peak.
        out.count = 1;
        out.shift.push_back(0.0);
        out.weight.push_back(1.0);
        out.sumWeights = 1.0;
        return;
    }
    // The weight W/(cos 2φ·h) is singular as 1/√ at 2φ = 2θ; with 2φ = 2θ ∓ span·v² it is smooth in v, and
    // splitting at the inflection leaves no kink inside a rule. Each part takes nodes spaced at most a
    // third of the peak's FWHM in 2φ where the map is steepest, so that the pseudo-Voigt is resolved.
    const double vInfl = std::sqrt(std::min(1.0, inflection / span));
    const double parts[2][2] = {{0.0, vInfl}, {vInfl, 1.0}};
    for (const auto& part : parts) {
        const double va = part[0], vb = part[1], L = vb - va;
        if (!(L > 0.0)) continue;
        const double wanted = fwhm > 0.0 ? 3.0 * pi * L * span * vb / fwhm : HUGE_VAL;
        const quadrature::GaussLegendreRule& rule = fcjRule(wanted);
        for (std::size_t i = 0; i < rule.x.size(); ++i) {
            const double v = va + L * (rule.x[i] + 1.0) / 2.0;
            const double t = span * v * v; // |2θ − 2φ|
            const double twoPhi = low ? twoTheta - t : twoTheta + t;
            const double ci = std::cos(twoPhi * deg);
            // h² = cos²2φ/cos²2θ − 1 = sin(2θ − 2φ)·sin(2θ + 2φ)/cos²2θ, without the cancellation near 2θ.
            const double h2i = std::sin((twoTheta - twoPhi) * deg) * std::sin((twoTheta + twoPhi) * deg) / (c0 * c0);
            const double hi = std::sqrt(std::max(0.0, h2i));
            const double W = t > inflection ? S + D - hi : 2.0 * std::min(S, D);
            // d(2φ) = 2·span·v dv
            const double g = W / (ci * hi) * 2.0 * span * v * rule.w[i] * L / 2.0;
            out.shift.push_back(twoTheta - twoPhi);
            out.weight.push_back(g);
            out.sumWeights += g;
        }
    }
    out.count = int(out.shift.size());
}

inline double PowderPattern::pvAt(const PvTerms& k, double x)
{
    const double x2 = x * x;
    const double t = k.c * x2;
    double v = k.l / (x2 + k.b);
    if (t < kGaussTail) v += k.g * expNeg(t);
    return v;
}

PowderPattern::PvTerms PowderPattern::pvTerms(double H, double eta, double scale)
{
    // PV = η·L + (1 − η)·G with L = H/(2π)/(x² + (H/2)²) and G = (2/H)·√(ln 2/π)·exp(−4 ln 2·x²/H²).
    PvTerms k;
    k.l = scale * eta * 0.15915494309189535 * H;
    k.b = (H / 2.0) * (H / 2.0);
    k.g = scale * (1.0 - eta) * (2.0 / H) * 0.46971863934982566;
    k.c = 2.772588722239781 / (H * H);
    return k;
}

void PowderPattern::fcjFold(FcjNodes& nodes, double H, double eta)
{
    // Ordered by shift, the first and last node tell whether any lies within reach of a point (fcjSum).
    std::vector<int> order(std::size_t(nodes.count));
    for (int i = 0; i < nodes.count; ++i)
        order[std::size_t(i)] = i;
    nodes.s.resize(order.size());
    nodes.l.resize(order.size());
    nodes.g.resize(order.size());
    std::stable_sort(order.begin(), order.end(),
                     [&](int i, int j) { return nodes.shift[i] < nodes.shift[j]; });
    for (int i = 0; i < nodes.count; ++i) {
        const int o = order[std::size_t(i)];
        const PvTerms k = pvTerms(H, eta, nodes.weight[std::size_t(o)] / nodes.sumWeights);
        nodes.s[i] = nodes.shift[o];
        nodes.l[i] = k.l;
        nodes.g[i] = k.g;
        nodes.b = k.b;
        nodes.c = k.c;
    }
    nodes.reach = std::sqrt(kGaussTail / nodes.c);
}

#if defined(__GNUC__) // GCC and Clang: two nodes per step in the compilers' portable vector types
namespace {
typedef double V2d __attribute__((vector_size(16)));
typedef long long V2i __attribute__((vector_size(16)));
typedef unsigned long long V2u __attribute__((vector_size(16)));

using powderfastexp::expNeg2;

inline V2d load2(const double* p)
{
    V2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace
#endif

double PowderPattern::fcjSum(const FcjNodes& nodes, double x)
{
    // Lorentzian terms of every node; Gaussian terms only when some node lies within reach of the point
    // (|x + s| < reach, shifts ascending): far from the peak none does.
    const int n = nodes.count;
    const double* s = nodes.s.data();
    const double* l = nodes.l.data();
    const double* g = nodes.g.data();
    const bool nearPeak = n > 0 && x + s[0] < nodes.reach && x + s[n - 1] > -nodes.reach;
    double lor = 0.0, gau = 0.0;
    int i = 0;
#if defined(__GNUC__)
    const V2d xv = {x, x}, bv = {nodes.b, nodes.b}, cv = {nodes.c, nodes.c};
    V2d lsum = {0.0, 0.0}, gsum = {0.0, 0.0};
    // Four nodes per division: 1/d1 = d2/(d1·d2) and 1/d2 = d1/(d1·d2), within 2 ulp of the quotients. The
    // product stays in range for any point within 10⁵⁰ of the peak; farther points divide one by one.
    if (std::fabs(x) < 1e50 && nodes.b > 1e-100) {
        for (; i + 3 < n; i += 4) {
            const V2d u1 = xv + load2(s + i), u2 = xv + load2(s + i + 2);
            const V2d d1 = u1 * u1 + bv, d2 = u2 * u2 + bv;
            const V2d inv = 1.0 / (d1 * d2);
            lsum += load2(l + i) * (d2 * inv) + load2(l + i + 2) * (d1 * inv);
        }
    }
    for (; i + 1 < n; i += 2) {
        const V2d u = xv + load2(s + i);
        lsum += load2(l + i) / (u * u + bv);
    }
    lor = lsum[0] + lsum[1];
    int k = 0;
    if (nearPeak) {
        const V2d tail = {kGaussTail, kGaussTail};
        for (; k + 1 < n; k += 2) {
            const V2d u = xv + load2(s + k);
            const V2d t = cv * (u * u);
            const V2i keep = t < tail; // lanes beyond the tail limit (or not a number) add 0
            gsum += (V2d)((V2i)(load2(g + k) * expNeg2(t)) & keep);
        }
        for (; k < n; ++k) {
            const double u = x + s[k];
            const double t = nodes.c * (u * u);
            if (t < kGaussTail) gau += g[k] * expNeg(t);
        }
    }
    gau += gsum[0] + gsum[1];
#else
    if (nearPeak)
        for (int k = 0; k < n; ++k) {
            const double u = x + s[k];
            const double t = nodes.c * (u * u);
            if (t < kGaussTail) gau += g[k] * expNeg(t);
        }
#endif
    for (; i < n; ++i) {
        const double u = x + s[i];
        lor += l[i] / (u * u + nodes.b);
    }
    return lor + gau;
}

double PowderPattern::PseudoVoigtFCJ(double x, double twoTheta, double H, double eta, double SL,
                                     double DL) const
{
    FcjNodes nodes;
    fcjNodes(twoTheta, SL, DL, H, nodes);
    fcjFold(nodes, H, eta);
    return fcjSum(nodes, x);
}

PowderPattern::TofTerms PowderPattern::b2bTerms(double H, double eta, double alpha, double beta,
                                                double sigma2)
{
    // The α term reads D = −Δ, the β term D = Δ; the Lorentzian part Im E(αΔ + iαH/2) + Im E(−βΔ + iβH/2).
    TofTerms t;
    t.lanes = 2;
    t.rate[0] = alpha;
    t.sign[0] = -1.0;
    t.rate[1] = beta;
    t.sign[1] = 1.0;
    t.weight[0] = t.weight[1] = 1.0;
    t.lorentzWeight[0] = t.lorentzWeight[1] = 1.0;
    t.argCoef[0] = alpha;
    t.argCoef[1] = -beta;
    t.argScale[0] = t.argScale[1] = 1.0;
    t.argIm[0] = alpha * H / 2.0;
    t.argIm[1] = beta * H / 2.0;
    t.scale = alpha * beta / (2.0 * (alpha + beta));
    t.eta = eta;
    t.sigma2 = sigma2;
    t.root = std::sqrt(2.0 * sigma2);
    t.lorentz = 2.0 * eta / pi;
    t.absWeights = 2.0;
    return t;
}

PowderPattern::TofTerms PowderPattern::ikedaCarpenterTerms(double eta, double alpha, double beta,
                                                           double sigma2, double g, double R)
{
    // Rates 0.95α, 1.05α, α and β (k = 0.05), all with D = Δ; E at zu = 0.95·zs, zv = 1.05·zs, zs, zr.
    const double k2 = 0.0025000000000000005;
    const double Gamma = std::sqrt(g);
    const double am = 0.95 * alpha, ap = 1.05 * alpha;
    TofTerms t;
    t.lanes = 4;
    t.rate[0] = am;
    t.rate[1] = ap;
    t.rate[2] = alpha;
    t.rate[3] = beta;
    t.weight[0] = 1.0 - R * am / (am - beta);
    t.weight[1] = 1.0 - R * ap / (ap - beta);
    t.weight[2] = -2.0 * (1.0 - R * alpha / (alpha - beta));
    t.weight[3] = 2.0 * R * alpha * alpha * beta * k2 / ((am - beta) * (alpha - beta) * (ap - beta));
    const double zsIm = alpha * Gamma / 2.0;
    const double scales[4] = {0.95, 1.05, 1.0, 1.0};
    t.absWeights = 0.0;
    for (int i = 0; i < 4; ++i) {
        t.sign[i] = 1.0;
        t.lorentzWeight[i] = t.weight[i];
        t.argCoef[i] = i < 3 ? -alpha : -beta;
        t.argScale[i] = scales[i];
        t.argIm[i] = i < 3 ? scales[i] * zsIm : beta * Gamma / 2.0;
        t.absWeights += std::fabs(t.weight[i]);
    }
    t.scale = 0.25 * alpha * 0.9975 / k2;
    t.eta = eta;
    t.sigma2 = sigma2;
    t.root = std::sqrt(2.0 * sigma2);
    t.lorentz = 0.6366197723675814 * eta;
    t.scaledCopies = true;
    t.copyIm = zsIm;
    return t;
}

double PowderPattern::tofAt(const TofTerms& t, double delta)
{
    double v;
    tofRow(t, &delta, 1, &v);
    return v;
}

namespace {
// The Lorentzian sum of a row of n ≤ 64 points, Σ_i w_i·Im E(s_i·(c_i·Δ) + i·b_i), written into sum: each
// term's exponential integral along the row (one imaginary part), the three scaled lanes in one pass where
// the terms have them (where their series apply, one series serves all three). Compiled like the row
// kernels, so that the loops about the rows run four or eight points a step.
QUORVEX_PROFILE_CLONES void lorentzRow(const double* argCoef, const double* argScale, const double* argIm,
                                       const double* weight, int lanes, bool scaledCopies, double copyIm,
                                       const double* d, int n, double* sum)
{
    constexpr int kRow = 64;
    double re[kRow], im[kRow];
    int i = 0;
    if (scaledCopies && lanes >= 3) {
        for (int k = 0; k < n; ++k)
            re[k] = argCoef[0] * d[k];
        PowderPattern::expIntImagRowScaled(re, copyIm, argScale, weight, n, sum); // every point written
        i = 3;
    }
    for (; i < lanes; ++i) {
        for (int k = 0; k < n; ++k)
            re[k] = argScale[i] * (argCoef[i] * d[k]);
        PowderPattern::expIntImagRow(re, argIm[i], n, im);
        if (i == 0) {
            for (int k = 0; k < n; ++k)
                sum[k] = 0.0 + weight[i] * im[k]; // as added to a sum of 0 (no negative zero)
        } else {
            for (int k = 0; k < n; ++k)
                sum[k] += weight[i] * im[k];
        }
    }
    if (i == 0) std::fill(sum, sum + n, 0.0);
}
} // namespace

void PowderPattern::tofRow(const TofTerms& t, const double* delta, int count, double* out)
{
    // In rows of at most 64 points: each term's exponential integral runs along the row (one imaginary
    // part), the rest point by point.
    constexpr int kRow = 64;
    const int lanes = t.lanes;
    const double gauss = 1.0 - t.eta;
    const bool lorentz = t.eta != 0.0; // a step of the mixing from 0 must see the Lorentzian it adds
    for (int first = 0; first < count; first += kRow) {
        const int n = std::min(kRow, count - first);
        const double* d = delta + first;
        double lorentzSum[kRow];
        if (lorentz)
            lorentzRow(t.argCoef, t.argScale, t.argIm, t.lorentzWeight, lanes, t.scaledCopies, t.copyIm, d, n,
                       lorentzSum);
        else
            std::fill(lorentzSum, lorentzSum + n, 0.0);
        // Each Gaussian term is e^e·erfc(y) = G·erfcx(y) with G = exp(−Δ²/(2σ²)) common to all: for y ≥ 0 at
        // most G, for y < 0 equal to 2e^e less at most G. Where G·Σ|w| is far below the value, only the
        // exponential tails 2e^e are formed; elsewhere every term is evaluated in full. The tails are formed
        // in the screening pass, several points at a time (each equal to the one-point form).
        // A row lies on one side of the peak but for its first point: most rows need no tail of a term. A
        // term needs one where sg·Δ > rs somewhere, decided from the row's extremes (rounding keeps order).
        double dMin, dMax;
        const bool numbers = powdertofgauss::rowExtremes(d, n, dMin, dMax);
        powdertofgauss::Tails tl;
        tl.everywhere = numbers;
        unsigned terms = 0; // which terms have tails in this row
        for (int i = 0; i < lanes; ++i) {
            const double r = t.rate[i], sg = t.sign[i], rs = r * t.sigma2;
            if (!(rs - sg * (sg >= 0.0 ? dMax : dMin) < 0.0)) continue;
            terms |= 1u << i;
            tl.r[tl.count] = r;
            tl.sg[tl.count] = sg;
            tl.w2[tl.count] = 2.0 * t.weight[i];
            tl.rs[tl.count] = rs;
            ++tl.count;
            // Present at the least sg·Δ, and e = (r/2)·(rs − 2·sg·Δ) > −700 at the greatest (rounding keeps
            // the order).
            const double lo = sg >= 0.0 ? sg * dMin : sg * dMax, hi = sg >= 0.0 ? sg * dMax : sg * dMin;
            tl.everywhere = tl.everywhere && rs - lo < 0.0 && -((r / 2.0) * (rs - 2.0 * hi)) < 700.0;
        }
        // The scaled copies' tails from two exponentials where all three have them (tails 0–2 of the row
        // then); e₁ + e₀ − 2e₂ less its part in D (zero but for the rates' roundings).
        if (t.scaledCopies && (terms & 7u) == 7u && tl.sg[0] == tl.sg[1] && tl.sg[1] == tl.sg[2]) {
            const double rho = (tl.r[1] * tl.rs[1] + tl.r[0] * tl.rs[0] - 2.0 * (tl.r[2] * tl.rs[2])) / 2.0;
            if (std::fabs(rho) < 100.0) {
                // The rows of one reflection share ρ₀: its exponential kept from the last row of this thread.
                thread_local double lastRho = 0.0, lastK = 1.0;
                if (!(rho == lastRho)) {
                    lastK = std::exp(rho);
                    lastRho = rho;
                }
                tl.copies = true;
                tl.copyRho = rho;
                tl.copyK = lastK;
            }
        }
        // The test G·C ≤ 1e-17·|fast| (C = |scale·(1 − η)|·Σ|w|) is first made without G, from the binary
        // exponent of fast: q = Δ²/(2σ²) ≥ ln C + 17·ln 10 − ln|fast| with ln|fast| taken as its lower bound
        // E·ln 2 (a margin of 1e-6 covers the roundings). Only points that fail it, near the peak, form G.
        const double cAbs = std::fabs(t.scale * gauss) * t.absWeights;
        const bool cheap = t.sigma2 > 0.0 && std::isfinite(cAbs);
        // The rows of one reflection share C: its logarithm kept from the last row of this thread.
        thread_local double lastC = -1.0, lastLog = 0.0;
        if (cAbs > 0.0 && !(cAbs == lastC)) {
            lastLog = std::log(cAbs);
            lastC = cAbs;
        }
        const double logBound = cAbs > 0.0 ? lastLog + 39.14394658089878 + 1e-6 : -HUGE_VAL;
        // Each term in full, lane by lane: e^e by the fast exponential (within 3 ulp), the library's beyond
        // its range, times the library's erfc. Without width (σ² = 0) y = ±∞, and 0 at the peak itself, the
        // limit from either side.
        auto perLane = [&](double dk) {
            double Gp = 0.0;
            for (int i = 0; i < lanes; ++i) {
                const double D = t.sign[i] * dk, r = t.rate[i];
                const double e = (r / 2.0) * (r * t.sigma2 - 2.0 * D);
                const double num = r * t.sigma2 - D;
                const double y = num == 0.0 ? 0.0 : num / t.root;
                const double ex =
                    std::fabs(e) > 700.0 ? std::exp(e) : (e <= 0.0 ? expNeg(-e) : 1.0 / expNeg(e));
                Gp += t.weight[i] * (ex * std::erfc(y));
            }
            return Gp;
        };
        // With a finite σ² > 0 the points needing every term are gathered and summed as tails + G·Σ ±w·erfcx.
        const bool scaled =
            t.sigma2 > 0.0 && std::isfinite(t.sigma2) && t.root > 0.0 && std::isfinite(t.root);
        powdertofgauss::Screen screen;
        screen.scale = t.scale;
        screen.gauss = gauss;
        screen.lorentz = t.lorentz;
        screen.withLorentz = lorentz;
        screen.cheap = cheap;
        screen.sigma2 = t.sigma2;
        screen.logBound = logBound;
        screen.cAbs = cAbs;
        static_assert(kRow <= powdertofgauss::kMaxRow, "rows within the screening's capacity");
        powdertofgauss::Needed full;
        const int m = powdertofgauss::screenRow(screen, tl, d, lorentzSum, n, out + first, full);
        if (m == 0) continue;
        if (!scaled) {
            for (int j = 0; j < m; ++j) {
                const int k = full.index[j];
                const double Gp = perLane(d[k]);
                const double lk = lorentzSum[k];
                out[first + k] = lorentz ? t.scale * (gauss * Gp - t.lorentz * lk) : t.scale * gauss * Gp;
            }
            continue;
        }
        // e^e·erfc(y) = G·erfcx(y)·e^(−c) with c = y² − e − q, zero but for the roundings of e, y and q:
        // taken along (y² as an exact product, its difference from q as an exact sum), each term equals the
        // one formed from the same e and y directly, also where e^e overflows and erfc(y) underflows. A
        // term with y < 0 is its tail 2e^e (already in tails) less G·erfcx(−y)·e^(−c); one whose tail was
        // left out (e < −700) is left out whole.
        // Factors, erfcx, their sum and the profile in one pass; term by term where some correction is taken
        // exactly.
        double gp[kRow], value[kRow];
        if (!powdertofgauss::fullRow(t.rate, t.sign, t.weight, t.sigma2, t.root, lanes, screen, full, m, gp,
                                     value)) {
            double absY[4 * kRow], factor[4 * kRow], ex[4 * kRow], sum[kRow];
            for (int i = 0; i < lanes; ++i)
                powdertofgauss::termFactors(t.rate[i], t.sign[i], t.weight[i], t.rate[i] * t.sigma2, t.root,
                                            full.d, full.q, m, absY + i * m, factor + i * m);
            powdererfcx::erfcxRow(absY, lanes * m, ex);
            std::fill(sum, sum + m, 0.0);
            for (int i = 0; i < lanes; ++i)
                for (int j = 0; j < m; ++j)
                    sum[j] += factor[i * m + j] * ex[i * m + j];
            for (int j = 0; j < m; ++j) {
                gp[j] = full.tails[j] + full.g[j] * sum[j];
                value[j] =
                    lorentz ? t.scale * (gauss * gp[j] - t.lorentz * full.lsum[j]) : t.scale * gauss * gp[j];
            }
        }
        for (int j = 0; j < m; ++j) {
            const int k = full.index[j];
            double v = value[j];
            // Not a number or infinite from some input: the terms as the library forms them.
            if (!std::isfinite(gp[j])) {
                const double Gp = perLane(d[k]);
                const double lk = lorentzSum[k];
                v = lorentz ? t.scale * (gauss * Gp - t.lorentz * lk) : t.scale * gauss * Gp;
            }
            out[first + k] = v;
        }
    }
}

double PowderPattern::PseudoVoigtB2BTOF1(double delta, double H, double eta, double alpha, double beta,
                                         double sigma2, double /*gamma*/)
{
    return tofAt(b2bTerms(H, eta, alpha, beta, sigma2), delta);
}

double PowderPattern::PseudoVoigtIkedaCarpenterTOF(double delta, double /*H*/, double eta, double alpha,
                                                   double beta, double sigma2, double g, double R)
{
    return tofAt(ikedaCarpenterTerms(eta, alpha, beta, sigma2, g, R), delta);
}

PowderPattern::PeakShape PowderPattern::peakShape(int p, const Reflection& r, bool magnetic) const
{
    PeakShape s;
    auto val = [&](const std::vector<double>& nuc, const std::vector<double>& mag) {
        const double base = std::size_t(p) < nuc.size() ? nuc[p] : 0.0;
        if (!magnetic) return base;
        return base + (std::size_t(p) < mag.size() ? mag[p] : 0.0);
    };
    auto one = [&](const std::vector<double>& nuc) { return std::size_t(p) < nuc.size() ? nuc[p] : 0.0; };
    const std::vector<int>& fn = magnetic ? peakFunctionMag : peakFunction;
    s.function = std::size_t(p) < fn.size() ? fn[p] : 0;

    const double U = val(u, deltaU), V = val(v, deltaV), W = val(w, deltaW), IG = val(Ig, IgMag);
    s.eta = val(eta, etaMag);
    s.X = val(X, Xmag);
    s.Y = val(Y, Ymag);
    s.S1 = val(S1, S1mag);
    s.SL = val(S_L, S_Lmag);
    s.DL = val(D_L, D_Lmag);
    s.A1 = val(A1, A1mag);
    s.A2 = val(A2, A2mag);
    s.A3 = val(A3, A3mag);
    s.A4 = val(A4, A4mag);
    s.limit = one(asymmetryLimit);
    s.d = r.d;

    if (constantWavelength) {
        const double tt = r.position * deg;
        s.shift = delta0 + deltaX * std::cos(tt) + deltaY * std::sin(tt);
        s.P = r.position + s.shift;
        s.theta = s.P / 2.0 * deg;
        const double t = std::tan(s.theta), cs = std::cos(s.theta);
        s.H = std::sqrt(U * t * t + V * t + W + IG / (cs * cs));
    } else {
        const double d = r.d;
        s.P = delta0 + deltaX * d + deltaY * d * d;
        s.shift = delta0 + deltaY * d * d;
        s.theta = s.P / 2.0 * deg;
        s.sigma2 = W + V * d * d + (U + s.eta) * d * d * d * d;
        s.gammaT = s.Y + s.X * d + IG * d * d;
        const double HG = std::sqrt(8.0 * 0.6931471805599453 * s.sigma2);
        const double HL = s.gammaT;
        s.H = std::pow(std::pow(HG, 5) + 2.69269 * std::pow(HG, 4) * HL +
                           2.42843 * std::pow(HG, 3) * HL * HL + 4.47163 * HG * HG * std::pow(HL, 3) +
                           0.07842 * HG * std::pow(HL, 4) + std::pow(HL, 5),
                       0.2);
        const double q = HL / s.H;
        s.etaT = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
        if (s.function == 9) {
            s.alphaT = s.A1 + s.A2 / d;
            s.betaT = s.A3 + s.A4 / (d * d * d * d);
            s.tof = b2bTerms(s.H, s.etaT, s.alphaT, s.betaT, s.sigma2);
        } else if (s.function == 10) {
            const double lam = r.lambda;
            s.alphaT = 1.0 / (s.A1 + s.A2 * lam);
            s.betaT = 1.0 / s.A3;
            s.R = std::exp(-81.799 / (s.A4 * lam * lam));
            s.tof = ikedaCarpenterTerms(s.etaT, s.alphaT, s.betaT, s.sigma2, s.gammaT, s.R);
        }
        // A rise or decay rate of 0 or below (or none) leaves no peak: its area would be 0 or unbounded.
        if ((s.function == 9 || s.function == 10) &&
            !(s.alphaT > 0.0 && s.betaT > 0.0 && std::isfinite(s.alphaT) && std::isfinite(s.betaT)))
            s.H = std::numeric_limits<double>::quiet_NaN();
        if (s.function == 9 || s.function == 10) {
            // The exponentials outlast the window of the pseudo-Voigt's width where a rate is slow: the peak
            // reaches at least 14 lengths of its slowest one (to e^-14).
            const double slow = std::min(s.function == 10 ? 0.95 * s.alphaT : s.alphaT, s.betaT);
            const double window = double(peakProfileRange) * s.H; // the drawn FWHM, set below
            if (slow > 0.0 && std::isfinite(14.0 / slow) && window < 14.0 / slow) s.tailReach = 14.0 / slow - window;
        }
    }
    s.fwhm = s.H;
    s.useAsymmetry = s.function >= 0 && s.function <= 8 && s.P < s.limit &&
                     std::fabs(s.A1) + std::fabs(s.A2) + std::fabs(s.A3) + std::fabs(s.A4) > 0.0;
    if (s.useAsymmetry) {
        s.invTan1 = std::cos(s.P / 2.0 * deg) / std::sin(s.P / 2.0 * deg);
        s.invTan2 = std::cos(s.P * deg) / std::sin(s.P * deg);
    }
    const double P = s.P;
    switch (s.function) {
    case 4:
        s.delta = s.S1 / (std::cos(s.theta) * s.d);
        s.pv = pvTerms(s.H, s.eta);
        break;
    case 5:
        s.mix = s.eta + s.X * P;
        s.pv = pvTerms(s.H, s.mix);
        break;
    case 6: {
        const double m = s.eta + 100.0 * s.X / P + 1000.0 * s.Y / (P * P);
        const double ratio = (m > 100.0) ? std::exp(std::lgamma(m) - std::lgamma(m - 0.5))
                                         : std::tgamma(m) / std::tgamma(m - 0.5);
        const double k = std::pow(2.0, 1.0 / m) - 1.0;
        s.mix = m;
        // At m <= 1/2 no Pearson VII peak exists (Gamma(m - 1/2) gives a negative or infinite norm).
        if (!(m > 0.5)) s.fwhm = std::numeric_limits<double>::quiet_NaN();
        s.pearsonNorm = 2.0 * ratio * std::sqrt(k) / (s.H * 1.7724538509055159);
        s.pearsonK = 4.0 * k / (s.H * s.H);
        break;
    }
    case 7: {
        // Thompson-Cox-Hastings width and mixing from the Gaussian width H and the Lorentzian term.
        const double HG = s.H, HL = s.X * std::tan(s.theta) + s.Y / std::cos(s.theta);
        s.width = std::pow(std::pow(HG, 5) + 2.69269 * std::pow(HG, 4) * HL +
                               2.42843 * std::pow(HG, 3) * HL * HL + 4.47163 * HG * HG * std::pow(HL, 3) +
                               0.07842 * HG * std::pow(HL, 4) + std::pow(HL, 5),
                           0.2);
        const double q = HL / s.width;
        s.mix = 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
        const double SL = P < s.limit ? s.SL : 0.0, DL = P < s.limit ? s.DL : 0.0;
        s.useFcj = !((SL == 0.0 && DL == 0.0) || std::fabs(P - 90.0) < 0.1);
        s.fwhm = s.width;
        s.pv = pvTerms(s.width, s.mix);
        if (s.useFcj) {
            fcjNodes(P, SL, DL, s.width, s.fcj);
            fcjFold(s.fcj, s.width, s.mix);
            s.tailReach = s.fcj.tail;
        }
        break;
    }
    case 8:
        s.mix = s.eta + s.X * P;
        s.useFcj = !((s.SL == 0.0 && s.DL == 0.0) || P > s.limit || std::fabs(P - 90.0) < 0.1);
        s.pv = pvTerms(s.H, s.mix);
        if (s.useFcj) {
            fcjNodes(P, s.SL, s.DL, s.H, s.fcj);
            fcjFold(s.fcj, s.H, s.mix);
            s.tailReach = s.fcj.tail;
        }
        break;
    default:
        break;
    }
    return s;
}

double PowderPattern::profileAt(const PeakShape& s, double delta, double& shape) const
{
    shape = 0.0;
    const double H = s.H;
    double f;
    switch (s.function) {
    case 0:
        f = Gaussian(delta, H);
        break;
    case 1:
        f = Lorentzian(delta, H);
        break;
    case 2:
        f = modifiedLorentzian(delta, H);
        break;
    case 3:
        f = intermediateLorentzian(delta, H);
        break;
    case 4:
        f = s.X * pvAt(s.pv, delta - s.delta) + (1.0 - s.X - s.Y) * pvAt(s.pv, delta) +
            s.Y * pvAt(s.pv, delta + s.delta);
        break;
    case 5:
        f = pvAt(s.pv, delta);
        break;
    case 6:
        f = s.pearsonNorm * std::pow(1.0 + s.pearsonK * delta * delta, -s.mix);
        break;
    case 7:
    case 8:
        f = s.useFcj ? fcjSum(s.fcj, delta) : pvAt(s.pv, delta);
        break;
    case 9:
        // The exponential coefficients exist only for time-of-flight data.
        if (constantWavelength) return 0.0;
        f = tofAt(s.tof, delta);
        break;
    case 10:
        if (constantWavelength) return 0.0;
        f = tofAt(s.tof, delta);
        break;
    default:
        return 0.0;
    }
    shape = f;
    if (s.useAsymmetry) {
        const double z = delta / s.fwhm;
        const double Fa = 2.0 * z * expNeg(z * z);
        const double Fb = (2.0 * z * z - 3.0) * Fa;
        f *= std::max(0.0, 1.0 - (s.A1 * Fa + s.A2 * Fb) * s.invTan1 - (s.A3 * Fa + s.A4 * Fb) * s.invTan2);
    }
    return f;
}
