// A fast exp(−t) shared by the profile loops and the exponential integral of the time-of-flight profiles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// The profile row kernels are compiled three times on x86-64 Linux: for processors with AVX-512 (masked
// compares, direct double-integer conversions and three-operand shuffles shorten the same four-wide code),
// for those with AVX2 and FMA (the sources are built with multiply-adds contracted, which only these copies
// can do) and for any other, chosen once at load time; the program stays runnable on plain x86-64.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUORVEX_PROFILE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define QUORVEX_PROFILE_CLONES
#endif

namespace powderfastexp {
// exp(−t) for t ≥ 0, inlined for the profile loops: t = (4m + j)·ln 2/4 + r with |r| ≤ ln 2/8, so
// exp(−t) = 2^−m · 2^(−j/4) · exp(−r); the table holds 2^(−j/4) correctly rounded and exp(−r) is its
// Taylor polynomial to degree 9 (truncation below 7e-18). Within 1.5 ulp of the exact value. Arguments are
// held to [0, 700], beyond any weight a profile carries; NaN stays NaN. Four entries fit one vector
// register, so the four-lane form picks them by a permutation instead of four loads.
alignas(32) inline constexpr double kExp4Table[4] = {0x1.0000000000000p+0, 0x1.ae89f995ad3adp-1,
                                                     0x1.6a09e667f3bcdp-1, 0x1.306fe0a31b715p-1};
inline constexpr double kFourOverLn2 = 0x1.71547652b82fep+2; // 4/ln 2
inline constexpr double kLn2Over4Hi = 0x1.62e42p-3;          // ln 2/4 in 21 bits: k·hi is exact
inline constexpr double kLn2Over4Lo = 0x1.fdf473de6af28p-24;

inline constexpr double kShifter = 6755399441055744.0; // 1.5·2^52: adding it rounds to a whole number
inline constexpr std::uint64_t kShifterBits = 0x4338000000000000ULL;

// exp(q) − 1 for |q| ≤ ln 2/8 as q·s(q), s(q) = Σ qⁿ/(n + 1)! by Estrin's scheme (four steps of dependent
// operations instead of nine). The caller adds it to 1 times the table entry and scale, so its roundings
// count only times |q| in the result. One template for the scalar and vector forms, so that each lane equals
// the scalar value; always inlined, and by reference, as vectors passed by value would change the calling
// convention between a kernel's copies.
#if defined(__GNUC__)
#define QUORVEX_FASTEXP_INLINE __attribute__((always_inline)) inline
#else
#define QUORVEX_FASTEXP_INLINE inline
#endif
template <class V> QUORVEX_FASTEXP_INLINE void expNegPoly(const V& q, V& p)
{
    const V q2 = q * q, q4 = q2 * q2, q8 = q4 * q4;
    const V s03 = (1.0 + q * 0.5) + q2 * (1.0 / 6.0 + q * (1.0 / 24.0));
    const V s47 = (1.0 / 120.0 + q * (1.0 / 720.0)) + q2 * (1.0 / 5040.0 + q * (1.0 / 40320.0));
    p = q * ((s03 + q4 * s47) + q8 * (1.0 / 362880.0));
}

inline double expNeg(double t)
{
    t = std::max(std::min(t, 700.0), 0.0);
    const double kd = t * kFourOverLn2 + kShifter;
    const double k = kd - kShifter;
    double p;
    expNegPoly<double>(-((t - k * kLn2Over4Hi) - k * kLn2Over4Lo), p);
    std::uint64_t kbits;
    std::memcpy(&kbits, &kd, sizeof kbits);
    kbits -= kShifterBits; // k itself, 0 ≤ k < 2^12
    const std::uint64_t bits = (std::uint64_t(1023) - (kbits >> 2)) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    const double ts = kExp4Table[kbits & 3] * scale;
    return ts + ts * p;
}

#if defined(__GNUC__)
typedef double V2dFast __attribute__((vector_size(16)));
typedef unsigned long long V2uFast __attribute__((vector_size(16)));

// expNeg on two lanes, operation for operation, so each lane equals expNeg of its argument for
// 0 ≤ t ≤ 700; a lane outside gives a meaningless value, which the caller masks.
inline V2dFast expNeg2(V2dFast t)
{
    const V2dFast shifter = {kShifter, kShifter};
    const V2dFast kd = t * kFourOverLn2 + shifter;
    const V2dFast k = kd - shifter;
    V2dFast p;
    expNegPoly<V2dFast>(-((t - k * kLn2Over4Hi) - k * kLn2Over4Lo), p);
    const V2uFast shifterBits = {kShifterBits, kShifterBits}, one023 = {1023, 1023}, low = {3, 3};
    const V2uFast kbits = (V2uFast)kd - shifterBits;
    const V2uFast j = kbits & low;
    const V2uFast bits = (one023 - (kbits >> 2)) << 52;
    const V2dFast table = {kExp4Table[j[0] & 3], kExp4Table[j[1] & 3]};
    const V2dFast ts = table * (V2dFast)bits;
    return ts + ts * p;
}

typedef double V4dFast __attribute__((vector_size(32)));
typedef unsigned long long V4uFast __attribute__((vector_size(32)));
typedef long long V4iFast __attribute__((vector_size(32)));

// The same on four lanes. Always inlined, and by reference: vectors of this width passed by value would
// change the calling convention between a kernel's plain and AVX2 copies.
__attribute__((always_inline)) inline void expNeg4(const V4dFast& t, V4dFast& result)
{
    const V4dFast kd = t * kFourOverLn2 + kShifter;
    const V4dFast k = kd - kShifter;
    V4dFast p;
    expNegPoly<V4dFast>(-((t - k * kLn2Over4Hi) - k * kLn2Over4Lo), p);
    const V4uFast kbits = (V4uFast)kd - kShifterBits;
    const V4uFast bits = (1023ULL - (kbits >> 2)) << 52;
#if defined(__clang__)
    const V4dFast table = {kExp4Table[kbits[0] & 3], kExp4Table[kbits[1] & 3], kExp4Table[kbits[2] & 3],
                           kExp4Table[kbits[3] & 3]};
#else
    V4dFast entries;
    std::memcpy(&entries, kExp4Table, sizeof entries);
    const V4dFast table = __builtin_shuffle(entries, (V4iFast)(kbits & 3ULL));
#endif
    const V4dFast ts = table * (V4dFast)bits;
    result = ts + ts * p;
}
#endif
} // namespace powderfastexp
