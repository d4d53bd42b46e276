#pragma once

#include <Eigen/Dense>
#include <QString>

// Magnetic form-factor model of one magnetic site. The record carries the parameters of all four models
// ("spherical j0", "sum of radial integrals", "multipole expansion", "orbital expansion") so that switching
// the model in an editor loses nothing, together with the mathematics every user of the model needs:
// real spherical harmonics, associated Legendre functions, spherical Bessel functions and closed-form
// radial integrals of Slater-type and hydrogen-like densities.
class Multipoles
{
public:
    using Vector5d = Eigen::Matrix<double, 5, 1>;
    using Vector6d = Eigen::Matrix<double, 6, 1>;
    using Vector7d = Eigen::Matrix<double, 7, 1>;
    using Vector9d = Eigen::Matrix<double, 9, 1>;
    using Vector6i = Eigen::Matrix<int, 6, 1>;
    using Vector7i = Eigen::Matrix<int, 7, 1>;
    using CoefficientTable = Eigen::Matrix<double, 9, 5>; // column l, row m + l
    using CoefficientFlags = Eigen::Matrix<int, 9, 5>;
    using OrbitalTable = Eigen::Matrix<double, 13, 4>; // column L/2, row M + L

    Multipoles(const Eigen::Vector2d& monopoles, const Eigen::Vector3d& dipoles, const Vector5d& quadrupoles,
               const Vector7d& octupoles, const Vector9d& hexadecapoles, const Vector6d& n,
               const Vector6d& Z);

    QString expansionType = QStringLiteral("spherical j0");
    QString orbitalType = QStringLiteral("2p");
    QString radialType = QStringLiteral("tabulated <jn>");
    Eigen::Vector3d radialWeights = Eigen::Vector3d::Zero(); // weights of <j2>, <j4>, <j6>
    Eigen::Vector3i radialWeightFlags = Eigen::Vector3i::Zero();
    Eigen::Vector2d monopoles; // C00 and the second monopole C00'
    Eigen::Vector3d dipoles;   // m = -1..1
    Vector5d quadrupoles;      // m = -2..2
    Vector7d octupoles;        // m = -3..3
    Vector9d hexadecapoles;    // m = -4..4
    CoefficientTable Cs = CoefficientTable::Zero();
    CoefficientFlags CsFlags = CoefficientFlags::Zero();
    double theta = 0.0; // local reference frame, degrees
    double phi = 0.0;
    double chi = 0.0;
    Vector6d n; // Slater exponents: C00, C00', orders 1..4
    Vector6d Z; // Slater decay constants (inverse Bohr radii), same indexing
    Vector6i ZFlags = Vector6i::Zero();
    Vector7d orbitalCoefficients = Vector7d::Zero();
    Vector7d orbitalPhases = Vector7d::Zero(); // degrees
    OrbitalTable orbitalCs = OrbitalTable::Zero();
    Eigen::Vector2i orbitalN = Eigen::Vector2i::Zero();
    Eigen::Vector2d orbitalZ = Eigen::Vector2d::Zero();
    Eigen::Vector2i orbitalZFlags = Eigen::Vector2i::Zero();
    Vector7i orbitalCoefficientFlags = Vector7i::Zero();
    Vector7i orbitalPhaseFlags = Vector7i::Zero();
    QString displayMode = QStringLiteral("amplitude");
    static constexpr int defaultPlotResolution = 100;
    int plotResolution = defaultPlotResolution;
    // Rotation that generated this atom from its site (identity on a site); orients the local frame.
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();

    void buildCs();
    void buildfromCs();
    void buildOrbNormCs();

    // Real spherical harmonic (Condon-Shortley phase, sqrt(2) for m != 0), shaped by displayMode.
    double sphs(double theta, double phi, int l, int m, bool densityNormalised) const;

    // n! for n >= 0, -(|n|!) for n < 0. Saturates at the int limits beyond |n| = 12.
    static int factorial(int n);
    // Integral of r^(n+2) exp(-zeta r) j_l(k r) over r from 0 to infinity; 0 when n + 1 < l.
    static double IntSlaterBessel(double k, int l, double zeta, int n);
    // <j_(2j)> of the hydrogen-like orbital density (principal number n, angular momentum l,
    // density decay constant zeta); 0 when l >= n.
    static double IntHydrogenBessel(double k, int l, int j, double zeta, int n);
    static double densityNorm(int l, int m);
    static double legendre(int l, int m, double x);
    static double slaterRadial(double r, int n, double zeta);
    static double sphericalBessel(double x, double l);
};
