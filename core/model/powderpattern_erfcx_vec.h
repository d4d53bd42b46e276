// erfcx four values at a time, for kernels that fold it into loops of their own; the tables are built in
// powderpattern_erfcx.cpp. Within a few ulp whether or not the including file contracts multiply-adds.
#pragma once

#include "powderpattern_fastexp.h"

#include <cstring>

namespace powdererfcx {

constexpr int kIntervals = 128;
constexpr int kDegree = 6;
constexpr double kBig = 50.0;

// Polynomial coefficients by power (rows) and interval (columns) in z = 2·(128u − i) − 1 ∈ [−1, 1], so one
// load of a row per power serves all lanes. Intervals 0 to 8 (x > 52.9) are never used and stay zero.
struct Table
{
    alignas(64) double c[kDegree + 1][kIntervals] = {};
};

// The table, built on first use (thread-safe).
const Table& erfcxTable();

#if defined(__GNUC__)
namespace vec {
typedef double V4d __attribute__((vector_size(32)));
typedef long long V4i __attribute__((vector_size(32)));
typedef unsigned long long V4u __attribute__((vector_size(32)));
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
    const unsigned i0 = unsigned(i[0]), i1 = unsigned(i[1]), i2 = unsigned(i[2]), i3 = unsigned(i[3]);
    V4d p = {t.c[kDegree][i0], t.c[kDegree][i1], t.c[kDegree][i2], t.c[kDegree][i3]};
    for (int k = kDegree - 1; k >= 0; --k)
        p = p * z + V4d{t.c[k][i0], t.c[k][i1], t.c[k][i2], t.c[k][i3]};
    // erfcx(x) = (1/(√π·x))·Σ (−1)ⁿ (2n − 1)!!/(2x²)ⁿ, the first term left out below 2e-21 for x ≥ 50;
    // only where some value lies that far out.
    if (!(big[0] | big[1] | big[2] | big[3])) {
        std::memcpy(out, &p, sizeof p);
        return;
    }
    const V4d w = inv * inv;
    V4d a = w * (10395.0 / 64.0) - 945.0 / 32.0;
    a = a * w + 105.0 / 16.0;
    a = a * w - 15.0 / 8.0;
    a = a * w + 3.0 / 4.0;
    a = a * w - 0.5;
    a = a * w + 1.0;
    a *= 0.56418958354775628 * inv;
    const V4d r = big ? a : p;
    std::memcpy(out, &r, sizeof r);
}

#endif

} // namespace powdererfcx
