// Experimental signed magnetic structure factor from one measured flipping ratio.
#include "hkl.h"
#include "hkl_constants.h"
#include "magmode.h"
#include "symmetry/rotmats.h"

#include <cmath>
#include <limits>

namespace {
using hklconst::deg;
}

// Solves the flipping ratio equation for a real, signed magnetic amplitude g as the quadratic g^2
// + b g + c = 0. The model's FN and FM supply the nuclear sign, the extinction factors and the
// choice of root. FN, ratio and error are outputs. If b^2 / 4 is below c, both roots and the
// result are NaN.
std::complex<double> getSignedFm(int h, int k, int l, double R, double sigmaR, PhaseView phases,
                                 const Eigen::Vector3d& V, double lambda, double P, std::complex<double>& FN,
                                 double& ratio, double& error)
{
    using cd = std::complex<double>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first phase supplies the propagation vector and extinction; without it there is nothing to solve.
    if (phases.empty() || !phases[0]) {
        FN = cd(0, 0);
        ratio = error = nan;
        return {nan, 0};
    }
    const MagMode* first = phases[0];
    const Eigen::Vector3d k0 = first->propagationVector;
    const double hd = h, kd = k, ld = l;
    hkl r(hd, kd, ld, phases, 2, V, 0);
    Eigen::VectorXd ext(6);
    for (int i = 0; i < 6; ++i)
        ext[i] = first->extinctionTensor[i];
    r.setdata(ext, lambda, 1.0, true, false, true);
    r.calcFn();
    r.calcFm();
    FN = r.calcSignedFn();
    const cd FM = r.calcSignedFm();
    Eigen::Matrix3d B;
    B << r.aStarCart, r.bStarCart, r.cStarCart;
    const double theta = r.theta * deg;

    const Eigen::Vector3d Q = Eigen::Vector3d(h, k, l) + k0;
    const Eigen::Vector3d z = (B * (V / V.norm())).normalized();
    const Eigen::Vector3d q = (B * Q).normalized();
    // s is the sine of the angle between the scattering vector and V, both taken to Cartesian axes
    // by B first.
    const double s = q.cross(z).norm();
    const double s2 = s * s;
    const double N2 = std::norm(FN), M2 = std::norm(FM);
    const double inter = 2 * P * s2 * (FN * std::conj(FM)).real();
    const double Ip = N2 + s2 * M2 + inter;
    const double Im = N2 + s2 * M2 - inter;
    const double IM = s2 * (1 - s2) * M2;

    // The tensor order is 11, 22, 33, 12, 23, 13, so ext[4] goes with k l and ext[5] with h l.
    const double x = 0.001 * (ext[0] * Q[0] * Q[0] + ext[1] * Q[1] * Q[1] + ext[2] * Q[2] * Q[2] +
                              ext[3] * Q[0] * Q[1] + ext[5] * Q[0] * Q[2] + ext[4] * Q[1] * Q[2]);
    const double st = std::sin(theta) / lambda;
    auto y = [&](double I) {
        return 1.0 / std::sqrt(1 + x * I * lambda * lambda * lambda / (4 * st * st * std::sin(2 * theta)));
    };
    const double yp = y(Ip), ym = y(Im), yM = y(IM);
    // With a zero extinction tensor the three y factors are 1, which leaves A1 = P, A2 = -P and B1
    // = B2 = 1.
    const double A1 = 0.5 * ((1 + P) * yp - (1 - P) * ym), A2 = 0.5 * ((1 - P) * yp - (1 + P) * ym);
    const double B1 = 0.5 * ((1 + P) * yp + (1 - P) * ym), B2 = 0.5 * ((1 - P) * yp + (1 + P) * ym);

    const double sigma = sign(FN.real());
    const double absN = std::abs(FN);
    const double D = s2 * (B2 * R - B1) + (1 - s2) * yM * (R - 1);
    const double sD = s2 * s2 * (B2 * R - B1) + (1 - s2) * s2 * yM * (R - 1);
    // Example without extinction: P = 1, s2 = 1, R = 4 and FN = 1 give b = -10/3 and c = 1. The
    // roots 3 and 1/3 both satisfy ((1 + g) / (1 - g))^2 = 4.
    const double b = 2 * sigma * absN * s2 * (A2 * R - A1) / sD;
    const double c = N2 * (B2 * R - B1) / sD;
    const double root = std::sqrt(b * b / 4 - c);
    const double g1 = -b / 2 + root, g2 = -b / 2 - root;

    const double sb = 2 * sigma * absN * (A1 * (s2 * B2 + (1 - s2) * yM) - A2 * (s2 * B1 + (1 - s2) * yM)) /
                      (D * D) * sigmaR;
    const double sc = N2 * (1 - s2) * yM * (B1 - B2) / (s2 * D * D) * sigmaR;
    const double e = std::sqrt(b * b - 4 * c);
    // b and c both follow from the one measured ratio, so their contributions add linearly, not in
    // quadrature: sb and sc are the signed derivatives times sigmaR.
    const double err1 = std::abs((b / e - 1) / 2 * sb - sc / e);
    const double err2 = std::abs(-(b / e + 1) / 2 * sb + sc / e);

    // The ratio alone cannot tell the two roots apart, so the one nearer the model's FM is taken
    // and the result depends on the model. The error must come from the same root.
    const double d1 = std::abs(cd(g1) - FM), d2 = std::abs(cd(g2) - FM);
    const bool takeFirst = d2 > d1;
    const double gamma = takeFirst ? g1 : g2;
    error = takeFirst ? err1 : err2;
    ratio = gamma / (sigma * absN);
    return {gamma, 0};
}
