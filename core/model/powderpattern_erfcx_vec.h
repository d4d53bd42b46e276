// erfcx four values at a time, for kernels that fold it into loops of their own; the tables are built in
// powderpattern_erfcx.cpp. Within a few ulp whether or not the including file contracts multiply-adds.
#pragma once

#include "powderpattern_fastexp.h"

#include <cstring>

namespace powdererfcx {

constexpr int kIntervals = 128;
constexpr int kDegree = 6;
constexpr double kBig = 50.0;

// Polynomial coefficients by interval (rows, one cache line each) and power (columns, the eighth zero) in
// z = 2·(128u − i) − 1 ∈ [−1, 1]: a value's coefficients load as two vectors, and four values' are
// transposed in registers (gathering them one by one is slow). Intervals 0 to 8 (x > 52.9) are never used
// and stay zero.
constexpr int kRowLength = 8;
struct Table
{
    alignas(64) double c[kIntervals][kRowLength] = {};
};

// The table, built on first use (thread-safe).
const Table& erfcxTable();

// An interval's polynomial at z by Estrin's scheme (three steps of dependent operations instead of Horner's
// six); c[0] … c[6] its coefficients, scalars or columns of four. One form for both, so lanes equal values
// (results by reference, as for expNegPoly).
template <class V, class C> QUORVEX_FASTEXP_INLINE void intervalPolynomial(const C& c, const V& z, V& p)
{
    const V z2 = z * z, z4 = z2 * z2;
    p = ((c[0] + c[1] * z) + z2 * (c[2] + c[3] * z)) + z4 * ((c[4] + c[5] * z) + z2 * c[6]);
}

// erfcx(x) = (1/(√π·x))·Σ (−1)ⁿ (2n − 1)!!/(2x²)ⁿ at inv = 1/x, the first term left out below 2e-21 for
// x ≥ 50.
template <class V> QUORVEX_FASTEXP_INLINE void asymptoticSeries(const V& inv, V& result)
{
    const V w = inv * inv;
    V a = w * (10395.0 / 64.0) - 945.0 / 32.0;
    a = a * w + 105.0 / 16.0;
    a = a * w - 15.0 / 8.0;
    a = a * w + 3.0 / 4.0;
    a = a * w - 0.5;
    a = a * w + 1.0;
    result = a * (0.56418958354775628 * inv);
}

#if defined(__GNUC__)
namespace vec {
typedef double V4d __attribute__((vector_size(32)));
typedef long long V4i __attribute__((vector_size(32)));
typedef unsigned long long V4u __attribute__((vector_size(32)));
typedef double V4dRow __attribute__((vector_size(32), aligned(8), may_alias));

// Lanes i, j, k, l of the eight of a and b (0–3 from a, 4–7 from b).
#if defined(__clang__)
#define QUORVEX_ERFCX_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define QUORVEX_ERFCX_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, V4i{i, j, k, l})
#endif

// Columns first to first + 3 (first + 3 only where all is set) of the four rows r0 … r3.
template <bool all>
__attribute__((always_inline)) inline void columns4(const double* r0, const double* r1, const double* r2,
                                                    const double* r3, V4d* out)
{
    const V4d a0 = *reinterpret_cast<const V4dRow*>(r0), a1 = *reinterpret_cast<const V4dRow*>(r1);
    const V4d a2 = *reinterpret_cast<const V4dRow*>(r2), a3 = *reinterpret_cast<const V4dRow*>(r3);
    const V4d t0 = QUORVEX_ERFCX_SHUFFLE(a0, a1, 0, 4, 2, 6), t1 = QUORVEX_ERFCX_SHUFFLE(a0, a1, 1, 5, 3, 7);
    const V4d t2 = QUORVEX_ERFCX_SHUFFLE(a2, a3, 0, 4, 2, 6), t3 = QUORVEX_ERFCX_SHUFFLE(a2, a3, 1, 5, 3, 7);
    out[0] = QUORVEX_ERFCX_SHUFFLE(t0, t2, 0, 1, 4, 5);
    out[1] = QUORVEX_ERFCX_SHUFFLE(t1, t3, 0, 1, 4, 5);
    out[2] = QUORVEX_ERFCX_SHUFFLE(t0, t2, 2, 3, 6, 7);
    if (all) out[3] = QUORVEX_ERFCX_SHUFFLE(t1, t3, 2, 3, 6, 7);
}
} // namespace vec

// Four values at a time in the compilers' portable vector types (two SSE2 halves in the plain copy); inlined
// into each copy of the kernel that calls it.
__attribute__((always_inline)) inline void erfcx4(const Table& t, const double* x, double* out)
{
    using powderfastexp::kShifter;
    using vec::V4d;
    using vec::V4i;
    using vec::V4u;
    V4d v;
    std::memcpy(&v, x, sizeof v);
    const V4i big = v >= kBig;
    // One division serves both forms: u = 1/(1 + x/4) below 50, 1/x above.
    const V4d small = 1.0 + 0.25 * v;
    const V4d inv = 1.0 / (big ? v : small);
    // The interval i = ⌊128u⌋ (at most 127) as the low bits of s − 1/2 + 1.5·2⁵²; any argument, NaN too,
    // stays inside the table.
    const V4d s = kIntervals * inv;
    const double last = kShifter + (kIntervals - 1);
    V4d kd = (s - 0.5) + kShifter;
    kd = kd < last ? kd : V4d{last, last, last, last};
    const V4u i = (V4u)kd & (unsigned long long)(kIntervals - 1);
    const V4d z = 2.0 * (s - (kd - kShifter)) - 1.0;
    static_assert(kDegree == 6 && kRowLength == 8, "two blocks of four columns, the last one padding");
    // The rows' byte offsets formed as vectors (no index arithmetic per lane).
    const V4u offset = i * (unsigned long long)sizeof t.c[0];
    const char* base = reinterpret_cast<const char*>(t.c);
    const double* r0 = reinterpret_cast<const double*>(base + offset[0]);
    const double* r1 = reinterpret_cast<const double*>(base + offset[1]);
    const double* r2 = reinterpret_cast<const double*>(base + offset[2]);
    const double* r3 = reinterpret_cast<const double*>(base + offset[3]);
    V4d c[8];
    vec::columns4<true>(r0, r1, r2, r3, c);
    vec::columns4<false>(r0 + 4, r1 + 4, r2 + 4, r3 + 4, c + 4);
    V4d p;
    intervalPolynomial<V4d>(c, z, p);
    // The asymptotic series only where some value lies that far out.
    const V4i anyBig = big | QUORVEX_ERFCX_SHUFFLE(big, big, 2, 3, 0, 1);
    if (!(anyBig[0] | anyBig[1])) {
        std::memcpy(out, &p, sizeof p);
        return;
    }
    V4d a;
    asymptoticSeries<V4d>(inv, a);
    const V4d r = big ? a : p;
    std::memcpy(out, &r, sizeof r);
}

#undef QUORVEX_ERFCX_SHUFFLE
#endif

} // namespace powdererfcx
