#pragma once

#include <vector>

namespace quadrature {

// The n-point Gauss-Legendre rule on [-1, 1]: abscissas in ascending order, weights summing to 2.
// n < 1 gives an empty rule.
struct GaussLegendreRule
{
    std::vector<double> x;
    std::vector<double> w;
};

GaussLegendreRule gaussLegendre(int n);

} // namespace quadrature
