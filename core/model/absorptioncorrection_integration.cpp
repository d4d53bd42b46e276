#include "absorptioncorrection.h"

#include "gausslegendre.h"
#include "hklobs.h"
#include "symmetry/rotmats.h"

// The measured record is a plain header-only value type of the data sets.
#include "rawdata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kMaxRulePoints = 64; // bounds the cost of a stored phase with absurd counts

// n-point Gauss-Legendre rule with weights summing to 1 (the mean over [-1, 1]).
quadrature::GaussLegendreRule meanRule(int n)
{
    quadrature::GaussLegendreRule r = quadrature::gaussLegendre(std::min(n, kMaxRulePoints));
    for (double& w : r.w)
        w *= 0.5;
    return r;
}

// Range of coordinate `along` over the section of the crystal by the plane x_axis = value: every
// segment between two vertices of one face lies in the crystal, and the section's extreme points lie on
// edges, so the crossings of those segments span the range.
bool sectionRange(const std::vector<Plane>& planes, int axis, double value, int along, double& lo, double& hi)
{
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const Plane& f : planes) {
        const auto& v = f.vertices;
        for (size_t i = 0; i < v.size(); ++i)
            for (size_t j = i + 1; j < v.size(); ++j) {
                const double a = v[i](axis) - value, b = v[j](axis) - value;
                if ((a > 0 && b > 0) || (a < 0 && b < 0)) continue;
                if (a == b) { // segment within the section plane
                    for (const Eigen::Vector3d* p : {&v[i], &v[j]}) {
                        lo = std::min(lo, (*p)(along));
                        hi = std::max(hi, (*p)(along));
                    }
                    continue;
                }
                const double t = a / (a - b);
                const double c = v[i](along) + t * (v[j](along) - v[i](along));
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
    }
    return hi > lo;
}

// Chord of the crystal along z through (x, y): the intersection of the half-spaces n . p + c <= 0.
bool chordRange(const std::vector<Plane>& planes, double x, double y, double& lo, double& hi)
{
    lo = -std::numeric_limits<double>::infinity();
    hi = -lo;
    for (const Plane& f : planes) {
        const Eigen::Vector3d& n = f.normal;
        const double r = -f.constant - n.x() * x - n.y() * y;
        if (std::abs(n.z()) < 1e-12) {
            if (r < -1e-12) return false;
            continue;
        }
        if (n.z() > 0)
            hi = std::min(hi, r / n.z());
        else
            lo = std::max(lo, r / n.z());
    }
    return std::isfinite(lo) && std::isfinite(hi) && hi > lo;
}

// Distance from the interior point x to the crystal surface along the unit direction u.
double pathToSurface(const std::vector<Plane>& planes, const Eigen::Vector3d& x, const Eigen::Vector3d& u)
{
    double t = std::numeric_limits<double>::infinity();
    for (const Plane& f : planes) {
        const double nu = f.normal.dot(u);
        if (nu <= 1e-12) continue;
        t = std::min(t, (-f.constant - f.normal.dot(x)) / nu);
    }
    return std::isfinite(t) ? std::max(t, 0.0) : 0.0;
}

} // namespace

void AbsorptionCorrection::prepareIntSamples()
{
    gridPoints.clear();
    gridWeights.clear();
    gridScales.clear();
    gridVolume = 0.0;

    double ext = 1e-5;
    const bool view = std::abs(viewMatrix.determinant()) > 1e-12;
    for (const Plane& f : planes)
        for (const Eigen::Vector3d& v : f.vertices)
            ext = std::max(ext, (view ? Eigen::Vector3d(viewMatrix * v) : v).cwiseAbs().maxCoeff());
    maxExtent = ext;

    if (planes.size() < 4 || nx < 1 || ny < 1 || nz < 1) return;
    double lo1 = std::numeric_limits<double>::infinity(), hi1 = -lo1;
    for (const Plane& f : planes)
        for (const Eigen::Vector3d& v : f.vertices) {
            lo1 = std::min(lo1, v.x());
            hi1 = std::max(hi1, v.x());
        }
    if (!(hi1 > lo1)) return;

    const quadrature::GaussLegendreRule r1 = meanRule(nx), r2 = meanRule(ny), r3 = meanRule(nz);
    const double L1 = hi1 - lo1;
    for (size_t i = 0; i < r1.x.size(); ++i) {
        const double u1 = 0.5 * (lo1 + hi1) + 0.5 * L1 * r1.x[i];
        double lo2, hi2;
        if (!sectionRange(planes, 0, u1, 1, lo2, hi2)) continue;
        const double L2 = hi2 - lo2;
        for (size_t j = 0; j < r2.x.size(); ++j) {
            const double u2 = 0.5 * (lo2 + hi2) + 0.5 * L2 * r2.x[j];
            double lo3, hi3;
            if (!chordRange(planes, u1, u2, lo3, hi3)) continue;
            const double L3 = hi3 - lo3;
            for (size_t k = 0; k < r3.x.size(); ++k) {
                const double u3 = 0.5 * (lo3 + hi3) + 0.5 * L3 * r3.x[k];
                gridPoints.emplace_back(u1, u2, u3);
                gridWeights.emplace_back(r1.w[i], r2.w[j], r3.w[k]);
                gridScales.emplace_back(L1, L2, L3);
                gridVolume += L1 * L2 * L3 * r1.w[i] * r2.w[j] * r3.w[k];
            }
        }
    }
}

double AbsorptionCorrection::transmission(const Eigen::Vector3d& reversedIncident,
                                          const Eigen::Vector3d& diffracted, double mu,
                                          double* meanPath) const
{
    const double nIn = reversedIncident.norm(), nOut = diffracted.norm();
    if (gridPoints.empty() || !(gridVolume > 0.0) || !(nIn > 0.0) || !(nOut > 0.0) || !std::isfinite(mu))
        return 0.0;
    const Eigen::Vector3d uIn = reversedIncident / nIn, uOut = diffracted / nOut;
    double sumE = 0.0, sumPath = 0.0;
    for (size_t p = 0; p < gridPoints.size(); ++p) {
        const Eigen::Vector3d& w = gridWeights[p];
        const Eigen::Vector3d& s = gridScales[p];
        const double W = w.prod() * s.prod();
        const double t =
            pathToSurface(planes, gridPoints[p], uIn) + pathToSurface(planes, gridPoints[p], uOut);
        sumE += W * std::exp(-mu * t);
        sumPath += W * t;
    }
    const double A = sumE / gridVolume;
    if (meanPath != nullptr) {
        if (mu > 0.0 && A > 0.0)
            *meanPath = -std::log(A) / mu;
        else
            *meanPath = sumPath / gridVolume; // the limit of -ln(A)/mu for mu -> 0
    }
    return A;
}

bool AbsorptionCorrection::beamDirections(const Rawdata& record, Eigen::Vector3d& reversedIncident,
                                          Eigen::Vector3d& diffracted) const
{
    if (instrument == nullptr) return false;
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(viewMatrix);
    if (!lu.isInvertible()) return false;
    const Instrument& in = *instrument;

    Eigen::Matrix3d R;
    Eigen::Vector3d kOut;
    if (record.gamma != 0.0) {
        R = RotZ(-record.omega * in.omegasense) * RotY(-record.chi * in.chisense) *
            RotZ(-record.phi * in.phisense);
        kOut = RotZ(-record.gamma * in.thetasense) * RotX(-record.nu * in.nusense) * Eigen::Vector3d(0, 1, 0);
    } else {
        if (orientationMatrix == nullptr || orientationMatrix->isZero(0.0) || !(record.wavelength > 0.0))
            return false;
        Hklobs h(record.h, record.k, record.l);
        h.psi = record.psi;
        h.lambda = record.wavelength;
        h.UB = *orientationMatrix;
        h.instrument = in;
        const Eigen::VectorXd a = h.hkl0();
        if (a.size() < 4 || a(0) == 0.0 || !a.allFinite()) return false;
        if (in.scattGeom == QStringLiteral("normal beam")) {
            R = RotZ(-a(1) * in.omegasense);
        } else {
            const double chi = in.scattGeom == QStringLiteral("minimum tilt") ? a(2) - 90.0 : a(2);
            R = RotZ(-a(1) * in.omegasense) * RotY(-chi * in.chisense) * RotZ(-a(3) * in.phisense);
        }
        kOut = h.scatteredBeam;
    }
    const Eigen::Matrix3d toPlanes = lu.inverse() * R.transpose(); // R is a rotation
    reversedIncident = toPlanes * Eigen::Vector3d(0, -1, 0);       // the beam travels along +y
    diffracted = toPlanes * kOut;
    return reversedIncident.allFinite() && diffracted.allFinite() && diffracted.norm() > 0.5;
}

double AbsorptionCorrection::getAstarSpecial(int i, double mu)
{
    if (i < 0 || size_t(i) >= rawData.size() || rawData[size_t(i)] == nullptr) return 0.0;
    Rawdata& record = *rawData[size_t(i)];
    Eigen::Vector3d uIn, uOut;
    if (!beamDirections(record, uIn, uOut)) return 0.0;
    double path = 0.0;
    const double A = transmission(uIn, uOut, mu, &path);
    if (A > 0.0) record.Tbar = path;
    return A;
}
