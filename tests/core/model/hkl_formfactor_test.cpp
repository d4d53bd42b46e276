#include "hkl_test_helpers.h"
#include "symmetry/symmetry_operator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hkltest;

namespace {
constexpr double pi = 3.141592653589793;
constexpr double bohr = 0.529177249;

struct Site
{
    std::unique_ptr<MagMode> phase = makePhase(4, 4, 4);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    hkl r = reflection(phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    Site() { r.setCell(0); }
    cd ff(const Eigen::Vector3d& q, const QString& model)
    {
        const double s = r.indexToCartesian(q).norm() / 2;
        return hklformula::magneticFormFactor(atom, q, s, r.aStarCart, r.bStarCart, r.cStarCart, model);
    }
};

double J(const Eigen::Matrix<double, 1, 7>& c, double s)
{
    return c[0] * std::exp(-c[1] * s * s) + c[2] * std::exp(-c[3] * s * s) + c[4] * std::exp(-c[5] * s * s) +
           c[6];
}

// Normalised Slater radial integral zeta^(n+3)/(n+2)! Int r^(n+2) exp(-zeta r) j0(x r) dr by Simpson's rule.
double numericSlater(double x, double zeta, int n)
{
    const int steps = 20000;
    const double rmax = 60.0 / zeta, h = rmax / steps;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double r = i * h;
        const double j0 = (x * r < 1e-8) ? 1.0 : std::sin(x * r) / (x * r);
        const double v = std::pow(r, n + 2) * std::exp(-zeta * r) * j0;
        sum += v * ((i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2));
    }
    return sum * h / 3 * std::pow(zeta, n + 3) / std::tgamma(n + 3.0);
}
} // namespace

TEST(HklFormFactor, SphericalAndRadialSumModels)
{
    Site t;
    const auto& c = t.atom.j0Coefficients;
    EXPECT_NEAR(t.ff(Eigen::Vector3d::Zero(), "spherical j0").real(), c[0] + c[2] + c[4] + c[6], 1e-12);
    const Eigen::Vector3d q(1, 1, 0);
    const double s = t.r.indexToCartesian(q).norm() / 2;
    EXPECT_EQ(t.ff(q, "spherical j0"), cd(J(c, s), 0));
    EXPECT_EQ(t.ff(q, "sum of radial integrals"), t.ff(q, "spherical j0")); // no weights
    t.atom.multipoles.edit().radialWeights = Eigen::Vector3d(0.4, 0, -0.1);
    EXPECT_NEAR(t.ff(q, "sum of radial integrals").real(),
                J(c, s) + 0.4 * s * s * J(t.atom.j2Coefficients, s) -
                    0.1 * s * s * J(t.atom.j6Coefficients, s),
                1e-14);
    EXPECT_EQ(t.ff(q, "no such model"), cd(0, 0));

    // Through the reflection: the form factor of a magnetic-cell copy at the reflection's own s.
    addMagneticAtom(*t.phase, t.atom, Eigen::Vector3cd(0, 0, 1));
    const cd f = t.r.calcmagff(0, 0, 0, Eigen::Vector3d(1, 0, 0), "spherical j0");
    EXPECT_NEAR(f.real(), J(c, std::sin(t.r.theta * pi / 180) / t.r.wavelength), 1e-14);
    EXPECT_EQ(t.r.calcmagff(0, 3, 0, Eigen::Vector3d(1, 0, 0), "spherical j0"), cd(0, 0)); // no such domain
}

TEST(HklFormFactor, MultipoleExpansion)
{
    Site t;
    Multipoles& mp = t.atom.multipoles.edit();
    mp.expansionType = QStringLiteral("multipole expansion");
    mp.displayMode = QStringLiteral("wsum");
    // Nothing above the thresholds: zero, also at Q = 0.
    EXPECT_EQ(t.ff(Eigen::Vector3d(1, 0, 0), mp.expansionType), cd(0, 0));
    EXPECT_EQ(t.ff(Eigen::Vector3d::Zero(), mp.expansionType), cd(0, 0));
    EXPECT_EQ(mp.displayMode, QStringLiteral("amplitude"));

    // A monopole: real, isotropic, normalised to its population at Q = 0, radial part a Slater integral.
    mp.monopoles = Eigen::Vector2d(0.8, 0);
    mp.n[0] = 4;
    mp.Z[0] = 6.5;
    EXPECT_NEAR(t.ff(Eigen::Vector3d::Zero(), mp.expansionType).real(), 0.8, 1e-10);
    const cd fa = t.ff(Eigen::Vector3d(1, 2, 0), mp.expansionType);
    const cd fb = t.ff(Eigen::Vector3d(0, 1, 2), mp.expansionType);
    EXPECT_EQ(fa.imag(), 0.0);
    EXPECT_NEAR(std::abs(fa - fb), 0, 1e-12);
    const double x = 2 * pi * bohr * t.r.indexToCartesian(Eigen::Vector3d(1, 2, 0)).norm();
    EXPECT_NEAR(fa.real(), 0.8 * numericSlater(x, 6.5, 4), 1e-8);

    // Odd orders only in the imaginary part, even orders in the real part.
    mp.monopoles.setZero();
    mp.dipoles = Eigen::Vector3d(0, 1.0, 0);
    mp.n[2] = 4;
    mp.Z[2] = 6.5;
    const cd dip = t.ff(Eigen::Vector3d(0, 0, 1), mp.expansionType);
    EXPECT_EQ(dip.real(), 0.0);
    EXPECT_GT(std::fabs(dip.imag()), 1e-4);
    mp.dipoles.setZero();
    mp.quadrupoles = Multipoles::Vector5d::Zero();
    mp.quadrupoles[2] = 1.0;
    mp.n[3] = 4;
    mp.Z[3] = 6.5;
    const cd quad = t.ff(Eigen::Vector3d(0, 0, 1), mp.expansionType);
    EXPECT_EQ(quad.imag(), 0.0);
    EXPECT_GT(std::fabs(quad.real()), 1e-4);
}

TEST(HklFormFactor, QAngles)
{
    const struct
    {
        Eigen::Vector3d v;
        double theta, phi;
    } cases[] = {{{0, 0, 1}, 0, 0}, {{1, 0, 0}, pi / 2, 0}, {{0, 1, 0}, pi / 2, pi / 2}, {{0, 0, -2}, pi, 0}};
    for (const auto& c : cases) {
        const Eigen::Vector2d a = hkl::getQangles(c.v);
        EXPECT_NEAR(a[0], c.theta, 1e-15);
        EXPECT_NEAR(a[1], c.phi, 1e-15);
    }
}

TEST(HklFormFactor, OrbitalExpansionHoldsOneElectron)
{
    // One normalised orbital of a 3d shell: the density integrates to one electron, so f(0) = 1, and only the
    // even orders (l = 0, 2, 4) enter, so f is real.
    for (const char* radial : {"Slater-like", "tabulated <jn>"}) {
        Site t;
        Multipoles& mp = t.atom.multipoles.edit();
        mp.expansionType = QStringLiteral("orbital expansion");
        mp.orbitalType = QStringLiteral("3d");
        mp.radialType = QString::fromLatin1(radial);
        mp.orbitalN = Eigen::Vector2i(4, 0);
        mp.orbitalZ = Eigen::Vector2d(6.0, 0);
        mp.orbitalCoefficients = Multipoles::Vector7d::Zero();
        mp.orbitalCoefficients[1] = 1.0;
        // The tabulated radial integrals carry the table's own <j0>(0) (A + B + C + D, within 1e-3 of one).
        const auto& c = t.atom.j0Coefficients;
        const double norm = mp.radialType == QLatin1String("Slater-like") ? 1.0 : c[0] + c[2] + c[4] + c[6];
        EXPECT_NEAR(t.ff(Eigen::Vector3d::Zero(), mp.expansionType).real(), norm, 1e-9) << radial;
        const cd f = t.ff(Eigen::Vector3d(1, 1, 0), mp.expansionType);
        EXPECT_EQ(f.imag(), 0.0) << radial;
        EXPECT_TRUE(std::isfinite(f.real()));
        EXPECT_LT(std::fabs(f.real()), 1.0);
    }
}

TEST(HklFormFactor, AsphericalModelFollowsTheGeneratingOperation)
{
    // A site and its image under a fourfold axis along c; the image's form factor at q equals the site's at
    // R^T q even when the copy records no rotation of its own.
    auto phase = makePhase(4, 4, 4);
    Eigen::Matrix3d R;
    R << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    phase->operators = {Symmetry_operator(), Symmetry_operator(R, Eigen::Vector3d::Zero(), 1)};
    AtomInfo site = elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.0);
    Multipoles& mp = site.multipoles.edit();
    mp.expansionType = QStringLiteral("multipole expansion");
    mp.dipoles = Eigen::Vector3d(0, 0, 1.0); // m = +1
    mp.quadrupoles = Multipoles::Vector5d::Zero();
    mp.quadrupoles[0] = 0.7; // m = -2
    mp.n[2] = mp.n[3] = 4;
    mp.Z[2] = mp.Z[3] = 6.0;
    phase->sites.push_back(new AtomInfo(site));
    phase->magneticSites.push_back(0);
    phase->magneticCellAtoms.resize(1);
    phase->magneticCellAtoms[0].push_back(new AtomInfo(site));
    AtomInfo image = site;
    image.position = Eigen::Vector3d(0.8, 0.1, 0.3); // R (0.1 0.2 0.3) = (-0.2 0.1 0.3)
    phase->magneticCellAtoms[0].push_back(new AtomInfo(image));
    phase->sites[0]->magneticCellAtomEnd = 2;
    hkl r = reflection(phase.get(), Eigen::Vector3d(1, 2, 1), Eigen::Vector3d(0, 0, 1), 1.0);
    r.setCell(0);
    const Eigen::Vector3d q(1, 2, 1);
    const cd fImage = r.calcmagff(0, 0, 1, q, mp.expansionType);
    const cd fSite = r.calcmagff(0, 0, 0, R.transpose() * q, mp.expansionType);
    EXPECT_GT(std::abs(fImage), 1e-3);
    EXPECT_NEAR(std::abs(fImage - fSite), 0, 1e-12);
    EXPECT_GT(std::abs(fImage - r.calcmagff(0, 0, 0, q, mp.expansionType)), 1e-4); // the model is aspherical
}
