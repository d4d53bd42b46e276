#include "hkl_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <map>

using namespace hkltest;

namespace {

struct RefReflection
{
    Eigen::Vector3d h;
    cd neutron, xray;
};

struct RefStructure
{
    std::string name;
    QString group;
    double cell[6];
    std::vector<AtomInfo> sites;
    std::vector<AtomInfo> atoms;
    std::vector<RefReflection> reflections;
};

// Structure factors computed with cctbx by generators/data/make_hkl_reference.py.
std::vector<RefStructure> readReference()
{
    std::vector<RefStructure> out;
    QFile file(QStringLiteral(QUORVEX_TEST_DATA "/hkl_structure_factors.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith(QLatin1Char('#'))) continue;
        if (f[0] == QLatin1String("structure") && f.size() == 8) {
            RefStructure s;
            s.name = f[1].toStdString();
            for (int i = 0; i < 6; ++i)
                s.cell[i] = f[2 + i].toDouble();
            out.push_back(s);
        } else if (f[0] == QLatin1String("group") && f.size() == 2 && !out.empty()) {
            out.back().group = f[1];
        } else if ((f[0] == QLatin1String("atom") || f[0] == QLatin1String("site")) && f.size() == 15 &&
                   !out.empty()) {
            const Eigen::Vector3d x(f[3].toDouble(), f[4].toDouble(), f[5].toDouble());
            AtomInfo atom = elementAtom(f[2].toUpper().toStdString(), x, f[6].toDouble(), f[7].toDouble());
            atom.anomalousDispersion.edit().resize(0); // the reference has no dispersion
            const double b11 = f[8].toDouble(), b22 = f[9].toDouble(), b33 = f[10].toDouble();
            const double b12 = f[11].toDouble(), b13 = f[12].toDouble(), b23 = f[13].toDouble();
            atom.Baniso.edit() << b11, b12, b13, b12, b22, b23, b13, b23, b33;
            atom.aniso = f[14].toInt() == 1;
            (f[0] == QLatin1String("atom") ? out.back().atoms : out.back().sites).push_back(atom);
        } else if (f[0] == QLatin1String("refl") && f.size() == 8 && !out.empty()) {
            RefReflection r;
            r.h = Eigen::Vector3d(f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
            r.neutron = cd(f[4].toDouble(), f[5].toDouble());
            r.xray = cd(f[6].toDouble(), f[7].toDouble());
            out.back().reflections.push_back(r);
        }
    }
    return out;
}

} // namespace

TEST(HklNuclear, StructureFactorsOfRealStructuresMatchCctbx)
{
    const std::vector<RefStructure> ref = readReference();
    ASSERT_EQ(ref.size(), 6u);
    for (const RefStructure& s : ref) {
        auto phase = makePhase(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        for (const AtomInfo& atom : s.atoms)
            addCellAtom(*phase, atom);
        ASSERT_GT(s.reflections.size(), 10u) << s.name;
        for (const RefReflection& rr : s.reflections) {
            for (const bool xray : {false, true}) {
                hkl r = reflection(phase.get(), rr.h, Eigen::Vector3d(0, 0, 1), 0.7, 1);
                if (xray) r.radiation = QStringLiteral("xray");
                r.calcFn();
                ASSERT_EQ(r.FNRaw.size(), 1u);
                const cd F = r.FNRaw[0][0];
                const cd expected = xray ? rr.xray : rr.neutron;
                const double tol = xray ? 2e-3 * std::max(1.0, std::abs(expected)) : 2e-5;
                EXPECT_NEAR(F.real(), expected.real(), tol)
                    << s.name << " " << rr.h.transpose() << " xray " << xray;
                EXPECT_NEAR(F.imag(), expected.imag(), tol)
                    << s.name << " " << rr.h.transpose() << " xray " << xray;
                // Intensity of one phase and twin without extinction is |F|^2 times the scale.
                EXPECT_NEAR(r.nuclearIntensity, std::norm(F), 1e-9 * std::max(1.0, std::norm(F)));
            }
        }
    }
}

TEST(HklNuclear, ExtinctionModels)
{
    using hklformula::extinction;
    const Eigen::Vector3d h(1, 2, 1);
    struct Case
    {
        std::vector<double> p;
        double F2, lambda, theta, V, Tbar;
        bool xray;
        double y;
    };
    const Case cases[] = {
        {{0.1}, 100, 1.0, 30, 0, 0, false, 0.9942760209940014},
        {{0.2}, 100, 1.2, 25, 0, 0, true, 0.9999774433252687},
        {{0.2, 0.1, 0.3, 0.05, 0.02, 0.01}, 100, 1.2, 25, 0, 0, false, 0.8227171044156718},
        {{1.5, 0.3, 1}, 50, 1.0, 20, 100, 0.5, false, 0.3524426811268948},
        {{1.5, 0.3, 1}, 50, 1.0, 50, 100, 0.5, false, 0.4118260026422808}, // 2 theta beyond 90
        {{0.1}, 0, 1.0, 30, 0, 0, false, 1.0},                             // no intensity, no extinction
        {{0.0}, 100, 1.0, 30, 0, 0, false, 1.0},
        {{0, 0, 0, 0, 0, 0}, 100, 1.0, 30, 0, 0, false, 1.0},
        {{0.1, 0.2}, 100, 1.0, 30, 0, 0, false, 1.0}, // no model of length 2
        {{0.1}, 100, 1.0, 0, 0, 0, false, 1.0},       // forward direction
        {{0, 0.3, 1}, 50, 1.0, 20, 100, 0.5, false, 1.0},
    };
    for (const Case& c : cases) {
        const Eigen::VectorXd p =
            Eigen::Map<const Eigen::VectorXd>(c.p.data(), static_cast<Eigen::Index>(c.p.size()));
        EXPECT_NEAR(extinction(p, h, c.F2, c.lambda, c.theta, c.V, c.Tbar, c.xray), c.y, 1e-12)
            << p.transpose() << " F2 " << c.F2 << " theta " << c.theta;
    }
}

namespace {
constexpr double kPiBC = 3.141592653589793;

// Becker & Coppens, Acta Cryst. A30, 129 (1974), type I spherical crystal: y = (1 + k x + A x²/(1 + B x))^-1/2
// with k = 2 and A, B of the Lorentzian or k = 2.12 and A, B of the Gaussian mosaic; x = (2/3) Q α T̄ with the
// particle term a0 = 1.5 r sin2θ/λ (r in µm, hence the 1000) joined to the mosaic parameter g.
// `fitted`, when given, says whether the fit holds there: the Gaussian's negative B (2θ below about 37°)
// beyond x = 10 is not the fit's range (see BeckerCoppensGaussianAtLowAngleFollowsTheTransferIntegral).
double beckerCoppens(double r, double g, bool lorentzian, double F2, double lambda, double thetaDeg, double V,
                     double Tbar, bool* fitted = nullptr, double* xOut = nullptr)
{
    const double tt = 2.0 * thetaDeg * kPiBC / 180.0, c = std::cos(tt);
    const double Q = lambda * lambda * lambda * F2 / (V * V * std::sin(tt));
    const double a0 = 1.5 * r * std::sin(tt) / lambda;
    double alpha, A, B, k;
    if (lorentzian) {
        alpha = a0 / (1.0 + a0 / (15.0 * g));
        A = 0.025 + 0.285 * c;
        B = c > 0 ? 0.15 - 0.2 * (0.75 - c) * (0.75 - c) : -0.45 * c;
        k = 2.0;
    } else {
        alpha = a0 / std::sqrt(1.0 + a0 * a0 / (200.0 * g * g));
        A = 0.58 + 0.48 * c + 0.24 * c * c;
        B = 0.02 - 0.025 * c;
        k = 2.12;
    }
    const double x = (2.0 / 3.0) * Q * alpha * Tbar * 1000.0;
    if (fitted) *fitted = lorentzian || B >= 0 || x <= 10.0;
    if (xOut) *xOut = x;
    return 1.0 / std::sqrt(1.0 + k * x + A * x * x / (1.0 + B * x));
}

// ∫ f over the line by x = tan t, midpoint rule.
double overTheLine(const std::function<double(double)>& f, double c)
{
    const int n = 200000;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = -kPiBC / 2 + (i + 0.5) * kPiBC / n, ct = std::cos(t);
        s += f(c * std::tan(t)) * c / (ct * ct);
    }
    return s * kPiBC / n;
}
} // namespace

// Becker-Coppens against the paper's formula over angles on both sides of 2θ = 90°, x from the weak to the
// strong limit, both distributions, particle- and mosaic-dominated.
TEST(HklNuclear, BeckerCoppensEqualsThePaper)
{
    using hklformula::extinction;
    const Eigen::Vector3d h(1, 2, 1);
    for (double theta : {5.0, 15.0, 30.0, 44.9, 45.1, 60.0, 75.0, 85.0})
        for (double F2 : {0.2, 5.0, 50.0})
            for (double r : {0.05, 0.5, 1.5, 20.0})
                for (double g : {0.01, 0.3, 5.0})
                    for (bool lorentzian : {true, false}) {
                        Eigen::VectorXd p(3);
                        p << r, g, lorentzian ? 1.0 : -1.0;
                        bool fitted = true;
                        const double ref = beckerCoppens(r, g, lorentzian, F2, 1.2, theta, 100.0, 0.5, &fitted);
                        if (!fitted) continue;
                        EXPECT_NEAR(extinction(p, h, F2, 1.2, theta, 100.0, 0.5, false), ref, 1e-13)
                            << theta << " " << F2 << " " << r << " " << g << " " << lorentzian;
                    }
}

// In the weak limit 1 − y is Q T̄ ∫W²(Δ) dΔ whatever the mosaic's shape (first order of the transfer
// equations): the paper's two distributions of one g, W_G = √2 g exp(−2π g² Δ²) and W_L = 2g/(1 + (2π g Δ)²),
// have the same ∫W² and so the same weak extinction. The paper's 2.12 holds them within 0.1 %; 2 left the
// Gaussian 5.7 % short.
TEST(HklNuclear, BeckerCoppensWeakLimitDependsOnlyOnTheMosaicIntegral)
{
    using hklformula::extinction;
    const Eigen::Vector3d h(1, 0, 0);
    for (double g : {0.05, 0.3, 2.0}) {
        const double c = 1.0 / g;
        const double gauss1 = overTheLine([&](double d) { return std::sqrt(2.0) * g * std::exp(-2 * kPiBC * g * g * d * d); }, c);
        const double lor1 = overTheLine([&](double d) { return 2 * g / (1 + std::pow(2 * kPiBC * g * d, 2)); }, c);
        const double gauss2 = overTheLine([&](double d) { return std::pow(std::sqrt(2.0) * g * std::exp(-2 * kPiBC * g * g * d * d), 2); }, c);
        const double lor2 = overTheLine([&](double d) { return std::pow(2 * g / (1 + std::pow(2 * kPiBC * g * d, 2)), 2); }, c);
        ASSERT_NEAR(gauss1, 1.0, 1e-6);
        ASSERT_NEAR(lor1, 1.0, 1e-6);
        for (double theta : {15.0, 30.0, 60.0, 75.0}) {
            // A radius far above any mosaic block: secondary extinction only; F² small: x of order 1e-6.
            Eigen::VectorXd G(3), L(3);
            G << 1e5, g, -1.0;
            L << 1e5, g, 1.0;
            const double yG = extinction(G, h, 1e-4, 1.0, theta, 100.0, 0.5, false);
            const double yL = extinction(L, h, 1e-4, 1.0, theta, 100.0, 0.5, false);
            ASSERT_GT(1.0 - yL, 1e-8);
            EXPECT_NEAR((1.0 - yG) / (1.0 - yL), gauss2 / lor2, 1e-3 * gauss2 / lor2) << g << " " << theta;
        }
    }
}

// At low 2θ the Gaussian fit's B = 0.02 − 0.025 cos 2θ is negative, and the fit falls below the transfer
// equations beyond x ≈ 10 and is NaN once 1 + Bx < 0. Near 2θ = 0 incident and diffracted beams share each
// chord L of the sphere, where the transfer equations give the flux (1 − e^(−2σL))/2 with σ = Q W(Δ): the
// extinction is the mean over the sphere's cross-section and the Gaussian mosaic, summed here directly, with
// its weak limit 1 − y = 1.06 x, the fit's. The correction stays a number in (0, 1] that falls with x.
TEST(HklNuclear, BeckerCoppensGaussianAtLowAngleFollowsTheTransferIntegral)
{
    using hklformula::extinction;
    // 1 − y for 1 − y → s in the weak limit: sphere of radius 1 (T̄ = 3/2), W(u) = √2 exp(−2πu²).
    auto transfer = [](double s) {
        const double Q = s / 1.5;
        const int nu = 800, nr = 800;
        double y = 0.0;
        for (int i = 0; i < nu; ++i) {
            const double u = (i + 0.5) * 3.0 / nu, W = std::sqrt(2.0) * std::exp(-2 * kPiBC * u * u);
            const double sigma = Q * W;
            double sphere = 0.0; // (1/V) ∫ 2πρ (1 − e^(−2σL))/(2σ) dρ with ρ = sin φ, L = 2 cos φ
            for (int j = 0; j < nr; ++j) {
                const double phi = (j + 0.5) * (kPiBC / 2) / nr, L = 2 * std::cos(phi);
                sphere += 2 * kPiBC * std::sin(phi) * std::cos(phi) * (-std::expm1(-2 * sigma * L)) / (2 * sigma);
            }
            y += W * sphere * (kPiBC / 2) / nr / (4 * kPiBC / 3);
        }
        return 2 * y * 3.0 / nu;
    };
    const Eigen::Vector3d h(1, 0, 0);
    Eigen::VectorXd G(3);
    G << 1e5, 0.3, -1.0;
    for (double theta : {0.5, 5.0, 15.0}) {
        double previous = 1.0;
        for (double F2 : {1e-6, 1e-3, 0.1, 0.3, 1.0, 3.0, 10.0, 100.0, 1e3, 1e5}) {
            double x = 0;
            beckerCoppens(1e5, 0.3, false, F2, 1.0, theta, 100.0, 0.5, nullptr, &x);
            const double y = extinction(G, h, F2, 1.0, theta, 100.0, 0.5, false);
            ASSERT_TRUE(std::isfinite(y)) << theta << " x " << x;
            EXPECT_GT(y, 0.0) << theta << " x " << x;
            EXPECT_LE(y, previous) << theta << " x " << x;
            previous = y;
            if (theta == 0.5 && x > 10) {
                EXPECT_NEAR(y / transfer(1.06 * x), 1.0, 0.03) << " x " << x;
            }
        }
        EXPECT_GT(previous, 0.0);
    }
}

TEST(HklNuclear, TwinsFractionsAndSwitches)
{
    // One Fe atom off the origin so that F depends on the twin-rotated indices.
    auto phase = makePhase(4, 4, 4);
    addCellAtom(*phase, elementAtom("FE", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.0));
    const double b = ElementTables::_table.at("FE").scatteringLength.real();
    auto Fof = [b](const Eigen::Vector3d& h) {
        const double arg = -2 * 3.141592653589793 * h.dot(Eigen::Vector3d(0.1, 0.2, 0.3));
        return b * cd(std::cos(arg), std::sin(arg));
    };
    Eigen::Matrix3d R;
    R << 0, -1, 0, 1, 0, 0, 0, 0, 1; // fourfold about c
    phase->twins.push_back(Domain(R, Eigen::Vector3d::Zero()));
    phase->twins[0].population = 0.75;
    phase->twins[1].population = 0.25;
    const Eigen::Vector3d H(1, 2, 0);

    hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 1.0, 1);
    r.calcFn();
    ASSERT_EQ(r.FNRaw[0].size(), 2u);
    EXPECT_NEAR(std::abs(r.FNRaw[0][0] - Fof(H)), 0, 1e-12);
    EXPECT_NEAR(std::abs(r.FNRaw[0][1] - Fof(R * H)), 0, 1e-12);
    EXPECT_NEAR(r.nuclearIntensity, 0.75 * std::norm(Fof(H)) + 0.25 * std::norm(Fof(R * H)), 1e-12);
    // Signed sum: amplitudes weighted by the square roots of the populations.
    EXPECT_NEAR(std::abs(r.calcSignedFn() - (std::sqrt(0.75) * Fof(H) + std::sqrt(0.25) * Fof(R * H))), 0,
                1e-12);

    // First twin only: twin 0 with weight 1 even at population 0; the other twin is zero.
    phase->twins[0].population = 0.0;
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, true, true);
    r.calcFn();
    EXPECT_NEAR(r.nuclearIntensity, std::norm(Fof(H)), 1e-12);
    EXPECT_EQ(r.FNRaw[0][1], cd(0, 0));

    // A twin that makes the indices non-integral gives zero but keeps its entry.
    Eigen::Matrix3d half = Eigen::Matrix3d::Identity() * 0.5;
    phase->twins[1].R = half;
    phase->twins[0].population = 0.5;
    phase->twins[1].population = 0.5;
    r.setdata(Eigen::VectorXd(), 1.0, 4.0, false, false, true);
    r.calcFn();
    EXPECT_EQ(r.FNRaw[0][1], cd(0, 0));
    EXPECT_NEAR(std::abs(r.FN[0][0] - 2.0 * Fof(H)), 0, 1e-12); // sqrt(scale)
    EXPECT_NEAR(r.nuclearIntensity, 0.5 * 4.0 * std::norm(Fof(H)), 1e-12);

    // Volume fraction zero: zero entries, nothing added.
    phase->volumeFraction = 0.0;
    r.calcFn();
    EXPECT_EQ(r.FN[0].size(), 2u);
    EXPECT_EQ(r.FN[0][0], cd(0, 0));
    EXPECT_EQ(r.nuclearIntensity, 0.0);
    // A fraction far below 1e-6 (a refinement's difference step from 0) scatters in proportion.
    phase->volumeFraction = 1e-8;
    r.calcFn();
    EXPECT_NEAR(r.nuclearIntensity, 1e-8 * 0.5 * 4.0 * std::norm(Fof(H)), 1e-20);

    // Unknown radiation: no scattering at all.
    phase->volumeFraction = 1.0;
    r.radiation = QStringLiteral("electron");
    r.calcFn();
    EXPECT_EQ(r.FNRaw[0][0], cd(0, 0));
}

TEST(HklNuclear, AbsorptionXrayDispersionAndSchwinger)
{
    auto phase = makePhase(5, 5, 5);
    AtomInfo fe = elementAtom("FE", Eigen::Vector3d::Zero(), 1.0, 0.0);
    addCellAtom(*phase, fe);
    phase->linearAbsorption = 7.5; // barn per cell
    hkl r = reflection(phase.get(), Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    r.Tbar = 0.4;
    r.applyAbsorption = true;
    r.calcFn();
    const double mu = 7.5 / 125.0 / 10.0;
    EXPECT_NEAR(r.mu, mu, 1e-15);
    EXPECT_NEAR(r.nuclearIntensity, std::norm(r.FNRaw[0][0]) * std::exp(-mu * 0.4), 1e-12);
    EXPECT_TRUE(r.makeAbsOutput().contains(QStringLiteral("Tbar = 0.400")));

    // Dispersion pair chosen by the wavelength: Cu (2) at 1.5406, Mo (3) at 0.7107, Cr (0) at 2.29.
    const Eigen::VectorXcd disp = fe.anomalousDispersion;
    ASSERT_EQ(disp.size(), 5);
    const struct
    {
        double lambda;
        int pair;
    } choices[] = {{1.5406, 2}, {0.7107, 3}, {2.29, 0}, {0.56, 4}, {1.94, 1}};
    for (const auto& ch : choices) {
        r.radiation = QStringLiteral("xray");
        r.wavelength = ch.lambda;
        r.setCell(0);
        const double s = std::sin(r.theta * 3.141592653589793 / 180) / ch.lambda;
        double f0 = fe.xrayCoefficients[8];
        for (int j = 0; j < 4; ++j)
            f0 += fe.xrayCoefficients[j] * std::exp(-fe.xrayCoefficients[j + 4] * s * s);
        const cd f = r.calcxrayff(0, 0);
        EXPECT_NEAR(f.real(), f0 + disp[ch.pair].real(), 1e-12) << ch.lambda;
        EXPECT_NEAR(f.imag(), disp[ch.pair].imag(), 1e-12) << ch.lambda;
        r.radiation = QStringLiteral("neutron");
        EXPECT_EQ(r.calcxrayff(0, 0), cd(f0, 0));
    }

    // Schwinger: i * (-1.4699e-4 / tan theta) * (Z - f), with Z the electron count f0(0).
    r.radiation = QStringLiteral("neutron");
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    r.calcFe();
    r.setCell(0);
    const cd f = r.calcxrayff(0, 0);
    const double Z = fe.xrayCoefficients->head<4>().sum() + fe.xrayCoefficients[8];
    EXPECT_NEAR(Z, 26.0, 0.05);
    const cd expected = cd(0, -1.4699e-4 / std::tan(r.theta * 3.141592653589793 / 180)) * (Z - f);
    EXPECT_NEAR(std::abs(r.FERaw[0][0] - expected), 0, 1e-15);
    EXPECT_NEAR(r.schwingerSumF, std::abs(expected), 1e-15);
    // At a Bragg angle of 90 degrees the Schwinger amplitude vanishes.
    hkl back = reflection(phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 10.0, 1);
    back.calcFe();
    EXPECT_NEAR(std::abs(back.FERaw[0][0]), 0, 1e-12);
}

TEST(HklNuclear, CellsGeneratedFromTheSpaceGroupMatchCctbx)
{
    // The same structures from their asymmetric units through the phase's own cell generation; the
    // anisotropic atoms on general positions need the generating rotation of each cell atom.
    const std::vector<RefStructure> ref = readReference();
    ASSERT_EQ(ref.size(), 6u);
    for (const RefStructure& s : ref) {
        SCOPED_TRACE(s.name);
        SpaceGroupSymbols symbols;
        ASSERT_FALSE(symbols.getGenerators(s.group).isEmpty());
        auto phase = makePhase(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        phase->spaceGroup = s.group;
        phase->operators.assign(symbols.operators.begin(), symbols.operators.end());
        phase->setCenteringLabel();
        for (const AtomInfo& site : s.sites)
            phase->sites.push_back(new AtomInfo(site));
        phase->rebuildCell = true;
        phase->gencell();
        ASSERT_EQ(phase->cellAtoms.size(), s.atoms.size());
        for (const RefReflection& rr : s.reflections) {
            hkl r = reflection(phase.get(), rr.h, Eigen::Vector3d(0, 0, 1), 0.7, 1);
            r.calcFn();
            EXPECT_NEAR(std::abs(r.FNRaw[0][0] - rr.neutron), 0, 2e-5) << rr.h.transpose();
            r.radiation = QStringLiteral("xray");
            r.calcFn();
            EXPECT_NEAR(std::abs(r.FNRaw[0][0] - rr.xray), 0, 2e-3 * std::max(1.0, std::abs(rr.xray)))
                << rr.h.transpose();
        }
    }
}
