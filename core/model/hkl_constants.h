#pragma once

// Numbers shared by the reflection, powder-pattern and refinement formulas.
namespace hklconst {
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr double fourPi = 4.0 * pi;
constexpr double deg = pi / 180.0; // radians per degree
constexpr double magneticLength = 0.2695420113693928; // 10^-12 cm per Bohr magneton
} // namespace hklconst
