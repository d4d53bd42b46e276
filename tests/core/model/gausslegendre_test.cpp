/*
 * Checks the Gauss-Legendre rule in three ways: by integrating monomials, against the closed form
 * for 3 points, and against tabulated digits for 30. Nodes x and weights w are parallel arrays,
 * with the nodes ascending over [-1, 1].
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/gausslegendre.h"

// The n-point rule integrates every polynomial of degree up to 2n - 1 exactly over [-1, 1].
TEST(GaussLegendre, ExactForPolynomialsUpToDegreeTwoNMinusOne)
{
    for (int n : {1, 2, 5, 16, 64}) {
        SCOPED_TRACE(n);
        const quadrature::GaussLegendreRule r = quadrature::gaussLegendre(n);
        ASSERT_EQ(r.x.size(), size_t(n));
        ASSERT_EQ(r.w.size(), size_t(n));
        for (size_t i = 1; i < r.x.size(); ++i)
            EXPECT_LT(r.x[i - 1], r.x[i]);
        for (int d = 0; d <= 2 * n - 1; ++d) {
            double sum = 0;
            for (size_t i = 0; i < r.x.size(); ++i)
                sum += r.w[i] * std::pow(r.x[i], d);
            // Odd powers cancel over the symmetric interval; even ones give 2 / (d + 1), so d = 2
            // must sum to 2/3.
            const double exact = d % 2 ? 0.0 : 2.0 / (d + 1);
            EXPECT_NEAR(sum, exact, 1e-13) << "degree " << d;
        }
    }
}

TEST(GaussLegendre, KnownNodesAndEmptyRule)
{
    const quadrature::GaussLegendreRule r = quadrature::gaussLegendre(3);
    EXPECT_NEAR(r.x[0], -std::sqrt(0.6), 1e-15);
    EXPECT_NEAR(r.x[1], 0.0, 1e-15);
    EXPECT_NEAR(r.w[0], 5.0 / 9.0, 1e-14);
    EXPECT_NEAR(r.w[1], 8.0 / 9.0, 1e-14);
    // A count of zero or below yields empty arrays instead of an error.
    EXPECT_TRUE(quadrature::gaussLegendre(0).x.empty());
    EXPECT_TRUE(quadrature::gaussLegendre(-2).w.empty());
}

// The 30-point rule of the powder profiles against its tabulated nodes and weights (16 digits).
TEST(GaussLegendre, ThirtyPointRuleMatchesTheTables)
{
    const quadrature::GaussLegendreRule r = quadrature::gaussLegendre(30);
    ASSERT_EQ(r.x.size(), 30u);
    const struct { double x, w; } table[] = {{0.0514718425553177, 0.1028526528935588},
                                             {0.1538699136085835, 0.1017623897484055},
                                             {0.9968934840746495, 0.0079681924961666}};
    for (const auto& t : table) {
        // Ascending order puts the positive nodes at 15 to 29, so the search starts there. The
        // mirror of i is 29 - i: 15 pairs with 14.
        std::size_t i = 15;
        while (i < 30 && std::abs(r.x[i] - t.x) > 1e-12) ++i;
        ASSERT_LT(i, 30u) << t.x;
        EXPECT_NEAR(r.x[i], t.x, 1e-15);
        EXPECT_NEAR(r.w[i], t.w, 1e-15);
        EXPECT_NEAR(r.x[29 - i], -t.x, 1e-15);
        // Exact comparison: mirrored weights must be the same double, not merely close.
        EXPECT_EQ(r.w[29 - i], r.w[i]);
    }
}
