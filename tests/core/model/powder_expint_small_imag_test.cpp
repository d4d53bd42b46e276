// Rows of the scaled exponential integral at small imaginary parts, against mpmath.
#include "model/powderpattern.h"

#include <QFile>
#include <QStringList>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {
std::map<double, std::vector<std::pair<double, std::complex<double>>>> readRows(const QString& name)
{
    std::map<double, std::vector<std::pair<double, std::complex<double>>>> rows;
    QFile f(QString(QUORVEX_TEST_DATA) + "/" + name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        if (w.size() != 4) return {};
        rows[w[1].toDouble()].emplace_back(w[0].toDouble(),
                                           std::complex<double>(w[2].toDouble(), w[3].toDouble()));
    }
    return rows;
}
} // namespace

// expint_small_imag_reference.txt (make_expint_small_imag_reference.py): each row in one call, in order
// from −40 to 40 and shuffled (neighbouring points far apart, so each group of points mixes both sides of
// the origin, near and far ones), at both signs of the imaginary part, to 2e-14 of |w|; and in rows of
// every length from 1 to 9, which leave most of a group of points empty.
TEST(PowderProfiles, ExponentialIntegralRowsOfSmallImaginaryPart)
{
    const auto rows = readRows("expint_small_imag_reference.txt");
    ASSERT_EQ(rows.size(), 35u);
    for (const auto& [b, points] : rows) {
        ASSERT_GT(points.size(), 64u);
        const std::size_t n = points.size();
        std::vector<std::size_t> orders[2];
        for (std::size_t k = 0; k < n; ++k) {
            orders[0].push_back(k);
            orders[1].push_back((k * 37) % n); // a permutation: 37 is prime to every row's length
        }
        ASSERT_NE(n % 37, 0u);
        for (const auto& order : orders)
            for (double side : {1.0, -1.0}) {
                if (side < 0.0 && b == 0.0) continue; // the axis is taken from above
                std::vector<double> re, out(n);
                for (std::size_t k : order)
                    re.push_back(points[k].first);
                PowderPattern::expIntImagRow(re.data(), side * b, int(n), out.data());
                for (std::size_t q = 0; q < n; ++q) {
                    const std::complex<double> ref = points[order[q]].second;
                    EXPECT_LT(std::fabs(out[q] - side * ref.imag()), 2e-14 * std::abs(ref))
                        << re[q] << " " << side * b;
                }
            }
        for (std::size_t first = 0, length = 1; first < n; first += length, length = length % 9 + 1) {
            const std::size_t m = std::min(length, n - first);
            double re[9], out[9];
            for (std::size_t q = 0; q < m; ++q)
                re[q] = points[first + q].first;
            PowderPattern::expIntImagRow(re, b, int(m), out);
            for (std::size_t q = 0; q < m; ++q) {
                const std::complex<double> ref = points[first + q].second;
                EXPECT_LT(std::fabs(out[q] - ref.imag()), 2e-14 * std::abs(ref)) << re[q] << " " << b;
            }
        }
    }
}

// Points out of every range in a row of ordinary ones (not a number, infinities, huge and tiny real parts,
// the origin): each gives what the one-point evaluation gives, and the ordinary points keep their values.
TEST(PowderProfiles, ExponentialIntegralRowsWithPointsOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double odd[] = {nan, inf, -inf, 1e300, -1e300, 1e-300, -1e-300, 0.0, 4.9e-324, 1e3, -1e3, 99.9, -100.1};
    for (double b : {0.0, 0.02, 0.3, 0.7, 4.0, 6.0, 7.0}) {
        // A block of points near the origin, then one of far ones (which may go the far way as a whole).
        std::vector<double> re;
        for (int k = 0; k < 64; ++k)
            re.push_back(k % 5 == 0 ? odd[(k / 5) % 13] : -35.0 + k);
        for (int k = 0; k < 64; ++k)
            re.push_back(k % 7 == 3 ? odd[(k / 7) % 5] : (k % 2 ? 1.0 : -1.0) * (41.0 + 3.0 * k));
        for (double side : {1.0, -1.0}) {
            if (side < 0.0 && b == 0.0) continue;
            std::vector<double> out(re.size());
            PowderPattern::expIntImagRow(re.data(), side * b, int(re.size()), out.data());
            for (std::size_t k = 0; k < re.size(); ++k) {
                if (std::isnan(re[k])) {
                    EXPECT_TRUE(std::isnan(out[k])) << b;
                    continue;
                }
                if (std::fabs(re[k]) >= 1e300) {
                    // F = 1/z to rounding: Im F = −b/a², zero in double.
                    EXPECT_EQ(out[k], 0.0) << re[k] << " " << side * b;
                    EXPECT_EQ(PowderPattern::expIntContFract({re[k], side * b}).imag(), 0.0) << re[k];
                    continue;
                }
                const std::complex<double> one = PowderPattern::expIntContFract({re[k], side * b});
                EXPECT_LE(std::fabs(out[k] - one.imag()), 2e-14 * std::abs(one)) << re[k] << " " << side * b;
            }
        }
    }
}

// Far beyond any profile's arguments F(z) = 1/z·(1 − 1/z + 2/z² − …) is 1/z to rounding, also where |z|²
// overflows (the fraction gave not a number there).
TEST(PowderProfiles, ExponentialIntegralOfHugeArguments)
{
    const std::complex<double> zs[] = {{1e17, 0.5},     {-1e17, 3.0},  {2e20, -7.0},    {-1e154, 1e153},
                                       {1e200, 1e199},  {-3e160, 7.0}, {5e307, -1e307}, {-1e300, 0.0}};
    for (const std::complex<double>& z : zs) {
        const std::complex<double> got = PowderPattern::expIntContFract(z), ref = 1.0 / z;
        EXPECT_TRUE(std::isfinite(got.real()) && std::isfinite(got.imag())) << z.real() << " " << z.imag();
        EXPECT_LE(std::abs(got - ref), 1e-15 * std::abs(ref)) << z.real() << " " << z.imag();
    }
}

// expint_near_origin_reference.txt (make_expint_near_origin_reference.py): rows of points within 3/4 of the
// origin and nearer it than 1/16 or Im z/0.35, across the changes of range of the angle and the logarithm
// they take, each row in one call forwards and backwards at both signs of the imaginary part, and in pieces
// of 1 to 5 points; to 2e-15 of |w|.
TEST(PowderProfiles, ExponentialIntegralRowsNearTheOrigin)
{
    const auto rows = readRows("expint_near_origin_reference.txt");
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& [b, points] : rows) {
        ASSERT_GT(points.size(), 10u);
        const int n = int(points.size());
        for (bool backwards : {false, true})
            for (double side : {1.0, -1.0}) {
                if (side < 0.0 && b == 0.0) continue; // the axis is taken from above
                std::vector<double> re(points.size()), out(points.size());
                for (int q = 0; q < n; ++q)
                    re[std::size_t(q)] = points[std::size_t(backwards ? n - 1 - q : q)].first;
                PowderPattern::expIntImagRow(re.data(), side * b, n, out.data());
                for (int q = 0; q < n; ++q) {
                    const std::complex<double> ref = points[std::size_t(backwards ? n - 1 - q : q)].second;
                    EXPECT_LT(std::fabs(out[std::size_t(q)] - side * ref.imag()), 2e-15 * std::abs(ref))
                        << re[std::size_t(q)] << " " << side * b;
                }
            }
        for (int first = 0, length = 1; first < n; first += length, length = length % 5 + 1) {
            const int m = std::min(length, n - first);
            double re[5], out[5];
            for (int q = 0; q < m; ++q)
                re[q] = points[std::size_t(first + q)].first;
            PowderPattern::expIntImagRow(re, b, m, out);
            for (int q = 0; q < m; ++q) {
                const std::complex<double> ref = points[std::size_t(first + q)].second;
                EXPECT_LT(std::fabs(out[q] - ref.imag()), 2e-15 * std::abs(ref)) << re[q] << " " << b;
            }
        }
    }
}
