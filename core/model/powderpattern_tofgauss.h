// The time-of-flight Gaussian terms along a row of points: their exponential tails, and the factors that
// turn erfcx of each term's argument into the term near the peak.
#pragma once

namespace powdertofgauss {

// The least and greatest of d[0..n) (NaN left aside; +∞ and −∞ for none); false where some d[k] is NaN.
bool rowExtremes(const double* d, int n, double& lo, double& hi);

// The terms whose exponential tails a row needs: rate r, sign sg, w2 = 2w and rs = r·σ² of each.
struct Tails
{
    int count = 0;
    double r[4] = {}, sg[4] = {}, w2[4] = {}, rs[4] = {};
    // Whether every term has its tail, within range, at every point (no test then needed).
    bool everywhere = false;
    // Where set, terms 0–2 are copies of one rate scaled by 0.95, 1.05 and 1 (one sign): at a point where all
    // three have their tails within range, e₁ − e₀ − 2(e₂ − e₀) = ρ₀ (copyRho) but for roundings ε, so
    // e^e₂ = e^e₀·w and e^e₁ = e^e₀·w²·e^ρ₀·(1 + ε) with w = e^(e₂ − e₀): two exponentials for three tails
    // (copyK = e^ρ₀), the e of each formed as for the others.
    bool copies = false;
    double copyRho = 0.0, copyK = 1.0;
};

// For one term (rate r, sign sg, weight w, rs = r·σ², root = √(2σ²)) at m points Δ = d[j] with q[j] =
// Δ²/(2σ²): absY[j] = |y| with y = (rs − D)/root, D = sg·Δ, and factor[j] such that the term less its tail is
// G·factor·erfcx(|y|) (G = e^(−q)): factor = ±w·e^(−c), c = y² − e − q taken with the roundings of y and q
// (y² as an exact product, y² − q as an exact sum), minus where y < 0 and zero where the tail is left out
// (e < −700). So the term equals e^e·erfc(y) of the same e and y.
void termFactors(double r, double sg, double w, double rs, double root, const double* d, const double* q,
                 int m, double* absY, double* factor);

// The constants with which a row's points are sorted (screenRow).
struct Screen
{
    double scale = 0.0, gauss = 0.0, lorentz = 0.0; // fast = scale·(gauss·tails − lorentz·Lorentzian sum)
    bool withLorentz = false;
    bool cheap = false;    // whether the test from the binary exponent of fast may be made
    double sigma2 = 0.0;   // σ²
    double logBound = 0.0; // ln C + 17·ln 10 + margin, C = |scale·gauss|·Σ|w|
    double cAbs = 0.0;     // C
};

// The points of a row (at most kMaxRow) that need their Gaussian terms in full, in order: each one's index
// in the row, G and q, and the row's d, tails and Lorentzian sum there.
constexpr int kMaxRow = 64;
struct Needed
{
    int index[kMaxRow];
    double g[kMaxRow], q[kMaxRow], d[kMaxRow], tails[kMaxRow], lsum[kMaxRow];
};

// For the terms 0..lanes (rate, sign, weight; σ² and root = √(2σ²) common) at the m points of nd:
// gp[j] = tails + G·Σ factor·erfcx(|y|) over the terms in order, factor and |y| as termFactors gives them,
// erfcx within a few ulp of erfcxRow's, and value[j] = scale·(gauss·gp − lorentz·Lorentzian sum) (without
// the Lorentzian part where s has none), the profile. False (gp and value then meaningless) where some
// correction is far from small, which termFactors takes exactly, or where this processor has no copy of the
// kernel.
bool fullRow(const double* rate, const double* sign, const double* weight, double sigma2, double root,
             int lanes, const Screen& s, const Needed& nd, int m, double* gp, double* value);

// In one pass over n ≤ kMaxRow points: the tails Σ w2·e^e over the terms of tl, each added where rs − D < 0
// and −e < 700 with e = (r/2)·(rs − 2D), D = sg·d[k] (the term 2w·e^e·… of a Gaussian term on the far side
// of its exponential, in the terms' order from 0), and out[k] = fast, the value from the tails (and the
// Lorentzian part) alone. Returns how many points need their Gaussian terms in full (G·C > 1e-17·|fast| with
// G = e^(−q), q = Δ²/(2σ²)), and those points in nd. Each tail, decision and value equals the one-point
// form's (w2·expNeg(−e) for a tail), whichever processor copy runs.
int screenRow(const Screen& s, const Tails& tl, const double* d, const double* lsum, int n, double* out,
              Needed& nd);

} // namespace powdertofgauss
