// Magnetic structure factors of simple antiferromagnets and flipping ratios of several phases, worked out
// by hand from the physical constants and literature form factors (not from the program's own tables).

#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hkltest;

namespace {
constexpr double pi = 3.141592653589793;

// Magnetic scattering length per Bohr magneton, gamma r0 / 2 in 1e-12 cm, from the neutron's magnetic moment
// in nuclear magnetons and the classical electron radius (CODATA 2018).
constexpr double gammaN = 1.91304273;
constexpr double r0 = 0.28179403262; // 1e-12 cm
constexpr double p = gammaN * r0 / 2;

// <j0> of Mn2+ and Fe3+ (Brown's tables of the International Tables, vol. C, 4.4.5).
const double mn2j0[7] = {0.4220, 17.684, 0.5948, 6.005, 0.0043, -0.609, -0.0219};
const double fe3j0[7] = {0.3972, 13.244, 0.6295, 4.903, -0.0314, 0.350, 0.0044};

double j0(const double* c, double s)
{
    return c[0] * std::exp(-c[1] * s * s) + c[2] * std::exp(-c[3] * s * s) + c[4] * std::exp(-c[5] * s * s) +
           c[6];
}

AtomInfo magneticAtom(const char* key, const double* j0c, const Eigen::Vector3d& x)
{
    AtomInfo atom = elementAtom(key, x, 1.0, 0.0);
    for (int i = 0; i < 7; ++i)
        atom.j0Coefficients.edit()[i] = j0c[i];
    atom.scatteringLengthRe = 0; // magnetic scattering only
    return atom;
}
} // namespace

TEST(HklMagneticCheck, RutileTypeAntiferromagnetByHand)
{
    // MnF2: Mn2+ at (0 0 0) with +5 muB along c and at (1/2 1/2 1/2) with -5 muB, k = 0. Odd h + k + l gives
    // F_M = p f (m - (-m)) = 2 p f m along c; even h + k + l gives nothing. Only the part of F_M normal to
    // the scattering vector is seen: all of it for (1 0 0), none for (0 0 1), sin^2 of the angle to c
    // otherwise.
    const double a = 4.8734, c = 3.3099, m = 5.0;
    auto phase = makePhase(a, a, c);
    addMagneticAtom(*phase, magneticAtom("MMN2", mn2j0, Eigen::Vector3d::Zero()), Eigen::Vector3cd(0, 0, m));
    addMagneticAtom(*phase, magneticAtom("MMN2", mn2j0, Eigen::Vector3d(0.5, 0.5, 0.5)),
                    Eigen::Vector3cd(0, 0, -m));
    struct Case
    {
        Eigen::Vector3d H;
        double sin2; // squared sine of the angle between the scattering vector and c
    };
    auto sin2Of = [&](const Eigen::Vector3d& H) {
        const double qa = H.x() / a, qb = H.y() / a, qc = H.z() / c;
        return (qa * qa + qb * qb) / (qa * qa + qb * qb + qc * qc);
    };
    const Case cases[] = {{{1, 0, 0}, 1.0}, {{0, 0, 1}, 0.0}, {{1, 1, 1}, sin2Of({1, 1, 1})},
                          {{2, 1, 0}, 1.0}, {{1, 1, 0}, 1.0}, {{3, 0, 2}, sin2Of({3, 0, 2})}};
    for (const Case& k : cases) {
        hkl r = reflection(phase.get(), k.H, Eigen::Vector3d(0, 0, 1), 1.5);
        r.calcFn();
        r.calcFm();
        const double qa = k.H.x() / a, qb = k.H.y() / a, qc = k.H.z() / c;
        const double s = 0.5 * std::sqrt(qa * qa + qb * qb + qc * qc);
        const bool odd = int(k.H.sum()) % 2 != 0;
        const double FM = odd ? 2 * p * j0(mn2j0, s) * m : 0.0;
        EXPECT_NEAR(r.FM.x().real(), 0, 1e-12) << k.H.transpose();
        EXPECT_NEAR(r.FM.y().real(), 0, 1e-12) << k.H.transpose();
        EXPECT_NEAR(r.FM.z().real(), FM, 1e-7 * std::max(1.0, FM)) << k.H.transpose();
        EXPECT_NEAR(r.FM.imag().norm(), 0, 1e-12) << k.H.transpose();
        EXPECT_NEAR(r.magneticIntensity, FM * FM * k.sin2, 1e-7 * std::max(1.0, FM * FM)) << k.H.transpose();
    }
    // The magnetic scattering length per Bohr magneton is the program's constant.
    hkl one = reflection(phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.5);
    one.calcFm();
    EXPECT_NEAR(one.FM.z().real() / (2 * m * j0(mn2j0, 0.5 / a)), p, 1e-8);
}

TEST(HklMagneticCheck, HalfIntegerPropagationVectorEqualsTheDoubledCell)
{
    // Fe3+ moments along c alternating along a: once as one atom per cubic cell with k = (1/2 0 0), once as
    // two atoms with opposite moments in the cell doubled along a (k = 0). Per unit volume the two
    // descriptions scatter alike: |F_k|^2 / V^2 = |F_2a|^2 / (2V)^2, with F_k = p f m and F_2a = 2 p f m.
    const double a = 4.0, m = 2.5;
    auto chem = makePhase(a, a, a);
    addMagneticAtom(*chem, magneticAtom("MFE3", fe3j0, Eigen::Vector3d::Zero()), Eigen::Vector3cd(0, 0, m));
    chem->propagationVector = Eigen::Vector3d(0.5, 0, 0);
    chem->propagationVectorStar = {chem->propagationVector};
    auto doubled = makePhase(2 * a, a, a);
    addMagneticAtom(*doubled, magneticAtom("MFE3", fe3j0, Eigen::Vector3d::Zero()),
                    Eigen::Vector3cd(0, 0, m));
    addMagneticAtom(*doubled, magneticAtom("MFE3", fe3j0, Eigen::Vector3d(0.5, 0, 0)),
                    Eigen::Vector3cd(0, 0, -m));
    const Eigen::Vector3d satellites[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0, 2}};
    for (const Eigen::Vector3d& H : satellites) {
        for (const int type : {0, 2}) {
            hkl rk = reflection(chem.get(), H, Eigen::Vector3d(0, 0, 1), 1.2, type);
            rk.calcFm();
            const Eigen::Vector3d Hk = type == 2 ? Eigen::Vector3d(H + chem->propagationVector)
                                                 : Eigen::Vector3d(H - chem->propagationVector);
            const Eigen::Vector3d H2(2 * Hk.x(), Hk.y(), Hk.z());
            hkl r2 = reflection(doubled.get(), H2, Eigen::Vector3d(0, 0, 1), 1.2);
            r2.calcFm();
            const Eigen::Vector3d q(Hk.x() / a, Hk.y() / a, Hk.z() / a);
            const double s = q.norm() / 2, sin2 = 1 - std::pow(q.normalized().z(), 2);
            const double Fk = p * j0(fe3j0, s) * m;
            EXPECT_NEAR(std::abs(rk.FM.z()), Fk, 1e-7) << Hk.transpose();
            EXPECT_NEAR(std::abs(r2.FM.z()), 2 * Fk, 1e-7) << H2.transpose();
            EXPECT_NEAR(rk.magneticIntensity, Fk * Fk * sin2, 1e-7) << Hk.transpose();
            EXPECT_NEAR(rk.magneticIntensity / std::pow(a, 6),
                        r2.magneticIntensity / std::pow(2 * a * a * a, 2), 1e-12)
                << Hk.transpose();
        }
    }
    // An integral reflection of the doubled cell that is a nuclear position of the chemical cell: no magnetic
    // scattering in either description.
    hkl r2 = reflection(doubled.get(), Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2);
    r2.calcFm();
    EXPECT_NEAR(r2.magneticIntensity, 0, 1e-14);
}

namespace {
// Isotropic extinction of an intensity F2 of neutrons: y = (1 + 0.001 x F2 lambda^3 / sin 2theta)^-1/2.
double ext(double x, double F2, double lambda, double theta)
{
    if (x == 0 || F2 == 0) return 1.0;
    return 1.0 / std::sqrt(1 + 0.001 * x * F2 * std::pow(lambda, 3) / std::sin(2 * theta));
}

// Plus and minus intensities of a collinear ferromagnet (real N, m along the field, Q normal to it) for a
// beam of polarisation P, each state's spin components corrected at the state's own intensity.
Eigen::Vector2d ferroStates(double N, double m, double P, double x, double lambda, double theta)
{
    const double yp = ext(x, N * N + m * m + 2 * P * N * m, lambda, theta);
    const double ym = ext(x, N * N + m * m - 2 * P * N * m, lambda, theta);
    const double up = (N + m) * (N + m), down = (N - m) * (N - m);
    return {0.5 * (1 + P) * yp * up + 0.5 * (1 - P) * ym * down,
            0.5 * (1 - P) * yp * up + 0.5 * (1 + P) * ym * down};
}

double f0(const AtomInfo& atom, double s)
{
    const auto& x = atom.xrayCoefficients;
    double f = x[8];
    for (int i = 0; i < 4; ++i)
        f += x[i] * std::exp(-x[i + 4] * s * s);
    return f;
}
} // namespace

TEST(HklMagneticCheck, FlippingRatioOfAMagneticAndANonMagneticPhase)
{
    // A ferromagnet (cubic, Fe3+ at the origin, moment along the vertical axis) with a non-magnetic second
    // phase of another cell whose (1 0 0) lies at the same Bragg angle. The phases scatter incoherently, each
    // in proportion to its volume; the second adds its nuclear (and tiny Schwinger) intensity to both states
    // alike and so pulls the ratio towards 1.
    const double lambda = 1.2, a = 4.0, mz = 2.0;
    auto magnetic = makePhase(a, a, a);
    AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    for (int i = 0; i < 7; ++i)
        fe.j0Coefficients.edit()[i] = fe3j0[i];
    addMagneticAtom(*magnetic, fe, Eigen::Vector3cd(0, 0, mz));
    auto other = makePhase(a, 5.0, 6.0);
    const AtomInfo ni = elementAtom("NI", Eigen::Vector3d::Zero(), 1.0, 0.0);
    addCellAtom(*other, ni);

    const double theta = std::asin(lambda / (2 * a));
    const double s = 1 / (2 * a);
    const double N = fe.scatteringLengthRe, Nb = ni.scatteringLengthRe;
    // Schwinger amplitude of Ni at the origin: i (-1.4699e-4 / tan theta) (Z - f(s)), normal to N.
    auto schwinger2 = [&](double ss) {
        return std::pow(1.4699e-4 / std::tan(theta) * (f0(ni, 0) - f0(ni, ss)), 2);
    };

    struct Case
    {
        double fMag, P, x, fraction, scale;
    };
    const Case cases[] = {{0.6, 1.0, 0, 0, 1},      {0.6, 0.93, 0, 0, 1},      {0.3, 0.93, 0.8, 0, 1},
                          {0.6, 0.93, 0.8, 0, 7.5}, {0.6, 0.93, 0.8, 0.05, 1}, {1.0, 0.93, 0.8, 0.05, 1}};
    for (const Case& c : cases) {
        magnetic->volumeFraction = c.fMag;
        other->volumeFraction = 1 - c.fMag;
        hkl r(1, 0, 0, {magnetic.get(), other.get()}, 2, Eigen::Vector3d(0, 0, 1), 0);
        Eigen::VectorXd e;
        if (c.x != 0) e = Eigen::VectorXd::Constant(1, c.x);
        r.setdata(e, lambda, c.scale, false, false, true);
        r.beamPolarisation = c.P;
        if (c.fraction > 0) r.calcL2contribution(c.fraction, true);
        r.calcFn();
        r.calcFe();
        r.calcFm();
        const double R = r.calcFR();

        auto states = [&](double ss, double lam) {
            const double m = p * j0(fe3j0, ss) * mz;
            const double S0 = Nb * Nb + schwinger2(ss);
            const Eigen::Vector2d nonMagnetic = Eigen::Vector2d::Constant(ext(c.x, S0, lam, theta) * S0);
            return Eigen::Vector2d(c.fMag * ferroStates(N, m, c.P, c.x, lam, theta) +
                                   (1 - c.fMag) * nonMagnetic);
        };
        Eigen::Vector2d I = states(s, lambda);
        // lambda/2 sees (2 0 0) of both phases at the same angle, with the contamination's share.
        if (c.fraction > 0) I += c.fraction * states(2 * s, lambda / 2);
        EXPECT_NEAR(R, I[0] / I[1], 1e-7 * R)
            << "fraction " << c.fMag << " P " << c.P << " x " << c.x << " lambda/2 " << c.fraction;
    }
}

TEST(HklMagneticCheck, SignedMagneticAmplitudeOfAnObliqueReflectionWithExtinction)
{
    // Fe3+ moment along the field, H = (1 0 1) at 45 degrees to it: only s^2 = 1/2 of F_M lies along the
    // field and interferes with N; the perpendicular part s^2 (1 - s^2) |F_M|^2 adds to both states. The
    // measured ratio is built from that physics with each state corrected at its own intensity (the
    // correction taken at the model's F_M), and the inversion must give the measured amplitude back.
    const double a = 4.0, mz = 2.0, lambda = 1.2, P = 0.93;
    auto phase = makePhase(a, a, a);
    AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    for (int i = 0; i < 7; ++i)
        fe.j0Coefficients.edit()[i] = fe3j0[i];
    addMagneticAtom(*phase, fe, Eigen::Vector3cd(0, 0, mz));
    Eigen::Matrix<double, 1, 6> x; // x11 x22 x33 x12 x23 x13
    x << 3.0, 2.0, 4.0, 0.5, 0.2, 0.1;
    phase->extinctionTensor = x;

    const Eigen::Vector3d Q(1, 0, 1);
    const double sB = Q.norm() / (2 * a), theta = std::asin(lambda * sB);
    const double s2 = 0.5;
    const double N = fe.scatteringLengthRe, FM = p * j0(fe3j0, sB) * mz;
    const double xq = 0.001 * (x[0] * Q.x() * Q.x() + x[1] * Q.y() * Q.y() + x[2] * Q.z() * Q.z() +
                               x[3] * Q.x() * Q.y() + x[5] * Q.x() * Q.z() + x[4] * Q.y() * Q.z());
    auto y = [&](double I) {
        return 1 / std::sqrt(1 + xq * I * std::pow(lambda, 3) / (4 * sB * sB * std::sin(2 * theta)));
    };
    const double yp = y(N * N + s2 * FM * FM + 2 * P * s2 * N * FM);
    const double ym = y(N * N + s2 * FM * FM - 2 * P * s2 * N * FM);
    const double yM = y(s2 * (1 - s2) * FM * FM);
    EXPECT_LT(yp, 0.95); // the correction matters
    auto ratioOf = [&](double g) {
        const double up = std::pow(N + s2 * g, 2), down = std::pow(N - s2 * g, 2),
                     perp = s2 * (1 - s2) * g * g;
        const double Ip = 0.5 * (1 + P) * yp * up + 0.5 * (1 - P) * ym * down + yM * perp;
        const double Im = 0.5 * (1 - P) * yp * up + 0.5 * (1 + P) * ym * down + yM * perp;
        return Ip / Im;
    };
    for (const double measured : {0.8 * FM, FM, 1.15 * FM}) {
        const double R = ratioOf(measured);
        cd FN;
        double ratio = 0, error = 0;
        const cd g = getSignedFm(1, 0, 1, R, 0.01, {phase.get()}, Eigen::Vector3d(0, 0, 1), lambda, P, FN,
                                 ratio, error);
        EXPECT_NEAR(std::abs(FN - N), 0, 1e-12);
        EXPECT_NEAR(g.real(), measured, 1e-7) << measured;
        EXPECT_NEAR(ratio, measured / N, 1e-7);
        // The error is the slope of the inversion times sigma_R: here both the linear and the constant
        // coefficient of the quadratic move with R, so their parts must not be added in quadrature.
        const double h = 1e-6;
        double r2 = 0, e2 = 0;
        const double up = getSignedFm(1, 0, 1, R + h, 0.01, {phase.get()}, Eigen::Vector3d(0, 0, 1), lambda, P,
                                      FN, r2, e2)
                              .real();
        const double down = getSignedFm(1, 0, 1, R - h, 0.01, {phase.get()}, Eigen::Vector3d(0, 0, 1), lambda,
                                        P, FN, r2, e2)
                                .real();
        EXPECT_NEAR(error, std::fabs(up - down) / (2 * h) * 0.01, 1e-7) << measured;
    }
    // Without nuclear scattering the amplitude has no sign to take: the ratio to N is not finite.
    auto pure = makePhase(a, a, a);
    AtomInfo m = fe;
    m.scatteringLengthRe = 0;
    addMagneticAtom(*pure, m, Eigen::Vector3cd(0, 0, mz));
    cd FN;
    double ratio = 0, error = 0;
    getSignedFm(1, 0, 1, 1.0, 0.01, {pure.get()}, Eigen::Vector3d(0, 0, 1), lambda, P, FN, ratio, error);
    EXPECT_FALSE(std::isfinite(ratio));
}

TEST(HklMagneticCheck, PolarisationWithHalfWavelengthContamination)
{
    // Cubic Fe3+ at the origin with a complex moment normal to a; H = (1 0 0), field along c, so the
    // polarisation frame is a, b, c. Neutrons of half the wavelength scatter from (2 0 0) at the same angle
    // with twice s, and add incoherently with the contamination's share of intensity.
    const double a = 4.0, lambda = 1.2, fraction = 0.2, b = 0.6;
    const Eigen::Vector3cd moment(0, cd(1.2, 0.4), cd(0.5, -0.9));
    auto phase = makePhase(a, a, a);
    AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    for (int i = 0; i < 7; ++i)
        fe.j0Coefficients.edit()[i] = fe3j0[i];
    fe.scatteringLengthRe = b;
    addMagneticAtom(*phase, fe, moment);
    hkl r = reflection(phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), lambda);
    r.calcL2contribution(fraction, false);
    r.calcFn();
    r.calcFm();
    const double s = 1 / (2 * a);
    const Eigen::Vector3cd M1 = p * j0(fe3j0, s) * moment, M2 = p * j0(fe3j0, 2 * s) * moment;
    const Eigen::Vector3d ex(1, 0, 0), ey(0, 1, 0), ez(0, 0, 1);
    for (const Eigen::Vector3d& Pin : {ex, ey, ez, Eigen::Vector3d(0, 0.6, -0.8)}) {
        const auto main = blumeMaleev(b, M1, Pin);
        const auto half = blumeMaleev(b, M2, Pin);
        for (const Eigen::Vector3d& Pout : {ex, ey, ez}) {
            r.Pin = Pin;
            r.Pout = Pout;
            const double expected = (main.PI.dot(Pout) + fraction * half.PI.dot(Pout)) /
                                    (main.I + fraction * half.I);
            EXPECT_NEAR(r.calcPolar(), expected, 1e-7) << Pin.transpose() << " / " << Pout.transpose();
        }
    }
}
