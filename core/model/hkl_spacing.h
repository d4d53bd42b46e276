#pragma once

// The spacing d of an index triple in a cell, as every reflection works it out: the reflection object
// and the powder pattern's generation, which places every triple of its index box without making one.

#include "hkl_constants.h"

#include <cmath>

namespace hklspacing {

// The cell angles' cosines and sines and the root of the cell's volume factor.
struct Trig
{
    double ca = 0, cb = 0, cg = 0, sa = 0, sb = 0, sg = 0, root = 0;
};

// Angles in degrees.
inline Trig trigOf(double alpha, double beta, double gamma)
{
    using hklconst::deg;
    Trig t;
    t.ca = std::cos(alpha * deg), t.cb = std::cos(beta * deg), t.cg = std::cos(gamma * deg);
    t.sa = std::sin(alpha * deg), t.sb = std::sin(beta * deg), t.sg = std::sin(gamma * deg);
    t.root = std::sqrt(1 - t.ca * t.ca - t.cb * t.cb - t.cg * t.cg + 2 * t.ca * t.cb * t.cg);
    return t;
}

inline double d(double a, double b, double c, const Trig& t, double h, double k, double l)
{
    const double ca = t.ca, cb = t.cb, cg = t.cg, sa = t.sa, sb = t.sb, sg = t.sg;
    const double S = h * h * b * b * c * c * sa * sa + k * k * a * a * c * c * sb * sb +
                     l * l * a * a * b * b * sg * sg + 2 * h * k * a * b * c * c * (ca * cb - cg) +
                     2 * k * l * a * a * b * c * (cb * cg - ca) + 2 * h * l * a * b * b * c * (ca * cg - cb);
    return a * b * c * t.root / std::sqrt(S);
}

} // namespace hklspacing
