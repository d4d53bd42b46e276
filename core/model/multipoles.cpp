/*
 * Computes the angular and radial functions of the form-factor models and fills their coefficient
 * tables. The angular side rests on legendre, which realHarmonic and sphs scale into harmonics;
 * GauntTables integrates triple products of these once and shares the result. buildOrbNormCs uses
 * the integrals to turn orbital amplitudes and phases into a density expansion in orbitalCs. On
 * the radial side, IntHydrogenBessel is a weighted sum of IntSlaterBessel calls. buildCs and
 * buildfromCs copy between the named multipole vectors and Cs; nothing here keeps the two in step
 * otherwise, so the caller must know which side is current.
 */
#include "multipoles.h"

#include "gausslegendre.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double fourPi = 12.566370614359172;
constexpr double sqrt2 = 1.4142135623730951;

// n! in double precision for n >= 0; the int version overflows beyond 12!.
double factorialD(int n)
{
    double f = 1.0;
    for (int i = 2; i <= n; ++i)
        f *= i;
    return f;
}

// P_l^m for m >= 0 (Condon-Shortley phase) by the standard upward recurrence in l.
double legendreRecurrence(int l, int m, double x, double s)
{
    // Seeds the recurrence with P_m^m; for m = 2 the product is (-s)(-3s) = 3 s^2.
    double pmm = 1.0;
    for (int i = 1; i <= m; ++i)
        pmm *= -(2.0 * i - 1.0) * s;
    if (l == m) return pmm;
    // P_(m+1)^m is the second seed, and already the result for l = m + 1, where the loop does not
    // run.
    double pm1 = x * (2.0 * m + 1.0) * pmm;
    for (int ll = m + 2; ll <= l; ++ll) {
        const double next = ((2.0 * ll - 1.0) * x * pm1 - (ll + m - 1.0) * pmm) / (ll - m);
        pmm = pm1;
        pm1 = next;
    }
    return pm1;
}

// Real harmonic in wave-function normalisation: sqrt(2) N P_l^|m| cos(m phi) for m > 0, the same with
// sin(|m| phi) for m < 0, N P_l^0 for m = 0.
double realHarmonic(int l, int m, double theta, double phi)
{
    const int am = std::abs(m);
    const double K = (2 * l + 1) / fourPi * factorialD(l - am) / factorialD(l + am);
    const double p = std::sqrt(K) * Multipoles::legendre(l, am, std::cos(theta));
    if (m == 0) return p;
    return sqrt2 * p * (m > 0 ? std::cos(am * phi) : std::sin(am * phi));
}

// Integrals over the sphere of products of three real harmonics, computed once on a product grid that is
// exact for the degrees that occur here (Gauss-Legendre in cos(theta), uniform in phi).
class GauntTables
{
public:
    static const GauntTables& instance()
    {
        // Built on the first call; C++ initialises a local static once even with concurrent
        // callers, and the tables are const afterwards.
        static const GauntTables tables;
        return tables;
    }

    // Integral of y(l1,m1) y(l2,m2) y(L,M) for l1, l2 <= 3 and L <= 6.
    double gaunt(int l1, int m1, int l2, int m2, int L, int M) const
    {
        const double* a = &values[index(l1, m1) * gridSize];
        const double* b = &values[index(l2, m2) * gridSize];
        const double* c = &values[index(L, M) * gridSize];
        double sum = 0.0;
        for (int p = 0; p < gridSize; ++p)
            sum += weights[p] * a[p] * b[p] * c[p];
        // Integrals that vanish by symmetry come out as rounding noise; clearing them keeps exact
        // zeros in the tables.
        return std::abs(sum) < 1e-13 ? 0.0 : sum;
    }

    // Cached values for one open shell: shell[l][i][j][L/2][M+L], i, j = m + l.
    double shell(int l, int i, int j, int L, int M) const { return shellTables[l][i][j][L / 2][M + L]; }

private:
    static constexpr int maxL = 6;
    // Shell products reach degree 3 + 3 + 6 = 12. Sixteen Gauss nodes are exact up to degree 31 in
    // cos(theta), and 32 uniform points integrate phi frequencies below 32 exactly, so a larger
    // maxL means checking both counts again.
    static constexpr int nTheta = 16;
    static constexpr int nPhi = 32;
    static constexpr int gridSize = nTheta * nPhi;
    static constexpr int harmonicCount = (maxL + 1) * (maxL + 1);

    // Packs the harmonics without gaps: l = 2, m = -1 gives 4 + 1 = 5, and l = 6, m = 6 gives 48,
    // the last of the 49 slots.
    static int index(int l, int m) { return l * l + (m + l); }

    // The order of the steps matters: gaunt reads weights and values, so both are filled before
    // the shell loop. That loop must use the member function, since going through instance() here
    // would re-enter the static's own initialisation.
    GauntTables()
    {
        const quadrature::GaussLegendreRule rule = quadrature::gaussLegendre(nTheta);
        const std::vector<double>& nodes = rule.x;
        const std::vector<double>& nodeWeights = rule.w;
        weights.resize(gridSize);
        // No sin(theta) factor appears in the weights because the nodes are taken in cos(theta),
        // which absorbs it.
        for (int t = 0; t < nTheta; ++t)
            for (int f = 0; f < nPhi; ++f)
                weights[t * nPhi + f] = nodeWeights[t] * 2.0 * pi / nPhi;
        values.resize(static_cast<size_t>(harmonicCount) * gridSize);
        for (int l = 0; l <= maxL; ++l)
            for (int m = -l; m <= l; ++m)
                for (int t = 0; t < nTheta; ++t)
                    for (int f = 0; f < nPhi; ++f)
                        values[index(l, m) * gridSize + t * nPhi + f] =
                            realHarmonic(l, m, std::acos(nodes[t]), 2.0 * pi * f / nPhi);
        // For two harmonics of equal l, odd L vanishes by parity and L above 2l by the triangle
        // rule, so these even L are the complete set.
        for (int l = 1; l <= 3; ++l)
            for (int i = 0; i <= 2 * l; ++i)
                for (int j = 0; j <= 2 * l; ++j)
                    for (int L = 0; L <= 2 * l; L += 2)
                        for (int M = -L; M <= L; ++M)
                            shellTables[l][i][j][L / 2][M + L] = gaunt(l, i - l, l, j - l, L, M);
    }

    std::vector<double> weights;
    std::vector<double> values;
    // Sized for l = 3: 7 orbitals, L/2 up to 3 and M + L up to 12. The entries for l = 0 stay
    // zero, so s orbitals have to go through gaunt instead.
    double shellTables[4][7][7][4][13] = {};
};

} // namespace

// Cs is still zero after construction. buildCs has to run before Cs reflects these vectors;
// calling buildfromCs first would overwrite them with zeros.
Multipoles::Multipoles(const Eigen::Vector2d& monopoles, const Eigen::Vector3d& dipoles,
                       const Vector5d& quadrupoles, const Vector7d& octupoles, const Vector9d& hexadecapoles,
                       const Vector6d& n, const Vector6d& Z)
    : monopoles(monopoles), dipoles(dipoles), quadrupoles(quadrupoles), octupoles(octupoles),
      hexadecapoles(hexadecapoles), n(n), Z(Z)
{
}

void Multipoles::buildCs()
{
    Cs.setZero();
    // The second monopole goes to row 1 of column 0, a cell that row = m + l never reaches for l =
    // 0.
    Cs.block<2, 1>(0, 0) = monopoles;
    Cs.block<3, 1>(0, 1) = dipoles;
    Cs.block<5, 1>(0, 2) = quadrupoles;
    Cs.block<7, 1>(0, 3) = octupoles;
    Cs.block<9, 1>(0, 4) = hexadecapoles;
}

void Multipoles::buildfromCs()
{
    monopoles = Cs.block<2, 1>(0, 0);
    dipoles = Cs.block<3, 1>(0, 1);
    quadrupoles = Cs.block<5, 1>(0, 2);
    octupoles = Cs.block<7, 1>(0, 3);
    hexadecapoles = Cs.block<9, 1>(0, 4);
}

// Expands the squared magnitude of a phased sum of orbitals in real harmonics. An unknown
// orbitalType, or coefficients without a finite positive norm, leaves orbitalCs entirely zero.
void Multipoles::buildOrbNormCs()
{
    orbitalCs.setZero();
    int l = 0;
    bool sp = false;
    if (orbitalType == QLatin1String("2p")) {
        l = 1;
    } else if (orbitalType == QLatin1String("3d")) {
        l = 2;
    } else if (orbitalType == QLatin1String("4f")) {
        l = 3;
    } else if (orbitalType == QLatin1String("sp")) {
        l = 1;
        sp = true;
    } else {
        return;
    }
    const int shellSize = 2 * l + 1;
    // For "sp", entries 0..2 are the p orbitals and entry 3 is the s orbital. shellSize stays 3,
    // so the main loop covers just the p-p products and the s terms are added after it.
    const int count = sp ? 4 : shellSize;

    Vector7d c = Vector7d::Zero();
    c.head(count) = orbitalCoefficients.head(count);
    const double norm = c.norm();
    // The negated comparison rejects a NaN norm as well as zero.
    if (!(norm > 0.0) || !std::isfinite(norm)) return;
    // Only the ratios of the coefficients count: (3, 0, 4) has norm 5 and becomes (0.6, 0, 0.8),
    // whose squares sum to 1.
    c /= norm;

    Vector7d ph = Vector7d::Zero();
    for (int i = 0; i < count; ++i)
        ph[i] = orbitalPhases[i] * pi / 180.0;
    // Only phase differences enter the cosines, so one phase is fixed at zero and whatever is
    // stored for that orbital is ignored.
    ph[sp ? 2 : 2 * l] = 0.0; // the reference orbital

    const GauntTables& g = GauntTables::instance();
    for (int L = 0; L <= 2 * l; L += 2) {
        for (int M = -L; M <= L; ++M) {
            double sum = 0.0;
            for (int i = 0; i < shellSize; ++i) {
                sum += g.shell(l, i, i, L, M) * c[i] * c[i];
                // Each pair is visited once, with the factor 2 standing for (i, j) and (j, i);
                // their imaginary parts cancel and leave the cosine.
                for (int j = i + 1; j < shellSize; ++j)
                    sum += 2.0 * g.shell(l, i, j, L, M) * c[i] * c[j] * std::cos(ph[i] - ph[j]);
            }
            orbitalCs(M + L, L / 2) = sum;
        }
    }
    if (sp) {
        // The p-p terms fill just row 0 of column 0, so "sp" reuses the rows below it: row 1 takes
        // the s-s density and rows 2..4 the s-p cross terms, which have L = 1. Code reading an
        // "sp" table must know this, because the row is not M + L there.
        orbitalCs(1, 0) = g.gaunt(0, 0, 0, 0, 0, 0) * c[3] * c[3];
        for (int i = 0; i < 3; ++i)
            orbitalCs(2 + i, 0) =
                2.0 * g.gaunt(1, i - 1, 0, 0, 1, i - 1) * c[i] * c[3] * std::cos(ph[i] - ph[3]);
    }
}

double Multipoles::sphs(double theta, double phi, int l, int m, bool densityNormalised) const
{
    // No harmonic exists outside |m| <= l; the factorial ratios would turn negative there.
    if (l < 0 || std::abs(m) > l) return 0.0;
    // densityNorm is NaN above l = 4, and that NaN passes through to the returned harmonic.
    const double N = densityNormalised ? densityNorm(l, m) : 1.0;
    const double K = (2 * l + 1) / fourPi;
    const double x = std::cos(theta);
    const double Yp =
        std::sqrt(K * factorialD(l - m) / factorialD(l + m)) * N * legendre(l, m, x) * std::cos(m * phi);
    const bool signedMode =
        displayMode == QLatin1String("square") || displayMode == QLatin1String("amplitude");
    const bool absMode = displayMode == QLatin1String("wsum");
    // Other display modes get the cosine form as it is, without the sqrt(2) or the switch to a
    // sine for negative m.
    if (!signedMode && !absMode) return Yp;
    double y = Yp;
    if (m < 0) {
        // The formula is restated in |m|: (l + m)! / (l - m)! equals (l - |m|)! / (l + |m|)!, and
        // -sin(m phi) equals sin(|m| phi).
        const double Yn = std::sqrt(K * factorialD(l + m) / factorialD(l - m)) * N * legendre(l, -m, x) *
                          (-std::sin(m * phi));
        y = sqrt2 * Yn;
    } else if (m > 0) {
        y = sqrt2 * Yp;
    }
    return absMode ? std::abs(y) : y;
}

int Multipoles::factorial(int n)
{
    const int a = std::abs(n);
    if (a > 12) // 13! does not fit 32 bits
        return n > 0 ? std::numeric_limits<int>::max() : -std::numeric_limits<int>::max();
    int f = 1;
    for (int i = 2; i <= a; ++i)
        f *= i;
    return n < 0 ? -f : f;
}

// Writes J_p for the integral with r^p, starts from two closed forms and raises p by one per step
// until J_(n+2). For l = 0, n = 2 the loop makes J_3 and then J_4; with k = 0 and zeta = 1 the
// values run 1, 2, 6, 24. k and zeta must not both be zero, since A is the divisor throughout.
double Multipoles::IntSlaterBessel(double k, int l, double zeta, int n)
{
    if (l < 0) return 0.0;
    const int N = n + 1;
    const double A = k * k + zeta * zeta;
    const double t = 2.0 * k / A;
    const double tl = std::pow(t, l) * factorialD(l);
    if (N < l) return 0.0;
    // This power is r^(l+1), the first seed itself; n == l below is the second, so the loop starts
    // only for n > l.
    if (N == l) return tl / A;
    if (n == l) return 2.0 * (l + 1) * zeta * tl / (A * A);
    double previous = tl / A;                             // J_(l+1)
    double current = 2.0 * (l + 1) * zeta * tl / (A * A); // J_(l+2)
    for (int p = l + 2; p <= n + 1; ++p) {
        const double next = (2.0 * p * zeta * current - double(p - l - 1) * double(p + l) * previous) / A;
        previous = current;
        current = next;
    }
    return current;
}

double Multipoles::IntHydrogenBessel(double k, int l, int j, double zeta, int n)
{
    if (l < 0 || j < 0 || l >= n) return 0.0;
    const int K = n - l - 1;
    // The square of the associated Laguerre polynomial L_K^(2l+1)(zeta r) has the coefficients
    // (-1)^p ((n+l)!)^2 T_p of (zeta r)^p.
    double S = 0.0;
    double sign = 1.0;
    for (int p = 0; p <= 2 * K; ++p, sign = -sign) {
        double T = 0.0;
        // Squaring the polynomial pairs term i with term p - i. The limits keep both within 0..K,
        // so no factorial gets a negative argument.
        for (int i = std::max(0, p - K); i <= std::min(p, K); ++i)
            T += 1.0 / (factorialD(p - i) * factorialD(i) * factorialD(2 * l + 1 + p - i) *
                        factorialD(2 * l + 1 + i) * factorialD(K - (p - i)) * factorialD(K - i));
        S += sign * std::pow(zeta, 2 * l + 3 + p) * T * IntSlaterBessel(k, 2 * j, zeta, 2 * l + p);
    }
    // Check with n = 1, l = 0, j = 0 at k = 0: T is 1, the Slater integral is 2 / zeta^3, S is 2,
    // and the prefactor 1/2 gives 1.
    return factorialD(n + l) * factorialD(n - l - 1) / (2.0 * n) * S;
}

// The constants depend on |m| only. A degree or order outside the tables yields NaN, so a misuse
// shows in the result instead of passing as a plausible number.
double Multipoles::densityNorm(int l, int m)
{
    static const double l3[] = {0.6561342111474556, 0.7008774393270927, 0.6918951369586407,
                                0.7192912334343845};
    static const double l4[] = {0.6562099115488838, 0.7084746546162738, 0.6987955686655007,
                                0.7061625171090635, 0.7489984567013703};
    const int am = std::abs(m);
    switch (l) {
    case 0:
        return 0.28209479177387814;
    case 1:
        return 0.65147001587056;
    case 2:
        return am == 0 ? 0.6555290583552474 : 0.6864684246478266;
    case 3:
        return am <= 3 ? l3[am] : std::numeric_limits<double>::quiet_NaN();
    case 4:
        return am <= 4 ? l4[am] : std::numeric_limits<double>::quiet_NaN();
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

double Multipoles::legendre(int l, int m, double x)
{
    const int am = std::abs(m);
    if (l < 0 || am > l) return 0.0;
    // Rounding may push |x| a hair over 1; the polynomial forms need s = sqrt(1 - x^2) real.
    const double s = std::sqrt(std::max(0.0, 1.0 - x * x));
    const double x2 = x * x;
    double p = 0.0;
    // Degree 5 and degrees above 6 go through the recurrence. The closed forms share its sign
    // convention, so a sign change in one has to be made in the other.
    switch (l) {
    case 0:
        p = 1.0;
        break;
    case 1:
        p = am == 0 ? x : -s;
        break;
    case 2: {
        const double v[] = {(3.0 * x2 - 1.0) / 2.0, -3.0 * x * s, 3.0 * s * s};
        p = v[am];
        break;
    }
    case 3: {
        const double v[] = {(5.0 * x2 * x - 3.0 * x) / 2.0, -1.5 * (5.0 * x2 - 1.0) * s, 15.0 * x * s * s,
                            -15.0 * s * s * s};
        p = v[am];
        break;
    }
    case 4: {
        const double s2 = s * s;
        const double v[] = {(35.0 * x2 * x2 - 30.0 * x2 + 3.0) / 8.0, -2.5 * (7.0 * x2 * x - 3.0 * x) * s,
                            7.5 * (7.0 * x2 - 1.0) * s2, -105.0 * x * s2 * s, 105.0 * s2 * s2};
        p = v[am];
        break;
    }
    case 6: {
        const double s2 = s * s, x4 = x2 * x2;
        const double v[] = {(231.0 * x4 * x2 - 315.0 * x4 + 105.0 * x2 - 5.0) / 16.0,
                            -2.625 * x * (33.0 * x4 - 30.0 * x2 + 5.0) * s,
                            13.125 * (33.0 * x4 - 18.0 * x2 + 1.0) * s2,
                            -157.5 * x * (11.0 * x2 - 3.0) * s2 * s,
                            472.5 * (11.0 * x2 - 1.0) * s2 * s2,
                            -10395.0 * x * s2 * s2 * s,
                            10395.0 * s2 * s2 * s2};
        p = v[am];
        break;
    }
    default:
        p = legendreRecurrence(l, am, x, s);
        break;
    }
    // The values above are for |m|; this converts them to negative order. For l = 1, m = -1 the
    // factor is -1 * 0! / 2!, which turns -s into s / 2.
    if (m < 0) p *= (am % 2 ? -1.0 : 1.0) * factorialD(l - am) / factorialD(l + am);
    return p;
}

double Multipoles::slaterRadial(double r, int n, double zeta)
{
    // For n >= -2 and positive zeta this divisor makes the integral of r^2 times the function
    // equal 1. Below that the integral diverges, and the divisor follows the sign rule of
    // factorial().
    const double f = n + 2 < 0 ? -factorialD(-(n + 2)) : factorialD(n + 2);
    return std::pow(zeta, n + 3) / f * std::pow(r, n) * std::exp(-zeta * r);
}

double Multipoles::sphericalBessel(double x, double l)
{
    int order = -1;
    // l is a double, so it is matched exactly: 1.5 or 5 finds no order and the function returns 0.
    for (int i = 0; i <= 4; ++i)
        if (l == i) order = i;
    if (order < 0) return 0.0;
    if (x == 0.0) return order == 0 ? 1.0 : 0.0;
    // The closed forms cancel catastrophically for small x (j4 loses all digits near 1e-3); the power
    // series x^l sum_k (-x^2/2)^k / (k! (2l+2k+1)!!) converges fast there.
    if (std::abs(x) < 2.0) {
        double term = std::pow(x, order);
        // Builds the (2l+1)!! of the leading term; order 2 divides by 3 and 5, giving x^2 / 15.
        for (int i = 3; i <= 2 * order + 1; i += 2)
            term /= i;
        double sum = term;
        const double q = -0.5 * x * x;
        for (int k = 0; k < 60; ++k) {
            // Each term follows from the previous one; for order 0 the first factor is -x^2 / 6,
            // as in the series of sin(x) / x.
            term *= q / ((k + 1.0) * (2.0 * order + 2.0 * k + 3.0));
            sum += term;
            if (std::abs(term) < 1e-18 * std::abs(sum)) break;
        }
        return sum;
    }
    const double sx = std::sin(x), cx = std::cos(x);
    switch (order) {
    case 0:
        return sx / x;
    case 1:
        return sx / (x * x) - cx / x;
    case 2:
        return (3.0 / (x * x) - 1.0) * sx / x - 3.0 * cx / (x * x);
    case 3:
        return (15.0 / (x * x * x) - 6.0 / x) * sx / x - (15.0 / (x * x) - 1.0) * cx / x;
    default:
        return (10.0 / x - 105.0 / (x * x * x)) * cx / x +
               (105.0 / (x * x * x * x) - 45.0 / (x * x) + 1.0) * sx / x;
    }
}
