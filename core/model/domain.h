#pragma once

#include <Eigen/Dense>

// One magnetic domain or twin of a phase. A magnetic domain is the operation (rotation, translation, time
// inversion, complex conjugation) that maps the refined magnetic structure onto one of its variants; a twin
// uses only the rotation and the population.
class Domain
{
public:
    Domain(Eigen::Matrix3d R, Eigen::Vector3d t);

    Eigen::Matrix3d R;
    Eigen::Vector3d t; // fractions of the cell; unused for twins
    double population = 1.0;
    bool timeInversion = false;
    bool chiral = false;      // take the complex conjugate of the moments' Fourier coefficients
    int kDomain = 0;          // 0-based arm of the propagation-vector star
    int refinePopulation = 0; // non-zero: the population is a free fit parameter
};
