#pragma once

// The six domains of sin θ and μR of the absorption tables and the orders of their double series: the
// generator fits on them and the data-reduction window evaluates on them.

namespace absorption {

struct Domain
{
    double sFrom, sTo, muFrom, muTo, width;
    int I, J;
};

constexpr double kSin10 = 0.17364817766693033;
// Tried in this order, bounds inclusive: sin 10° and μR = 3, 10 belong to the first domain that holds them.
constexpr Domain kDomains[6] = {
    {0, kSin10, 1e-8, 3, 2.99999999, 4, 4}, {kSin10, 1, 1e-8, 3, 2.99999999, 6, 7},
    {0, kSin10, 3, 10, 7, 6, 7},            {kSin10, 1, 3, 10, 7, 9, 9},
    {0, kSin10, 10, 30, 20, 6, 10},         {kSin10, 1, 10, 30, 20, 6, 16},
};

} // namespace absorption
