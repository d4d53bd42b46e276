#include "hklobs.h"

#include "symmetry/rotmats.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double rad(double deg) { return deg * kPi / 180.0; }
double asind(double x) { return std::asin(x) * 180.0 / kPi; }
double atan2d(double y, double x) { return std::atan2(y, x) * 180.0 / kPi; }

// One step only, as the angle conventions of the instrument expect.
double wrap(double a)
{
    if (a > 180.0) return a - 360.0;
    if (a < -180.0) return a + 360.0;
    return a;
}

// Angle (0..90 degrees) between the horizontal projections of two vectors.
double horizontalAngle(const Eigen::Vector3d& u, const Eigen::Vector3d& w)
{
    const Eigen::Vector3d up(u.x(), u.y(), 0.0), wp(w.x(), w.y(), 0.0);
    return asind(up.cross(wp).norm() / (up.norm() * wp.norm()));
}

// Normal beam: the scattering vector (instrument frame, all angles zero) of the unit scattered beam kf with
// the incident beam along +y; gamma tells 2theta beyond 90 degrees.
Eigen::Vector3d transferOfBeam(const Eigen::Vector3d& kf, double gamma, double lambda)
{
    const Eigen::Vector3d yhat(0.0, 1.0, 0.0);
    const Eigen::Vector3d n = kf.cross(yhat).normalized();
    const double s = yhat.cross(kf).norm();
    const double tth = gamma <= 90.0 ? asind(s) : 180.0 - asind(s);
    return (2.0 * std::sin(rad(tth / 2.0)) / lambda) * Random(-n, 90.0 - tth / 2.0) * kf;
}

// Normal beam, inverse direction: the sample rotation omega that turns the right-side scattering vector G
// (built from the detector angles with the side folded out) onto the reflection. hkl0() adds the turn of
// a left-side setting before it applies the omega sense, so the inverse takes the sense off first and
// then removes the turn; for the CCW omega of the left-side instruments this is the same as adding the
// turn before the sense, for CW it is the only order that gives the reflection back.
double leftSideOmega(double om, const Eigen::Vector3d& G, const Instrument& in)
{
    if (in.omegasense == -1) om = -om;
    if (in.LR == -1) om -= 2.0 * asind(std::abs(G.x()) / std::hypot(G.x(), G.y()));
    if (om < -180.0) om += 360.0;
    if (om > 180.0) om -= 360.0;
    return om;
}

Eigen::VectorXd fourZeros() { return Eigen::VectorXd::Zero(4); }

// Geometries with a horizontal scattering plane: the unit scattered beam in the instrument frame with the
// detector at the reported 2theta, read with the instrument's theta sense; the incident beam runs along +y.
Eigen::Vector3d detectorDirection(double twoTheta, int thetaSense)
{
    return RotZ(-thetaSense * twoTheta) * Eigen::Vector3d(0.0, 1.0, 0.0);
}

const QString kFourCircle = QStringLiteral("4 circle");
const QString kNormalBeam = QStringLiteral("normal beam");
const QString kCryocradle = QStringLiteral("Cryocradle");
const QString kMinimumTilt = QStringLiteral("minimum tilt");

// The cradle frame of "minimum tilt" in the instrument frame; the identity for the other geometries.
Eigen::Matrix3d cradleFrame(const Instrument& in)
{
    if (in.scattGeom != kMinimumTilt) return Eigen::Matrix3d::Identity();
    return in.trans * RotY(90.0) * in.trans.inverse();
}

// (k_f - k_i)/lambda in the laboratory for 2theta as the instrument reports it (k_i along +y).
Eigen::Vector3d diffractionVector(double twoTheta, int thetaSense, double lambda)
{
    return (detectorDirection(twoTheta, thetaSense) - Eigen::Vector3d(0.0, 1.0, 0.0)) / lambda;
}

// Undoes Hklobs::applyAxisSenses (not for "Cryocradle", whose omega it discards): the angles as the
// instrument reports them.
Eigen::Vector4d reportedAngles(const Eigen::Vector4d& internal, const Instrument& in)
{
    double tth = internal(0), om = internal(1), chi = internal(2), phi = internal(3);
    om = (in.LR == -1 ? -om : om) + tth / 2.0;
    if (in.chiQuadrant == 1) {
        om = tth - om;
        chi = 180.0 - chi;
        phi -= 180.0;
    }
    if (in.LR == -1) phi -= 180.0;
    if (in.phisense == -1) phi = -phi;
    if (in.LR * in.chisense == 1) chi = -chi;
    if (in.LR * in.omegasense == -1) om = -om;
    if (in.LR * in.thetasense == -1) tth = -tth;
    return Eigen::Vector4d(tth, om, chi, phi);
}

} // namespace

Eigen::Matrix3d settingRotation(const Instrument& in, double omega, double chi, double phi)
{
    if (in.scattGeom == kNormalBeam) return RotZ(-in.omegasense * omega);
    if (in.scattGeom == kMinimumTilt)
        return RotZ(-in.omegasense * omega) * RotY(-in.chisense * (chi - 90.0)) * RotX(-in.phisense * phi) *
               cradleFrame(in);
    // hkl0 gives the cryo cradle's chi and phi without the instrument's senses.
    if (in.scattGeom == kCryocradle) return RotZ(-in.omegasense * omega) * RotY(chi) * RotZ(phi);
    return RotZ(-in.omegasense * omega) * RotY(-in.chisense * chi) * RotZ(-in.phisense * phi);
}

Hklobs::Hklobs(double h, double k, double l) : hkl(h, k, l), hklCalc(h, k, l), instrument(QStringLiteral("Q8"))
{
}

void Hklobs::set_lattice(double a, double b, double c, double alpha, double beta, double gamma)
{
    lattice.resize(6);
    lattice << a, b, c, alpha, beta, gamma;
    const Eigen::Matrix<double, 8, 1> r = latstar(a, b, c, alpha, beta, gamma);
    const double as = r(0), bs = r(1), cs = r(2), betas = rad(r(4)), gammas = rad(r(5));
    B << as, bs * std::cos(gammas), cs * std::cos(betas), //
        0.0, bs * std::sin(gammas), -cs * std::sin(betas) * std::cos(rad(alpha)), //
        0.0, 0.0, 1.0 / c;
}

void Hklobs::applyAxisSenses(double& tth, double& om, double& chi, double& phi) const
{
    const Instrument& in = instrument;
    if (in.LR * in.thetasense == -1) tth = -tth;
    if (in.LR * in.omegasense == -1) om = -om;
    if (in.LR * in.chisense == 1) chi = -chi;
    if (in.phisense == -1) phi = -phi;
    if (in.LR == -1) phi += 180.0;
    phi = wrap(phi);
    if (in.chiQuadrant == 1) {
        phi += 180.0;
        if (phi > 360.0) phi -= 360.0;
        chi = 180.0 - chi;
        om = tth - om;
    }
    // omega is kept as its offset from the bisecting position. The left side's frame is the right side's
    // turned by 180 degrees about the vertical, which keeps the sense of that offset: it follows the omega
    // sense alone, and the bisecting position is theta ahead on the right side, theta behind on the left.
    if (in.scattGeom == kCryocradle)
        om = in.thetasense * tth / 2.0;
    else
        om = in.LR == -1 ? tth / 2.0 - om : om - tth / 2.0;
}

void Hklobs::applyAngleSigns(double& gamma, double& om, double& nu) const
{
    (void)om;
    if (instrument.LR * instrument.thetasense == -1) gamma = -gamma;
    if (instrument.nusense == 1) nu = -nu;
}

void Hklobs::set_angles(double tth, double om, double chi, double phi)
{
    applyAxisSenses(tth, om, chi, phi);
    anglesObs << tth, om, chi, phi;
}

void Hklobs::set_angles(double gamma, double om, double nu)
{
    applyAngleSigns(gamma, om, nu);
    anglesObs(0) = gamma;
    anglesObs(1) = om;
    anglesObs(2) = nu;
}

void Hklobs::toggleAlternative()
{
    instrument.chiQuadrant = instrument.chiQuadrant == 0 ? 1 : 0;
    highChiTried = true;
}

Eigen::VectorXd Hklobs::hkl0()
{
    const Instrument& in = instrument;
    const QString& geom = in.scattGeom;
    const int LR = in.LR, sth = in.thetasense, som = in.omegasense, schi = in.chisense, sphi = in.phisense;
    const int cq = in.chiQuadrant;

    const Eigen::Vector3d q = geom == kMinimumTilt ? Eigen::Vector3d(in.trans * RotY(90.0) * UB * hklCalc)
                                                   : Eigen::Vector3d(in.trans * UB * hklCalc);
    const double A = atan2d(q.z(), std::hypot(q.x(), q.y()));
    const double Baz = atan2d(q.y(), q.x());
    // bisecting azimuth: turns q onto +x
    double x = -Baz;
    Eigen::Vector3d v = RotY(A) * RotZ(x) * q;
    if (v.norm() - v.x() > 0.0001) x = geom == kCryocradle ? wrap(180.0 - Baz) : -wrap(Baz + 180.0);
    const double Q = q.norm();
    const double sinTheta = lambda * Q / 2.0;

    if (geom == kCryocradle) {
        if (sinTheta > 1.0) return fourZeros();
        const double tth = 2.0 * asind(sinTheta), th = tth / 2.0;
        const Eigen::Matrix3d P = RotY(A) * RotZ(x);
        // The cradle tilts by chi only as far as |sin(elevation)| <= cos(theta): steeper vectors are not
        // reachable at any setting.
        const double sinChi = P(0, 2) / std::cos(rad(th));
        if (!(std::abs(sinChi) <= 1.0)) return fourZeros();
        double chi = asind(sinChi);
        if (cq == 1) chi = 180.0 - chi;
        const Eigen::Vector3d w = RotY(-chi) * RotZ(-th) * Eigen::Vector3d(Q, 0.0, 0.0);
        const Eigen::Vector3d wp(w.x(), w.y(), 0.0), qp(q.x(), q.y(), 0.0);
        const double omc = sign(wp.cross(qp).z()) * horizontalAngle(w, q);
        double Om = -omc;
        if (std::abs((RotZ(th) * RotY(chi) * RotZ(Om) * q).x() - Q) > 0.00001) {
            Om = 180.0 + omc;
            if (Om > 180.0) Om -= 360.0;
        }
        if (!std::isfinite(Om)) return fourZeros();
        anglesCalc << -tth, 0.0, chi, Om;
        scatteredBeam = detectorDirection(anglesCalc(0), sth);
        return anglesCalc;
    }

    if (geom == kNormalBeam) {
        if (sinTheta > 1.0) return fourZeros();
        const double tth = 2.0 * asind(sinTheta);
        const double s = std::sin(rad(tth / 2.0));
        const double t = std::sqrt(Q * Q - (Q * s) * (Q * s) - q.z() * q.z());
        if (std::isnan(t)) return fourZeros();
        // where the scattering vector must lie to diffract, at the height of q
        const Eigen::Vector3d k(t, -Q * s, q.z());
        const double om0 = horizontalAngle(k, q);
        double om = om0;
        for (double r : {om0, om0 - 180.0, 180.0 - om0})
            if ((RotZ(r) * q - k).norm() < 0.00001) {
                om = -r;
                break;
            }
        om = wrap(om);
        const Eigen::Vector3d d = Random(k / k.norm(), 180.0) * Eigen::Vector3d(0.0, -1.0, 0.0);
        scatteredBeam = d;
        double nu = atan2d(d.z(), std::hypot(d.x(), d.y()));
        double gamma = atan2d(d.x(), d.y());
        if (gamma < 0.0) gamma += 180.0;
        if (LR * sth == -1) gamma = -gamma;
        if (LR == -1) {
            om += 2.0 * asind(std::abs(k.x()) / std::hypot(q.x(), q.y()));
            scatteredBeam.x() = -scatteredBeam.x();
        }
        if (som == -1) om = -om;
        om = wrap(om);
        if (in.nusense == 1) nu = -nu;
        anglesCalc << gamma, om, nu, 0.0;
        return anglesCalc;
    }

    if (geom == kMinimumTilt) {
        psi = 0.0;
        if (sinTheta > 1.0) return fourZeros();
        const double tth = 2.0 * asind(sinTheta), th = tth / 2.0;
        // Level q by turning it about the horizontal axis normal to its azimuth (any, for a vertical q);
        // the cradle makes that turn's bottom row, which alone sets the height, with the lower tilt about y
        // after the upper one about x.
        const Eigen::Vector3d qp(q.x(), q.y(), 0.0);
        const Eigen::Vector3d n = qp.norm() > 1e-12 * Q ? Eigen::Vector3d(RotZ(90.0) * qp) : Eigen::Vector3d(0, 1, 0);
        const Eigen::Matrix3d R = Random(n, A);
        const double lower = atan2d(-R(2, 0), std::hypot(R(2, 1), R(2, 2)));
        const double upper = atan2d(R(2, 1), R(2, 2));
        const Eigen::Vector3d level = RotY(lower) * RotX(upper) * q;
        // omega turns the levelled q onto the diffraction vector, k_f - k_i, on the detector's side
        const double target = LR == -1 ? 180.0 + th : -th;
        const double om = std::remainder(-som * (target - atan2d(level.y(), level.x())), 360.0);
        const double tthOut = LR * sth == -1 ? -tth : tth;
        // the inverse of settingRotation's RotZ(-s_om om) RotY(-s_chi (gl - 90)) RotX(-s_phi gu)
        anglesCalc << tthOut, om, 90.0 - schi * lower, -sphi * upper;
        scatteredBeam = detectorDirection(tthOut, sth);
        return anglesCalc;
    }

    if (geom != kFourCircle) return anglesCalc;

    // The other chi quadrant mirrors omega about the bisecting position, which lies at 2theta/2 read with
    // the omega sense.
    const auto otherQuadrantOmega = [&](double tthReported, double omReported) {
        return (som * sth == -1 ? -tthReported : tthReported) - omReported;
    };
    double tth, om, chi, phi;
    if (psi == 0.0) {
        if (sinTheta > 1.0) return fourZeros();
        tth = 2.0 * asind(sinTheta);
        om = tth / 2.0;
        chi = A;
        phi = -x;
        if (LR * sth == -1) tth = -tth;
        if (LR * som == -1) om = -om;
        if (LR * schi == 1) chi = -chi;
        if (sphi == -1) phi = x;
        if (LR == -1) phi += 180.0;
        if (cq == 1) {
            phi -= 180.0;
            chi = chi >= 0.0 ? 180.0 - chi : -chi - 180.0;
            om = otherQuadrantOmega(tth, om);
            if (phi < -180.0) phi += 360.0;
        }
    } else {
        const Eigen::Matrix3d M = RotX(-psi) * RotY(A) * RotZ(-Baz);
        // M = RotZ(-g) RotY(chi) RotZ(-a)
        chi = atan2d(std::hypot(M(2, 0), M(2, 1)), M(2, 2));
        const double a = atan2d(-M(2, 1), -M(2, 0));
        const double g = atan2d(-M(1, 2), M(0, 2));
        const Eigen::Vector3d w = RotZ(-g) * RotY(chi) * RotZ(-a) * q;
        if (lambda * std::abs(w.x()) / 2.0 > 1.0) return fourZeros();
        tth = 2.0 * asind(lambda * std::abs(w.x()) / 2.0);
        // g is the internal offset from the bisecting position. The left side's frame is the right side's
        // turned about the vertical, which keeps the sense of turns about it, so once the sign for
        // LR * s_om is taken below the offset follows the omega sense alone.
        om = std::round(100000.0 * (tth / 2.0 + (LR == -1 ? -g : g))) / 100000.0;
        phi = wrap(a);
        chi = wrap(chi);
        om = wrap(om);
        if (om > 90.0) {
            om -= 180.0;
            phi += 180.0;
            chi = 360.0 - chi;
        } else if (om < -90.0) {
            om += 180.0;
            phi += 180.0;
            chi = 360.0 - chi;
        }
        if (LR * sth == -1) tth = -tth;
        if (LR * som == -1) om = -om;
        if (LR * schi == 1) chi = -chi;
        if (sphi == -1) phi = -phi;
        if (LR == -1) phi += 180.0;
        if (cq == 1) {
            phi -= 180.0;
            chi = 180.0 - chi;
            om = otherQuadrantOmega(tth, om);
            if (phi < -180.0) phi += 360.0;
            if (om > 90.0) {
                om -= 180.0;
                phi += 180.0;
                chi = 360.0 - chi;
            }
        }
    }

    // four-circle tail
    phi = wrap(phi);
    if (cq != 0) {
        if (chi < 0.0)
            chi += 360.0;
        else if (chi > 360.0)
            chi -= 360.0;
    } else {
        chi = wrap(chi);
    }
    om = wrap(om);
    anglesCalc << tth, om, chi, phi;
    if (alternatives.rows() == 0) alternativeNames << QStringLiteral("hkl");
    if (!omegaTweakDone) {
        alternatives.conservativeResize(alternatives.rows() + 1, 4);
        alternatives.row(alternatives.rows() - 1) = anglesCalc.transpose();
    }
    scatteredBeam = detectorDirection(tth, sth);
    checkLimits();
    return anglesCalc;
}

void Hklobs::tryFriedel()
{
    friedelTried = true;
    hklCalc = -hklCalc;
    hkl = -hkl;
    alternativeNames << QStringLiteral("Friedel");
    hkl0();
}

void Hklobs::tryHighChi()
{
    toggleAlternative();
    alternativeNames << QStringLiteral("hichi");
    hkl0();
}

void Hklobs::tryFriedelHighChi()
{
    hklCalc = -hklCalc;
    hkl = -hkl;
    toggleAlternative();
    friedelHighChiTried = true;
    alternativeNames << QStringLiteral("Friedelhichi");
    hkl0();
}

void Hklobs::applyBlindAction(int action, bool (&low)[5], bool (&high)[5], bool clearPhiBeforeTrial)
{
    const auto clearPhi = [&]() {
        if (clearPhiBeforeTrial) low[4] = high[4] = false;
    };
    const auto undoFriedel = [&]() {
        if (friedelUndoPending) {
            friedelUndoPending = false;
            hkl = -hkl;
            hklCalc = -hklCalc;
        }
    };
    const auto undoHighChi = [&]() {
        if (highChiUndoPending) {
            highChiUndoPending = false;
            toggleAlternative();
        }
    };
    switch (action) {
    case 1:
        if (!friedelTried) {
            clearPhi();
            tryFriedel();
        } else {
            undoFriedel();
        }
        break;
    case 2:
        if (!highChiTried) {
            clearPhi();
            tryHighChi();
        } else {
            undoHighChi();
        }
        break;
    case 3:
        if (!friedelTried) {
            tryFriedel();
            break;
        }
        undoFriedel();
        if (!highChiTried) {
            tryHighChi();
            break;
        }
        undoHighChi();
        if (!friedelHighChiTried) {
            tryFriedelHighChi();
            break;
        }
        if (friedelHighChiUndoPending) {
            friedelHighChiUndoPending = false;
            hkl = -hkl;
            hklCalc = -hklCalc;
            toggleAlternative();
        }
        break;
    default:
        break;
    }
}

void Hklobs::omegaTweak(int side, bool (&low)[5], bool (&high)[5])
{
    const Instrument& in = instrument;
    const Eigen::Matrix<double, 5, 2>& L = in.limits;
    const Eigen::Matrix<double, 5, 1>& Z = in.zeros;
    const double tthR = anglesCalc(0), omR = anglesCalc(1), chiR = anglesCalc(2), phiR = anglesCalc(3);

    // The shift is solved in the internal frame (senses, side and chi quadrant taken off), where the
    // setting RotZ(-om) RotY(chi) RotZ(-phi) must turn T UB h onto +x. At fixed 2theta the conversion
    // of each of omega, chi and phi is x -> offset + slope * x with slope +-1 (modulo 360), so probing
    // it at 0 and 1 gives its inverse.
    const auto internal = [&](double om, double chi, double phi) {
        double t = tthR;
        applyAxisSenses(t, om, chi, phi);
        return Eigen::Vector4d(t, om, chi, phi);
    };
    const Eigen::Vector4d base = internal(0.0, 0.0, 0.0), unit = internal(1.0, 1.0, 1.0);
    double slope[4];
    for (int i = 1; i < 4; ++i) {
        slope[i] = std::remainder(unit(i) - base(i), 360.0);
        if (std::abs(std::abs(slope[i]) - 1.0) > 1e-9) return; // a sense of 0: no defined frame
    }
    const Eigen::Vector4d current = internal(omR, chiR, phiR);
    const Eigen::Vector3d q = in.trans * UB * hklCalc;
    const double Q = q.norm();

    // omega onto the violated limit; chi, phi and psi follow so that the reflection still diffracts
    deltaOmega = (L(1, side) + Z(1)) - omR;
    const double omp = omR + deltaOmega;
    const double o = base(1) + slope[1] * omp;
    const Eigen::Matrix3d M = RotZ(-current(1)) * RotY(current(2)) * RotZ(-current(3));
    // the internal frame has the chi quadrant taken off already; converting back restores it
    const double c = asind(q.z() / (Q * std::cos(rad(o))));
    // where q must be before chi and omega turn it onto +x
    Eigen::Vector3d a = RotY(-c) * RotZ(o) * Eigen::Vector3d(Q, 0.0, 0.0);
    a.z() = 0.0;
    Eigen::Vector3d b = q;
    b.z() = 0.0;
    double p = atan2d(a.cross(b).z(), a.dot(b));
    Eigen::Matrix3d N = RotZ(-o) * RotY(c) * RotZ(-p);
    if (std::abs((N * q).x() - Q) > 0.00001) {
        p = 180.0 - p;
        N = RotZ(-o) * RotY(c) * RotZ(-p);
    }
    psi = asind((N * M.transpose())(1, 2));

    const auto normalised = [](double x, double low) {
        x = std::fmod(x - low, 360.0);
        if (x < 0.0) x += 360.0;
        return x + low;
    };
    const double chip = normalised((c - base(2)) / slope[2], in.chiQuadrant == 0 ? -180.0 : 0.0);
    const double phip = normalised((p - base(3)) / slope[3], -180.0);
    anglesCalc << tthR, omp, chip, phip;

    for (int i = 0; i < 5; ++i)
        low[i] = high[i] = false;
    if (std::isnan(chip)) (side == 0 ? low : high)[2] = true;
    // chi (axis 3) and phi (axis 4) against their limits; a violation drops the azimuth
    const auto flag = [&](int axis, double value) {
        bool* violated = value < L(axis - 1, 0) + Z(axis - 1)   ? &low[axis]
                         : value > L(axis - 1, 1) + Z(axis - 1) ? &high[axis]
                                                                : nullptr;
        if (violated == nullptr) return;
        *violated = true;
        psi = 0.0;
    };
    flag(3, chip);
    flag(4, phip);
    if (!omegaTweakDone) {
        omegaTweakDone = true;
        alternativeNames << QStringLiteral("omega tweek");
    }
    alternatives.conservativeResize(alternatives.rows() + 1, 4);
    alternatives.row(alternatives.rows() - 1) = anglesCalc.transpose();
}

void Hklobs::checkLimits()
{
    if (instrument.scattGeom != kFourCircle) return;
    const Eigen::Matrix<double, 5, 2>& L = instrument.limits;
    const Eigen::Matrix<double, 5, 1>& Z = instrument.zeros;
    // flags by axis 1..4 (2theta, omega, chi, phi); index 0 unused
    bool low[5] = {false, false, false, false, false};
    bool high[5] = {false, false, false, false, false};
    for (int i = 1; i <= 4; ++i) {
        const double a = anglesCalc(i - 1);
        if (L(i - 1, 0) + Z(i - 1) > a)
            low[i] = true;
        else if (a > Z(i - 1) + L(i - 1, 1))
            high[i] = true;
    }
    for (int i = 1; i <= 4; ++i) {
        for (int side = 0; side < 2; ++side) {
            if (!(side == 0 ? low : high)[i]) continue;
            switch (i) {
            case 1: // 2theta out of range: nothing can be done
                for (int j = 1; j <= 4; ++j)
                    if (j != i) low[j] = high[j] = false;
                (side == 0 ? high : low)[i] = false;
                break;
            case 2:
                if (psi != 0.0) {
                    low[3] = high[3] = low[4] = high[4] = false;
                    applyBlindAction(3, low, high, false);
                } else if (omegaTweakAllowed) {
                    omegaTweak(side, low, high);
                }
                break;
            case 3: {
                bool settled = false;
                double& chi = anglesCalc(2);
                if (instrument.chiQuadrant == 1 && chi > 180.0) {
                    chi -= 360.0;
                    if (chi > L(2, 0) + Z(2))
                        settled = true;
                    else
                        chi += 360.0;
                }
                if (!settled && instrument.chiQuadrant == 1 && chi < -180.0) {
                    chi += 360.0;
                    if (L(2, 1) + Z(2) > chi)
                        settled = true;
                    else
                        chi -= 360.0;
                }
                if (settled) break;
                const int action = instrument.blindaction;
                if (action == 3) {
                    low[4] = high[4] = false;
                    applyBlindAction(3, low, high, false);
                } else {
                    applyBlindAction(action, low, high, true);
                }
                break;
            }
            case 4:
                applyBlindAction(instrument.blindaction, low, high, false);
                break;
            }
        }
    }
}

Eigen::Vector4d Hklobs::anglesToQ(double a1, double a2, double a3, double a4) const
{
    const Instrument& in = instrument;
    const Eigen::Matrix3d TU = in.trans * UB;
    if (in.scattGeom == kFourCircle || in.scattGeom == kCryocradle || in.scattGeom == kMinimumTilt) {
        double tth = a1, om = a2, chi = a3, phi = a4;
        applyAxisSenses(tth, om, chi, phi);
        const double Q = 2.0 * std::sin(rad(tth / 2.0)) / lambda;
        const Eigen::Matrix3d S = RotZ(-om) * RotY(chi) * RotZ(-phi);
        Eigen::Vector3d h = TU.inverse() * S.transpose() * Eigen::Vector3d(Q, 0.0, 0.0);
        if (in.scattGeom == kMinimumTilt)
            h = TU.inverse() * settingRotation(in, a2, a3, a4).transpose() * diffractionVector(a1, in.thetasense, lambda);

        const Eigen::Vector3d q = TU * h;
        const double A = atan2d(q.z(), std::hypot(q.x(), q.y()));
        const double Baz = atan2d(q.y(), q.x());
        double x = -Baz;
        const Eigen::Vector3d w = RotY(A) * RotZ(-Baz) * q;
        if (w.norm() - w.x() > 0.0001) {
            double s = Baz + 180.0;
            if (s > 180.0) s -= 360.0;
            x = -s;
        }
        const Eigen::Matrix3d W = RotY(A) * RotZ(x); // the bisecting setting
        const Eigen::Matrix3d P = S * W.transpose();
        double p = asind(P(1, 2));
        if (P(2, 2) < 0.0) p = 180.0 - p;
        if (p > 180.0)
            p -= 360.0;
        else if (p < -180.0)
            p += 360.0;
        return Eigen::Vector4d(h.x(), h.y(), h.z(), p);
    }
    if (in.scattGeom == kNormalBeam) {
        double g = a1, om = a2;
        const double nu = a3;
        Eigen::Vector3d kf(std::sin(rad(g)) * std::cos(rad(nu)), std::cos(rad(g)) * std::cos(rad(nu)),
                           std::sin(rad(nu)));
        if (in.LR * in.thetasense == -1) {
            kf.x() = -kf.x();
            g = -g;
        }
        if (in.nusense == 1) kf.z() = -std::sin(rad(nu));
        const Eigen::Vector3d G = transferOfBeam(kf, g, lambda);
        om = leftSideOmega(om, G, in);
        const Eigen::Vector3d h = TU.inverse() * RotZ(om) * G;
        return Eigen::Vector4d(h.x(), h.y(), h.z(), 0.0);
    }
    return Eigen::Vector4d::Zero();
}

void Hklobs::calc_UB(const Hklobs& other)
{
    const Instrument& in = instrument;
    const QString& geom = in.scattGeom;
    if (geom != kFourCircle && geom != kCryocradle && geom != kMinimumTilt && geom != kNormalBeam) return;

    const auto direction = [&](const Eigen::Vector4d& a) -> Eigen::Vector3d {
        if (geom == kNormalBeam) {
            const Eigen::Vector3d kf(std::sin(rad(a(0))) * std::cos(rad(a(2))),
                                     std::cos(rad(a(0))) * std::cos(rad(a(2))), std::sin(rad(a(2))));
            const Eigen::Vector3d G = transferOfBeam(kf, a(0), lambda);
            return RotZ(leftSideOmega(a(1), G, in)) * G;
        }
        const Eigen::Vector3d xhat(1.0, 0.0, 0.0);
        if (geom == kMinimumTilt) {
            const Eigen::Vector4d r = reportedAngles(a, in);
            return settingRotation(in, r(1), r(2), r(3)).transpose() * diffractionVector(r(0), in.thetasense, 1.0);
        }
        return RotZ(-a(3)).transpose() * RotY(a(2)).transpose() * RotZ(-a(1)).transpose() * xhat;
    };

    const Eigen::Vector3d u1 = direction(anglesObs), u2 = direction(other.anglesObs);
    const Eigen::Vector3d c1 = B * hkl, c2 = B * other.hkl;
    Eigen::Matrix3d Tc, Oc;
    Tc.col(0) = c1 / c1.norm();
    // plain divisions: parallel input must give non-numbers, not a silently zero matrix
    const auto unit = [](const Eigen::Vector3d& v) -> Eigen::Vector3d { return v / v.norm(); };
    Tc.col(2) = unit(c1.cross(c2));
    Tc.col(1) = unit(Tc.col(2).cross(Tc.col(0)));
    Oc.col(0) = u1 / u1.norm();
    Oc.col(2) = unit(u1.cross(u2));
    Oc.col(1) = unit(Oc.col(2).cross(Oc.col(0)));
    const Eigen::Matrix3d U = Oc * Tc.transpose();
    UB = in.trans.inverse() * U * B;
}
