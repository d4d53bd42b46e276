// Cell volume, reciprocal cell, Cartesian cell vectors, absorption sum and moment angles.
#include "magmode.h"
#include "magmode_absorption.h"
#include "symmetry/rotmats.h"

#include <cmath>
#include <limits>

namespace {
// Turns the six cell parameters into a volume, reciprocal constants and Cartesian basis vectors,
// then uses those vectors for metrics, angles between reflections and moment conversions. setCell
// stores the parameters and lets latstar copy the result of cellGeometry into the members, or sets
// the derived members to NaN when cellIsReal refuses the cell. The angle, metric and moment
// methods read the stored basis vectors, so the cell has to be set before them. Angles are passed
// in and out in degrees and converted to radians for the trigonometry.
const double kPi = 3.141592653589793;
const double kDeg = kPi / 180.0;

// Works from s, half the sum of the angles. With three right angles s is 135°, the four sines
// multiply to 0.25, and the result is abc. Angles that cannot close a cell make the product
// negative and the root NaN.
double cellVolume(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double al = alpha * kDeg, be = beta * kDeg, ga = gamma * kDeg;
    const double s = (al + be + ga) / 2.0;
    return 2.0 * a * b * c * std::sqrt(std::sin(s) * std::sin(s - al) * std::sin(s - be) * std::sin(s - ga));
}
} // namespace

double MagMode::volumeOf(double a, double b, double c, double alpha, double beta, double gamma)
{
    return cellVolume(a, b, c, alpha, beta, gamma);
}

bool cellIsReal(double a, double b, double c, double alpha, double beta, double gamma)
{
    // The negated comparison also turns away NaN, which a plain x <= 0.0 would let through.
    for (double x : {a, b, c})
        if (!(x > 0.0) || !std::isfinite(x)) return false;
    for (double x : {alpha, beta, gamma})
        if (!(x > 0.0 && x < 180.0)) return false;
    // Angles can each be in range and still not form a cell: 30, 40 and 100 give s - gamma = -15°,
    // hence a NaN volume, which fails V > 0.0.
    const double V = cellVolume(a, b, c, alpha, beta, gamma);
    return V > 0.0 && std::isfinite(V);
}

void MagMode::setCell(double a_, double b_, double c_, double alpha_, double beta_, double gamma_)
{
    a = a_;
    b = b_;
    c = c_;
    alpha = alpha_;
    beta = beta_;
    gamma = gamma_;
    // latstar reads the members, so they are assigned first; a refused cell therefore keeps its
    // six parameters as entered.
    if (cellIsReal(a, b, c, alpha, beta, gamma)) {
        latstar();
        return;
    }
    // Not a number: no value of an earlier cell survives, and no test of a positive volume passes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    volume = volumeStar = nan;
    aStar = bStar = cStar = alphaStar = betaStar = gammaStar = nan;
    realBasisVectors.fill(Eigen::Vector3d::Constant(nan));
    reciprocalBasisVectors.fill(Eigen::Vector3d::Constant(nan));
}

// The basis vectors are the columns of B, so entry (i, j) is the dot product of axes i and j, such
// as ab cos(gamma) for (0, 1).
Eigen::Matrix3d MagMode::metric() const
{
    Eigen::Matrix3d B;
    B << realBasisVectors[0], realBasisVectors[1], realBasisVectors[2];
    return B.transpose() * B;
}

Eigen::Matrix3d MagMode::reciprocalMetric() const
{
    Eigen::Matrix3d B;
    B << reciprocalBasisVectors[0], reciprocalBasisVectors[1], reciprocalBasisVectors[2];
    return B.transpose() * B;
}

// Refreshes the volume alone; volumeStar and the basis vectors keep their values until latstar
// runs.
void MagMode::calcV()
{
    volume = cellVolume(a, b, c, alpha, beta, gamma);
}

// Does not check its input: the divisions need a positive, finite volume, which setCell
// establishes through cellIsReal.
CellGeometry cellGeometry(double a, double b, double c, double alpha, double beta, double gamma)
{
    CellGeometry g;
    g.volume = cellVolume(a, b, c, alpha, beta, gamma);
    g.volumeStar = 1.0 / g.volume;

    const double al = alpha * kDeg, be = beta * kDeg, ga = gamma * kDeg;
    const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
    const double sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);

    g.aStar = b * c * sa / g.volume;
    g.bStar = c * a * sb / g.volume;
    g.cStar = a * b * sg / g.volume;
    g.alphaStar = std::acos((cb * cg - ca) / (sb * sg)) / kDeg;
    g.betaStar = std::acos((cg * ca - cb) / (sg * sa)) / kDeg;
    // For alpha = beta = 90 and gamma = 120 the quotient is 0.5, so gammaStar is 60.
    g.gammaStar = std::acos((ca * cb - cg) / (sa * sb)) / kDeg;

    // c is RotX(90 - alpha*) RotY(-beta) applied to (c, 0, 0).
    const double psi = std::asin((cb * cg - ca) / (sb * sg)) / kDeg;
    g.real[0] = Eigen::Vector3d(a, 0.0, 0.0);
    g.real[1] = Eigen::Vector3d(b * cg, b * sg, 0.0);
    g.real[2] = c * RotX(psi) * RotY(-beta) * Eigen::Vector3d(1.0, 0.0, 0.0);
    // Dividing by the volume makes each reciprocal vector's product with its own axis 1 and with
    // the other two 0, with no factor of 2 pi.
    g.reciprocal[0] = g.real[1].cross(g.real[2]) / g.volume;
    g.reciprocal[1] = g.real[2].cross(g.real[0]) / g.volume;
    g.reciprocal[2] = g.real[0].cross(g.real[1]) / g.volume;
    return g;
}

void MagMode::latstar()
{
    const CellGeometry g = cellGeometry(a, b, c, alpha, beta, gamma);
    volume = g.volume;
    volumeStar = g.volumeStar;
    aStar = g.aStar;
    bStar = g.bStar;
    cStar = g.cStar;
    alphaStar = g.alphaStar;
    betaStar = g.betaStar;
    gammaStar = g.gammaStar;
    realBasisVectors = g.real;
    reciprocalBasisVectors = g.reciprocal;
}

double MagMode::calcQangle(const Eigen::Vector3d& h1, const Eigen::Vector3d& h2) const
{
    const Eigen::Vector3d q1 = h1[0] * reciprocalBasisVectors[0] + h1[1] * reciprocalBasisVectors[1] +
                               h1[2] * reciprocalBasisVectors[2];
    const Eigen::Vector3d q2 = h2[0] * reciprocalBasisVectors[0] + h2[1] * reciprocalBasisVectors[1] +
                               h2[2] * reciprocalBasisVectors[2];
    const double norms = q1.norm() * q2.norm();
    // Catches a zero index vector as well as the NaN basis of a refused cell.
    if (!(norms > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    // Rounding can push the cosine of parallel vectors just past ±1.
    double cosine = q1.dot(q2) / norms;
    if (cosine > 1.0)
        cosine = 1.0;
    else if (cosine < -1.0)
        cosine = -1.0;
    return std::acos(cosine) * 180.0 / kPi;
}

void MagMode::calcMu(double lambda)
{
    linearAbsorption = linearAbsorptionAt(*this, lambda);
}

double linearAbsorptionAt(const MagMode& phase, double lambda)
{
    double sum = 0.0;
    for (const AtomInfo* atom : phase.cellAtoms) {
        double incoherent = atom->sigmaInc;
        if (atom->label == "H" || atom->label == "1H")
            incoherent = 20.6 + 19.2 * lambda; // the incoherent cross section of hydrogen depends on λ
        // sigmaAbs grows in proportion to lambda and counts in full at 1.798197. Hydrogen at
        // lambda = 1 uses 39.8 in place of its sigmaInc.
        sum += atom->occupancy * (lambda * atom->sigmaAbs / 1.798197 + incoherent);
    }
    return sum;
}

Eigen::Vector3d MagMode::xyz2sph(const Eigen::Vector3d& m) const
{
    // Components refer to unit vectors along the cell axes, so the axis lengths do not scale the
    // moment.
    const Eigen::Vector3d M = m[0] * realBasisVectors[0].normalized() +
                              m[1] * realBasisVectors[1].normalized() +
                              m[2] * realBasisVectors[2].normalized();
    const double r = M.norm();
    if (r < 1e-6) return Eigen::Vector3d::Zero();
    const double theta = std::acos(M[2] / r) / kDeg;
    double phi = 0.0;
    // Along the z axis the azimuth is undefined; phi stays 0 instead of following rounding noise
    // in M[0] and M[1].
    if (!(theta < 1e-6 || std::abs(theta - 180.0) < 1e-6 || std::abs(theta + 180.0) < 1e-6))
        phi = std::atan2(M[1], M[0]) / kDeg;
    return Eigen::Vector3d(r, theta, phi);
}

// Inverse of xyz2sph: with gamma = 120, (1, 90, 120) points along b and returns (0, 1, 0). A
// negative length also gives the zero vector.
Eigen::Vector3d MagMode::sph2xyz(const Eigen::Vector3d& s) const
{
    const double r = s[0];
    if (r < 1e-6) return Eigen::Vector3d::Zero();
    const double theta = s[1] * kDeg, phi = s[2] * kDeg;
    const Eigen::Vector3d M(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                            r * std::cos(theta));
    Eigen::Matrix3d A;
    A.col(0) = realBasisVectors[0].normalized();
    A.col(1) = realBasisVectors[1].normalized();
    A.col(2) = realBasisVectors[2].normalized();
    return A.inverse() * M;
}

Eigen::Vector3d MagMode::bringToFirst(Eigen::Vector3d v, Eigen::Vector3d& shift) const
{
    bringToCell2(v, shift);
    return v;
}
