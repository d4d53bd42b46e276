// Refinements of synthetic data made with known parameters by the forward model plus noise of known
// sigma: the parameters come back within their uncertainties, and the uncertainties equal those of a
// linearised fit computed here by brute force.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "hkl_test_helpers.h"
#include "model/fit_mag.h"
#include "model/parameterstate.h"
#include "model/polmat.h"
#include "symmetry/rotmats.h"
#include "tables/magneticspacegroups.h"

namespace {

struct LogMonitor : FitMonitor
{
    QStringList plain, html;
    void insertPlainText(const QString& t) override { plain << t; }
    void insertHtml(const QString& t) override { html << t; }
    bool stopRequested() override { return false; }
    void keepAlive() override {}
};

Eigen::Vector3d verticalFor(const Eigen::Vector3d& H)
{
    // Any index direction perpendicular to H in this orthorhombic cell.
    if (H.z() == 0 && (H.x() != 0 || H.y() != 0)) return Eigen::Vector3d(0, 0, 1);
    if (H.y() == 0) return Eigen::Vector3d(0, 1, 0);
    if (H.x() == 0) return Eigen::Vector3d(1, 0, 0);
    return Eigen::Vector3d(H.y(), -H.x(), 0);
}

// A ferromagnet: Fe3+ at the origin and O at the body centre of an orthorhombic P1 cell.
struct Ferromagnet
{
    std::unique_ptr<MagMode> phase = hkltest::makePhase(4.1, 4.6, 5.3);
    bool nuclear;
    bool anisotropicOxygen;

    // With `anisotropicOxygen`, O carries betas B11 .. B23 (positions 8 .. 13) in place of its B.
    explicit Ferromagnet(bool structural, bool anisotropicOxygen = false)
        : nuclear(structural), anisotropicOxygen(anisotropicOxygen)
    {
        phase->shelXtype = QStringLiteral("isotropic");
        hkltest::addMagneticAtom(*phase, hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.3),
                                 Eigen::Vector3cd::Zero());
        AtomInfo oxygen = hkltest::elementAtom("O", Eigen::Vector3d(0.5, 0.5, 0.5), 1.0, 0.5);
        if (anisotropicOxygen) {
            oxygen.aniso = true;
            oxygen.Baniso = Eigen::Vector3d(0.002, 0.003, 0.004).asDiagonal().toDenseMatrix();
        }
        hkltest::addCellAtom(*phase, oxygen);
        phase->firstParameterIndex = 0;
        phase->countModeFitParams(nuclear, false, 1);
    }
    // Offset of the magnetic section (Rx Ry Rz Ix Iy Iz phase).
    int mag() const { return phase->nuclearParameterCount; }
    // Full vector: positions, B, occupancies, scale, lambda/2, extinction, twin, moment, domain, fraction.
    Eigen::VectorXd full(const Eigen::Vector3d& moment, double scale, double extinction) const
    {
        Eigen::VectorXd p = Eigen::VectorXd::Zero(phase->totalParameterCount);
        if (nuclear) {
            p.segment<5>(0) << 0, 0, 0, 0.3, 1.0;
            int o = 10;
            if (anisotropicOxygen) {
                p.segment<10>(5) << 0.5, 0.5, 0.5, 0.002, 0.003, 0.004, 0, 0, 0, 1.0;
                o = 15;
            } else {
                p.segment<5>(5) << 0.5, 0.5, 0.5, 0.5, 1.0;
            }
            p(o) = scale;
            p(o + 1) = 0.0;
            p(o + 2) = extinction;
            p(o + 3) = 1.0;
        }
        p.segment<3>(mag()) = moment;
        p(mag() + 7) = 1.0; // domain population
        p(mag() + 8) = 1.0; // volume fraction
        return p;
    }
};

// An orthorhombic perovskite in Pn'ma' (k = 0): La and O fill the cell through the group's operations, and
// the moment of the one Mn site (4b) is spread over its four atoms by the magnetic cell generation with the
// group's eight operations, as (u, v, w), (u, v, -w), (-u, v, -w), (-u, v, w): antiferromagnetic along a
// and c, ferromagnetic along b.
struct CantedAntiferromagnet
{
    std::unique_ptr<MagMode> phase = hkltest::makePhase(5.54, 7.70, 5.53);

    CantedAntiferromagnet()
    {
        static MagneticSpaceGroups groups;
        phase->magneticSpaceGroup =
            groups.getMSG(QStringLiteral("Pn'ma'"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        phase->useMSG = true;
        phase->spaceGroup = QStringLiteral("Pnma");
        phase->shelXtype = QStringLiteral("isotropic");
        addSite("LA", Eigen::Vector3d(0.05, 0.25, 0.99), 0.4);
        addSite("O", Eigen::Vector3d(0.49, 0.25, 0.07), 0.6);
        addSite("O", Eigen::Vector3d(0.28, 0.04, 0.72), 0.6);
        addSite("MMN3", Eigen::Vector3d(0.0, 0.0, 0.5), 0.3);
        phase->magneticSites.push_back(static_cast<int>(phase->sites.size()) - 1);
        phase->firstParameterIndex = 0;
        phase->countModeFitParams(false, false, 1);
    }
    // A site and its orbit under the group's operations as the nuclear cell atoms.
    void addSite(const std::string& key, const Eigen::Vector3d& r, double B)
    {
        const AtomInfo atom = hkltest::elementAtom(key, r, 1.0, B);
        phase->sites.push_back(new AtomInfo(atom));
        for (const Symmetry_operator& op : phase->magneticSpaceGroup.bnsOperators) {
            Eigen::Vector3d image = op * r;
            bringToCell(image);
            bool listed = false;
            for (const AtomInfo* a : phase->cellAtoms) {
                Eigen::Vector3d d = a->position - image;
                for (int i = 0; i < 3; ++i)
                    d(i) -= std::round(d(i));
                listed = listed || (a->label == atom.label && d.norm() < 1e-6);
            }
            if (listed) continue;
            phase->cellAtoms.push_back(new AtomInfo(atom));
            phase->cellAtoms.back()->position = image;
        }
        phase->sites.back()->cellAtomEnd = static_cast<int>(phase->cellAtoms.size());
    }
    Eigen::VectorXd full(const Eigen::Vector3d& moment) const
    {
        Eigen::VectorXd p = Eigen::VectorXd::Zero(phase->totalParameterCount);
        p.head<3>() = moment;
        p(7) = 1.0; // domain population
        p(8) = 1.0; // volume fraction
        return p;
    }
};

// True when neither the nuclear sum nor the magnetic interaction vector of reflection H has anything left
// (orthogonal cell, moments along its axes): sum_j b_j e^{2 pi i H.r_j} over the cell atoms, and M - (M.Q)Q
// of sum_j m_j e^{2 pi i H.r_j} over the magnetic cell atoms; form and displacement factors never vanish.
bool scattersNothing(const MagMode& phase, const Eigen::Vector3d& H)
{
    using cd = std::complex<double>;
    const double twoPi = 2 * std::acos(-1.0);
    cd N = 0, scale = 0;
    for (const AtomInfo* a : phase.cellAtoms) {
        N += a->scatteringLengthRe * a->occupancy * std::polar(1.0, twoPi * H.dot(a->position));
        scale += std::abs(a->scatteringLengthRe * a->occupancy);
    }
    Eigen::Vector3cd M = Eigen::Vector3cd::Zero();
    double mScale = 0;
    for (const AtomInfo* a : phase.magneticCellAtoms[0]) {
        M += a->moment * std::polar(1.0, twoPi * H.dot(a->position));
        mScale += a->moment.norm();
    }
    const Eigen::Vector3d q = Eigen::Vector3d(H.x() / phase.a, H.y() / phase.b, H.z() / phase.c).normalized();
    const Eigen::Vector3cd Mperp = M - q.cast<cd>() * q.cast<cd>().dot(M);
    return std::abs(N) <= 1e-9 * std::abs(scale) && Mperp.norm() <= 1e-9 * mScale;
}

std::vector<Eigen::Vector3d> reflectionList()
{
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 0, 0},
            {0, 2, 1}, {1, 2, 0}, {2, 1, 1}, {0, 0, 2}, {1, 0, 2}, {2, 2, 0}, {1, 1, 2}};
}

// Splits a full vector by flags.
void split(const Eigen::VectorXd& full, const Eigen::VectorXi& flags, Eigen::VectorXd& x,
           Eigen::VectorXd& fixed)
{
    x.resize((flags.array() != 0).count());
    fixed.resize(flags.size() - x.size());
    for (Eigen::Index k = 0, f = 0, g = 0; k < flags.size(); ++k)
        (flags(k) ? x(f++) : fixed(g++)) = full(k);
}

// Calculated values of the observations at a full vector (everything fixed).
Eigen::VectorXd forward(std::vector<hkl> obs, const Eigen::VectorXd& full, bool nuclear, bool fr,
                        const Eigen::Vector2i& counts)
{
    Eigen::VectorXd fixed = full, none;
    const Eigen::Index n = static_cast<Eigen::Index>(obs.size());
    polmat<double> m(obs, Eigen::VectorXd::Zero(n), Eigen::VectorXd::Ones(n), {}, none, &fixed,
                     Eigen::VectorXi::Zero(full.size()), Eigen::MatrixXd(0, 5), 1, nuclear, fr, false, counts,
                     Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    return m.calculatedValues(none);
}

struct Synthetic
{
    std::vector<hkl> obs;
    Eigen::VectorXd observed, sigma;
    Eigen::Vector2i counts;
};

// Brute-force covariance of the refined parameters: central-difference Jacobian of the weighted
// residuals at the result, (J^T W J)^-1 scaled by the reduced chi-squared.
Eigen::MatrixXd bruteForce(const Synthetic& s, const fitresults& r, bool nuclear, bool fr, double& chi2r)
{
    Eigen::VectorXd fixed = r.fixedValues, x = r.freeValues;
    polmat<double> m(s.obs, s.observed, s.sigma, {}, x, &fixed, r.freeFlags, Eigen::MatrixXd(0, 5), 1,
                     nuclear, fr, false, s.counts, Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    const int N = m.values();
    Eigen::VectorXd f0(N), fp(N), fm(N);
    Eigen::VectorXd xc = x;
    m(xc, f0);
    Eigen::MatrixXd J(N, x.size());
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        const double h = 1e-5 * std::max(1.0, std::abs(x(j)));
        Eigen::VectorXd a = x, b = x;
        a(j) += h;
        b(j) -= h;
        m(a, fp);
        m(b, fm);
        J.col(j) = (fp - fm) / (2 * h);
    }
    chi2r = f0.squaredNorm() / (N - static_cast<double>(x.size()));
    return (J.transpose() * J).inverse() * chi2r;
}

void expectStandardUncertainties(const Synthetic& s, const fitresults& r, bool nuclear, bool fr)
{
    double chi2r = 0;
    const Eigen::MatrixXd C = bruteForce(s, r, nuclear, fr, chi2r);
    EXPECT_NEAR(r.reducedChi2, chi2r, 1e-3 * chi2r);
    // Noise of the stated sigma: the reduced chi-squared is near 1, so the scaled and the plain
    // (J^T W J)^-1 agree as well.
    EXPECT_GT(chi2r, 0.5);
    EXPECT_LT(chi2r, 1.7);
    Eigen::Index f = 0;
    for (Eigen::Index k = 0; k < r.freeFlags.size(); ++k) {
        if (!r.freeFlags(k)) continue;
        const double expected = std::sqrt(C(f, f));
        EXPECT_NEAR(r.errors(k), expected, 0.03 * expected) << "parameter " << k;
        EXPECT_NEAR(std::sqrt(r.covariance(f, f)), expected, 0.03 * expected);
        ++f;
    }
}

} // namespace

TEST(RefinementRecovery, MomentFromPolarisationMatrices)
{
    Ferromagnet fm(false);
    const Eigen::Vector3d truth(1.8, -0.9, 2.6);
    Synthetic s;
    for (const Eigen::Vector3d& H : reflectionList())
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                hkl r = hkltest::reflection(fm.phase.get(), H, verticalFor(H), 1.2);
                r.Pin = Eigen::Vector3d::Unit(i);
                r.Pout = Eigen::Vector3d::Unit(j);
                s.obs.push_back(r);
            }
    const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(static_cast<int>(n), 0);
    const Eigen::VectorXd exact = forward(s.obs, fm.full(truth, 1, 0), false, false, s.counts);
    ASSERT_TRUE(exact.allFinite());
    ASSERT_GT(exact.cwiseAbs().maxCoeff(), 0.1); // the matrices carry the moment
    std::mt19937 gen(2024);
    std::normal_distribution<double> noise(0, 0.01);
    s.sigma = Eigen::VectorXd::Constant(n, 0.01);
    s.observed = exact;
    for (Eigen::Index i = 0; i < n; ++i)
        s.observed(i) += noise(gen);

    Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
    flags.segment<3>(fm.mag()).setOnes();
    Eigen::VectorXd x, fixed;
    split(fm.full(Eigen::Vector3d(1.0, -0.5, 1.5), 1, 0), flags, x, fixed);
    LogMonitor log;
    fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                           Eigen::MatrixXd(0, 5), 1, false, false, false, s.counts,
                                           Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_TRUE(log.plain.isEmpty()) << log.plain.join("").toStdString();
    ASSERT_FALSE(log.html.isEmpty());
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(r.values(fm.mag() + k), truth(k), 3 * r.errors(fm.mag() + k)) << k;
    EXPECT_LT(r.errors(fm.mag()), 0.05);
    EXPECT_EQ(r.ycal.size(), n);
    expectStandardUncertainties(s, r, false, false);
}

TEST(RefinementRecovery, CantedMomentFromPolarisationMatricesThroughAMagneticSpaceGroup)
{
    CantedAntiferromagnet afm;
    ASSERT_EQ(afm.phase->magneticSpaceGroup.bnsOperators.size(), 8);
    ASSERT_EQ(afm.phase->cellAtoms.size(), 20u); // La 4, O 4 + 8, Mn 4
    const Eigen::Vector3d truth(2.9, 0.7, -0.5);
    Synthetic s;
    for (int h = 0; h <= 2; ++h)
        for (int k = 0; k <= 2; ++k)
            for (int l = 0; l <= 2; ++l) {
                const Eigen::Vector3d H(h, k, l);
                if (H.isZero()) continue;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        hkl r = hkltest::reflection(afm.phase.get(), H, verticalFor(H), 1.2);
                        r.Pin = Eigen::Vector3d::Unit(i);
                        r.Pout = Eigen::Vector3d::Unit(j);
                        s.obs.push_back(r);
                    }
            }
    Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(static_cast<int>(n), 0);
    Eigen::VectorXd exact = forward(s.obs, afm.full(truth), false, false, s.counts);
    // The reflections that scatter nothing, by sums written out here: their elements are 0/0, undefined.
    std::vector<hkl> scattering;
    Eigen::VectorXd defined(n);
    QStringList silent;
    for (Eigen::Index i = 0; i < n; ++i) {
        const hkl& r = s.obs[static_cast<size_t>(i)];
        const bool nothing = scattersNothing(*afm.phase, Eigen::Vector3d(r.H, r.K, r.L));
        EXPECT_EQ(std::isnan(exact(i)), nothing) << r.H << " " << r.K << " " << r.L;
        const QString name = QStringLiteral("(%1 %2 %3)").arg(r.H).arg(r.K).arg(r.L);
        if (nothing && !silent.contains(name)) silent << name;
        if (!nothing) {
            defined(static_cast<Eigen::Index>(scattering.size())) = exact(i);
            scattering.push_back(r);
        }
    }
    ASSERT_TRUE(silent.contains(QStringLiteral("(0 0 1)")));
    std::vector<hkl> all = s.obs;
    s.obs = scattering;
    n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(static_cast<int>(n), 0);
    exact = defined.head(n);
    ASSERT_TRUE(exact.allFinite());
    // The magnetic cell is the group's: four Mn atoms with the moment pattern of Pn'ma'.
    ASSERT_EQ(afm.phase->magneticCellAtoms.size(), 1u);
    ASSERT_EQ(afm.phase->magneticCellAtoms[0].size(), 4u);
    for (const AtomInfo* a : afm.phase->magneticCellAtoms[0]) {
        const Eigen::Vector3d m = a->moment.real();
        EXPECT_NEAR(std::abs(m.x()), truth.x(), 1e-9);
        EXPECT_NEAR(m.y(), truth.y(), 1e-9);
        EXPECT_NEAR(std::abs(m.z()), std::abs(truth.z()), 1e-9);
    }
    // Every component leaves its mark in the matrices.
    for (int c = 0; c < 3; ++c) {
        Eigen::Vector3d other = truth;
        other(c) *= 0.8;
        const Eigen::VectorXd changed = forward(s.obs, afm.full(other), false, false, s.counts);
        ASSERT_GT((changed - exact).cwiseAbs().maxCoeff(), 0.02) << c;
    }
    {
        // With them the fit is refused, naming them, and changes nothing.
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(afm.phase->totalParameterCount);
        flags.head<3>().setOnes();
        Eigen::VectorXd x, fixed;
        split(afm.full(Eigen::Vector3d(2.0, 0.3, -0.2)), flags, x, fixed);
        LogMonitor log;
        const fitresults r = fit_mag<polmat<double>>(
            all, Eigen::VectorXd::Zero(all.size()), Eigen::VectorXd::Ones(all.size()), {}, x, &fixed, flags,
            Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(static_cast<int>(all.size()), 0), Eigen::Vector3d(1, 1, 1), &log, 50, 0.01,
            nullptr);
        ASSERT_EQ(log.plain.size(), 1);
        EXPECT_TRUE(log.plain[0].startsWith(QStringLiteral("The calculated intensity of %1 is zero")
                                                .arg(silent.join(QStringLiteral(", ")))))
            << log.plain[0].toStdString();
        EXPECT_EQ(r.iterations, -1);
        EXPECT_EQ(r.freeValues, x);
    }
    std::mt19937 gen(4711);
    std::normal_distribution<double> noise(0, 0.01);
    s.sigma = Eigen::VectorXd::Constant(n, 0.01);
    s.observed = exact;
    for (Eigen::Index i = 0; i < n; ++i)
        s.observed(i) += noise(gen);

    Eigen::VectorXi flags = Eigen::VectorXi::Zero(afm.phase->totalParameterCount);
    flags.head<3>().setOnes();
    Eigen::VectorXd x, fixed;
    split(afm.full(Eigen::Vector3d(2.0, 0.3, -0.2)), flags, x, fixed);
    LogMonitor log;
    fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                           Eigen::MatrixXd(0, 5), 1, false, false, false, s.counts,
                                           Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_TRUE(log.plain.isEmpty()) << log.plain.join("").toStdString();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(r.values(k), truth(k), 3 * r.errors(k)) << k;
        EXPECT_LT(r.errors(k), 0.05) << k;
    }
    expectStandardUncertainties(s, r, false, false);
}

// A flipping ratio of a reflection that scatters in neither beam state is I+ / I- of rounding noise: no
// number, and a fit of such an observation is refused, naming it, as for a polarisation.
TEST(RefinementRecovery, AFlippingRatioOfAReflectionThatScattersNothingIsUndefinedAndRefused)
{
    CantedAntiferromagnet afm;
    std::vector<hkl> obs;
    for (const Eigen::Vector3d& H : reflectionList()) {
        hkl r = hkltest::reflection(afm.phase.get(), H, verticalFor(H), 1.2);
        r.beamPolarisation = 0.9;
        r.Pin = Eigen::Vector3d(0, 0, 1);
        obs.push_back(r);
    }
    const Eigen::Index n = static_cast<Eigen::Index>(obs.size());
    const Eigen::Vector2i counts(static_cast<int>(n), 0);
    const Eigen::VectorXd start = afm.full(Eigen::Vector3d(2.9, 0.7, -0.5));
    const Eigen::VectorXd R = forward(obs, start, false, true, counts);
    QStringList silent;
    for (Eigen::Index i = 0; i < n; ++i) {
        const hkl& r = obs[static_cast<size_t>(i)];
        const bool nothing = scattersNothing(*afm.phase, Eigen::Vector3d(r.H, r.K, r.L));
        EXPECT_EQ(std::isnan(R(i)), nothing) << r.H << " " << r.K << " " << r.L << ": " << R(i);
        if (nothing) silent << QStringLiteral("(%1 %2 %3)").arg(r.H).arg(r.K).arg(r.L);
    }
    ASSERT_FALSE(silent.isEmpty());
    ASSERT_LT(silent.size(), n);
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(afm.phase->totalParameterCount);
    flags.head<3>().setOnes();
    Eigen::VectorXd x, fixed;
    split(start, flags, x, fixed);
    LogMonitor log;
    const fitresults r = fit_mag<polmat<double>>(obs, Eigen::VectorXd::Ones(n), Eigen::VectorXd::Constant(n, 0.01), {},
                                                 x, &fixed, flags, Eigen::MatrixXd(0, 5), 1, false, true, false,
                                                 counts, Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_EQ(log.plain.size(), 1);
    EXPECT_TRUE(log.plain[0].startsWith(QStringLiteral("The calculated intensity of %1 is zero at the start values, so "
                                                       "its flipping ratio is undefined")
                                            .arg(silent.join(QStringLiteral(", ")))))
        << log.plain[0].toStdString();
    EXPECT_EQ(r.iterations, -1);
    EXPECT_EQ(r.freeValues, x);
}

TEST(RefinementRecovery, AReflectionThatStopsScatteringStopsTheResidualsWithoutNaN)
{
    // Reflections that scatter at the first vector; at zero moment those the nuclear sum leaves out do not.
    CantedAntiferromagnet afm;
    std::vector<hkl> obs;
    for (const Eigen::Vector3d& H : reflectionList())
        for (int i = 0; i < 3; ++i) {
            hkl r = hkltest::reflection(afm.phase.get(), H, verticalFor(H), 1.2);
            r.Pin = Eigen::Vector3d::Unit(i);
            r.Pout = Eigen::Vector3d::Unit(i);
            obs.push_back(r);
        }
    const Eigen::Vector2i counts(static_cast<int>(obs.size()), 0);
    const Eigen::VectorXd before = forward(obs, afm.full(Eigen::Vector3d(2.9, 0.7, -0.5)), false, false, counts);
    std::vector<hkl> kept;
    for (size_t i = 0; i < obs.size(); ++i)
        if (!scattersNothing(*afm.phase, Eigen::Vector3d(obs[i].H, obs[i].K, obs[i].L))) kept.push_back(obs[i]);
    const Eigen::Index n = static_cast<Eigen::Index>(kept.size());
    EXPECT_EQ(n, (before.array() == before.array()).count());
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(afm.phase->totalParameterCount);
    flags.head<3>().setOnes();
    Eigen::VectorXd x, fixed;
    split(afm.full(Eigen::Vector3d(2.9, 0.7, -0.5)), flags, x, fixed);
    polmat<double> m(kept, Eigen::VectorXd::Constant(n, 0.5), Eigen::VectorXd::Constant(n, 0.01), {}, x, &fixed,
                     flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(static_cast<int>(n), 0),
                     Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd fvec(n), xx = x;
    ASSERT_EQ(m(xx, fvec), 0);
    EXPECT_TRUE(m.scatteredNothing.isEmpty());

    Eigen::VectorXd zero = Eigen::VectorXd::Zero(3);
    ASSERT_EQ(m(zero, fvec), -1);
    EXPECT_TRUE(fvec.allFinite());
    ASSERT_FALSE(m.scatteredNothing.isEmpty());
    for (Eigen::Index i = 0; i < n; ++i) {
        const hkl& r = kept[static_cast<size_t>(i)];
        const bool nothing = scattersNothing(*afm.phase, Eigen::Vector3d(r.H, r.K, r.L));
        EXPECT_EQ(m.scatteredNothing.contains(static_cast<int>(i)), nothing) << r.H << r.K << r.L;
        if (nothing) {
            EXPECT_EQ(fvec(i), 0.0);
        }
    }
}

TEST(RefinementRecovery, RefusesAPhaseWhoseMagneticCellIsPartial)
{
    // An operator table whose translations of 1/15 along each axis (15^3 atoms, each at least 0.27 A from
    // the next) never close within the atom bound.
    Ferromagnet fm(false);
    MagMode& p = *fm.phase;
    p.numberOfIrreps = 1;
    for (const Eigen::Vector3d& t : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1.0 / 15, 0, 0),
                                     Eigen::Vector3d(0, 1.0 / 15, 0), Eigen::Vector3d(0, 0, 1.0 / 15)}) {
        p.operatorRotations.push_back(Eigen::Matrix3d::Identity());
        p.operatorTranslations.push_back(t);
        p.operatorMomentMatrices.push_back(Eigen::Matrix3d::Identity());
        p.operatorPhases.push_back(0.0);
    }
    std::vector<hkl> obs{
        hkltest::reflection(fm.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2),
        hkltest::reflection(fm.phase.get(), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(p.totalParameterCount);
    flags(fm.mag()) = 1;
    Eigen::VectorXd x, fixed;
    split(fm.full(Eigen::Vector3d(1, 0, 0), 1, 0), flags, x, fixed);
    LogMonitor log;
    const fitresults r =
        fit_mag<polmat<double>>(obs, Eigen::Vector2d(0.5, 0.5), Eigen::Vector2d(0.01, 0.01), {}, x, &fixed,
                                flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(2, 0),
                                Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_EQ(log.plain.size(), 1);
    EXPECT_TRUE(log.plain[0].startsWith("The magnetic cell of phase 1 cannot be generated completely"))
        << log.plain[0].toStdString();
    EXPECT_TRUE(log.html.isEmpty());
    EXPECT_EQ(r.iterations, -1);
    EXPECT_EQ(r.freeValues, x);

    // The residual function of a model over such a phase reports the failure.
    polmat<double> m(obs, Eigen::Vector2d(0.5, 0.5), Eigen::Vector2d(0.01, 0.01), {}, x, &fixed, flags,
                     Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(2, 0),
                     Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd fvec(2), xx = x;
    EXPECT_EQ(m(xx, fvec), -1);
    EXPECT_EQ(m.partialMagneticCells, QVector<int>{0});
}

TEST(RefinementRecovery, ExtinctionFromFlippingRatios)
{
    Ferromagnet fm(true);
    // Flipping ratios need the moment along the vertical field: only (h, k, 0) reflections, field along c.
    const double truthExt = 90.0, truthMz = 1.4;
    Synthetic s;
    for (const Eigen::Vector3d& H : std::vector<Eigen::Vector3d>{{1, 0, 0},
                                                                 {0, 1, 0},
                                                                 {1, 1, 0},
                                                                 {2, 0, 0},
                                                                 {0, 2, 0},
                                                                 {2, 1, 0},
                                                                 {1, 2, 0},
                                                                 {2, 2, 0},
                                                                 {3, 0, 0},
                                                                 {0, 3, 0},
                                                                 {3, 1, 0},
                                                                 {1, 3, 0},
                                                                 {3, 2, 0},
                                                                 {2, 3, 0},
                                                                 {4, 0, 0},
                                                                 {0, 4, 0},
                                                                 {4, 1, 0},
                                                                 {1, 4, 0}}) {
        hkl r = hkltest::reflection(fm.phase.get(), H, Eigen::Vector3d(0, 0, 1), 0.84);
        r.beamPolarisation = 0.95;
        r.Pin = Eigen::Vector3d(0, 0, 1); // a polarised observation
        s.obs.push_back(r);
    }
    const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(static_cast<int>(n), 0);
    const Eigen::VectorXd exact =
        forward(s.obs, fm.full(Eigen::Vector3d(0, 0, truthMz), 1.0, truthExt), true, true, s.counts);
    const Eigen::VectorXd noExt =
        forward(s.obs, fm.full(Eigen::Vector3d(0, 0, truthMz), 1.0, 0.0), true, true, s.counts);
    ASSERT_TRUE(exact.allFinite());
    ASSERT_GT((exact - noExt).cwiseAbs().maxCoeff(), 0.02); // extinction is visible in the ratios
    std::mt19937 gen(77);
    s.sigma = (0.004 * exact.cwiseAbs()).cwiseMax(0.002);
    s.observed = exact;
    for (Eigen::Index i = 0; i < n; ++i)
        s.observed(i) += std::normal_distribution<double>(0, s.sigma(i))(gen);

    Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
    flags(12) = 1;           // extinction
    flags(fm.mag() + 2) = 1; // moment along the field
    Eigen::VectorXd x, fixed;
    // Flipping ratios are not monotonic in the moment: start on the right branch.
    split(fm.full(Eigen::Vector3d(0, 0, 1.25), 1.0, 60.0), flags, x, fixed);
    LogMonitor log;
    fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                           Eigen::MatrixXd(0, 5), 1, true, true, false, s.counts,
                                           Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_TRUE(log.plain.isEmpty()) << log.plain.join("").toStdString();
    EXPECT_NEAR(r.values(12), truthExt, 3 * r.errors(12));
    EXPECT_NEAR(r.values(fm.mag() + 2), truthMz, 3 * r.errors(fm.mag() + 2));
    EXPECT_LT(r.errors(12), 0.3 * truthExt);
    expectStandardUncertainties(s, r, true, true);
}

TEST(RefinementRecovery, ScaleExtinctionAndFerromagneticMomentFromIntensities)
{
    Ferromagnet fm(true);
    const Eigen::Vector3d truth(0.0, 0.0, 3.1);
    const double truthScale = 2.5, truthExt = 80.0;
    Synthetic s;
    for (const Eigen::Vector3d& H : reflectionList())
        s.obs.push_back(hkltest::reflection(fm.phase.get(), H, verticalFor(H), 1.2));
    for (hkl& r : s.obs)
        r.Pin.setZero(); // an intensity observation
    const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(0, static_cast<int>(n));
    const Eigen::VectorXd exact = forward(s.obs, fm.full(truth, truthScale, truthExt), true, false, s.counts);
    ASSERT_TRUE(exact.allFinite());
    std::mt19937 gen(5);
    s.sigma = 0.01 * exact.cwiseAbs() + Eigen::VectorXd::Constant(n, 0.01);
    s.observed = exact;
    for (Eigen::Index i = 0; i < n; ++i)
        s.observed(i) += std::normal_distribution<double>(0, s.sigma(i))(gen);

    Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
    flags(10) = 1;           // scale
    flags(12) = 1;           // extinction
    flags(fm.mag() + 2) = 1; // moment along c
    Eigen::VectorXd x, fixed;
    split(fm.full(Eigen::Vector3d(0, 0, 2.0), 1.5, 30.0), flags, x, fixed);
    LogMonitor log;
    ParameterState history(flags, x, fixed, QStringLiteral("int"), {fm.phase.get()});
    history.intDataSets.resize(1);
    history.intDataSets[0].resize(static_cast<int>(n));
    fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                           Eigen::MatrixXd(0, 5), 1, true, false, false, s.counts,
                                           Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, &history);
    ASSERT_TRUE(log.plain.isEmpty()) << log.plain.join("").toStdString();
    EXPECT_NEAR(r.values(10), truthScale, 3 * r.errors(10));
    EXPECT_NEAR(r.values(12), truthExt, 3 * r.errors(12));
    EXPECT_NEAR(std::abs(r.values(fm.mag() + 2)), truth(2), 3 * r.errors(fm.mag() + 2));
    expectStandardUncertainties(s, r, true, false);
    // The history holds the calculated intensities of the last step.
    ASSERT_EQ(history.calculatedValues.size(), 1);
    ASSERT_EQ(history.calculatedValues[0].size(), static_cast<int>(n));
    EXPECT_NEAR(history.calculatedValues[0][3], r.ycal(3), 1e-9 * std::abs(r.ycal(3)));
    // The phase holds the refined values.
    ASSERT_EQ(fm.phase->scale.size(), 1u);
    EXPECT_NEAR(fm.phase->scale[0], r.values(10), 1e-6);
}

// Data whose best fit lies beyond what the model keeps (an occupancy below 0 or above 9.9, a B, a beta, an
// extinction, a moment or a scale past its box's range): the refinement reaches it, the result and the phase
// hold the range's end, the log says so, and the calculated values and chi-squared are those at the end.
TEST(RefinementRecovery, ValuesBeyondTheModelsRangesAreHeldAtTheirEndsWithALine)
{
    struct Case
    {
        const char* what;
        int position; // in the ferromagnet's full vector (mag() added for a moment)
        bool moment;
        double truth, start, end;
        std::function<double(const MagMode&)> stored;
        bool anisotropic = false; // the fixture's O with betas
    };
    const std::vector<Case> cases{
        // exp(-B11 h^2) grows as e^99.8 at h = 1: the reflections of h = 2 would overflow, and are left out.
        {"beta B11 below -99", 8, false, -99.8, -98.5, -99,
         [](const MagMode& p) { return (*p.sites[1]->Baniso)(0, 0); }, true},
        {"occupancy below 0", 9, false, -0.6, 0.5, 0.0,
         [](const MagMode& p) { return p.sites[1]->occupancy; }},
        {"occupancy above 9.9", 9, false, 12.0, 8.0, 9.9,
         [](const MagMode& p) { return p.sites[1]->occupancy; }},
        {"B below -99.999", 8, false, -120.0, -80.0, -99.999, [](const MagMode& p) { return p.sites[1]->B; }},
        {"extinction above 99.99", 12, false, 130.0, 60.0, 99.99,
         [](const MagMode& p) { return p.extinctionX; }},
        {"moment above 99.99", 2, true, 120.0, 80.0, 99.99,
         [](const MagMode& p) { return p.sites[0]->momentReal(2); }},
        {"scale above 1e8", 10, false, 1.5e8, 9e7, 1e8, [](const MagMode& p) { return p.scale[0]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ferromagnet fm(true, c.anisotropic);
        const int q = c.position + (c.moment ? fm.mag() : 0);
        Synthetic s;
        for (const Eigen::Vector3d& H : reflectionList())
            if (!c.anisotropic || std::abs(H.x()) < 2)
                s.obs.push_back(hkltest::reflection(fm.phase.get(), H, verticalFor(H), 1.2));
        for (hkl& r : s.obs) {
            r.Pin.setZero();
            // The cell atoms follow the refined sites.
            r.writable = {fm.phase.get()};
            r.regenerateCells = true;
        }
        const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
        s.counts = Eigen::Vector2i(0, static_cast<int>(n));
        Eigen::VectorXd truth = fm.full(Eigen::Vector3d(0, 0, 3.1), 1.0, 20.0), start = truth;
        truth(q) = c.truth;
        start(q) = c.start;
        s.observed = forward(s.obs, truth, true, false, s.counts);
        ASSERT_TRUE(s.observed.allFinite());
        s.sigma = 0.01 * s.observed.cwiseAbs() + Eigen::VectorXd::Constant(n, 0.01);
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
        flags(q) = 1;
        Eigen::VectorXd x, fixed;
        split(start, flags, x, fixed);
        LogMonitor log;
        const fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                                     Eigen::MatrixXd(0, 5), 1, true, false, false, s.counts,
                                                     Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
        ASSERT_TRUE(r.values.allFinite());
        EXPECT_EQ(r.values(q), c.end);
        EXPECT_EQ(r.freeValues(0), c.end);
        EXPECT_EQ(c.stored(*fm.phase), c.end);
        // The refined value was the truth, beyond the end; the line names both, and the run's end names
        // the value where it is held.
        ASSERT_EQ(log.plain.size(), 2) << log.plain.join("").toStdString();
        EXPECT_EQ(r.end, FitEnd::HeldAtLimit);
        EXPECT_EQ(log.plain[1], r.endMessage);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("refined to (\\S+), beyond")).match(log.plain[0]);
        ASSERT_TRUE(m.hasMatch()) << log.plain[0].toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), c.truth, 1e-3 * std::abs(c.truth));
        EXPECT_TRUE(log.plain[0].endsWith(QStringLiteral("held at %1.\n").arg(c.end, 0, 'g', 6)))
            << log.plain[0].toStdString();
        // The calculated values and chi-squared the run gives are those at the held values (at the truth,
        // where the last step ended, chi-squared is 0): the forward model at them, and the sum over it.
        const Eigen::VectorXd atEnd = forward(s.obs, r.values, true, false, s.counts);
        ASSERT_EQ(r.ycal.size(), n);
        double chi2 = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            EXPECT_NEAR(r.ycal(i), atEnd(i), 1e-9 * std::abs(atEnd(i))) << i;
            const double d = (s.observed(i) - atEnd(i)) / s.sigma(i);
            chi2 += s.obs[static_cast<size_t>(i)].weight * d * d;
        }
        EXPECT_GT(chi2, 1e-3);
        EXPECT_NEAR(r.chi2, chi2, 1e-9 * chi2);
        EXPECT_NEAR(r.reducedChi2, chi2 / (static_cast<double>(n) - 1.0), 1e-9 * chi2);
    }
}

// A run of two parameters, one refined beyond its range and held at its end: the uncertainties shown are
// those of the held model. The held one is fixed at its end (uncertainty 0, no covariance), the other's is
// a brute-force covariance at the held values: central-difference Jacobian of the weighted residuals over
// it alone, scaled by chi-squared there over the observations less the two refined parameters. The last
// step ended at the truth, where chi-squared and so its uncertainties are near 0.
TEST(RefinementRecovery, UncertaintiesAfterAHoldAreThoseOfTheHeldValues)
{
    struct Case
    {
        const char* what;
        int held, free; // positions in the ferromagnet's full vector (mag() added for a moment)
        bool heldMoment, freeMoment;
        double truth, start, end; // of the held one
        double freeTruth, freeStart;
        std::function<double(const MagMode&)> storedHeld, storedFree;
    };
    const Case cases[] = {
        {"extinction above 99.99, scale free", 12, 10, false, false, 130.0, 60.0, 99.99, 1.0, 1.2,
         [](const MagMode& p) { return p.extinctionX; }, [](const MagMode& p) { return p.scale[0]; }},
        {"occupancy above 9.9, moment free", 9, 2, false, true, 12.0, 8.0, 9.9, 3.1, 2.5,
         [](const MagMode& p) { return p.sites[1]->occupancy; },
         [](const MagMode& p) { return p.sites[0]->momentReal(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ferromagnet fm(true);
        const int qHeld = c.held + (c.heldMoment ? fm.mag() : 0), qFree = c.free + (c.freeMoment ? fm.mag() : 0);
        Synthetic s;
        for (const Eigen::Vector3d& H : reflectionList())
            s.obs.push_back(hkltest::reflection(fm.phase.get(), H, verticalFor(H), 1.2));
        for (hkl& r : s.obs) {
            r.Pin.setZero();
            r.writable = {fm.phase.get()};
            r.regenerateCells = true;
        }
        const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
        s.counts = Eigen::Vector2i(0, static_cast<int>(n));
        Eigen::VectorXd truth = fm.full(Eigen::Vector3d(0, 0, 3.1), 1.0, 20.0), start = truth;
        truth(qHeld) = c.truth;
        truth(qFree) = c.freeTruth;
        start(qHeld) = c.start;
        start(qFree) = c.freeStart;
        s.observed = forward(s.obs, truth, true, false, s.counts);
        ASSERT_TRUE(s.observed.allFinite());
        s.sigma = 0.01 * s.observed.cwiseAbs() + Eigen::VectorXd::Constant(n, 0.01);
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
        flags(qHeld) = flags(qFree) = 1;
        Eigen::VectorXd x, fixed;
        split(start, flags, x, fixed);
        LogMonitor log;
        const fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                                     Eigen::MatrixXd(0, 5), 1, true, false, false, s.counts,
                                                     Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
        ASSERT_EQ(log.plain.size(), 2) << log.plain.join("").toStdString(); // the held line and the end
        ASSERT_EQ(r.values(qHeld), c.end);
        ASSERT_TRUE(r.values.allFinite());

        // The phase and the curve are those of the held values (the model's trial points left no trace).
        EXPECT_EQ(c.storedHeld(*fm.phase), c.end);
        EXPECT_NEAR(c.storedFree(*fm.phase), r.values(qFree), 1e-12 * std::abs(r.values(qFree)));
        const Eigen::VectorXd atEnd = forward(s.obs, r.values, true, false, s.counts);
        for (Eigen::Index i = 0; i < n; ++i)
            EXPECT_NEAR(r.ycal(i), atEnd(i), 1e-9 * std::abs(atEnd(i))) << i;

        // Brute force: the held one fixed at its end, the other at its result.
        Eigen::VectorXi keptFlags = flags;
        keptFlags(qHeld) = 0;
        Eigen::VectorXd kx, kfixed;
        split(r.values, keptFlags, kx, kfixed);
        polmat<double> m(s.obs, s.observed, s.sigma, {}, kx, &kfixed, keptFlags, Eigen::MatrixXd(0, 5), 1, true,
                         false, false, s.counts, Eigen::Vector3d(1, 1, 1));
        m.createMaps();
        const int N = m.values();
        Eigen::VectorXd f0(N), fp(N), fm_(N), x0 = kx;
        m(x0, f0);
        const double h = 1e-5 * std::max(1.0, std::abs(kx(0)));
        Eigen::VectorXd a = kx, b = kx;
        a(0) += h;
        b(0) -= h;
        m(a, fp);
        m(b, fm_);
        const Eigen::VectorXd J = (fp - fm_) / (2 * h);
        const double chi2 = f0.squaredNorm();
        const double scale = chi2 / (N - 2.0);
        const double expected = std::sqrt(scale / J.squaredNorm());
        EXPECT_GT(chi2, 1e-3);
        EXPECT_NEAR(r.reducedChi2, scale, 1e-9 * scale);

        const Eigen::Index fHeld = qHeld < qFree ? 0 : 1, fFree = 1 - fHeld; // free ordinals
        EXPECT_NEAR(r.errors(qFree), expected, 1e-4 * expected);
        EXPECT_EQ(r.errors(qHeld), 0.0);
        ASSERT_EQ(r.covariance.rows(), 2);
        ASSERT_EQ(r.covariance.cols(), 2);
        EXPECT_NEAR(r.covariance(fFree, fFree), expected * expected, 2e-4 * expected * expected);
        EXPECT_EQ(r.covariance(fHeld, fHeld), 0.0);
        EXPECT_EQ(r.covariance(fHeld, fFree), 0.0);
        EXPECT_EQ(r.covariance(fFree, fHeld), 0.0);
        ASSERT_EQ(r.correlation.rows(), 2);
        EXPECT_NEAR(r.correlation(fFree, fFree), 1.0, 1e-12);
        EXPECT_EQ(r.correlation(fHeld, fFree), 0.0);
        EXPECT_EQ(r.correlation(fHeld, fHeld), 0.0);
    }
}

TEST(RefinementRecovery, RefusesEveryUncertaintyNotAbove0)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {0.0, -0.01, -1e300, std::nan(""), inf, -inf}) {
        SCOPED_TRACE(bad);
        Ferromagnet fm(false);
        std::vector<hkl> obs{
            hkltest::reflection(fm.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2),
            hkltest::reflection(fm.phase.get(), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
        for (hkl& r : obs)
            r.Pin.setZero();
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
        flags(fm.mag()) = 1;
        Eigen::VectorXd x, fixed;
        split(fm.full(Eigen::Vector3d(1, 0, 0), 1, 0), flags, x, fixed);
        LogMonitor log;
        const fitresults r =
            fit_mag<polmat<double>>(obs, Eigen::Vector2d(0.5, 0.5), Eigen::Vector2d(0.01, bad), {}, x, &fixed,
                                    flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(0, 2),
                                    Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
        ASSERT_EQ(log.plain.size(), 1);
        EXPECT_TRUE(log.plain[0].startsWith("Observation 2 has an unusable uncertainty")) << log.plain[0].toStdString();
        EXPECT_EQ(r.end, FitEnd::Refused);
    }
}

TEST(RefinementRecovery, RefusesZeroUncertaintyAndMismatchedInput)
{
    Ferromagnet fm(false);
    std::vector<hkl> obs{
        hkltest::reflection(fm.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2),
        hkltest::reflection(fm.phase.get(), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
    flags(fm.mag()) = 1;
    Eigen::VectorXd x, fixed;
    split(fm.full(Eigen::Vector3d(1, 0, 0), 1, 0), flags, x, fixed);
    LogMonitor log;
    fitresults r =
        fit_mag<polmat<double>>(obs, Eigen::Vector2d(0.5, 0.5), Eigen::Vector2d(0.01, 0.0), {}, x, &fixed,
                                flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(2, 0),
                                Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_EQ(log.plain.size(), 1);
    EXPECT_TRUE(log.plain[0].startsWith("Observation 2 has an unusable uncertainty"));
    EXPECT_TRUE(log.html.isEmpty());
    EXPECT_EQ(r.iterations, -1);
    EXPECT_TRUE(std::isnan(r.errors(fm.mag())));

    log.plain.clear();
    Eigen::VectorXd shortFixed = fixed.head(fixed.size() - 1);
    fit_mag<polmat<double>>(obs, Eigen::Vector2d(0.5, 0.5), Eigen::Vector2d(0.01, 0.01), {}, x, &shortFixed,
                            flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(2, 0),
                            Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_EQ(log.plain.size(), 1);
    EXPECT_TRUE(log.plain[0].contains("do not match the fit flags"));

    // Nothing free: the start values are evaluated and reported.
    log.plain.clear();
    Eigen::VectorXd all = fm.full(Eigen::Vector3d(1, 0, 0), 1, 0);
    r = fit_mag<polmat<double>>(obs, Eigen::Vector2d(0.5, 0.5), Eigen::Vector2d(0.01, 0.01), {},
                                Eigen::VectorXd(), &all, Eigen::VectorXi::Zero(all.size()),
                                Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(2, 0),
                                Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_EQ(log.plain.size(), 1);
    EXPECT_EQ(log.plain[0], QStringLiteral("Nothing to refine!\n"));
    EXPECT_EQ(r.ycal.size(), 2);
    EXPECT_TRUE(std::isfinite(r.chi2));
    EXPECT_EQ(r.errors, Eigen::VectorXd::Zero(all.size()));
}

TEST(RefinementRecovery, CopiesOfTheFirstPhasesScaleAndExtinctionAreNotRefined)
{
    // The ferromagnet and a second, non-magnetic phase in the same crystal: the second phase's block
    // repeats scale, lambda/2 and extinction, which the reflections take from the first phase.
    Ferromagnet fm(true);
    auto oxide = hkltest::makePhase(4.1, 4.6, 5.3);
    oxide->shelXtype = QStringLiteral("isotropic");
    hkltest::addCellAtom(*oxide, hkltest::elementAtom("O", Eigen::Vector3d(0.25, 0.25, 0.25), 1.0, 0.4));
    oxide->firstParameterIndex = fm.phase->totalParameterCount;
    oxide->countModeFitParams(true, false, 1);
    const int o2 = oxide->firstParameterIndex, n1 = fm.phase->totalParameterCount;
    auto full = [&](double scale, double ext, double scale2, double ext2) {
        Eigen::VectorXd p = Eigen::VectorXd::Zero(n1 + oxide->totalParameterCount);
        p.head(n1) = fm.full(Eigen::Vector3d(0, 0, 3.1), scale, ext);
        p(n1 - 1) = 0.7; // volume fraction of the first phase: 1 - 0.3
        p.segment<5>(o2) << 0.25, 0.25, 0.25, 0.4, 1.0;
        p(o2 + 5) = scale2;
        p(o2 + 7) = ext2;
        p(o2 + 8) = 1.0;  // twin
        p(o2 + 9) = 1.0;  // domain
        p(o2 + 10) = 0.3; // volume fraction
        return p;
    };
    Synthetic s;
    for (const Eigen::Vector3d& H : reflectionList()) {
        hkl r(H.x(), H.y(), H.z(), {fm.phase.get(), oxide.get()}, 2, verticalFor(H), 0);
        r.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
        s.obs.push_back(r);
    }
    const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(0, static_cast<int>(n));
    const Eigen::VectorXd exact = forward(s.obs, full(2.5, 80, 2.5, 80), true, false, s.counts);
    ASSERT_TRUE(exact.allFinite());
    std::mt19937 gen(11);
    s.sigma = 0.01 * exact.cwiseAbs() + Eigen::VectorXd::Constant(n, 0.01);
    s.observed = exact;
    for (Eigen::Index i = 0; i < n; ++i)
        s.observed(i) += std::normal_distribution<double>(0, s.sigma(i))(gen);

    // The same refinement with and without the second phase's copies flagged.
    auto run = [&](bool copiesFlagged, QStringList& plain) {
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(n1 + oxide->totalParameterCount);
        flags(10) = flags(12) = 1; // scale and extinction of the first phase
        if (copiesFlagged) flags(o2 + 5) = flags(o2 + 7) = 1;
        Eigen::VectorXd x, fixed;
        split(full(1.5, 30, 0.8, 5), flags, x, fixed);
        LogMonitor log;
        fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                               Eigen::MatrixXd(0, 5), 1, true, false, false, s.counts,
                                               Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
        plain = log.plain;
        EXPECT_EQ(r.fixedValues, fixed); // the caller's fixed values hold the run's
        return r;
    };
    QStringList plainA, plainB;
    const fitresults a = run(false, plainA), b = run(true, plainB);
    EXPECT_TRUE(plainA.isEmpty()) << plainA.join("").toStdString();
    ASSERT_EQ(plainB.size(), 1);
    EXPECT_TRUE(plainB[0].startsWith("Not refined")) << plainB[0].toStdString();

    EXPECT_NEAR(a.values(10), 2.5, 3 * a.errors(10));
    EXPECT_NEAR(a.values(12), 80.0, 3 * a.errors(12));
    // Flagging the copies changes nothing but their values, which are the first phase's.
    for (int q : {10, 12})
        EXPECT_NEAR(b.values(q), a.values(q), 1e-9 * std::abs(a.values(q))) << q;
    EXPECT_EQ(b.values(o2 + 5), b.values(10));
    EXPECT_EQ(b.values(o2 + 7), b.values(12));
    EXPECT_NEAR(b.reducedChi2, a.reducedChi2, 1e-9 * a.reducedChi2);
    ASSERT_TRUE(b.errors.allFinite());
    for (int q : {10, 12})
        EXPECT_NEAR(b.errors(q), a.errors(q), 1e-6 * a.errors(q)) << q;
    EXPECT_EQ(b.errors(o2 + 5), 0.0); // no uncertainty for a value that was not refined
    EXPECT_EQ(b.errors(o2 + 7), 0.0);
    // The caller's layout: four refined values, the copies' rows and columns empty.
    ASSERT_EQ(b.freeValues.size(), 4);
    EXPECT_EQ(b.freeValues(2), b.values(o2 + 5));
    ASSERT_EQ(b.covariance.rows(), 4);
    ASSERT_EQ(b.correlation.cols(), 4);
    EXPECT_NEAR(b.covariance(1, 1), a.covariance(1, 1), 1e-6 * a.covariance(1, 1));
    EXPECT_EQ(b.covariance.row(2).norm() + b.covariance.col(3).norm(), 0.0);
    EXPECT_EQ(b.freeFlags(o2 + 5), 1);
    EXPECT_EQ(b.iterations, a.iterations);
}

TEST(RefinementRecovery, OneIterationCostsOneEvaluationPerParameterAndOneTrial)
{
    // The intensity is linear in the scale: the first trial step is accepted, so one iteration is the
    // start, one forward difference and one trial, and the calculated values need no evaluation.
    Ferromagnet fm(true);
    Synthetic s;
    for (const Eigen::Vector3d& H : reflectionList())
        s.obs.push_back(hkltest::reflection(fm.phase.get(), H, verticalFor(H), 1.2));
    const Eigen::Index n = static_cast<Eigen::Index>(s.obs.size());
    s.counts = Eigen::Vector2i(0, static_cast<int>(n));
    s.observed = forward(s.obs, fm.full(Eigen::Vector3d(0, 0, 3.1), 2.5, 0), true, false, s.counts);
    s.sigma = Eigen::VectorXd::Constant(n, 0.1);
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(fm.phase->totalParameterCount);
    flags(10) = 1;
    Eigen::VectorXd x, fixed;
    split(fm.full(Eigen::Vector3d(0, 0, 3.1), 1.0, 0), flags, x, fixed);
    ParameterState history(flags, x, fixed, QStringLiteral("int"), {fm.phase.get()});
    history.intDataSets.resize(1);
    history.intDataSets[0].resize(static_cast<int>(n));
    const fitresults r = fit_mag<polmat<double>>(s.obs, s.observed, s.sigma, {}, x, &fixed, flags,
                                                 Eigen::MatrixXd(0, 5), 1, true, false, false, s.counts,
                                                 Eigen::Vector3d(1, 1, 1), nullptr, 1, 0.01, &history);
    EXPECT_EQ(r.nfev, 3);
    EXPECT_NEAR(r.values(10), 2.5, 1e-6);
    // The reported values are those of the accepted step: the observations, which it fits exactly.
    ASSERT_EQ(r.ycal.size(), n);
    for (Eigen::Index i = 0; i < n; ++i)
        EXPECT_NEAR(r.ycal(i), s.observed(i), 1e-6 * std::abs(s.observed(i))) << i;
}
