#pragma once

// Absorption correction factors A* = 1/A of a sphere and of an infinite cylinder (axis normal to both
// beams) from the Bragg angle and μR, evaluated from Chebyshev series of ln A* in six domains of sin θ
// and μR (tables integrated at build time by tools/absorption).

#include <QString>

namespace datared {

enum class Shape { Sphere, Cylinder };

// A* for the Bragg angle theta (degrees) and mu·R. μR = 0 is no absorption (A* = 1); μR above 30, below 0
// or not a number, and sin θ outside [0, 1], lie beyond the tables: false with the reason.
bool absorptionFactor(Shape shape, double theta, double muR, double& factor, QString* why);

// The series alone, NaN outside the tables (μR in [1e-8, 30], sin θ in [0, 1]).
double getAstarSp(double theta, double muR);
double getAstarCy(double theta, double muR);

} // namespace datared
