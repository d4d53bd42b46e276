// Rows of three scaled copies of one exponential-integral argument, summed with weights, against the three
// lanes evaluated one by one (expIntImagRow, itself checked against mpmath).

#include "model/powderpattern.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {
struct Lanes
{
    double scale[3];
    double weight[3];
};

// The Ikeda-Carpenter lanes 0.95α, 1.05α, α with their nearly cancelling weights, and others.
const Lanes kLanes[] = {
    {{0.95, 1.05, 1.0},
     {1.0 - 0.3 * 0.38 / (0.38 - 0.05), 1.0 - 0.3 * 0.42 / (0.42 - 0.05),
      -2.0 * (1.0 - 0.3 * 0.4 / (0.4 - 0.05))}},
    {{0.95, 1.05, 1.0}, {1.0, 1.0, -2.0}},
    {{1.0, 1.04, 0.97}, {-1.95, 0.9, 1.1}}, // close, but not equally far from the middle one
    {{0.5, 2.0, 1.25}, {0.7, -1.3, 2.1}},
};

// Real parts around every edge of the ranges the lanes see (|s_i·a| at 1/8, at the change from fine to
// coarse centres, at 10, at b·s_i/0.35, at each change of the number of terms, at 40 and at 100), just
// inside and just outside, on both sides of the origin; near the origin; a sweep out to 200 and a finer one
// within 12.
std::vector<double> realParts(const Lanes& l, double b)
{
    const double edges[] = {0.125, 7.96875, 8,  10, 11, 12, 13, 14, 16, 18,  20,  23,  26,  30,  35,
                            40,    42,      45, 48, 50, 56, 64, 72, 80, 100, 128, 200, 256, 400, 1000};
    std::vector<double> edge(std::begin(edges), std::end(edges));
    for (double s : l.scale)
        edge.push_back(s * b / 0.35);
    std::vector<double> re;
    for (double e : edge)
        for (double s : l.scale)
            for (double side : {-1.0, 1.0})
                for (double f : {1.0 - 1e-9, 1.0, 1.0 + 1e-9, 1.02, 0.97})
                    re.push_back(side * e / s * f);
    for (double a = -200.0; a <= 200.0; a += 0.37)
        re.push_back(a);
    for (double a = -12.0; a <= 12.0; a += 0.0137)
        re.push_back(a);
    for (double a : {0.0, 1e-3, -0.5, 2.0, -7.9, 9.99})
        re.push_back(a);
    return re;
}
} // namespace

TEST(PowderScaledRows, EqualTheLanesOneByOne)
{
    int points = 0;
    for (const Lanes& l : kLanes) {
        for (double b : {0.0, 0.02, 0.15, 0.4, 2.0, 4.5, 5.9, 7.0}) {
            const std::vector<double> all = realParts(l, b);
            for (double side : {1.0, -1.0}) {
                if (side < 0.0 && b == 0.0) continue; // the axis is taken from above
                const double im = side * b;
                // Whole rows (many blocks), and the same points in short rows as the profiles ask for them.
                for (std::size_t length : {all.size(), std::size_t(1), std::size_t(7), std::size_t(64)}) {
                    for (std::size_t first = 0; first < all.size(); first += length) {
                        const int n = int(std::min(length, all.size() - first));
                        const double* re = all.data() + first;
                        std::vector<double> got(std::size_t(n), 0.0), sum(std::size_t(n), 0.0),
                            scale(std::size_t(n), 0.0);
                        PowderPattern::expIntImagRowScaled(re, im, l.scale, l.weight, n, got.data());
                        for (int i = 0; i < 3; ++i) {
                            std::vector<double> x(static_cast<std::size_t>(n)),
                                y(static_cast<std::size_t>(n));
                            for (int k = 0; k < n; ++k)
                                x[std::size_t(k)] = l.scale[i] * re[k];
                            PowderPattern::expIntImagRow(x.data(), l.scale[i] * im, n, y.data());
                            for (std::size_t k = 0; k < std::size_t(n); ++k) {
                                sum[k] += l.weight[i] * y[k];
                                scale[k] += std::fabs(l.weight[i] * y[k]);
                            }
                        }
                        for (std::size_t k = 0; k < std::size_t(n); ++k) {
                            EXPECT_NEAR(got[k], sum[k], 1e-14 * scale[k] + 1e-300)
                                << re[k] << " " << im << " " << l.scale[0] << " " << l.weight[0];
                            ++points;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(points, 100000);
}
