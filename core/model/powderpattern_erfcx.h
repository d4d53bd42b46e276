// The scaled complementary error function erfcx(x) = e^(x²)·erfc(x) for x ≥ 0, evaluated on arrays: the
// Gaussian terms of the time-of-flight profiles share one exp(−Δ²/(2σ²)) a point and need erfcx per term.
#pragma once

namespace powdererfcx {

// out[j] = erfcx(x[j]) for 0 ≤ x[j] ≤ +∞, within a few ulp. Any other argument (negative, NaN) gives some
// finite or NaN value without touching memory outside the tables.
void erfcxRow(const double* x, int n, double* out);

// One value, equal to erfcxRow's.
double erfcx(double x);

// The long-double values the tables are built from (series below 1.5, continued fraction above), relative
// error below 1e-17 on [0, ∞).
long double erfcxLong(long double x);

} // namespace powdererfcx
