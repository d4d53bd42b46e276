// erfcx on arrays: below x = 50 a degree-6 polynomial on one of 128 equal intervals of u = 4/(4 + x) (the
// variable in which erfcx is smooth over the whole half-line), from 50 on the asymptotic series in 1/x².

#include "powderpattern_erfcx.h"
#include "powderpattern_erfcx_vec.h"
#include "powderpattern_fastexp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using powdererfcx::kBig;
using powdererfcx::kDegree;
using powdererfcx::kIntervals;
using powdererfcx::Table;

// Chebyshev interpolation of the long-double erfcx at seven nodes on each interval, turned into powers of
// z; interpolation error of a few 1e-18 on every interval used.
Table buildTable()
{
    Table t;
    constexpr int m = kDegree + 1;
    const long double pi = 3.141592653589793238462643383279502884L;
    // Common to all intervals: the nodes, the cosines of the discrete transform and T_j(z) in powers of z
    // (T_{j+1} = 2z·T_j − T_{j−1}).
    long double node[m], cosine[m][m], power[m][m] = {};
    for (int k = 0; k < m; ++k)
        node[k] = std::cos(pi * (k + 0.5L) / m);
    for (int j = 0; j < m; ++j)
        for (int k = 0; k < m; ++k)
            cosine[j][k] = std::cos(pi * j * (k + 0.5L) / m);
    power[0][0] = 1.0L;
    if (m > 1) power[1][1] = 1.0L;
    for (int j = 2; j < m; ++j)
        for (int p = 0; p < m; ++p)
            power[j][p] = (p > 0 ? 2.0L * power[j - 1][p - 1] : 0.0L) - power[j - 2][p];
    for (int i = int(kIntervals * 4.0 / (4.0 + kBig)); i < kIntervals; ++i) {
        long double f[m];
        for (int k = 0; k < m; ++k) {
            const long double u = (i + (node[k] + 1.0L) / 2.0L) / kIntervals;
            f[k] = powdererfcx::erfcxLong(4.0L / u - 4.0L);
        }
        long double mono[m] = {};
        for (int j = 0; j < m; ++j) {
            long double c = 0.0L;
            for (int k = 0; k < m; ++k)
                c += f[k] * cosine[j][k];
            c *= (j == 0 ? 1.0L : 2.0L) / m;
            for (int p = 0; p < m; ++p)
                mono[p] += c * power[j][p];
        }
        for (int p = 0; p < m; ++p)
            t.c[i][p] = double(mono[p]);
    }
    return t;
}

#if defined(__GNUC__)
using powdererfcx::erfcx4;

QUORVEX_PROFILE_CLONES void erfcxKernel(const Table& t, const double* x, int n, double* out)
{
    int j = 0;
    for (; j + 3 < n; j += 4)
        erfcx4(t, x + j, out + j);
    if (j < n) {
        // The last one to three values padded with zeros.
        double in[4] = {0.0, 0.0, 0.0, 0.0}, res[4];
        std::memcpy(in, x + j, sizeof(double) * std::size_t(n - j));
        erfcx4(t, in, res);
        std::memcpy(out + j, res, sizeof(double) * std::size_t(n - j));
    }
}
#else
void erfcxKernel(const Table& t, const double* x, int n, double* out)
{
    for (int j = 0; j < n; ++j) {
        const double v = x[j];
        const bool big = v >= kBig;
        // One division serves both forms: u = 1/(1 + x/4) below 50, 1/x above.
        const double small = 1.0 + 0.25 * v;
        const double inv = 1.0 / (big ? v : small);
        // The interval i = ⌊128u⌋ (at most 127) as the low bits of s − 1/2 + 1.5·2⁵²; any argument, NaN too,
        // stays inside the table.
        const double s = kIntervals * inv;
        double kd = (s - 0.5) + powderfastexp::kShifter;
        kd =
            kd < powderfastexp::kShifter + (kIntervals - 1) ? kd : powderfastexp::kShifter + (kIntervals - 1);
        std::uint64_t bits;
        std::memcpy(&bits, &kd, sizeof bits);
        const std::uint64_t i = bits & (kIntervals - 1);
        const double z = 2.0 * (s - (kd - powderfastexp::kShifter)) - 1.0;
        const double* c = t.c[i];
        double p, a;
        powdererfcx::intervalPolynomial<double>(c, z, p);
        powdererfcx::asymptoticSeries<double>(inv, a);
        out[j] = big ? a : p;
    }
}

#endif

} // namespace

namespace powdererfcx {

const Table& erfcxTable()
{
    static const Table t = buildTable();
    return t;
}

long double erfcxLong(long double x)
{
    const long double twoOverRootPi = 1.128379167095512573896158903121545172L;
    if (x < 1.5L) {
        // e^(x²) − (2/√π)·Σ 2ⁿ·x^(2n+1)/(2n + 1)!!: the sum holds positive terms, and the difference loses
        // less than a factor 30 to cancellation here.
        const long double x2 = x * x;
        long double term = x, sum = x;
        for (int n = 0; n < 200 && term > 1e-24L * sum; ++n) {
            term *= 2.0L * x2 / (2 * n + 3);
            sum += term;
        }
        return std::exp(x2) - twoOverRootPi * sum;
    }
    // Laplace's continued fraction √π·erfcx(x) = 1/(x + (1/2)/(x + 1/(x + (3/2)/(x + …)))), summed from
    // the back: 300 levels leave less than 1e-30 at x = 1.5, 100 less than 1e-32 from x = 3 on.
    long double K = 0.0L;
    for (int n = x < 3.0L ? 300 : 100; n > 0; --n)
        K = (n / 2.0L) / (x + K);
    return (twoOverRootPi / 2.0L) / (x + K);
}

void erfcxRow(const double* x, int n, double* out)
{
    if (n > 0) erfcxKernel(erfcxTable(), x, n, out);
}

double erfcx(double x)
{
    double v;
    erfcxRow(&x, 1, &v);
    return v;
}

} // namespace powdererfcx
