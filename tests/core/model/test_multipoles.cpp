/*
 * Checks the Multipoles maths: spherical harmonics, Legendre and Bessel functions, Slater and
 * hydrogen radial integrals, and the tables built from multipole or orbital coefficients. Expected
 * values are closed forms written into the tests or rows of a reference file, which is read on
 * first use and then shared. A row's first word selects its group, and the tests convert the other
 * words to numbers. The special functions are called without an object, while harmonics and tables
 * use a Multipoles whose fields are set first. A build call must follow such a change before its
 * table is read.
 */
#include "model/multipoles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

// Starting point for tests that need an object but not its multipoles. The vector sizes 5, 7 and 9
// are 2l + 1 for l = 2, 3 and 4.
Multipoles zeroModel()
{
    return Multipoles(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                      Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(),
                      Multipoles::Vector6d::Zero(), Multipoles::Vector6d::Zero());
}

// Reference lines written by data/make_multipole_reference.py (scipy), grouped by their first word.
std::map<std::string, std::vector<std::vector<std::string>>> loadReference()
{
    std::map<std::string, std::vector<std::vector<std::string>>> out;
    std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/multipole_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word)
            w.push_back(word);
        // The values stay text because the groups differ in column count and mix names, integers
        // and reals. Rows keep their file order within a group.
        out[w[0]].push_back(std::vector<std::string>(w.begin() + 1, w.end()));
    }
    return out;
}

const std::map<std::string, std::vector<std::vector<std::string>>>& reference()
{
    // A function-local static is filled once, on the first call. Tests look groups up with at(),
    // which throws if the file could not be read or a group is absent, so missing data fails the
    // test instead of passing with no rows.
    static const auto ref = loadReference();
    return ref;
}

// std::stod throws on text that does not start with a number, so a damaged row fails the test
// rather than counting as zero. The same holds for std::stoi below.
double d(const std::string& s)
{
    return std::stod(s);
}
int i(const std::string& s)
{
    return std::stoi(s);
}

// The tolerance is relative for magnitudes above 1 and absolute below: with relTol 1e-13, an
// expected 50 allows 5e-12, while 0.01 still allows 1e-13. This keeps values near zero from
// demanding an impossible relative match.
void expectClose(double expected, double actual, double relTol, const std::string& what)
{
    EXPECT_NEAR(actual, expected, relTol * std::max(1.0, std::abs(expected))) << what;
}

} // namespace

TEST(Multipoles, NewRecordHoldsDefaults)
{
    Eigen::Vector2d mono(0.5, 0.25);
    Multipoles::Vector6d n, Z;
    n << 4, 4, 4, 4, 4, 4;
    Z << 3, 3, 3, 3, 3, 3.5;
    Multipoles m(mono, Eigen::Vector3d(1, 2, 3), Multipoles::Vector5d::Constant(2),
                 Multipoles::Vector7d::Constant(3), Multipoles::Vector9d::Constant(4), n, Z);
    EXPECT_EQ(m.expansionType, "spherical j0");
    EXPECT_EQ(m.orbitalType, "2p");
    EXPECT_EQ(m.radialType, "tabulated <jn>");
    EXPECT_EQ(m.displayMode, "amplitude");
    EXPECT_EQ(m.plotResolution, 100);
    EXPECT_EQ(m.monopoles, mono);
    EXPECT_EQ(m.Z[5], 3.5);
    EXPECT_TRUE(m.Cs.isZero());
    EXPECT_TRUE(m.CsFlags.isZero());
    EXPECT_TRUE(m.orbitalCs.isZero());
    EXPECT_TRUE(m.radialWeights.isZero());
    EXPECT_TRUE(m.orbitalCoefficients.isZero());
    EXPECT_TRUE(m.orbitalN.isZero());
    EXPECT_EQ(m.theta + m.phi + m.chi, 0.0);
}

TEST(Multipoles, CoefficientTableRoundTrip)
{
    Multipoles::Vector5d q;
    q << 1, 2, 3, 4, 5;
    Multipoles::Vector7d o;
    o << 6, 7, 8, 9, 10, 11, 12;
    Multipoles::Vector9d h;
    h << 13, 14, 15, 16, 17, 18, 19, 20, 21;
    Multipoles m(Eigen::Vector2d(0.7, -0.3), Eigen::Vector3d(-1, 0, 1), q, o, h, Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    m.Cs.setConstant(99); // stale cells must be cleared
    // The column is l and rows 0 to 2l hold that multipole in order, so q[4] = 5 lands in (4, 2).
    // Column 0 is the exception: it holds both monopoles, in rows 0 and 1.
    m.buildCs();
    EXPECT_EQ(m.Cs(0, 0), 0.7);
    EXPECT_EQ(m.Cs(1, 0), -0.3);
    EXPECT_EQ(m.Cs(2, 1), 1);
    EXPECT_EQ(m.Cs(4, 2), 5);
    EXPECT_EQ(m.Cs(8, 4), 21);
    // The unused cells therefore start at row 2 for l = 0 and at row 2l + 1 otherwise; for l = 4
    // there are none.
    for (int l = 0; l <= 4; ++l)
        for (int r = (l == 0 ? 2 : 2 * l + 1); r < 9; ++r)
            EXPECT_EQ(m.Cs(r, l), 0.0) << r << "," << l;
    // The copy keeps the filled table while its vectors are zeroed, so the values compared below
    // can only have come back from the table.
    Multipoles copy = m;
    copy.monopoles.setZero();
    copy.dipoles.setZero();
    copy.quadrupoles.setZero();
    copy.octupoles.setZero();
    copy.hexadecapoles.setZero();
    copy.Cs(8, 0) = 42; // outside the named cells: ignored
    copy.buildfromCs();
    EXPECT_EQ(copy.monopoles, m.monopoles);
    EXPECT_EQ(copy.dipoles, m.dipoles);
    EXPECT_EQ(copy.quadrupoles, q);
    EXPECT_EQ(copy.octupoles, o);
    EXPECT_EQ(copy.hexadecapoles, h);
}

TEST(Multipoles, Factorial)
{
    EXPECT_EQ(Multipoles::factorial(0), 1);
    EXPECT_EQ(Multipoles::factorial(1), 1);
    EXPECT_EQ(Multipoles::factorial(5), 120);
    EXPECT_EQ(Multipoles::factorial(12), 479001600);
    // A negative argument gives minus the factorial of its magnitude, and saturation keeps that
    // sign as well.
    EXPECT_EQ(Multipoles::factorial(-3), -6);
    // Beyond 12! the 32-bit value would overflow; it saturates instead of wrapping.
    EXPECT_EQ(Multipoles::factorial(13), std::numeric_limits<int>::max());
    EXPECT_EQ(Multipoles::factorial(-20), -std::numeric_limits<int>::max());
}

TEST(Multipoles, MonopoleHarmonic)
{
    Multipoles m = zeroModel();
    for (double th : {0.0, 0.4, 1.3, 3.1})
        for (double ph : {0.0, 2.0, -1.0}) {
            // The harmonic is 1/sqrt(4 pi) in every direction. The density form is 1/(4 pi), which
            // integrates to 1 over the sphere.
            EXPECT_DOUBLE_EQ(m.sphs(th, ph, 0, 0, false), 0.28209479177387814);
            EXPECT_DOUBLE_EQ(m.sphs(th, ph, 0, 0, true), 0.0795774715459477);
        }
}

TEST(Multipoles, HarmonicDisplayModes)
{
    Multipoles m = zeroModel();
    const double th = 0.8, ph = 0.6;
    // The 24 is (l + |m|)!/(l - |m|)! = 4!/0!, and 3 sin^2(th) is the Legendre function for l = m
    // = 2. The sqrt(2) belongs to the real form with m other than 0.
    const double expected = std::sqrt(2.0) * std::sqrt(5.0 / (4 * pi) / 24.0) * 3.0 *
                            std::pow(std::sin(th), 2) * std::sin(2 * ph);
    EXPECT_NEAR(m.sphs(th, ph, 2, -2, false), expected, 1e-15);
    m.displayMode = "square";
    EXPECT_NEAR(m.sphs(th, ph, 2, -2, false), expected, 1e-15);
    // A negative lobe: sin(2 phi) < 0.
    m.displayMode = "amplitude";
    const double negative = m.sphs(th, -ph, 2, -2, false);
    EXPECT_NEAR(negative, -expected, 1e-15);
    // This mode returns the magnitude, so the lobe that was negative above now comes out positive.
    m.displayMode = "wsum";
    EXPECT_NEAR(m.sphs(th, -ph, 2, -2, false), expected, 1e-15);
    // Any other text gives the plain Yp, for m < 0 the cos form with the Legendre factor of -m.
    m.displayMode = "orbitalwsum";
    // With m = -2 the factorial ratio turns over to 24 under the root, and the Legendre function
    // of order -2 is that of order 2 divided by 24. No sqrt(2) appears here.
    const double Yp =
        std::sqrt(5.0 / (4 * pi) * 24.0) * (3.0 * std::pow(std::sin(th), 2) / 24.0) * std::cos(-2 * ph);
    EXPECT_NEAR(m.sphs(th, ph, 2, -2, false), Yp, 1e-14);
    EXPECT_NEAR(m.sphs(th, ph, 2, 0, false),
                std::sqrt(5.0 / (4 * pi)) * (3 * std::pow(std::cos(th), 2) - 1) / 2, 1e-15);
}

TEST(Multipoles, HarmonicOutsideRangeIsZero)
{
    Multipoles m = zeroModel();
    EXPECT_EQ(m.sphs(0.3, 0.2, 2, 3, false), 0.0);
    EXPECT_EQ(m.sphs(0.3, 0.2, 1, -2, true), 0.0);
    EXPECT_EQ(m.sphs(0.3, 0.2, -1, 0, false), 0.0);
}

TEST(Multipoles, HarmonicsAgreeWithReference)
{
    Multipoles m = zeroModel();
    const auto& rows = reference().at("sphs");
    // Without a minimum row count, a truncated reference file would let the loop pass after
    // checking almost nothing.
    ASSERT_GT(rows.size(), 100u);
    for (const auto& r : rows) {
        const int l = i(r[0]), mm = i(r[1]);
        const double th = d(r[2]), ph = d(r[3]), val = d(r[4]);
        expectClose(val, m.sphs(th, ph, l, mm, false), 1e-13, "sphs " + r[0] + " " + r[1]);
        // The density form is the plain harmonic times densityNorm. The check stops at l = 4
        // because densityNorm has no value for l = 5 and gives NaN there.
        if (l <= 4)
            expectClose(val * Multipoles::densityNorm(l, mm), m.sphs(th, ph, l, mm, true), 1e-13, "density");
    }
}

TEST(Multipoles, DensityNormalisation)
{
    // Each density-normalised harmonic integrates in absolute value to 2 (1 for l = 0).
    const auto& rows = reference().at("densityNorm");
    // One row for each pair with 0 <= m <= l <= 4: 1 + 2 + 3 + 4 + 5 = 15. The loop covers
    // negative m by flipping the sign.
    ASSERT_EQ(rows.size(), 15u);
    for (const auto& r : rows) {
        const int l = i(r[0]), mm = i(r[1]);
        EXPECT_NEAR(Multipoles::densityNorm(l, mm), d(r[2]), 1e-12) << l << " " << mm;
        EXPECT_NEAR(Multipoles::densityNorm(l, -mm), d(r[2]), 1e-12) << l << " " << -mm;
    }
    EXPECT_NEAR(Multipoles::densityNorm(4, 3), 0.7061625, 5e-8);
    EXPECT_TRUE(std::isnan(Multipoles::densityNorm(5, 0)));
    EXPECT_TRUE(std::isnan(Multipoles::densityNorm(3, 4)));
    EXPECT_TRUE(std::isnan(Multipoles::densityNorm(4, -5)));
    // For l = 1 the order is not range-checked, so even 7 gives the usual number. NaN never
    // compares equal, so this also rules out a NaN result.
    EXPECT_EQ(Multipoles::densityNorm(1, 7), Multipoles::densityNorm(1, 0));
}

TEST(Multipoles, LegendreAgreesWithReference)
{
    const auto& rows = reference().at("legendre");
    ASSERT_GT(rows.size(), 200u);
    for (const auto& r : rows)
        expectClose(d(r[3]), Multipoles::legendre(i(r[0]), i(r[1]), d(r[2])), 1e-12,
                    "P " + r[0] + " " + r[1] + " " + r[2]);
    // Outside |m| <= l the function vanishes; a cosine rounded just over 1 stays finite.
    EXPECT_EQ(Multipoles::legendre(2, 3, 0.4), 0.0);
    EXPECT_EQ(Multipoles::legendre(0, 1, 0.4), 0.0);
    // Here 1 - x^2 is slightly negative, and an odd order needs its square root, which would be
    // NaN without a guard.
    EXPECT_TRUE(std::isfinite(Multipoles::legendre(3, 1, 1.0 + 1e-15)));
}

// The arguments are k, the Bessel order l, zeta and n, and the integrand is r^(n+2) e^(-zeta r)
// j_l(kr).
TEST(Multipoles, SlaterBesselClosedForms)
{
    for (double k : {0.0, 0.5, 2.0, 7.5})
        for (double zeta : {1.0, 3.3}) {
            const double A = k * k + zeta * zeta;
            // Hand-derived: int r^2 e^(-zeta r) sin(kr)/(kr) dr = 2 zeta / (k^2 + zeta^2)^2.
            EXPECT_NEAR(Multipoles::IntSlaterBessel(k, 0, zeta, 0), 2 * zeta / (A * A), 1e-15);
            // int r^(l+1) e^(-zeta r) j_l(kr) dr = (2k)^l l! / A^(l+1), the n = l - 1 case.
            EXPECT_NEAR(Multipoles::IntSlaterBessel(k, 2, zeta, 1), 8 * k * k / (A * A * A), 1e-15);
            // At k = 0 only l = 0 survives: the moment (n+2)! / zeta^(n+3).
            if (k == 0.0) {
                EXPECT_NEAR(Multipoles::IntSlaterBessel(0.0, 0, zeta, 4), 720.0 / std::pow(zeta, 7), 1e-12);
            }
        }
    // Both calls have n below l - 1 (1 < 2 and 2 < 4), where the function returns exactly 0.
    EXPECT_EQ(Multipoles::IntSlaterBessel(1.2, 3, 2.0, 1), 0.0);
    EXPECT_EQ(Multipoles::IntSlaterBessel(1.2, 5, 2.0, 2), 0.0);

    const auto& rows = reference().at("slater");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& r : rows) {
        const double expected = d(r[4]);
        const double got = Multipoles::IntSlaterBessel(d(r[0]), i(r[1]), d(r[2]), i(r[3]));
        EXPECT_NEAR(got, expected, 1e-10 * std::abs(expected))
            << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    }
}

TEST(Multipoles, SlaterRadialIsNormalised)
{
    // int r^2 slaterRadial dr = 1, by the trapezoid rule on a fine grid.
    for (int n : {0, 2, 4, 6}) {
        const double zeta = 3.0, h = 1e-3;
        double sum = 0.0;
        // The end points are left out: r^2 makes the integrand zero at r = 0, and at r = 40 a
        // decay like e^(-3r) leaves nothing measurable. The inner points then all carry the full
        // weight h.
        for (int s = 1; s < 40000; ++s) {
            const double r = s * h;
            sum += r * r * Multipoles::slaterRadial(r, n, zeta) * h;
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << n;
    }
}

TEST(Multipoles, HydrogenBesselAgreesWithDirectIntegration)
{
    // The second argument is the orbital's l and the last its n. An orbital needs l < n, so l = 1
    // with n = 1 and l = 3 with n = 2 give 0.
    EXPECT_EQ(Multipoles::IntHydrogenBessel(1.0, 1, 0, 2.0, 1), 0.0);
    EXPECT_EQ(Multipoles::IntHydrogenBessel(1.0, 3, 0, 2.0, 2), 0.0);
    // A normalised density: <j0> at k = 0 is 1, also for orbitals with radial nodes (2s, 3p).
    EXPECT_NEAR(Multipoles::IntHydrogenBessel(0.0, 0, 0, 2.0, 2), 1.0, 1e-13);
    EXPECT_NEAR(Multipoles::IntHydrogenBessel(0.0, 1, 0, 1.7, 3), 1.0, 1e-13);
    EXPECT_NEAR(Multipoles::IntHydrogenBessel(0.0, 2, 0, 4.0, 3), 1.0, 1e-13);
    const auto& rows = reference().at("hydrogen");
    ASSERT_GE(rows.size(), 8u);
    for (const auto& r : rows) {
        const double expected = d(r[5]);
        const double got = Multipoles::IntHydrogenBessel(d(r[0]), i(r[1]), i(r[2]), d(r[3]), i(r[4]));
        // The tolerance is relative down to magnitudes of 1e-3, then stays at 1e-12 for smaller
        // values.
        EXPECT_NEAR(got, expected, 1e-9 * std::max(1e-3, std::abs(expected)))
            << r[0] << " " << r[1] << " " << r[2] << " " << r[3] << " " << r[4];
    }
}

TEST(Multipoles, SphericalBessel)
{
    EXPECT_EQ(Multipoles::sphericalBessel(0.0, 0), 1.0);
    for (int l = 1; l <= 4; ++l)
        EXPECT_EQ(Multipoles::sphericalBessel(0.0, l), 0.0);
    EXPECT_EQ(Multipoles::sphericalBessel(1.3, 5), 0.0);
    // The order is not rounded: 2.5 gives 0, whereas order 2 would give a nonzero value at 1.3.
    EXPECT_EQ(Multipoles::sphericalBessel(1.3, 2.5), 0.0);
    EXPECT_EQ(Multipoles::sphericalBessel(1.3, -1), 0.0);
    const auto& rows = reference().at("bessel");
    for (const auto& r : rows) {
        const double expected = d(r[2]);
        // Rows list the order before the argument, the reverse of the call. The tiny constant
        // keeps the tolerance above zero when the expected value is 0.
        EXPECT_NEAR(Multipoles::sphericalBessel(d(r[1]), d(r[0])), expected,
                    1e-13 * std::abs(expected) + 1e-300)
            << r[0] << " " << r[1];
    }
}

// For these orbital types column L/2 and row M + L hold the term (L, M), so (2, 1) is L = 2, M =
// 0. Amplitudes are normalised while the table is built, which is why both scales below give the
// same result.
TEST(Multipoles, OrbitalTablesTellingRows)
{
    Multipoles m = zeroModel();
    m.orbitalType = "2p";
    for (double scale : {1.0, 2.0}) {
        m.orbitalCoefficients << 0, scale, 0, 0, 0, 0, 0;
        m.buildOrbNormCs();
        Multipoles::OrbitalTable expected = Multipoles::OrbitalTable::Zero();
        expected(0, 0) = 0.282094777;
        expected(2, 1) = 0.252313286;
        EXPECT_LT((m.orbitalCs - expected).cwiseAbs().maxCoeff(), 5e-8) << scale;
    }
    EXPECT_EQ(m.orbitalCoefficients[1], 2.0); // the stored amplitudes are not normalised

    // "2p" complete, with a = c2, b = c0, c = c1 after normalisation.
    m.orbitalCoefficients << 0.3, -0.8, 0.5, 0, 0, 0, 0;
    m.orbitalPhases << 40, -75, 123, 0, 0, 0, 0; // the reference phase (index 2) is never read
    m.buildOrbNormCs();
    const double nn = std::sqrt(0.09 + 0.64 + 0.25);
    const double b = 0.3 / nn, c = -0.8 / nn, a = 0.5 / nn;
    const double p0 = 40 * pi / 180, p1 = -75 * pi / 180;
    EXPECT_NEAR(m.orbitalCs(0, 0), 0.282094777 * (a * a + b * b + c * c), 5e-8);
    EXPECT_NEAR(m.orbitalCs(0, 1), 0.437019408 * a * b * std::cos(p0), 5e-8);
    // Cross terms depend on phase differences in degrees: 40 - (-75) = 115, whose cosine is
    // negative, as is b * c, so this cell is positive, about 0.0452.
    EXPECT_NEAR(m.orbitalCs(1, 1), 0.437019408 * b * c * std::cos(p0 - p1), 5e-8);
    EXPECT_NEAR(m.orbitalCs(2, 1), -0.126156643 * (a * a + b * b) + 0.252313286 * c * c, 5e-8);
    EXPECT_NEAR(m.orbitalCs(3, 1), 0.437019408 * a * c * std::cos(p1), 5e-8);
    EXPECT_NEAR(m.orbitalCs(4, 1), 0.218509704 * (a * a - b * b), 5e-8);

    // "3d" L = 4, M = -4 and "4f" L = 6, M = -6 and L = 2, M = 0.
    m.orbitalType = "3d";
    m.orbitalCoefficients << 0.6, 0, 0, 0, 0.8, 0, 0;
    m.orbitalPhases << 30, 0, 0, 0, 0, 0, 0;
    m.buildOrbNormCs();
    // 0.36 + 0.64 = 1, so normalising changes nothing and the cell is 0.476827264 * 0.48 * cos(30
    // degrees), about 0.198.
    EXPECT_NEAR(m.orbitalCs(0, 2), 0.476827264 * 0.6 * 0.8 * std::cos(pi / 6), 5e-8);
    m.orbitalType = "4f";
    m.orbitalCoefficients << 0.2, 0.3, 0.1, 0.5, 0.4, 0.6, 0.3;
    m.orbitalPhases << 50, 0, 0, 0, 0, 0, 0;
    m.buildOrbNormCs();
    const Multipoles::Vector7d cf = m.orbitalCoefficients / m.orbitalCoefficients.norm();
    EXPECT_NEAR(m.orbitalCs(0, 3), 0.509601176 * cf[0] * cf[6] * std::cos(50 * pi / 180), 5e-8);
    EXPECT_NEAR(m.orbitalCs(2, 1),
                -0.210261047 * (cf[0] * cf[0] + cf[6] * cf[6]) +
                    0.126156613 * (cf[2] * cf[2] + cf[4] * cf[4]) +
                    0.168208838 * cf[3] * cf[3], // the |m| = 2 orbitals have no L = 2, M = 0 term
                5e-8);
}

// The "sp" type has its own layout in column 0: amplitude 3 alone fills row 1, and its cross term
// with amplitude 0 goes to row 2.
TEST(Multipoles, OrbitalTablesSpecialCases)
{
    Multipoles m = zeroModel();
    m.orbitalType = "sp";
    m.orbitalCoefficients << 0, 0, 0, 1.5, 0, 0, 0;
    m.buildOrbNormCs();
    Multipoles::OrbitalTable expected = Multipoles::OrbitalTable::Zero();
    expected(1, 0) = 0.282094777;
    EXPECT_LT((m.orbitalCs - expected).cwiseAbs().maxCoeff(), 5e-8);

    m.orbitalCoefficients << 0.6, 0, 0, 0.8, 0, 0, 0;
    m.orbitalPhases << 0, 0, 0, 60, 0, 0, 0;
    m.buildOrbNormCs();
    EXPECT_NEAR(m.orbitalCs(2, 0), 0.564189554 * 0.6 * 0.8 * std::cos(-pi / 3), 5e-8);

    m.orbitalType = "";
    // The table still holds the "sp" result here, so an unknown type must clear it rather than
    // leave it.
    m.buildOrbNormCs();
    EXPECT_TRUE(m.orbitalCs.isZero());
    m.orbitalType = "3d";
    // All amplitudes zero means a zero norm; the table must become zero instead of NaN from the
    // division. It is filled with ones first so that skipping the work would show.
    m.orbitalCoefficients.setZero();
    m.orbitalCs.setConstant(1.0);
    m.buildOrbNormCs();
    EXPECT_TRUE(m.orbitalCs.isZero());
}

TEST(Multipoles, OrbitalTablesAgreeWithReference)
{
    Multipoles m = zeroModel();
    const auto& rows = reference().at("orbital");
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& r : rows) {
        m.orbitalType = QString::fromStdString(r[0]);
        for (int k = 0; k < 7; ++k) {
            m.orbitalCoefficients[k] = d(r[1 + k]);
            m.orbitalPhases[k] = d(r[8 + k]);
        }
        m.buildOrbNormCs();
        // A row holds the type, 7 amplitudes, 7 phases, then the table column by column with 13
        // cells each. The last cell, row 12 of column 3, is word 15 + 39 + 12 = 66.
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 13; ++row)
                EXPECT_NEAR(m.orbitalCs(row, col), d(r[15 + col * 13 + row]), 1e-12)
                    << r[0] << " row " << row << " col " << col;
    }
}
