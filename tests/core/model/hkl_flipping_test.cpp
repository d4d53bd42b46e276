#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hkltest;

namespace {
constexpr double pi = 3.141592653589793;

// Isotropic extinction of a neutron intensity F2 (SHELX form, y = (1 + 0.001 x F2 lambda^3 / sin
// 2theta)^-1/2).
double shelx(double x, double F2, double lambda, double thetaDeg)
{
    if (x == 0) return 1.0;
    return 1.0 / std::sqrt(1 + 0.001 * x * F2 * lambda * lambda * lambda / std::sin(2 * thetaDeg * pi / 180));
}

// Intensities of the two incident states, the up fraction (1 + P)/2 seeing (N + m)^2 and the down fraction
// (N - m)^2, each state's components corrected for extinction at the state's mean intensity.
Eigen::Vector2d textbook(double N, double m, double P, double x, double lambda, double theta)
{
    const double yp = shelx(x, N * N + m * m + 2 * P * N * m, lambda, theta);
    const double ym = shelx(x, N * N + m * m - 2 * P * N * m, lambda, theta);
    const double up = (N + m) * (N + m), down = (N - m) * (N - m);
    return Eigen::Vector2d(0.5 * (1 + P) * yp * up + 0.5 * (1 - P) * ym * down,
                           0.5 * (1 - P) * yp * up + 0.5 * (1 + P) * ym * down);
}

// Fe3+ at the origin of a cubic cell with its moment along the vertical axis c; H = (1 0 0) is horizontal.
struct Ferro
{
    std::unique_ptr<MagMode> phase = makePhase(4, 4, 4);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    double mz;
    explicit Ferro(double mz_) : mz(mz_) { addMagneticAtom(*phase, atom, Eigen::Vector3cd(0, 0, mz)); }
    double N() const { return atom.scatteringLengthRe; }
    double m(double s) const { return p0 * j0(atom, s) * mz; }
};

double flipping(std::vector<MagMode*> phases, const Eigen::Vector3d& H, double P, double x, double fraction,
                const Eigen::Vector3d& vertical = Eigen::Vector3d(0, 0, 1), hkl* out = nullptr)
{
    hkl r(H.x(), H.y(), H.z(), phases, 2, vertical, 0);
    Eigen::VectorXd e;
    if (x != 0) e = Eigen::VectorXd::Constant(1, x);
    r.setdata(e, 1.2, 1.0, false, false, true);
    r.beamPolarisation = P;
    if (fraction > 1e-6) r.calcL2contribution(fraction, false);
    r.calcFn();
    r.calcFe();
    r.calcFm();
    const double R = r.calcFR();
    if (out) *out = r;
    return R;
}
} // namespace

TEST(HklFlipping, TextbookRatioWithAndWithoutExtinctionAndHalfWavelength)
{
    Ferro f(2.0);
    const Eigen::Vector3d H(1, 0, 0);
    const double lambda = 1.2;
    const double theta = std::asin(lambda / (2 * 4.0)) / pi * 180;
    const double s = std::sin(theta * pi / 180) / lambda;
    const double N = f.N(), m1 = f.m(s), m2 = f.m(2 * s); // (2 0 0) at lambda/2: same angle, twice s
    struct Case
    {
        double P, x, fraction;
    };
    const Case cases[] = {{1.0, 0, 0},    {0.93, 0, 0},      {1.0, 0.8, 0},   {0.93, 0.8, 0},
                          {1.0, 0, 0.05}, {0.93, 0.8, 0.05}, {0.93, 0.8, 0.5}};
    for (const Case& c : cases) {
        hkl r = reflection(f.phase.get(), H, Eigen::Vector3d(0, 0, 1), lambda);
        const double R = flipping({f.phase.get()}, H, c.P, c.x, c.fraction, Eigen::Vector3d(0, 0, 1), &r);
        Eigen::Vector2d I = textbook(N, m1, c.P, c.x, lambda, theta);
        if (c.fraction > 0) I += c.fraction * textbook(N, m2, c.P, c.x, lambda / 2, theta);
        EXPECT_NEAR(R, I[0] / I[1], 1e-10 * R) << "P " << c.P << " x " << c.x << " lambda/2 " << c.fraction;
        EXPECT_NEAR(r.intensityPlus, I[0], 1e-10);
        EXPECT_NEAR(r.intensityMinus, I[1], 1e-10);
        if (c.P == 1.0 && c.x == 0 && c.fraction == 0) {
            EXPECT_NEAR(R, (N + m1) * (N + m1) / ((N - m1) * (N - m1)), 1e-10);
        }
    }
}

TEST(HklFlipping, DegenerateCases)
{
    Ferro f(2.0);
    EXPECT_NEAR(flipping({f.phase.get()}, Eigen::Vector3d(1, 0, 0), 0.0, 0, 0), 1.0, 1e-14); // P = 0
    // Scattering vector along the field: the magnetic part does not interfere.
    EXPECT_NEAR(flipping({f.phase.get()}, Eigen::Vector3d(0, 0, 1), 1.0, 0.8, 0), 1.0, 1e-14);
    hkl none(1, 0, 0, {}, 2, Eigen::Vector3d(0, 0, 1), 0);
    EXPECT_EQ(none.calcFR(), 1.0);
    EXPECT_EQ(none.intensityPlus, 0.0);
    // A phase with a non-zero propagation vector takes no part.
    Ferro k(2.0);
    k.phase->propagationVector = Eigen::Vector3d(0.5, 0, 0);
    k.phase->propagationVectorStar = {k.phase->propagationVector};
    EXPECT_EQ(flipping({k.phase.get()}, Eigen::Vector3d(1, 0, 0), 1.0, 0, 0), 1.0);
    // Zero moment: R = 1 for any P.
    Ferro zero(0.0);
    EXPECT_NEAR(flipping({zero.phase.get()}, Eigen::Vector3d(1, 0, 0), 0.9, 0.5, 0), 1.0, 1e-14);

    // A phase without magnetic sites: nuclear and Schwinger amplitudes interfere (in a non-centrosymmetric
    // arrangement of different atoms, where the two sums have different phases).
    auto nuc = makePhase(4, 4, 4);
    addCellAtom(*nuc, elementAtom("FE", Eigen::Vector3d(0.1, 0, 0), 1.0, 0.0));
    addCellAtom(*nuc, elementAtom("O", Eigen::Vector3d(0.35, 0.2, 0), 1.0, 0.0));
    hkl r = reflection(nuc.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2);
    r.beamPolarisation = 0.9;
    r.calcFn();
    r.calcFe();
    r.calcFm();
    const cd N = r.FNRaw[0][0], E = r.FERaw[0][0];
    const double S0 = std::norm(N) + std::norm(E), S1 = 2 * (N * std::conj(E)).real();
    EXPECT_GT(std::fabs(S1), 1e-8);
    EXPECT_NEAR(r.calcFR(), (S0 + 0.9 * S1) / (S0 - 0.9 * S1), 1e-12);
}

TEST(HklFlipping, PhasesContributeInProportionToTheirVolume)
{
    // Two phases of the same cell that both scatter into (1 0 0): incoherent sum weighted by volume fraction.
    Ferro a(1.0), b(3.0);
    a.phase->volumeFraction = 0.7;
    b.phase->volumeFraction = 0.3;
    const double lambda = 1.2;
    const double s = (lambda / (2 * 4.0)) / lambda;
    const double N = a.N(), m1 = a.m(s), m2 = b.m(s);
    const double up = 0.7 * (N + m1) * (N + m1) + 0.3 * (N + m2) * (N + m2);
    const double down = 0.7 * (N - m1) * (N - m1) + 0.3 * (N - m2) * (N - m2);
    EXPECT_NEAR(flipping({a.phase.get(), b.phase.get()}, Eigen::Vector3d(1, 0, 0), 1.0, 0, 0), up / down,
                1e-10);
    // Changing the fractions changes the ratio; scale does not.
    a.phase->volumeFraction = 0.2;
    b.phase->volumeFraction = 0.8;
    const double up2 = 0.2 * (N + m1) * (N + m1) + 0.8 * (N + m2) * (N + m2);
    const double down2 = 0.2 * (N - m1) * (N - m1) + 0.8 * (N - m2) * (N - m2);
    EXPECT_NEAR(flipping({a.phase.get(), b.phase.get()}, Eigen::Vector3d(1, 0, 0), 1.0, 0, 0), up2 / down2,
                1e-10);
}

TEST(HklFlipping, ObliqueCellWithExtinction)
{
    // Hexagonal cell, field along a*, moment along the field, H = (0 0 1) horizontal: still the textbook
    // ratio, extinction included, when the field and the magnetic vector are compared in one frame.
    auto hex = makePhase(3.0, 3.0, 5.0, 90, 90, 120);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    Eigen::Matrix3d direct, recip;
    hklformula::cellBasis(3, 3, 5, 90, 90, 120, direct, recip);
    Eigen::Matrix3d frame;
    for (int j = 0; j < 3; ++j)
        frame.col(j) = direct.col(j).normalized();
    addMagneticAtom(*hex, atom, (frame.inverse() * (2.0 * recip.col(0).normalized())).cast<cd>());
    const double lambda = 1.2;
    const double theta = std::asin(lambda / (2 * 5.0)) / pi * 180;
    const double s = 1 / (2 * 5.0);
    const double N = atom.scatteringLengthRe, m = p0 * j0(atom, s) * 2.0;
    const Eigen::Vector2d I = textbook(N, m, 0.95, 0.8, lambda, theta);
    EXPECT_NEAR(flipping({hex.get()}, Eigen::Vector3d(0, 0, 1), 0.95, 0.8, 0, Eigen::Vector3d(1, 0, 0)),
                I[0] / I[1], 1e-10);
}

TEST(HklFlipping, SignedMagneticStructureFactorFromARatio)
{
    Ferro f(1.5);
    const double lambda = 1.2, P = 0.95;
    const double s = 1 / 8.0;
    const double N = f.N(), m = f.m(s);
    auto ratioOf = [&](double g) {
        return (N * N + g * g + 2 * P * N * g) / (N * N + g * g - 2 * P * N * g);
    };
    // The root of the textbook quadratic nearest to m, for a measured ratio.
    auto solve = [&](double R) {
        const double b = -2 * P * N * (R + 1) / (R - 1), c = N * N;
        const double g1 = -b / 2 + std::sqrt(b * b / 4 - c), g2 = -b / 2 - std::sqrt(b * b / 4 - c);
        return std::fabs(g1 - m) < std::fabs(g2 - m) ? g1 : g2;
    };
    for (const double measured : {0.9 * m, m, 1.1 * m}) {
        const double R = ratioOf(measured);
        cd FN;
        double ratio = 0, error = 0;
        const cd g = getSignedFm(1, 0, 0, R, 0.02, {f.phase.get()}, Eigen::Vector3d(0, 0, 1), lambda, P, FN,
                                 ratio, error);
        EXPECT_NEAR(g.real(), measured, 1e-10);
        EXPECT_EQ(g.imag(), 0.0);
        EXPECT_NEAR(std::abs(FN - N), 0, 1e-12);
        EXPECT_NEAR(ratio, measured / N, 1e-10);
        const double h = 1e-6;
        const double slope = (solve(R + h) - solve(R - h)) / (2 * h);
        EXPECT_NEAR(error, std::fabs(slope) * 0.02, 1e-6);
    }
    std::vector<MagMode*> empty;
    cd FN;
    double ratio = 0, error = 0;
    EXPECT_TRUE(std::isnan(
        getSignedFm(1, 0, 0, 1.2, 0.01, empty, Eigen::Vector3d(0, 0, 1), 1.2, 1, FN, ratio, error).real()));
}

TEST(HklHalfWavelength, BracketedPassAndEdgeCases)
{
    Ferro f(2.0);
    f.phase->spaceGroup = QStringLiteral("I4/mmm");
    f.phase->centringLetter = QStringLiteral("I");
    hkl r = reflection(f.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2);
    r.setCell(0);
    const double theta = r.theta;
    r.calcL2contribution(0.1, true);
    // (2 0 0) is allowed by the I lattice: type 1 in the pass, and the same Bragg angle at lambda/2.
    EXPECT_NEAR(r.thetasHalf[0], theta, 1e-12);
    EXPECT_NEAR(std::abs(r.FNRawHalf[0][0] - f.N()), 0, 1e-12);
    EXPECT_NEAR(r.nuclearIntensityHalf, 0.1 * f.N() * f.N(), 1e-12);
    EXPECT_EQ(r.wavelength, 1.2);
    EXPECT_EQ(r.scale, 1.0);
    EXPECT_EQ(r.phaseIndices[0], Eigen::Vector3d(1, 0, 0));
    EXPECT_EQ(r.phaseTypes[0], 2);
    const double once = r.nuclearIntensityHalf;
    const double onceM = r.magneticIntensityHalf;
    r.calcL2contribution(0.1, true);
    EXPECT_EQ(r.nuclearIntensityHalf, once);
    EXPECT_EQ(r.magneticIntensityHalf, onceM);
    // The main calculations start from the half-wavelength intensities.
    r.calcFn();
    EXPECT_NEAR(r.nuclearIntensity, once + f.N() * f.N(), 1e-12);

    // (1/3 0 0): doubled indices are not integral, nothing at half wavelength.
    Ferro g(2.0);
    hkl t = reflection(g.phase.get(), Eigen::Vector3d(1.0 / 3, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2, 1);
    t.calcL2contribution(0.1, false);
    EXPECT_EQ(t.FNRawHalf[0][0], cd(0, 0));
    EXPECT_EQ(t.magneticIntensityHalf, 0.0);
    EXPECT_TRUE(t.FEHalf.empty());

    // A zero fraction leaves a usable reflection (no scale that is not a number).
    hkl z = reflection(g.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2);
    z.calcL2contribution(0.0, false);
    EXPECT_EQ(z.scale, 1.0);
}

namespace {

// Magnetic interaction vector and nuclear amplitude of a cell of Fe3+ atoms (B = 0) for H, computed here:
// F_M = p0 <j0>(s) sum m exp(-2 pi i H.r) (moments along the cell axes of an orthogonal cell, so also
// Cartesian), M = F_M - (F_M.q) q with q the unit scattering vector, N = sum b exp(-2 pi i H.r).
struct Amplitudes
{
    cd N;
    Eigen::Vector3cd M;
};

Amplitudes amplitudes(const std::vector<AtomInfo>& atoms, const std::vector<Eigen::Vector3cd>& moments,
                      const Eigen::Vector3d& abc, const Eigen::Vector3d& H)
{
    const Eigen::Vector3d q(H.x() / abc.x(), H.y() / abc.y(), H.z() / abc.z());
    const double s = q.norm() / 2;
    Amplitudes out{cd(0, 0), Eigen::Vector3cd::Zero()};
    Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
    for (size_t j = 0; j < atoms.size(); ++j) {
        const double arg = -2 * pi * H.dot(atoms[j].position);
        const cd phase(std::cos(arg), std::sin(arg));
        out.N += atoms[j].scatteringLengthRe * phase;
        F += p0 * j0(atoms[j], s) * phase * moments[j];
    }
    const Eigen::Vector3d u = q.normalized();
    const cd along = u.x() * F.x() + u.y() * F.y() + u.z() * F.z();
    out.M = F - along * u.cast<cd>();
    return out;
}

// An orthogonal cell of Fe3+ atoms with the given moments (cell-axis components, Bohr magnetons).
std::unique_ptr<MagMode> magneticCell(const Eigen::Vector3d& abc, const std::vector<AtomInfo>& atoms,
                                      const std::vector<Eigen::Vector3cd>& moments)
{
    auto phase = makePhase(abc.x(), abc.y(), abc.z());
    for (size_t j = 0; j < atoms.size(); ++j)
        addMagneticAtom(*phase, atoms[j], moments[j]);
    return phase;
}

// Unit Cartesian field direction of a vertical axis given in index coordinates of an orthogonal cell.
Eigen::Vector3d fieldOf(const Eigen::Vector3d& v, const Eigen::Vector3d& abc)
{
    return Eigen::Vector3d(v.x() / abc.x(), v.y() / abc.y(), v.z() / abc.z()).normalized();
}

// The P4_1 helix: Fe3+ at x, y, z and its images under the screw 4_1 (-y, x, z + 1/4), 2_1 and 4_1^3,
// the moment (m, 0, 0) of the first turned with each image: along a, b, -a, -b. For (0 0 1) the nuclear
// amplitude vanishes by the screw and M = 2 p0 <j0> m (1, -i, 0) (4 m (1, -i, 0) / 2 for m = 2).
struct Helix
{
    Eigen::Vector3d abc{5.2, 5.2, 7.3};
    std::vector<AtomInfo> atoms;
    std::vector<Eigen::Vector3cd> moments;
    std::unique_ptr<MagMode> phase;
    explicit Helix(int handedness)
    {
        const double x = 0.11, y = 0.23, z = 0.05, m = 2.0;
        const Eigen::Vector3d r[4] = {{x, y, z}, {-y, x, z + 0.25}, {-x, -y, z + 0.5}, {y, -x, z + 0.75}};
        const Eigen::Vector3cd mm[4] = {
            {m, 0, 0}, {0, handedness * m, 0}, {-m, 0, 0}, {0, -handedness * m, 0}};
        for (int j = 0; j < 4; ++j) {
            atoms.push_back(elementAtom("MFE3", r[j], 1.0, 0.0));
            moments.push_back(mm[j]);
        }
        phase = magneticCell(abc, atoms, moments);
    }
};
} // namespace

TEST(HklFlipping, ChiralTermOfAHelixInTiltedGeometry)
{
    // Vertical axis at cos(alpha) = 0.634 to Q = (0 0 1): a spin state along the field sees the helix's
    // chiral term i P.(M* x M), which is |M|^2 cos(alpha) with the sign of the handedness, so with N = 0
    // and a fully polarised beam R = (1 + 0.634) / (1 - 0.634) (or its inverse).
    const double cosA = 0.634, sinA = std::sqrt(1 - cosA * cosA);
    const Eigen::Vector3d H(0, 0, 1);
    double ratios[2] = {0, 0};
    for (const int hand : {1, -1}) {
        Helix helix(hand);
        const Eigen::Vector3d vertical(sinA * helix.abc.x(), 0, cosA * helix.abc.z()); // index coordinates
        const Eigen::Vector3d z = fieldOf(vertical, helix.abc);
        ASSERT_NEAR(z.z(), cosA, 1e-12);
        const Amplitudes A = amplitudes(helix.atoms, helix.moments, helix.abc, H);
        EXPECT_NEAR(std::abs(A.N), 0, 1e-12);
        EXPECT_NEAR(std::abs(A.M.y() + cd(0, hand) * A.M.x()), 0, 1e-12); // M along (1, -i, 0) or (1, i, 0)
        for (const double P : {1.0, 0.93}) {
            hkl r(0, 0, 0, {}, 2, Eigen::Vector3d(0, 0, 1), 0);
            const double R = flipping({helix.phase.get()}, H, P, 0, 0, vertical, &r);
            const BM up = blumeMaleev(A.N, A.M, P * z), down = blumeMaleev(A.N, A.M, -P * z);
            EXPECT_NEAR(r.intensityPlus, up.I, 1e-12 * up.I) << hand << " " << P;
            EXPECT_NEAR(r.intensityMinus, down.I, 1e-12 * up.I) << hand << " " << P;
            EXPECT_NEAR(R, up.I / down.I, 1e-10) << hand << " " << P;
            const double closed = (1 + P * cosA) / (1 - P * cosA);
            EXPECT_NEAR(std::fabs(std::log(R)), std::log(closed), 1e-10) << hand << " " << P;
            if (P == 1.0) ratios[hand > 0 ? 0 : 1] = R;
        }
    }
    EXPECT_NEAR(std::max(ratios[0], ratios[1]), 1.634 / 0.366, 1e-9); // 4.4645
    EXPECT_NEAR(ratios[0] * ratios[1], 1.0, 1e-10);                   // the mirror image swaps the states
}

TEST(HklFlipping, InterferenceAndChiralTermsInTiltedGeometry)
{
    // Three Fe3+ atoms with non-collinear moments and a non-magnetic atom in an orthorhombic cell, H and the
    // field in general directions (the field far from normal to Q): the nuclear-magnetic interference and
    // the chiral term both enter, and the intensities of the two states must be the Blume-Maleev ones, with
    // the half-wavelength neutrons (2H at the same angle) added with their share.
    const Eigen::Vector3d abc(4.7, 5.9, 6.8);
    std::vector<AtomInfo> atoms = {elementAtom("MFE3", Eigen::Vector3d(0.08, 0.17, 0.31), 1.0, 0.0),
                                   elementAtom("MFE3", Eigen::Vector3d(0.61, 0.42, 0.13), 1.0, 0.0),
                                   elementAtom("MFE3", Eigen::Vector3d(0.37, 0.83, 0.72), 1.0, 0.0)};
    std::vector<Eigen::Vector3cd> moments = {{1.5, 0.4, -0.8}, {-0.6, 1.9, 0.7}, {0.9, -0.3, 1.6}};
    auto phase = magneticCell(abc, atoms, moments);
    AtomInfo o = elementAtom("O", Eigen::Vector3d(0.52, 0.06, 0.44), 1.0, 0.0);
    addCellAtom(*phase, o);
    atoms.push_back(o);
    moments.emplace_back(0, 0, 0);
    const Eigen::Vector3d H(1, 2, 1), vertical(0.3, 1.0, 2.2);
    const Eigen::Vector3d z = fieldOf(vertical, abc);
    const Eigen::Vector3d q = Eigen::Vector3d(H.x() / abc.x(), H.y() / abc.y(), H.z() / abc.z()).normalized();
    ASSERT_GT(std::fabs(q.dot(z)), 0.5); // tilted: the field is far from normal to Q

    const Amplitudes A = amplitudes(atoms, moments, abc, H), A2 = amplitudes(atoms, moments, abc, 2 * H);
    const cd i(0, 1);
    const double chiral = (i * z.cast<cd>().dot(A.M.conjugate().cross(A.M).conjugate())).real();
    const double interference = 2 * (std::conj(A.N) * z.cast<cd>().dot(A.M.conjugate())).real();
    EXPECT_GT(std::fabs(chiral), 0.01 * A.M.squaredNorm()); // both terms matter here
    EXPECT_GT(std::fabs(interference), 0.01 * A.M.squaredNorm());

    for (const double fraction : {0.0, 0.05}) {
        for (const double P : {1.0, 0.93}) {
            hkl r(0, 0, 0, {}, 2, Eigen::Vector3d(0, 0, 1), 0);
            const double R = flipping({phase.get()}, H, P, 0, fraction, vertical, &r);
            double up = blumeMaleev(A.N, A.M, P * z).I, down = blumeMaleev(A.N, A.M, -P * z).I;
            if (fraction > 0) {
                up += fraction * blumeMaleev(A2.N, A2.M, P * z).I;
                down += fraction * blumeMaleev(A2.N, A2.M, -P * z).I;
            }
            EXPECT_NEAR(r.intensityPlus, up, 1e-11 * up) << P << " " << fraction;
            EXPECT_NEAR(r.intensityMinus, down, 1e-11 * up) << P << " " << fraction;
            EXPECT_NEAR(R, up / down, 1e-10 * R) << P << " " << fraction;
        }
    }
}

TEST(HklFlipping, ExtinctionOfTheChiralStates)
{
    // Each beam state is corrected at its own Blume-Maleev intensity I(+-P z), the part |M|^2 cos^2 alpha
    // at its own intensity (the model of the collinear cases above, with the chiral term now in the states).
    const double cosA = 0.634, sinA = std::sqrt(1 - cosA * cosA), x = 6.0, P = 0.93, lambda = 1.2;
    Helix helix(1);
    const Eigen::Vector3d H(0, 0, 1);
    const Eigen::Vector3d vertical(sinA * helix.abc.x(), 0, cosA * helix.abc.z());
    const Eigen::Vector3d z = fieldOf(vertical, helix.abc);
    const Amplitudes A = amplitudes(helix.atoms, helix.moments, helix.abc, H);
    const double theta = std::asin(lambda / (2 * helix.abc.z())) * 180 / pi;
    const double M2 = A.M.squaredNorm(), Mc = M2 * cosA * cosA;
    const double up = blumeMaleev(A.N, A.M, z).I, down = blumeMaleev(A.N, A.M, -z).I;
    const double yp = shelx(x, blumeMaleev(A.N, A.M, P * z).I, lambda, theta);
    const double ym = shelx(x, blumeMaleev(A.N, A.M, -P * z).I, lambda, theta);
    const double yc = shelx(x, Mc, lambda, theta);
    const double Ip = 0.5 * (1 + P) * yp * (up - Mc) + 0.5 * (1 - P) * ym * (down - Mc) + yc * Mc;
    const double Im = 0.5 * (1 - P) * yp * (up - Mc) + 0.5 * (1 + P) * ym * (down - Mc) + yc * Mc;
    EXPECT_LT(yp, 0.95); // the correction matters
    hkl r(0, 0, 0, {}, 2, Eigen::Vector3d(0, 0, 1), 0);
    const double R = flipping({helix.phase.get()}, H, P, x, 0, vertical, &r);
    EXPECT_NEAR(r.intensityPlus, Ip, 1e-10 * Ip);
    EXPECT_NEAR(r.intensityMinus, Im, 1e-10 * Ip);
    EXPECT_NEAR(R, Ip / Im, 1e-10 * R);
}
