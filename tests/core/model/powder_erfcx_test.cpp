// erfcx(x) = e^(x²)·erfc(x) on arrays against long-double references, and the time-of-flight Gaussian terms
// where e^e overflows a double while erfc(y) underflows it.

#include "model/powderpattern.h"
#include "model/powderpattern_erfcx.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// e^(x²)·erfc(x) in long double with x² taken exactly (x split into 26-bit halves, each product exact in a
// 64-bit mantissa); the library's long-double erfc stays normal out to x ≈ 106.
long double erfcxReference(double x)
{
    const double split = 134217729.0 * x;
    const double h = split - (split - x), l = x - h;
    const long double H = h, L = l;
    return std::exp(H * H) * std::exp(2.0L * H * L + L * L) * std::erfc((long double)x);
}

constexpr double kUlp = std::numeric_limits<double>::epsilon(); // 2^−52

// The argument u = 4/(4 + x) carries the rounding of 1 + x/4 and of the division, which erfcx magnifies up
// to 4.5 times: a few units of 2^−52 in all.
TEST(PowderErfcx, MatchesLongDoubleReferenceToAFewUlp)
{
    std::vector<double> xs;
    for (double x = 0.0; x <= 100.0; x += 0.00731)
        xs.push_back(x);
    // Both sides of every interval edge u = i/128 (x = 512/i − 4) and of the change of form at 50.
    for (int i = 9; i <= 128; ++i) {
        const double edge = 512.0 / i - 4.0;
        xs.insert(xs.end(), {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e9)});
    }
    xs.insert(xs.end(), {std::nextafter(50.0, 0.0), 50.0, std::nextafter(50.0, 1e9), 1e-300, 5e-324, 1e-8});
    std::vector<double> got(xs.size());
    powdererfcx::erfcxRow(xs.data(), int(xs.size()), got.data());
    for (std::size_t j = 0; j < xs.size(); ++j) {
        const long double ref = erfcxReference(xs[j]);
        const double rel = double(std::fabs((got[j] - ref) / ref));
        EXPECT_LE(rel, 5.0 * kUlp) << "x = " << xs[j];
        // One value alone equals the same value within a row.
        EXPECT_EQ(powdererfcx::erfcx(xs[j]), got[j]) << "x = " << xs[j];
    }
}

TEST(PowderErfcx, FarArgumentsAndLimits)
{
    EXPECT_NEAR(powdererfcx::erfcx(0.0), 1.0, kUlp);
    EXPECT_EQ(powdererfcx::erfcx(std::numeric_limits<double>::infinity()), 0.0);
    // Beyond 10⁴ erfcx = (1 − 1/(2x²) + 3/(4x⁴))/(√π·x) to far below an ulp.
    const long double invRootPi = 0.564189583547756286948079451560772586L;
    for (double x : {1e4, 3.7e6, 1e20, 1e150, 1e300}) {
        const long double X = x, t = 1.0L / (X * X);
        const long double ref = invRootPi / X * (1.0L - t / 2.0L + 0.75L * t * t);
        EXPECT_LE(double(std::fabs((powdererfcx::erfcx(x) - ref) / ref)), 5.0 * kUlp) << "x = " << x;
    }
    // Any other argument stays inside the tables (the sanitizer build would catch a stray read).
    for (double x : {-1.0, -4.0, -1e300, std::nan("")})
        (void)powdererfcx::erfcx(x);
}

TEST(PowderErfcx, LongDoubleValuesAgreeWithTheLibrary)
{
    // The values the tables are built from (series and continued fraction) against exp·erfc in long double.
    for (double x : {0.0, 0.3, 1.0, 1.4999, 1.5, 2.0, 7.5, 26.0, 49.0, 60.0}) {
        const long double ref = erfcxReference(x);
        EXPECT_LE(double(std::fabs((powdererfcx::erfcxLong(x) - ref) / ref)), 1e-17) << "x = " << x;
    }
}

// Steep exponentials (rate·σ ≫ 1): near the peak e = (r/2)(rσ² − 2D) exceeds the double range while
// erfc(y) underflows, yet their product e^e·erfc(y) ≈ G/(√π·y) is an ordinary number. The reference takes
// exp·erfc in long double of the same e and y (formed in double as the profile forms them).
TEST(PowderErfcx, TimeOfFlightTermsWhereExpOverflowsAndErfcUnderflows)
{
    const double sigma2 = 20.0, beta = 0.05, gammaSq = 4.0, R = 0.3;
    const double root = std::sqrt(2.0 * sigma2);
    auto term = [&](double r, double D) {
        const double e = (r / 2.0) * (r * sigma2 - 2.0 * D), y = (r * sigma2 - D) / root;
        return std::exp((long double)e) * std::erfc((long double)y);
    };
    int overflowing = 0;
    for (double alpha : {10.0, 25.0}) {
        for (double delta = -20.0; delta <= 20.0; delta += 0.37) {
            overflowing += (alpha / 2.0) * (alpha * sigma2 - 2.0 * delta) > 709.8;
            // Back-to-back exponentials: the α term reads D = −Δ.
            const long double N = alpha * beta / (2.0L * (alpha + beta));
            const long double ta = term(alpha, -delta), tb = term(beta, delta);
            const double b2b = PowderPattern::PseudoVoigtB2BTOF1(delta, 16.0, 0.0, alpha, beta, sigma2, 0.0);
            ASSERT_TRUE(std::isfinite(b2b)) << alpha << " " << delta;
            EXPECT_NEAR(b2b, double(N * (ta + tb)), 1e-14 * double(N * (std::fabs(ta) + std::fabs(tb))))
                << alpha << " " << delta;
            // Ikeda-Carpenter, rates and weights as the profile forms them.
            const double k2 = 0.0025000000000000005, am = 0.95 * alpha, ap = 1.05 * alpha;
            const double w[4] = {1.0 - R * am / (am - beta), 1.0 - R * ap / (ap - beta),
                                 -2.0 * (1.0 - R * alpha / (alpha - beta)),
                                 2.0 * R * alpha * alpha * beta * k2 /
                                     ((am - beta) * (alpha - beta) * (ap - beta))};
            const long double t[4] = {term(am, delta), term(ap, delta), term(alpha, delta),
                                      term(beta, delta)};
            long double sum = 0.0L, mag = 0.0L;
            for (int i = 0; i < 4; ++i) {
                sum += w[i] * t[i];
                mag += std::fabs(w[i] * t[i]);
            }
            const long double Nn = 0.25L * alpha * 0.9975L / k2;
            const double ic = PowderPattern::PseudoVoigtIkedaCarpenterTOF(delta, 16.0, 0.0, alpha, beta,
                                                                          sigma2, gammaSq, R);
            ASSERT_TRUE(std::isfinite(ic)) << alpha << " " << delta;
            EXPECT_NEAR(ic, double(Nn * sum), 1e-14 * double(Nn * mag)) << alpha << " " << delta;
        }
    }
    EXPECT_GT(overflowing, 50); // the case is really met
}

// Without Gaussian width (σ² = 0) the back-to-back profile is the bare pair of exponentials
// 2N·e^(αΔ) | 2N·e^(−βΔ), continuous through the peak (2N there).
TEST(PowderErfcx, TimeOfFlightWithoutWidthIsTheBareExponentials)
{
    const double alpha = 0.4, beta = 0.05, N = alpha * beta / (2.0 * (alpha + beta));
    for (double delta : {-60.0, -7.3, -0.5, -1e-9, 0.0, 1e-9, 0.5, 7.3, 60.0, 300.0}) {
        const double want = 2.0 * N * (delta < 0.0 ? std::exp(alpha * delta) : std::exp(-beta * delta));
        const double got = PowderPattern::PseudoVoigtB2BTOF1(delta, 16.0, 0.0, alpha, beta, 0.0, 0.0);
        EXPECT_NEAR(got, want, 1e-14 * want) << delta;
    }
}

} // namespace
