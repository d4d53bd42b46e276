// Formulas of one reflection that need no phase: geometry of the current cell, extinction,
// the density-matrix term of polarimetry and the flipping-ratio terms.
#include "hkl.h"
#include "hkl_constants.h"
#include "hkl_spacing.h"
#include "symmetry/rotmats.h"

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <cstring>

namespace {
using hklconst::deg;
using hklconst::pi;
} // namespace

void hkl::setdata(Eigen::VectorXd extinction, double lambda, double scaleFactor, bool firstPhase,
                  bool firstTwin, bool atomic)
{
    extinctionParameters = std::move(extinction);
    wavelength = lambda;
    scale = scaleFactor;
    firstPhaseOnly = firstPhase;
    firstTwinOnly = firstTwin;
    atomicDisplacement = atomic;
}

namespace {
// The reciprocal cell and Cartesian bases of the last cell seen on this thread: every structure-factor call
// switches cells, mostly to the one it had.
struct CellGeometry
{
    std::array<double, 6> cell{};
    bool valid = false;
    double volume = 0, aStar = 0, bStar = 0, cStar = 0, alphaStar = 0, betaStar = 0, gammaStar = 0;
    Eigen::Vector3d aCart, bCart, cCart, aStarCart, bStarCart, cStarCart;
};

bool sameCell(const std::array<double, 6>& a, const std::array<double, 6>& b)
{
    return std::memcmp(a.data(), b.data(), sizeof(double) * 6) == 0;
}
} // namespace

void hkl::latstar()
{
    thread_local CellGeometry last;
    const std::array<double, 6> cell = {a, b, c, alpha, beta, gamma};
    if (!last.valid || !sameCell(last.cell, cell)) {
        const double al = alpha * deg, be = beta * deg, ga = gamma * deg;
        const double s = (al + be + ga) / 2;
        CellGeometry g;
        g.cell = cell;
        g.valid = true;
        g.volume =
            2 * a * b * c * std::sqrt(std::sin(s) * std::sin(s - al) * std::sin(s - be) * std::sin(s - ga));
        g.aStar = b * c * std::sin(al) / g.volume;
        g.bStar = a * c * std::sin(be) / g.volume;
        g.cStar = a * b * std::sin(ga) / g.volume;
        const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
        const double sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
        g.alphaStar = std::acos((cb * cg - ca) / (sb * sg)) / deg;
        g.betaStar = std::acos((ca * cg - cb) / (sa * sg)) / deg;
        g.gammaStar = std::acos((ca * cb - cg) / (sa * sb)) / deg;
        g.aCart = Eigen::Vector3d(a, 0, 0);
        g.bCart = Eigen::Vector3d(b * cg, b * sg, 0);
        const double psi = std::asin((cb * cg - ca) / (sb * sg));
        g.cCart = c * (RotX(psi / deg) * RotY(-beta) * Eigen::Vector3d(1, 0, 0));
        g.aStarCart = g.bCart.cross(g.cCart) / g.volume;
        g.bStarCart = g.cCart.cross(g.aCart) / g.volume;
        g.cStarCart = g.aCart.cross(g.bCart) / g.volume;
        last = g;
    }
    volume = last.volume;
    inverseVolume = 1.0 / volume;
    aStar = last.aStar;
    bStar = last.bStar;
    cStar = last.cStar;
    alphaStar = last.alphaStar;
    betaStar = last.betaStar;
    gammaStar = last.gammaStar;
    aCart = last.aCart;
    bCart = last.bCart;
    cCart = last.cCart;
    aStarCart = last.aStarCart;
    bStarCart = last.bStarCart;
    cStarCart = last.cStarCart;
}

double hkl::calcDvalue()
{
    // Cosines and sines of the cell angles, kept for the last angles seen on this thread.
    thread_local std::array<double, 3> angles{};
    thread_local hklspacing::Trig trig;
    thread_local bool known = false;
    const std::array<double, 3> now = {alpha, beta, gamma};
    if (!known || std::memcmp(now.data(), angles.data(), sizeof(double) * 3) != 0) {
        trig = hklspacing::trigOf(alpha, beta, gamma);
        angles = now;
        known = true;
    }
    // d and theta of the last cell, indices and wavelength seen on this thread: a reflection asks for them
    // once for each of its parts.
    thread_local std::array<double, 10> lastInput{};
    thread_local double lastD = 0, lastTheta = 0;
    thread_local bool lastKnown = false;
    const std::array<double, 10> input = {a, b, c, alpha, beta, gamma, h, k, l, wavelength};
    if (lastKnown && std::memcmp(input.data(), lastInput.data(), sizeof(double) * 10) == 0) {
        d = lastD;
        theta = lastTheta;
        return theta;
    }
    d = hklspacing::d(a, b, c, trig, h, k, l);
    theta = std::asin(wavelength / (2 * d)) / deg;
    lastInput = input;
    lastD = d;
    lastTheta = theta;
    lastKnown = true;
    return theta;
}

std::vector<Eigen::Vector3d> hkl::getxyz() const
{
    return {xAxis, yAxis, zAxis};
}

Eigen::Matrix3d hkl::cellAxisFrame() const
{
    Eigen::Matrix3d F;
    F.col(0) = aCart.normalized();
    F.col(1) = bCart.normalized();
    F.col(2) = cCart.normalized();
    return F;
}

Eigen::Vector3d hkl::indexToCartesian(const Eigen::Vector3d& q) const
{
    return q.x() * aStarCart + q.y() * bStarCart + q.z() * cStarCart;
}

double hkl::calcExtinctionCorrection(const Eigen::Vector3d& hv, double F2) const
{
    return hklformula::extinction(extinctionParameters, hv, F2, wavelength, theta, volume, Tbar,
                                  radiation == QLatin1String("xray"));
}

namespace hklformula {

void cellBasis(double a, double b, double c, double alpha, double beta, double gamma, Eigen::Matrix3d& direct,
               Eigen::Matrix3d& reciprocal)
{
    hkl r(0, 0, 0, {}, 1, Eigen::Vector3d::Zero(), 0);
    r.a = a;
    r.b = b;
    r.c = c;
    r.alpha = alpha;
    r.beta = beta;
    r.gamma = gamma;
    r.latstar();
    direct << r.aCart, r.bCart, r.cCart;
    reciprocal << r.aStarCart, r.bStarCart, r.cStarCart;
}

namespace {
// The Gaussian fit is held to where it meets the transfer equations (within 2 % at 2θ → 0).
constexpr double kBeckerCoppensFitLimit = 10.0;
// 1 − y of the Gaussian fit in the weak limit is (2.12/2)x; the integral below is 1 − s there.
constexpr double kWeakSlope = 1.06066017177982128; // 3/(2√2), of which 2.12/2 is the paper's rounding

// Secondary extinction of a sphere at 2θ = 0 for the Gaussian mosaic W(u) = √2 exp(−2πu²) (∫W = 1),
// normalised so that 1 − y → s in the weak limit: incident and diffracted beams share each chord L, where the
// transfer equations give the flux (1 − e^(−2σL))/2, so that for a = 4σR the sphere's mean is
// y(a) = (3/a)(1/2 − (1 − e^(−a)(1 + a))/a²); y = ∫ W(u) y((8/3) s W(u)) du.
double gaussianSphereForward(double s)
{
    auto sphere = [](double a) {
        if (a < 1e-3) return 1.0 - 3.0 * a / 8.0 + a * a / 10.0;
        return 3.0 / a * (0.5 - (-std::expm1(-a) - a * std::exp(-a)) / (a * a));
    };
    // Simpson's rule over u in [0, 3] (W(3) ≈ 1e-24), twice for the even integrand.
    constexpr int n = 600;
    constexpr double h = 3.0 / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double u = i * h;
        const double w = std::sqrt(2.0) * std::exp(-2.0 * 3.141592653589793 * u * u);
        sum += (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0)) * w * sphere(8.0 / 3.0 * s * w);
    }
    return 2.0 * sum * h / 3.0;
}
} // namespace

double extinction(const Eigen::VectorXd& p, const Eigen::Vector3d& hv, double F2, double lambda,
                  double thetaDeg, double V, double Tbar, bool xray)
{
    if (p.size() != 1 && p.size() != 6 && p.size() != 3) return 1.0;
    const double th = thetaDeg * deg;
    const double sin2t = std::sin(2 * th);
    const double c = xray ? 1e-6 : 0.001;
    if (p.size() == 1) {
        if (p[0] == 0.0 || thetaDeg < 1e-6) return 1.0; // a small x corrects a little, not nothing
        const double x = c * p[0] * F2 * lambda * lambda * lambda / sin2t;
        return 1.0 / std::sqrt(1.0 + x);
    }
    if (p.size() == 6) {
        if ((p.array() == 0.0).all() || thetaDeg < 1e-6) return 1.0;
        const double s = std::sin(th) / lambda;
        const double Q = p[0] * hv.x() * hv.x() + p[1] * hv.y() * hv.y() + p[2] * hv.z() * hv.z() +
                         p[3] * hv.x() * hv.y() + p[4] * hv.y() * hv.z() + p[5] * hv.x() * hv.z();
        const double x = c * Q * F2 * lambda * lambda * lambda / (4 * s * s * sin2t);
        return 1.0 / std::sqrt(1.0 + x);
    }
    if (p.size() == 3) {
        const double r = p[0], g = p[1];
        if (r == 0.0 || g == 0.0) return 1.0;
        const double q = lambda * lambda * lambda * F2 / (V * V * sin2t);
        const double a0 = 1.5 * r * sin2t / lambda;
        const double c2t = std::cos(2 * th);
        // First-order coefficient of the paper's fits: 2 for the Lorentzian, 2.12 for the Gaussian
        // distribution (Becker & Coppens 1974).
        double aa, A, B, k1 = 2.0;
        if (p[2] > 0) {
            aa = a0 / (1 + 2 * a0 / (30 * g));
            A = 0.025 + 0.285 * c2t;
            B = (2 * thetaDeg >= 90) ? -0.45 * c2t : 0.15 - 0.2 * (0.75 - c2t) * (0.75 - c2t);
        } else {
            aa = a0 / std::sqrt(1 + a0 * a0 / (2 * (10 * g) * (10 * g)));
            A = 0.58 + 0.48 * c2t + 0.24 * c2t * c2t;
            B = 0.02 - 0.025 * c2t;
            k1 = 2.12;
        }
        const double x = (2.0 / 3.0) * q * aa * Tbar * 1000;
        auto fitted = [&](double xv) { return 1.0 / std::sqrt(1 + k1 * xv + A * xv * xv / (1 + B * xv)); };
        // Below 2θ ≈ 37° the Gaussian fit's B is negative: past x ≈ 10 it falls ever faster below the
        // transfer equations' solution (40 % low by x = 100) and is no number once 1 + Bx ≤ 0. There it
        // follows the forward-scattering integral of the sphere, scaled to meet the fit at x = 10.
        if (p[2] <= 0 && B < 0 && x > kBeckerCoppensFitLimit)
            return fitted(kBeckerCoppensFitLimit) * gaussianSphereForward(kWeakSlope * x) /
                   gaussianSphereForward(kWeakSlope * kBeckerCoppensFitLimit);
        return fitted(x);
    }
    return 1.0;
}

Scattered scattering(cd N, const Eigen::Vector3cd& M, const Eigen::Vector3d& P)
{
    const cd i(0, 1);
    Eigen::Matrix2cd rho;
    rho << 1 + P.z(), cd(P.x(), -P.y()), cd(P.x(), P.y()), 1 - P.z();
    rho *= 0.5;
    Eigen::Matrix2cd V;
    V << N + M.z(), M.x() - i * M.y(), M.x() + i * M.y(), N - M.z();
    const Eigen::Matrix2cd out = V * rho * V.adjoint();
    Scattered s;
    s.intensity = out.trace().real();
    // Tr(out sigma_x), Tr(out sigma_y), Tr(out sigma_z)
    s.polarisation = Eigen::Vector3d((out(0, 1) + out(1, 0)).real(), (i * (out(0, 1) - out(1, 0))).real(),
                                     (out(0, 0) - out(1, 1)).real());
    return s;
}

bool polarisationFrame(const Eigen::Vector3d& q, const Eigen::Vector3d& v, Eigen::Vector3d& x,
                       Eigen::Vector3d& y, Eigen::Vector3d& z)
{
    const double qn = q.norm(), vn = v.norm();
    if (!(qn > 0) || !(vn > 0) || !std::isfinite(qn) || !std::isfinite(vn)) return false;
    const Eigen::Vector3d ux = q / qn, uv = v / vn;
    // The Blume-Maleev equations need an orthonormal frame: v itself is not perpendicular to q when q
    // leaves the horizontal plane, and v x q is then shorter than 1.
    const Eigen::Vector3d perpendicular = uv - ux * ux.dot(uv);
    const double pn = perpendicular.norm();
    if (!(pn > 1e-6)) return false;
    x = ux;
    z = perpendicular / pn;
    y = z.cross(x);
    return true;
}

void PolarSums::add(cd N, cd My, cd Mz, double w)
{
    // Written out in reals: the complex products would go through the library's NaN-checking multiply.
    const double nr = N.real(), ni = N.imag(), yr = My.real(), yi = My.imag(), zr = Mz.real(), zi = Mz.imag();
    nn += w * (nr * nr + ni * ni);
    yy += w * (yr * yr + yi * yi);
    zz += w * (zr * zr + zi * zi);
    ry += w * (nr * yr + ni * yi);
    iy += w * (nr * yi - ni * yr);
    rz += w * (nr * zr + ni * zi);
    iz += w * (nr * zi - ni * zr);
    ryz += w * (yr * zr + yi * zi);
    iyz += w * (yr * zi - yi * zr);
}

Scattered PolarSums::scattered(const Eigen::Vector3d& P) const
{
    // scattering() with M_x = 0, term by term: I = |N|^2 + |M|^2 + 2 Re(N* M).P + i P.(M* x M) and
    // P'I = (|N|^2 - |M|^2) P + 2 Re(N* M) + 2 Re((P.M*) M) - 2 Im(N* M x P) + i M x M*.
    const double px = P.x(), py = P.y(), pz = P.z();
    const double d = nn - yy - zz;
    Scattered s;
    s.intensity = nn + yy + zz + 2 * (py * ry + pz * rz - px * iyz);
    s.polarisation = Eigen::Vector3d(d * px + 2 * (iyz + py * iz - pz * iy),
                                     d * py + 2 * (ry + py * yy + pz * ryz - px * iz),
                                     d * pz + 2 * (rz + py * ryz + pz * zz + px * iy));
    return s;
}

Eigen::Vector2d flippingTerm(cd N, const Eigen::Vector3cd& M, const Eigen::Vector3d& z, double P, double Mc,
                             const std::function<double(double)>& extinction)
{
    const double up = scattering(N, M, z).intensity, down = scattering(N, M, -z).intensity;
    const double yPlus = extinction(scattering(N, M, P * z).intensity);
    const double yMinus = extinction(scattering(N, M, -P * z).intensity);
    const double yc = extinction(Mc);
    // The beam states hold (1 +- P)/2 of each spin state; Mc is taken out of both and corrected on its own.
    const double a = 0.5 * (1 + P) * yPlus, b = 0.5 * (1 - P) * yMinus;
    const double c = 0.5 * (1 - P) * yPlus, d = 0.5 * (1 + P) * yMinus;
    return Eigen::Vector2d(a * (up - Mc) + b * (down - Mc) + Mc * yc,
                           c * (up - Mc) + d * (down - Mc) + Mc * yc);
}

bool isKequivalent(const Eigen::Vector3d& kv, const QString& centringLetter)
{
    const Eigen::Vector3d k2 = 2 * kv;
    if (!QisInteger(k2, 1e-6)) return false;
    return !isForbiddenDueCentering(makeInt(k2.x()), makeInt(k2.y()), makeInt(k2.z()), centringLetter);
}

} // namespace hklformula
