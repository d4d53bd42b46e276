#include "hkl_test_helpers.h"
#include "magmode_test_helpers.h"
#include "model/domain_arms.h"
#include "model/hkl_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace hkltest;

namespace {
constexpr double pi = 3.141592653589793;

cd phaseFactor(const Eigen::Vector3d& h, const Eigen::Vector3d& r)
{
    const double arg = -2 * pi * h.dot(r);
    return {std::cos(arg), std::sin(arg)};
}

double sOf(const hkl& r)
{
    return std::sin(r.theta * pi / 180) / r.wavelength;
}

// Magnetic Fe3+ (no nuclear scattering unless asked) at a position in a cubic cell.
struct Cubic
{
    std::unique_ptr<MagMode> phase = makePhase(4, 4, 4);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    explicit Cubic(const Eigen::Vector3cd& m, const Eigen::Vector3d& x = Eigen::Vector3d::Zero(),
                   bool nuclear = false)
    {
        atom.position = x;
        if (!nuclear) atom.scatteringLengthRe = 0;
        addMagneticAtom(*phase, atom, m);
    }
};
} // namespace

TEST(HklMagnetic, FerromagnetStructureFactorAndInteractionVector)
{
    const Eigen::Vector3cd m(cd(1.0, 0), cd(2.0, 0), cd(3.0, 0));
    Cubic c(m, Eigen::Vector3d(0.1, 0.2, 0.3));
    struct Case
    {
        Eigen::Vector3d h;
        Eigen::Vector3d qhat;
    };
    const Case cases[] = {{{1, 0, 0}, {1, 0, 0}},
                          {{0, 1, 1}, {0, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}},
                          {{1, 1, 1}, Eigen::Vector3d(1, 1, 1).normalized()}};
    for (const Case& k : cases) {
        hkl r = reflection(c.phase.get(), k.h, Eigen::Vector3d(0, 0, 1), 1.0);
        r.calcFn();
        const Eigen::Vector3cd QM = r.calcFm();
        const cd amp = p0 * j0(c.atom, sOf(r)) * phaseFactor(k.h, c.atom.position);
        const Eigen::Vector3cd F = amp * m;
        const Eigen::Vector3cd Q = F - k.qhat.cast<cd>() * (k.qhat.cast<cd>().dot(F));
        EXPECT_NEAR((r.FM - F).norm(), 0, 1e-12) << k.h.transpose();
        EXPECT_NEAR((QM - Q).norm(), 0, 1e-12) << k.h.transpose();
        EXPECT_NEAR((r.FMRawPerPhase[0].row(0).transpose() - F).norm(), 0, 1e-12);
        EXPECT_NEAR(r.magneticIntensity, Q.squaredNorm(), 1e-12);
        EXPECT_NEAR(std::abs(r.QM.dot(k.qhat.cast<cd>())), 0,
                    1e-12); // perpendicular to the scattering vector
    }
    // Moment parallel to the scattering vector: nothing seen.
    Cubic par(Eigen::Vector3cd(0, 0, 2));
    hkl r = reflection(par.phase.get(), Eigen::Vector3d(0, 0, 2), Eigen::Vector3d(1, 0, 0), 1.0);
    r.calcFm();
    EXPECT_NEAR(r.QM.norm(), 0, 1e-14);
    EXPECT_NEAR(r.magneticIntensity, 0, 1e-14);
    EXPECT_GT(r.FM.norm(), 0.1);
    // H = 0: the interaction vector is the structure factor.
    hkl zero = reflection(par.phase.get(), Eigen::Vector3d::Zero(), Eigen::Vector3d(1, 0, 0), 1.0);
    zero.calcFm();
    EXPECT_NEAR((zero.QM - zero.FM).norm(), 0, 1e-14);
}

TEST(HklMagnetic, PropagationVectorsConjugationAndZoneWeight)
{
    const Eigen::Vector3cd m(cd(0, 0), cd(1.0, 0), cd(0, 1.0)); // a helix component pair
    const Eigen::Vector3d x(0.25, 0.1, 0);
    struct Case
    {
        Eigen::Vector3d k;
        int type;
        bool conjugated;
    };
    const Case cases[] = {{{0.5, 0, 0}, 2, false},
                          {{1.0 / 3, 0, 0}, 2, false},
                          {{0.5, 0, 0}, 0, false},
                          {{1.0 / 3, 0, 0}, 0, true}};
    for (const Case& k : cases) {
        Cubic c(m, x);
        c.phase->propagationVector = k.k;
        c.phase->propagationVectorStar = {k.k};
        const Eigen::Vector3d H(1, 0, 0);
        hkl r = reflection(c.phase.get(), H, Eigen::Vector3d(0, 0, 1), 1.0, k.type);
        r.calcFm();
        const Eigen::Vector3d Ht = k.type == 2 ? Eigen::Vector3d(H + k.k) : Eigen::Vector3d(H - k.k);
        const Eigen::Vector3cd mm = k.conjugated ? Eigen::Vector3cd(m.conjugate()) : m;
        const Eigen::Vector3cd F = p0 * j0(c.atom, sOf(r)) * phaseFactor(Ht, x) * mm;
        EXPECT_NEAR((r.FM - F).norm(), 0, 1e-12) << k.k.transpose() << " type " << k.type;

        // The same structure flagged inside the Brillouin zone: half the amplitude, a quarter of the
        // intensity.
        const double I = r.magneticIntensity;
        c.phase->inBrillouinZone = true;
        r.calcFm();
        EXPECT_NEAR((r.FM - 0.5 * F).norm(), 0, 1e-12);
        EXPECT_NEAR(r.magneticIntensity, 0.25 * I, 1e-12);
    }
    // A nuclear position of a phase with k != 0 (type 1) has no magnetic scattering.
    Cubic c(m, x);
    c.phase->propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0)};
    hkl r = reflection(c.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    r.calcFm();
    EXPECT_EQ(r.magneticIntensity, 0.0);
    EXPECT_EQ(r.QMPerPhase[0].rows(), 1);
    EXPECT_EQ(r.QMPerPhase[0].norm(), 0.0);
}

TEST(HklMagnetic, CentredLatticeArmTest)
{
    // I-centred cell, k = (0, 0, 1): H - k must be an allowed lattice vector.
    Cubic c(Eigen::Vector3cd(1, 0, 0));
    c.phase->spaceGroup = QStringLiteral("I4/mmm");
    c.phase->centringLetter = QStringLiteral("I");
    c.phase->propagationVectorStar = {Eigen::Vector3d(0, 0, 1)};
    c.phase->propagationVector = Eigen::Vector3d(0, 0, 1);
    hkl allowed(1, 1, 0, {c.phase.get()}, 2, Eigen::Vector3d(0, 0, 1), 0); // (1 1 1) = (1 1 0) + k
    allowed.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    allowed.calcFm();
    EXPECT_GT(allowed.magneticIntensity, 0.01);
    // (1 0 1) is neither an allowed (1 0 0) + k nor an allowed (1 0 2) - k.
    hkl forbidden(1, 0, 0, {c.phase.get()}, 2, Eigen::Vector3d(0, 0, 1), 0);
    forbidden.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    forbidden.calcFm();
    EXPECT_EQ(forbidden.magneticIntensity, 0.0);
}

TEST(HklMagnetic, DomainsTwinsRowsAndWeights)
{
    Cubic c(Eigen::Vector3cd(0, 0, 2));
    MagMode& ph = *c.phase;
    ph.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    ph.magneticDomains[0].population = 0.6;
    ph.magneticDomains[1].population = 0.4;
    ph.twins.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    ph.twins[0].population = 0.9;
    ph.twins[1].population = 0.1;
    ph.volumeFraction = 0.5;
    for (auto& list : ph.magneticCellAtoms)
        for (AtomInfo* a : list)
            delete a;
    ph.magneticCellAtoms.assign(2, {});
    for (int d = 0; d < 2; ++d) {
        AtomInfo* copy = new AtomInfo(c.atom);
        copy->moment = d == 0 ? Eigen::Vector3cd(0, 0, 2) : Eigen::Vector3cd(0, 2, 0);
        ph.magneticCellAtoms[static_cast<size_t>(d)].push_back(copy);
    }
    hkl r = reflection(c.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    r.calcFm();
    ASSERT_EQ(r.QMPerPhase[0].rows(), 4);
    const double amp = p0 * j0(c.atom, sOf(r)) * 2;
    EXPECT_NEAR(std::abs(r.QMPerPhase[0](0, 2) - amp), 0, 1e-12); // twin 0, domain 0
    EXPECT_NEAR(std::abs(r.QMPerPhase[0](1, 1) - amp), 0, 1e-12); // twin 0, domain 1
    EXPECT_NEAR(std::abs(r.QMPerPhase[0](3, 1) - amp), 0, 1e-12); // twin 1, domain 1
    EXPECT_NEAR(r.magneticIntensity, 0.5 * amp * amp, 1e-12);     // populations sum to one in each list
    // A fraction far below 1e-6 (a refinement's difference step from 0) scatters in proportion.
    ph.volumeFraction = 1e-8;
    r.calcFm();
    EXPECT_NEAR(r.magneticIntensity, 1e-8 * amp * amp, 1e-20);
    ph.volumeFraction = 0.5;

    // First twin only: only row 0, weighted by the volume fraction alone.
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, true, true);
    r.calcFm();
    EXPECT_EQ(r.QMPerPhase[0].row(1).norm(), 0.0);
    EXPECT_EQ(r.QMPerPhase[0].row(3).norm(), 0.0);
    EXPECT_NEAR(r.magneticIntensity, 0.5 * amp * amp, 1e-12);

    // A domain of zero population is skipped; absorption multiplies every term once.
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    ph.magneticDomains[1].population = 0;
    r.applyAbsorption = true;
    r.mu = 0.5;
    r.Tbar = 0.2;
    r.calcFm();
    EXPECT_EQ(r.QMPerPhase[0].row(1).norm(), 0.0);
    EXPECT_NEAR(r.magneticIntensity, 0.5 * 0.6 * amp * amp * std::exp(-0.1), 1e-12);
}

TEST(HklMagnetic, ObliqueCellInteractionVector)
{
    // Hexagonal cell, moment along a (cell-axis frame); the perpendicular part is taken in Cartesian space.
    auto phase = makePhase(3.0, 3.0, 5.0, 90, 90, 120);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    addMagneticAtom(*phase, atom, Eigen::Vector3cd(2, 0, 0));
    hkl r = reflection(phase.get(), Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    r.calcFm();
    const Eigen::Vector3d a(1, 0, 0);                                             // unit a
    const Eigen::Vector3d q = Eigen::Vector3d(1, std::sqrt(3.0), 0).normalized(); // (1 1 0): a* + b*
    const double amp = p0 * j0(atom, sOf(r)) * 2;
    const Eigen::Vector3d expected = amp * (a - q * q.dot(a));
    const Eigen::Vector3cd QMcart = r.cellAxisFrame().cast<cd>() * r.QM;
    EXPECT_NEAR((QMcart.real() - expected).norm(), 0, 1e-12);
    EXPECT_NEAR(r.magneticIntensity, expected.squaredNorm(), 1e-12);
}

TEST(HklMagnetic, MultipoleMomentsAndInducedMoments)
{
    // A copy under the multipole model contributes its unit moment direction times the form factor.
    Cubic c(Eigen::Vector3cd(0, 3, 0));
    AtomInfo& copy = *c.phase->magneticCellAtoms[0][0];
    copy.multipoles.edit().expansionType = QStringLiteral("multipole expansion");
    copy.multipoles.edit().monopoles = Eigen::Vector2d(1.0, 0);
    copy.multipoles.edit().n[0] = 4;
    copy.multipoles.edit().Z[0] = 5.0;
    hkl r = reflection(c.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    r.calcFm();
    const cd f = r.calcmagff(0, 0, 0, Eigen::Vector3d(1, 0, 0), copy.multipoles->expansionType);
    EXPECT_NEAR(std::abs(r.FM.y() - p0 * f), 0, 1e-12);
    EXPECT_EQ(copy.multipoles->displayMode, QStringLiteral("amplitude"));
    // A zero moment under that model stays zero instead of 0/0.
    copy.moment.setZero();
    r.calcFm();
    EXPECT_TRUE(r.FM.allFinite());
    EXPECT_EQ(r.FM.norm(), 0.0);

    // Local susceptibility: the moment is chi times the field along the vertical axis.
    Cubic s(Eigen::Vector3cd::Zero());
    s.phase->localSusceptibility = true;
    s.phase->appliedField = Eigen::Vector3d(0, 0, 5);
    s.phase->magneticCellAtoms[0][0]->localChi = 0.1 * Eigen::Matrix3d::Identity();
    hkl ri = reflection(s.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), 1.0);
    ri.calcFm();
    const double amp = p0 * j0(s.atom, sOf(ri)) * 0.5;
    EXPECT_NEAR((ri.FM - Eigen::Vector3cd(0, amp, 0)).norm(), 0, 1e-12);

    // An orthorhombic cell with the vertical axis (1 1 0): the induced moment lies along the field, which is
    // the Cartesian vertical axis a* + b* of the polarisation frame.
    auto ortho = makePhase(4, 8, 5);
    AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    fe.scatteringLengthRe = 0;
    addMagneticAtom(*ortho, fe, Eigen::Vector3cd::Zero());
    ortho->localSusceptibility = true;
    ortho->appliedField = Eigen::Vector3d(3, 0, 0);
    ortho->magneticCellAtoms[0][0]->localChi = 0.2 * Eigen::Matrix3d::Identity();
    hkl ro = reflection(ortho.get(), Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(1, 1, 0), 1.0);
    ro.calcFm();
    const Eigen::Vector3d field = Eigen::Vector3d(1 / 4.0, 1 / 8.0, 0).normalized();
    const double ampo = 0.2695420113693928 * j0(fe, sOf(ro)) * 0.2 * 3;
    EXPECT_NEAR((ro.FM.real() - ampo * field).norm(), 0, 1e-12);
}

TEST(HklMagnetic, SignedAmplitudeAndVerticalAxis)
{
    Cubic c(Eigen::Vector3cd(cd(0, 0), cd(0, 0), cd(1.5, 0.5)), Eigen::Vector3d(0.1, 0, 0));
    hkl r = reflection(c.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 2), 1.0);
    r.calcFn();
    r.calcFm();
    const cd Fz =
        p0 * j0(c.atom, sOf(r)) * phaseFactor(Eigen::Vector3d(1, 0, 0), c.atom.position) * cd(1.5, 0.5);
    EXPECT_NEAR(std::abs(r.calcSignedFm() - std::conj(Fz)), 0, 1e-12);
    EXPECT_NEAR((r.getDirectVerticalAxis(0, 0) - Eigen::Vector3d(0, 0, 1)).norm(), 0, 1e-14);

    // Oblique cell, field along a*: the signed amplitude is the Cartesian component along the field.
    auto hex = makePhase(3.0, 3.0, 5.0, 90, 90, 120);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    // A moment along a* in Cartesian terms, written in cell-axis components.
    Eigen::Matrix3d direct, recip;
    hklformula::cellBasis(3, 3, 5, 90, 90, 120, direct, recip);
    Eigen::Matrix3d frame;
    for (int j = 0; j < 3; ++j)
        frame.col(j) = direct.col(j).normalized();
    const Eigen::Vector3d along = recip.col(0).normalized();
    addMagneticAtom(*hex, atom, (frame.inverse() * (2.0 * along)).cast<cd>());
    hkl rh = reflection(hex.get(), Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(1, 0, 0), 1.0);
    rh.calcFm();
    EXPECT_NEAR(std::abs(rh.calcSignedFm() - p0 * j0(atom, sOf(rh)) * 2.0), 0, 1e-12);

    hkl none(1, 0, 0, {}, 2, Eigen::Vector3d(0, 0, 1), 0);
    none.QM = Eigen::Vector3cd(1, 2, 3);
    EXPECT_EQ(none.calcFm(), Eigen::Vector3cd(1, 2, 3));
    EXPECT_TRUE(none.QMPerPhase.empty());
    EXPECT_EQ(none.calcSignedFm(), cd(0, 0));
}

TEST(HklMagnetic, InconsistentPhaseListsAreReadSafely)
{
    // End indices past the lists, a magnetic-site index past the sites, a domain arm the star lacks, fewer
    // magnetic-cell lists than domains: everything runs and gives finite numbers.
    Cubic c(Eigen::Vector3cd(0, 0, 2), Eigen::Vector3d::Zero(), true);
    MagMode& ph = *c.phase;
    ph.sites[0]->cellAtomEnd = 99;
    ph.sites[0]->magneticCellAtomEnd = 99;
    ph.magneticSites.push_back(42);
    ph.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    ph.magneticDomains[1].kDomain = 7;
    hkl r = reflection(c.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    r.beamPolarisation = 0.9;
    r.calcL2contribution(0.1, true);
    r.calcFn();
    r.calcFe();
    r.calcFm();
    EXPECT_TRUE(std::isfinite(r.calcFR()));
    r.Pin = Eigen::Vector3d(0, 0, 1);
    r.Pout = Eigen::Vector3d(0, 0, 1);
    EXPECT_TRUE(std::isfinite(r.calcPolar()));
    EXPECT_TRUE(std::isfinite(std::abs(r.calcSignedFm())));
    EXPECT_FALSE(r.makeFmOutput().isEmpty());

    // Results read before the calculations that fill them count as no scattering: no flipping ratio.
    hkl fresh = reflection(c.phase.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    fresh.beamPolarisation = 1.0;
    EXPECT_TRUE(std::isnan(fresh.calcFR()));
    EXPECT_FALSE(fresh.makeFnOutput().isEmpty());
}

TEST(HklMagnetic, EachAtomHasItsOwnFormFactorAndDisplacement)
{
    // Neighbouring atoms in one sum that share, or do not share, ion, B and form-factor model; the sum
    // written out atom by atom. Then atoms change between two evaluations of the same reflection.
    auto phase = makePhase(4.3, 5.2, 6.1);
    struct Atom
    {
        const char* key;
        Eigen::Vector3d x;
        double B;
        Eigen::Vector3cd m;
    };
    const Atom atoms[] = {{"MFE3", {0.1, 0.2, 0.3}, 0.4, {1, 0, 2}},
                          {"MFE3", {0.4, 0.7, 0.1}, 0.4, {0, cd(1, 0.5), 1}},
                          {"MMN2", {0.8, 0.3, 0.6}, 0.4, {2, 1, 0}},
                          {"MFE3", {0.5, 0.5, 0.9}, 1.3, {0, 0, cd(0, 3)}},
                          {"MFE3", {0.2, 0.9, 0.7}, 1.3, {1, 1, 1}}};
    for (const Atom& a : atoms) {
        AtomInfo atom = elementAtom(a.key, a.x, 0.9, a.B);
        atom.scatteringLengthRe = 0;
        addMagneticAtom(*phase, atom, a.m);
    }
    // The last atom: a sum of radial integrals.
    AtomInfo& radial = *phase->magneticCellAtoms[0][4];
    radial.multipoles.edit().expansionType = QStringLiteral("sum of radial integrals");
    radial.multipoles.edit().radialWeights = Eigen::Vector3d(0.4, 0.2, 0.1);

    auto direct = [&](const hkl& r) {
        const double s = sOf(r);
        Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
        for (const AtomInfo* a : phase->magneticCellAtoms[0]) {
            double f = j0(*a, s);
            if (a->multipoles->expansionType == QLatin1String("sum of radial integrals")) {
                const Eigen::Matrix<double, 1, 7>* j[3] = {&a->j2Coefficients.get(), &a->j4Coefficients.get(),
                                                           &a->j6Coefficients.get()};
                for (int l = 0; l < 3; ++l) {
                    const auto& c = *j[l];
                    const double jl = c[0] * std::exp(-c[1] * s * s) + c[2] * std::exp(-c[3] * s * s) +
                                      c[4] * std::exp(-c[5] * s * s) + c[6];
                    f += a->multipoles->radialWeights[l] * s * s * jl;
                }
            }
            F += p0 * a->occupancy * f * std::exp(-a->B * s * s) * phaseFactor(r.phaseIndices[0], a->position) *
                 a->moment;
        }
        return F;
    };
    for (const Eigen::Vector3d& H : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(2, -1, 3)}) {
        hkl r = reflection(phase.get(), H, Eigen::Vector3d(0, 0, 1), 1.0);
        r.calcFm();
        const Eigen::Vector3cd F = direct(r);
        EXPECT_GT(F.norm(), 1e-3);
        EXPECT_NEAR((r.FMRawPerPhase[0].row(0).transpose() - F).norm(), 0, 1e-12) << H.transpose();

        // Another B for the second atom, another ion for the fourth, the shared model string of the first
        // replaced by an equal one of its own, a radial weight changed.
        AtomInfo** copies = phase->magneticCellAtoms[0].data();
        copies[1]->B = 0.9;
        copies[3]->j0Coefficients = ElementTables::_table.at("MCO2").magneticFormFactor;
        copies[0]->multipoles.edit().expansionType = QString::fromLatin1("spherical j0");
        copies[4]->multipoles.edit().radialWeights[1] = -0.3;
        r.calcFm();
        const Eigen::Vector3cd G = direct(r);
        EXPECT_GT((G - F).norm(), 1e-4);
        EXPECT_NEAR((r.FMRawPerPhase[0].row(0).transpose() - G).norm(), 0, 1e-12) << H.transpose();
        copies[1]->B = 0.4;
        copies[3]->j0Coefficients = ElementTables::_table.at("MFE3").magneticFormFactor;
        copies[4]->multipoles.edit().radialWeights[1] = 0.2;
    }
}

TEST(HklMagnetic, UnderADeclaredUnchangedModelEachPhaseAndDomainSumsItsOwnAtoms)
{
    // Two phases, the second with two magnetic domains of other moments, evaluated in turn inside one
    // hkl::SameModel: every row against the sum written out here. A change announced inside the scope,
    // and any change outside one, is seen at the next reflection.
    auto first = makePhase(4.3, 5.2, 6.1);
    const AtomInfo fe = elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 0.8, 0.5);
    const AtomInfo mn = elementAtom("MMN2", Eigen::Vector3d(0.6, 0.15, 0.7), 1.0, 0.9);
    addMagneticAtom(*first, fe, Eigen::Vector3cd(1, 0, 2));
    addMagneticAtom(*first, mn, Eigen::Vector3cd(0, -3, 1));
    Cubic second(Eigen::Vector3cd(0, 0, 2), Eigen::Vector3d(0.25, 0.4, 0.05));
    MagMode& two = *second.phase;
    two.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    two.magneticDomains[0].population = 0.5;
    two.magneticDomains[1].population = 0.5;
    two.magneticCellAtoms.resize(2);
    two.magneticCellAtoms[1].push_back(new AtomInfo(*two.magneticCellAtoms[0][0]));
    two.magneticCellAtoms[1][0]->moment = Eigen::Vector3cd(cd(0, 1), 1.5, 0);

    auto rowsOf = [](MagMode& phase, const Eigen::Vector3d& H) {
        hkl r = reflection(&phase, H, Eigen::Vector3d(0, 0, 1), 1.0);
        r.calcFm();
        return std::make_pair(r.FMRawPerPhase[0], sOf(r));
    };
    auto expectDirect = [&](MagMode& phase, const Eigen::Vector3d& H) {
        const auto [rows, s] = rowsOf(phase, H);
        ASSERT_EQ(rows.rows(), Eigen::Index(phase.magneticDomains.size()));
        for (size_t d = 0; d < phase.magneticDomains.size(); ++d) {
            Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
            for (const AtomInfo* a : phase.magneticCellAtoms[d])
                F += p0 * a->occupancy * j0(*a, s) * std::exp(-a->B * s * s) * phaseFactor(H, a->position) *
                     a->moment;
            EXPECT_GT(F.norm(), 1e-3);
            EXPECT_NEAR((rows.row(Eigen::Index(d)).transpose() - F).norm(), 0, 1e-12) << H.transpose() << " " << d;
        }
    };
    const Eigen::Vector3d Hs[] = {{1, 0, 0}, {2, -1, 3}, {0, 1, 1}};
    {
        const hkl::SameModel scope;
        for (const Eigen::Vector3d& H : Hs) {
            expectDirect(*first, H);
            expectDirect(two, H);
        }
        expectDirect(*first, Hs[0]);
        first->magneticCellAtoms[0][1]->moment = Eigen::Vector3cd(2, 2, -1);
        two.magneticCellAtoms[1][0]->position = Eigen::Vector3d(0.5, 0.1, 0.9);
        hklsum::modelChanged();
        for (const Eigen::Vector3d& H : Hs) {
            expectDirect(*first, H);
            expectDirect(two, H);
        }
    }
    first->magneticCellAtoms[0][0]->occupancy = 0.3;
    first->magneticCellAtoms[0][0]->B = 1.7;
    expectDirect(*first, Hs[1]);
    two.magneticCellAtoms[0][0]->moment = Eigen::Vector3cd(1, 0, 0);
    expectDirect(two, Hs[1]);
}

namespace {

// --- stars, k-domains and twins against the real moments summed over lattice translations ----------------

// A magnetic atom of the structure of arm 0: position and complex moment S (cell-axis components); the
// real moment at lattice translation L is Re(S exp(2 pi i k.L)).
struct StarAtom
{
    Eigen::Vector3d r;
    Eigen::Vector3cd S;
};

// A k-domain: the structure of arm 0 turned by R (positions, moments and k), and its population; a twin:
// the twin matrix R on the indices (the twin scatters at H what the crystal scatters at RH), and its
// population.
struct Turned
{
    Eigen::Matrix3d R;
    double population;
    double timeReversal = 1; // -1: the domain's moments reversed (a 180-degree domain)
};

Eigen::Matrix3d about(char axis, int quarterTurns)
{
    Eigen::Matrix3d q;
    if (axis == 'x') q << 1, 0, 0, 0, 0, -1, 0, 1, 0;
    if (axis == 'y') q << 0, 0, 1, 0, 1, 0, -1, 0, 0;
    if (axis == 'z') q << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    if (axis == 'd') q << 0, 0, 1, 1, 0, 0, 0, 1, 0; // 3-fold about [111]: x -> y -> z
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    for (int i = 0; i < quarterTurns; ++i)
        R = q * R;
    return R;
}

struct StarCase
{
    const char* name;
    bool bodyCentred;
    std::vector<Eigen::Vector3d> star;
    std::vector<StarAtom> atoms;
    std::vector<Turned> domains, twins;
    double b; // nuclear scattering length of each magnetic atom (k = 0 only)
};

constexpr double kCell = 4.0;

// The atoms of one domain in the conventional cell, body-centring copies included (moment times
// exp(2 pi i k.t)), and the domain's arm.
struct DomainCell
{
    std::vector<Eigen::Vector3d> r;
    std::vector<Eigen::Vector3cd> C;
    Eigen::Vector3d k;
};

DomainCell domainCell(const StarCase& c, const Turned& d)
{
    DomainCell out;
    out.k = d.R.inverse().transpose() * c.star[0]; // reciprocal components turn by R^-T
    std::vector<Eigen::Vector3d> centrings{Eigen::Vector3d::Zero()};
    if (c.bodyCentred) centrings.push_back(Eigen::Vector3d::Constant(0.5));
    for (const StarAtom& a : c.atoms)
        for (const Eigen::Vector3d& t : centrings) {
            out.r.push_back(d.R * (a.r + t));
            out.C.push_back(d.timeReversal * d.R.cast<cd>() * a.S * std::exp(cd(0, 2 * pi * c.star[0].dot(t))));
        }
    return out;
}

// The cell turned by g in the laboratory: positions, lattice and k as polar vectors (k's reciprocal
// components by g^-T), moments as axial ones.
DomainCell turned(const DomainCell& d, const Eigen::Matrix3d& g)
{
    DomainCell out;
    out.k = g.inverse().transpose() * d.k;
    for (size_t j = 0; j < d.r.size(); ++j) {
        out.r.push_back(g * d.r[j]);
        out.C.push_back(g.determinant() * g.cast<cd>() * d.C[j]);
    }
    return out;
}

// The structure factor of the domain's real moments at Q (cell indices), summed over 10 x 10 x 10 lattice
// translations L: with k a multiple of 1/10 the other Fourier component cancels exactly. Twice the sum per
// translation (the amplitude of S e^(2 pi i k.L)), once for k = 0.
Eigen::Vector3cd realMomentSum(const DomainCell& d, const Eigen::Vector3d& Q, double j0s)
{
    Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
    int n = 0;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z, ++n) {
                const Eigen::Vector3d L(x, y, z);
                for (size_t j = 0; j < d.r.size(); ++j) {
                    const Eigen::Vector3d m = (d.C[j] * std::exp(cd(0, 2 * pi * d.k.dot(L)))).real();
                    F += p0 * j0s * m.cast<cd>() * std::exp(cd(0, -2 * pi * Q.dot(L + d.r[j])));
                }
            }
    return F * ((d.k.norm() > 1e-9 ? 2.0 : 1.0) / n);
}

struct Expected
{
    double I = 0;                        // magnetic
    double Ipol[3] = {0, 0, 0};          // all scattering, incident polarisation along x, y, z
    Eigen::Vector3d PI[3];               // scattered polarisation times intensity
    double Iplus = 0, Iminus = 0;        // the two beam states of the flipping ratio
    std::vector<std::vector<cd>> Fz;     // per twin and domain (the case's order): F_M along the field
};

// Domains and twins added incoherently: I = sum p I_d, P = sum p I_d P_d / I, I+- the same with the beam
// along +-P0 z. Every twin is summed as its own structure in the laboratory, the crystal turned by R^-1 (so
// that it scatters at H what the crystal does at RH), in the frame of the measured reflection: x along H, z
// the vertical axis (perpendicular to H).
Expected directSum(const StarCase& c, const Eigen::Vector3d& H, const Eigen::Vector3d& vertical, double j0s,
                   double P0)
{
    Expected e;
    for (int i = 0; i < 3; ++i)
        e.PI[i].setZero();
    // Cubic: index and Cartesian directions agree.
    const Eigen::Vector3d x = H.normalized(), z = vertical.normalized(), y = z.cross(x);
    for (const Turned& t : c.twins) {
        const Eigen::Matrix3d g = t.R.inverse();
        e.Fz.emplace_back();
        cd N = 0;
        if (c.b != 0 && (t.R * H - (t.R * H).array().round().matrix()).isZero(1e-9)) // H on the twin's lattice
            for (const Eigen::Vector3d& r : turned(domainCell(c, {Eigen::Matrix3d::Identity(), 1}), g).r)
                N += c.b * std::exp(cd(0, -2 * pi * H.dot(r)));
        for (const Turned& d : c.domains) {
            const Eigen::Vector3cd F = realMomentSum(turned(domainCell(c, d), g), H, j0s);
            const Eigen::Vector3cd M(0, y.cast<cd>().dot(F), z.cast<cd>().dot(F));
            e.Fz.back().push_back(M.z());
            const double w = t.population * d.population;
            for (int i = 0; i < 3; ++i) {
                const BM bm = blumeMaleev(N, M, Eigen::Vector3d::Unit(i));
                e.PI[i] += w * bm.PI;
                e.Ipol[i] += w * bm.I;
            }
            e.I += w * M.squaredNorm();
            e.Iplus += w * blumeMaleev(N, M, P0 * Eigen::Vector3d::UnitZ()).I;
            e.Iminus += w * blumeMaleev(N, M, -P0 * Eigen::Vector3d::UnitZ()).I;
        }
    }
    return e;
}

// The phase of a case with its domains and twins in the given orders.
std::unique_ptr<MagMode> starPhase(const StarCase& c, const std::vector<int>& domainOrder,
                                   const std::vector<int>& twinOrder)
{
    auto phase = makePhase(kCell, kCell, kCell);
    if (c.bodyCentred) {
        phase->spaceGroup = QStringLiteral("I4/mmm");
        phase->centringLetter = QStringLiteral("I");
    }
    phase->propagationVector = c.star[0];
    phase->propagationVectorStar = c.star;
    phase->magneticDomains.clear();
    std::vector<DomainCell> cells;
    for (int d : domainOrder) {
        const Turned& dom = c.domains[size_t(d)];
        cells.push_back(domainCell(c, dom));
        Domain D(dom.R, Eigen::Vector3d::Zero());
        D.population = dom.population;
        D.kDomain = -1;
        for (size_t a = 0; a < c.star.size(); ++a)
            if ((c.star[a] - cells.back().k).isZero(1e-12)) D.kDomain = int(a);
        EXPECT_GE(D.kDomain, 0) << c.name << ": the domain's k is no arm of the star";
        phase->magneticDomains.push_back(D);
    }
    phase->twins.clear();
    for (int t : twinOrder) {
        Domain T(c.twins[size_t(t)].R, Eigen::Vector3d::Zero());
        T.population = c.twins[size_t(t)].population;
        phase->twins.push_back(T);
    }
    const size_t copies = cells[0].r.size();
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    atom.scatteringLengthRe = c.b;
    // One site holding every copy (the sums read the copies, the nuclear sum the cell atoms).
    phase->sites.push_back(new AtomInfo(atom));
    phase->magneticSites = {0};
    const DomainCell crystal = domainCell(c, {Eigen::Matrix3d::Identity(), 1});
    for (size_t j = 0; j < copies; ++j) {
        AtomInfo* cellAtom = new AtomInfo(atom);
        cellAtom->position = crystal.r[j];
        phase->cellAtoms.push_back(cellAtom);
    }
    phase->sites[0]->cellAtomEnd = int(copies);
    phase->magneticCellAtoms.assign(cells.size(), {});
    for (size_t d = 0; d < cells.size(); ++d)
        for (size_t j = 0; j < copies; ++j) {
            AtomInfo* copy = new AtomInfo(atom);
            copy->position = cells[d].r[j];
            copy->moment = cells[d].C[j];
            phase->magneticCellAtoms[d].push_back(copy);
        }
    phase->sites[0]->magneticCellAtomEnd = int(copies);
    return phase;
}

std::vector<std::vector<int>> orders(int n)
{
    std::vector<int> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        p[size_t(i)] = i;
    std::vector<std::vector<int>> out;
    do
        out.push_back(p);
    while (std::next_permutation(p.begin(), p.end()));
    return out;
}

// A vertical axis perpendicular to Q (c itself where Q lies in the ab plane, as the twins about c need).
Eigen::Vector3d verticalPerpendicularTo(const Eigen::Vector3d& Q)
{
    const Eigen::Vector3d q = Q.normalized();
    Eigen::Vector3d u(0, 0, 1);
    if (std::fabs(q.dot(u)) > 0.9) u = Eigen::Vector3d(1, 0, 0);
    return (u - u.dot(q) * q).normalized();
}

} // namespace

// I, P and R at the satellites of every arm of two-, three- and four-arm stars, a body-centred lattice
// among them, with k-domains of every arm and twins about the vertical axis, about horizontal ones and
// mirrors, in every order of the domains and twins: against the real moments summed over lattice
// translations. The signed amplitude along the field too, per twin and domain and as the maps sum it.
TEST(HklMagnetic, StarsDomainsAndTwinsEqualTheSumOfTheRealMoments)
{
    const Eigen::Matrix3d one = Eigen::Matrix3d::Identity();
    const Eigen::Vector3d kz(0, 0, 0.3), kx(0.3, 0, 0), ky(0, 0.3, 0);
    const Eigen::Matrix3d mirrorA = Eigen::Vector3d(-1, 1, 1).asDiagonal(); // x -> -x
    const Eigen::Matrix3d mirrorC = Eigen::Vector3d(1, 1, -1).asDiagonal(); // z -> -z
    const std::vector<StarAtom> helix = {{{0, 0, 0}, {1.5, cd(0, 1.5), 0}},
                                         {{0.25, 0.1, 0.4}, {cd(0.3, 0.2), cd(0, -1.0), 0.8}}};
    const std::vector<StarAtom> inPlane = {{{0.1, 0.2, 0.3}, {cd(0, 0.7), 1.2, cd(1.0, 0.5)}}};
    const std::vector<StarCase> cases = {
        // The helix: arm k 0.5, arm -k by a 2-fold about x 0.3, arm k by a 4-fold about z 0.2.
        {"helix, star {k, -k}", false, {kz, -kz}, helix,
         {{one, 0.5}, {about('x', 2), 0.3}, {about('z', 1), 0.2}}, {{one, 1}}, 0},
        {"helix, star {k, -k}, body-centred", true, {kz, -kz}, helix,
         {{one, 0.5}, {about('x', 2), 0.3}, {about('z', 1), 0.2}}, {{one, 1}}, 0},
        {"three arms by the 3-fold about [111]", false, {kx, ky, kz}, helix,
         {{one, 0.5}, {about('d', 1), 0.3}, {about('d', 2), 0.2}}, {{one, 1}}, 0},
        {"three arms, body-centred", true, {kx, ky, kz}, inPlane,
         {{one, 0.45}, {about('d', 1), 0.35}, {about('d', 2), 0.2}}, {{one, 1}}, 0},
        // The twins: a 4-fold about c (0.6 / 0.4), one arm.
        {"one arm, twinned by a 4-fold about c", false, {kx}, inPlane, {{one, 1}},
         {{one, 0.6}, {about('z', 1), 0.4}}, 0},
        {"one arm, body-centred, twinned by a 4-fold about c", true, {kx}, inPlane, {{one, 1}},
         {{one, 0.6}, {about('z', 1), 0.4}}, 0},
        {"two arms as domains, twinned by a 2-fold about c", false, {kx, ky}, inPlane,
         {{one, 0.7}, {about('z', 1), 0.3}}, {{one, 0.55}, {about('z', 2), 0.45}}, 0},
        {"two arms, body-centred, twinned by a 4-fold about c", true, {kx, ky}, inPlane,
         {{one, 0.6}, {about('z', 1), 0.4}}, {{one, 0.7}, {about('z', 1), 0.3}}, 0},
        {"four arms, twins of a 4-fold about c", false, {kx, ky, -kx, -ky}, inPlane,
         {{one, 0.4}, {about('z', 1), 0.3}, {about('z', 2), 0.2}, {about('z', 3), 0.1}},
         {{one, 0.6}, {about('z', 1), 0.4}}, 0},
        // k = 0: nuclear scattering, a 180-degree domain and a twin, flipping ratios too.
        {"k = 0, 180-degree domain and a twin", false, {Eigen::Vector3d::Zero()},
         {{{0.1, 0.2, 0.3}, {0.4, 1.2, 0.9}}}, {{one, 0.7}, {one, 0.3, -1}},
         {{one, 0.65}, {about('z', 1), 0.35}}, 0.6},
        // Twins turned about horizontal axes (and one mirror): the frame of the measured reflection turns
        // with each.
        {"k = 0, twins by a 4-fold about a, a 3-fold about [111] and a mirror", false, {Eigen::Vector3d::Zero()},
         {{{0.1, 0.2, 0.3}, {0.4, 1.2, 0.9}}}, {{one, 0.7}, {one, 0.3, -1}},
         {{one, 0.4}, {about('x', 1), 0.3}, {about('d', 1), 0.2}, {mirrorA, 0.1}},
         0.6},
        {"k = 0, twinned by a mirror and a 2-fold about b", false, {Eigen::Vector3d::Zero()},
         {{{0.1, 0.2, 0.3}, {0.4, 1.2, 0.9}}}, {{one, 1}}, {{one, 0.5}, {mirrorC, 0.3}, {about('y', 2), 0.2}}, 0.6},
        {"one arm, twinned by a mirror and a 2-fold about b", false, {kx}, inPlane, {{one, 1}},
         {{one, 0.5}, {mirrorA, 0.3}, {about('y', 2), 0.2}}, 0},
        {"helix, star {k, -k}, body-centred, a mirror that turns k and a 2-fold about a", true, {kz, -kz}, helix,
         {{one, 0.6}, {about('x', 2), 0.4}}, {{one, 0.5}, {mirrorC, 0.3}, {about('x', 2), 0.2}}, 0},
        {"one arm, twinned by a 4-fold about a and a 2-fold about b", false, {kx}, inPlane, {{one, 1}},
         {{one, 0.5}, {about('x', 1), 0.3}, {about('y', 2), 0.2}}, 0},
        {"helix, star {k, -k}, body-centred, twins about a", true, {kz, -kz}, helix,
         {{one, 0.6}, {about('x', 2), 0.4}}, {{one, 0.5}, {about('x', 2), 0.3}, {about('x', 1), 0.2}}, 0},
        {"three arms, twinned by a 4-fold about a", false, {kx, ky, kz}, inPlane,
         {{one, 0.45}, {about('d', 1), 0.35}, {about('d', 2), 0.2}}, {{one, 0.6}, {about('x', 1), 0.4}}, 0},
    };
    const double P0 = 0.9;
    for (const StarCase& c : cases) {
        bool aboutC = c.twins.size() > 1;
        for (const Turned& t : c.twins)
            aboutC = aboutC && (t.R * Eigen::Vector3d::UnitZ() - Eigen::Vector3d::UnitZ()).isZero(1e-12);
        // Satellites of every arm on both sides; with twins about c, reflections in the ab plane.
        const std::vector<Eigen::Vector3i> Gs =
            aboutC ? std::vector<Eigen::Vector3i>{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, -1, 0}, {1, 2, 0}, {2, 0, 0},
                                                   {1, -1, 0}}
                    : std::vector<Eigen::Vector3i>{{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {2, 1, 1}, {1, 0, 1}};
        int scattering = 0;
        for (const std::vector<int>& dOrder : orders(int(c.domains.size())))
            for (const std::vector<int>& tOrder : orders(int(c.twins.size()))) {
                auto phase = starPhase(c, dOrder, tOrder);
                for (int arm = 0; arm < int(c.star.size()); ++arm)
                    for (int type : {0, 2})
                        for (const Eigen::Vector3i& G : Gs) {
                            const Eigen::Vector3d H =
                                G.cast<double>() + (type == 2 ? 1.0 : -1.0) * c.star[size_t(arm)];
                            const Eigen::Vector3d V = aboutC ? Eigen::Vector3d(0, 0, 1) : verticalPerpendicularTo(H);
                            hkl r(G.x(), G.y(), G.z(), {phase.get()}, type, V, arm);
                            r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                            r.beamPolarisation = P0;
                            r.calcFn();
                            r.calcFm();
                            const double s = H.norm() / (2 * kCell);
                            const Expected e = directSum(c, H, V, j0(*phase->sites[0], s), P0);
                            std::ostringstream where;
                            where << c.name << ", domains " << ::testing::PrintToString(dOrder) << ", twins "
                                  << ::testing::PrintToString(tOrder) << ", (" << G.transpose() << ")"
                                  << (type == 2 ? "+" : "-") << "k" << arm + 1;
                            SCOPED_TRACE(where.str());
                            EXPECT_NEAR(r.magneticIntensity, e.I, 1e-9 * (1 + e.I));
                            // The signed amplitude along the field, per twin and domain (the field as the
                            // twin's own axes see it) and summed as the maps sum it.
                            cd S = 0;
                            const size_t nd = dOrder.size();
                            for (size_t ti = 0; ti < tOrder.size(); ++ti) {
                                const Eigen::Vector3d v = r.getDirectVerticalAxis(0, int(ti));
                                for (size_t di = 0; di < nd; ++di) {
                                    const cd Fz = e.Fz[size_t(tOrder[ti])][size_t(dOrder[di])];
                                    const Eigen::Vector3cd F =
                                        r.FMRawPerPhase[0].row(Eigen::Index(ti * nd + di)).transpose();
                                    EXPECT_NEAR(std::abs(v.cast<cd>().dot(F) - Fz), 0, 1e-9)
                                        << "twin " << ti + 1 << ", domain " << di + 1;
                                    S += std::sqrt(c.twins[size_t(tOrder[ti])].population *
                                                   c.domains[size_t(dOrder[di])].population) *
                                         Fz;
                                }
                            }
                            EXPECT_NEAR(std::abs(r.calcSignedFm() - std::conj(S)), 0, 1e-9);
                            if (e.I < 1e-6) continue;
                            ++scattering;
                            for (int i = 0; i < 3; ++i)
                                for (int j = 0; j < 3; ++j) {
                                    r.Pin = Eigen::Vector3d::Unit(i);
                                    r.Pout = Eigen::Vector3d::Unit(j);
                                    EXPECT_NEAR(r.calcPolar(), e.PI[i][j] / e.Ipol[i], 1e-9)
                                        << "P" << "xyz"[i] << "xyz"[j];
                                }
                            // At a satellite, with the field perpendicular to Q, neither an interference
                            // nor a chiral term tells the two states apart: R = 1.
                            r.calcFe();
                            EXPECT_NEAR(r.calcFR(), e.Iplus / e.Iminus, 1e-9);
                        }
            }
        EXPECT_GT(scattering, 0) << c.name;
    }
}

// Induced moments of twins turned about horizontal axes (and a mirror): each twin is its crystal turned in
// the laboratory, with its susceptibility turned with it, in the field along the vertical axis. I, P and R
// against that sum.
TEST(HklMagnetic, InducedMomentsOfTwinsFollowTheFieldInTheirOwnAxes)
{
    Eigen::Matrix3d chi;
    chi << 0.1, 0.02, 0, 0.02, 0.3, 0.05, 0, 0.05, 0.2;
    const Eigen::Vector3d r0(0.1, 0.2, 0.3);
    const double b = 0.6, field = 5, P0 = 0.9;
    Cubic c(Eigen::Vector3cd::Zero(), r0, true);
    c.phase->localSusceptibility = true;
    c.phase->appliedField = Eigen::Vector3d(0, 0, field);
    c.phase->magneticCellAtoms[0][0]->localChi = chi;
    c.phase->sites[0]->localChi = chi;
    c.phase->cellAtoms[0]->scatteringLengthRe = b;
    const std::vector<Turned> twins = {
        {Eigen::Matrix3d::Identity(), 0.5}, {about('x', 1), 0.3}, {about('d', 1), 0.15},
        {Eigen::Matrix3d(Eigen::Vector3d(-1, 1, 1).asDiagonal()), 0.05}};
    c.phase->twins.clear();
    for (const Turned& t : twins) {
        Domain T(t.R, Eigen::Vector3d::Zero());
        T.population = t.population;
        c.phase->twins.push_back(T);
    }
    for (const Eigen::Vector3d& H : {Eigen::Vector3d(1, 0, 1), Eigen::Vector3d(0, 1, 1), Eigen::Vector3d(1, 1, 0),
                                     Eigen::Vector3d(2, 1, 1), Eigen::Vector3d(1, 2, 3)}) {
        SCOPED_TRACE(::testing::PrintToString(H.transpose()));
        const Eigen::Vector3d V = verticalPerpendicularTo(H);
        hkl r(H.x(), H.y(), H.z(), {c.phase.get()}, 2, V, 0);
        r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
        r.beamPolarisation = P0;
        r.calcFn();
        r.calcFm();
        const double j0s = j0(*c.phase->sites[0], H.norm() / (2 * kCell));
        const Eigen::Vector3d x = H.normalized(), z = V.normalized(), y = z.cross(x);
        Expected e;
        for (int i = 0; i < 3; ++i)
            e.PI[i].setZero();
        for (const Turned& t : twins) {
            const Eigen::Matrix3d g = t.R.inverse();
            const cd phase = std::exp(cd(0, -2 * pi * H.dot(g * r0)));
            const Eigen::Vector3d m = g * chi * g.transpose() * (field * z); // chi couples axial to axial
            const Eigen::Vector3cd F = p0 * j0s * m.cast<cd>() * phase;
            const Eigen::Vector3cd M(0, y.cast<cd>().dot(F), z.cast<cd>().dot(F));
            const cd N = b * phase;
            for (int i = 0; i < 3; ++i) {
                const BM bm = blumeMaleev(N, M, Eigen::Vector3d::Unit(i));
                e.PI[i] += t.population * bm.PI;
                e.Ipol[i] += t.population * bm.I;
            }
            e.I += t.population * M.squaredNorm();
            e.Iplus += t.population * blumeMaleev(N, M, P0 * Eigen::Vector3d::UnitZ()).I;
            e.Iminus += t.population * blumeMaleev(N, M, -P0 * Eigen::Vector3d::UnitZ()).I;
        }
        EXPECT_NEAR(r.magneticIntensity, e.I, 1e-12);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                r.Pin = Eigen::Vector3d::Unit(i);
                r.Pout = Eigen::Vector3d::Unit(j);
                EXPECT_NEAR(r.calcPolar(), e.PI[i][j] / e.Ipol[i], 1e-12) << "P" << "xyz"[i] << "xyz"[j];
            }
        EXPECT_NEAR(r.calcFR(), e.Iplus / e.Iminus, 1e-12);
    }
}

// Orientation domains of a hexagonal phase with k != 0, each the image x -> R x + t of the whole structure
// (its propagation vector R^-T k, in reciprocal-lattice components), made by the program's magnetic cell: I,
// P and R at the satellites of every arm against the real moments Re(S exp(2 pi i k.L)) of each domain summed
// over 60 x 60 lattice translations in Cartesian axes, domains added incoherently. A 2-fold about a keeps
// k along a (R k does not), turns (0, 1/3, 0) into another arm; 3- and 6-folds about c carry (1/3, 0, 0)
// onto their arms.
TEST(HklMagnetic, HexagonalDomainsOfAStarEqualTheSumOfTheRealMoments)
{
    using magmode_test::mat;
    const Eigen::Matrix3d one = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d twoA = mat(1, -1, 0, 0, -1, 0, 0, 0, -1);
    const Eigen::Matrix3d three = mat(0, -1, 0, 1, -1, 0, 0, 0, 1);
    const Eigen::Matrix3d six = mat(1, -1, 0, 1, 0, 0, 0, 0, 1);
    const auto image = magmode_test::turnedK;
    struct Case
    {
        const char* name;
        std::vector<Eigen::Vector3d> star;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        bool timeInversion;
        int arm;
    };
    const Eigen::Vector3d alongA(0.3, -0.15, 0), k3(1.0 / 3, 0, 0), ky(0, 1.0 / 3, 0),
        kK(1.0 / 3, 1.0 / 3, 0);
    const std::vector<Case> cases = {
        {"k along a, 2-fold about a", {alongA}, twoA, {0, 0, 0.5}, false, 0},
        {"k = (0, 1/3, 0), 2-fold about a onto its arm", {ky, image(twoA, ky)}, twoA, {0, 0, 0}, true, 1},
        {"k = (1/3, 0, 0), 6-fold about c", {k3, image(six, k3)}, six, {0, 0, 0}, false, 1},
        {"k = (1/3, 0, 0), 3-fold about c", {k3, image(three, k3)}, three, {0, 0, 0.5}, true, 1},
        // The image is minus the arm the star holds: the moments are held conjugated on that arm.
        {"k = (0, 1/3, 0), 6-fold about c onto minus its arm",
         {ky, -image(six, ky)},
         six,
         {0, 0, 0},
         false,
         1},
        {"k = (1/3, 0, 0), 3-fold about c onto minus its arm",
         {k3, -image(three, k3)},
         three,
         {0, 0, 0.5},
         true,
         1},
        // K: the 3-fold keeps k to within a lattice vector ((-2/3, 1/3, 0)), the 6-fold turns it into -k.
        {"k = (1/3, 1/3, 0), 3-fold about c keeps k to within a lattice vector",
         {kK},
         three,
         {0, 0, 0},
         false,
         0},
        {"k = (1/3, 1/3, 0), 6-fold about c turns it into -k", {kK}, six, {0, 0, 0.5}, true, 0},
    };
    // A domain set to an arm its operation does not carry k to describes another arm: it is named, with the
    // arm of the star it gives.
    {
        std::vector<Domain> domains = {Domain(one, Eigen::Vector3d::Zero()),
                                       Domain(six, Eigen::Vector3d::Zero())};
        const QString onNone = domainarms::problem(domains, {k3}, k3);
        EXPECT_TRUE(onNone.contains(QStringLiteral("Magnetic domain 2"))) << onNone.toStdString();
        EXPECT_TRUE(onNone.contains(QStringLiteral("(0, 0.333333, 0)"))) << onNone.toStdString();
        const QString onSecond = domainarms::problem(domains, {k3, image(six, k3)}, k3);
        EXPECT_TRUE(onSecond.contains(QStringLiteral("Set its arm to q2"))) << onSecond.toStdString();
        domains[1].kDomain = 1;
        EXPECT_TRUE(domainarms::problem(domains, {k3, image(six, k3)}, k3).isEmpty());
        EXPECT_TRUE(domainarms::problem(domains, {k3, -image(six, k3)}, k3).isEmpty());
        for (const Case& c : cases) {
            domains[1] = Domain(c.R, c.t);
            domains[1].kDomain = c.arm;
            EXPECT_TRUE(domainarms::problem(domains, c.star, c.star[0]).isEmpty()) << c.name;
        }
    }
    // Two sites, each with its parts R + iI and its own phase: a domain on minus its arm conjugates each
    // whole amplitude (R + iI) e^(2 pi i phase), which the two phases make visible in the intensities.
    struct Site
    {
        Eigen::Vector3d x;
        Eigen::Vector3cd parts;
        double phase;
        Eigen::Vector3cd S() const { return parts * std::exp(cd(0, 2 * pi * phase)); }
    };
    const Site sitesIn[] = {{{0.13, 0.27, 0.41}, {cd(1.0, 0.6), cd(-0.4, 0.9), cd(0.3, -0.5)}, 0.137},
                            {{0.58, 0.06, 0.77}, {cd(-0.5, 0.2), cd(0.8, -0.3), cd(0.6, 0.4)}, -0.21}};
    const double P0 = 0.9, populations[2] = {0.6, 0.4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto phase = makePhase(4.1, 4.1, 5.3, 90, 90, 120);
        MagMode& p = *phase;
        p.numberOfIrreps = 1;
        p.operatorRotations = {one};
        p.operatorTranslations = {Eigen::Vector3d::Zero()};
        p.operatorMomentMatrices = {one};
        p.operatorPhases = {0.0};
        p.propagationVector = c.star[0];
        p.propagationVectorStar = c.star;
        p.magneticDomains = {Domain(one, Eigen::Vector3d::Zero()), Domain(c.R, c.t)};
        p.magneticDomains[0].population = populations[0];
        p.magneticDomains[1].population = populations[1];
        p.magneticDomains[1].timeInversion = c.timeInversion;
        p.magneticDomains[1].kDomain = c.arm;
        AtomInfo atom = elementAtom("MFE3", sitesIn[0].x, 1.0, 0.0);
        atom.scatteringLengthRe = atom.scatteringLengthIm = 0;
        for (int n = 0; n < 2; ++n) {
            atom.position = sitesIn[n].x;
            atom.momentReal = sitesIn[n].parts.real();
            atom.momentImag = sitesIn[n].parts.imag();
            atom.phase = sitesIn[n].phase;
            addCellAtom(p, atom);
        }
        p.magneticSites = {0, 1};
        for (int n = 0; n < 2; ++n) {
            p.calcMoment(n);
            ASSERT_LT((p.sites[std::size_t(n)]->moment - sitesIn[n].S()).norm(), 1e-12);
        }
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = p.realBasisVectors[size_t(i)];
        const Eigen::Matrix3d unitAxes = A.colwise().normalized(), Ai = A.inverse();
        const Eigen::Matrix3d domainOps[2] = {one, c.R};
        const Eigen::Vector3d shifts[2] = {Eigen::Vector3d::Zero(), c.t};
        const double signs[2] = {1.0, (c.timeInversion ? -1.0 : 1.0) * c.R.determinant()};
        int scattering = 0;
        for (int arm = 0; arm < int(c.star.size()); ++arm)
            for (int type : {0, 2})
                for (const Eigen::Vector3i& G : {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(0, 1, 0),
                                                 Eigen::Vector3i(1, 1, 0), Eigen::Vector3i(2, -1, 0),
                                                 Eigen::Vector3i(-1, 2, 0)}) {
                    const Eigen::Vector3d H = G.cast<double>() + (type == 2 ? 1.0 : -1.0) * c.star[size_t(arm)];
                    const Eigen::Vector3d V(0, 0, 1);
                    hkl r(G.x(), G.y(), G.z(), {phase.get()}, type, V, arm);
                    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                    r.beamPolarisation = P0;
                    r.calcFn();
                    r.calcFm();
                    const Eigen::Vector3d q = Ai.transpose() * H;
                    const double j0s = j0(atom, q.norm() / 2);
                    const Eigen::Vector3d x = q.normalized(), z = A.col(2).normalized(), y = z.cross(x);
                    double I = 0, Ipol[3] = {0, 0, 0}, Iplus = 0, Iminus = 0;
                    Eigen::Vector3d PI[3] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()};
                    for (int d = 0; d < 2; ++d) {
                        const Eigen::Matrix3d turn = signs[d] * A * domainOps[d] * Ai; // axial, Cartesian
                        Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
                        const int n = 60;
                        for (int i = 0; i < n; ++i)
                            for (int j = 0; j < n; ++j) {
                                const Eigen::Vector3d L(i, j, 0);
                                for (const Site& site : sitesIn) {
                                    const Eigen::Vector3d m =
                                        turn * unitAxes *
                                        (site.S() * std::exp(cd(0, 2 * pi * c.star[0].dot(L)))).real();
                                    const Eigen::Vector3d at = domainOps[d] * (site.x + L) + shifts[d];
                                    F += p0 * j0s * m.cast<cd>() * std::exp(cd(0, -2 * pi * H.dot(at)));
                                }
                            }
                        F *= 2.0 / (n * n);
                        const Eigen::Vector3cd M(0, y.cast<cd>().dot(F), z.cast<cd>().dot(F));
                        const double w = populations[d];
                        I += w * M.squaredNorm();
                        for (int i = 0; i < 3; ++i) {
                            const BM bm = blumeMaleev(0, M, Eigen::Vector3d::Unit(i));
                            PI[i] += w * bm.PI;
                            Ipol[i] += w * bm.I;
                        }
                        Iplus += w * blumeMaleev(0, M, P0 * Eigen::Vector3d::UnitZ()).I;
                        Iminus += w * blumeMaleev(0, M, -P0 * Eigen::Vector3d::UnitZ()).I;
                    }
                    std::ostringstream where;
                    where << "(" << G.transpose() << ")" << (type == 2 ? "+" : "-") << "k" << arm + 1;
                    SCOPED_TRACE(where.str());
                    EXPECT_NEAR(r.magneticIntensity, I, 1e-9 * (1 + I));
                    if (I < 1e-6) continue;
                    ++scattering;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) {
                            r.Pin = Eigen::Vector3d::Unit(i);
                            r.Pout = Eigen::Vector3d::Unit(j);
                            EXPECT_NEAR(r.calcPolar(), PI[i][j] / Ipol[i], 1e-9) << "P" << "xyz"[i] << "xyz"[j];
                        }
                    r.calcFe();
                    EXPECT_NEAR(r.calcFR(), Iplus / Iminus, 1e-9);
                }
        EXPECT_GT(scattering, 4);
    }
}

// Induced moments of magnetic domains: each domain is the crystal turned by x -> D x + t, its local
// susceptibility with it (a tensor coupling two axial vectors, even under time reversal), in the one field
// along the vertical axis. I against that sum, domains added incoherently.
TEST(HklMagnetic, InducedMomentsOfDomainsTurnTheirSusceptibility)
{
    Eigen::Matrix3d chi;
    chi << 0.1, 0.02, 0, 0.02, 0.3, 0.05, 0, 0.05, 0.2;
    const Eigen::Vector3d x0(0.13, 0.27, 0.41);
    const double field = 5;
    struct Case
    {
        const char* name;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        bool timeInversion;
    };
    const Case cases[] = {
        {"4-fold about a, translated, time-reversed", about('x', 1), {0, 0, 0.5}, true},
        {"3-fold about [111]", about('d', 1), {0, 0, 0}, false},
        {"mirror normal to a", Eigen::Vector3d(-1, 1, 1).asDiagonal(), {0.5, 0, 0}, false},
    };
    const double populations[2] = {0.6, 0.4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto phase = makePhase(kCell, kCell, kCell);
        MagMode& p = *phase;
        p.operatorRotations = {Eigen::Matrix3d::Identity()};
        p.operatorTranslations = {Eigen::Vector3d::Zero()};
        p.operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
        p.operatorPhases = {0.0};
        p.propagationVector = Eigen::Vector3d::Zero();
        p.propagationVectorStar = {Eigen::Vector3d::Zero()};
        p.localSusceptibility = true;
        p.appliedField = Eigen::Vector3d(0, 0, field);
        p.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()), Domain(c.R, c.t)};
        p.magneticDomains[0].population = populations[0];
        p.magneticDomains[1].population = populations[1];
        p.magneticDomains[1].timeInversion = c.timeInversion;
        AtomInfo atom = elementAtom("MFE3", x0, 1.0, 0.0);
        atom.scatteringLengthRe = atom.scatteringLengthIm = 0;
        atom.localChi = chi;
        addCellAtom(p, atom);
        p.magneticSites = {0};
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        const Eigen::Matrix3d ops[2] = {Eigen::Matrix3d::Identity(), c.R};
        const Eigen::Vector3d shifts[2] = {Eigen::Vector3d::Zero(), c.t};
        int scattering = 0;
        for (const Eigen::Vector3d& H :
             {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(1, 1, 0),
              Eigen::Vector3d(1, 0, 1), Eigen::Vector3d(2, 1, 1), Eigen::Vector3d(1, 2, 3)}) {
            SCOPED_TRACE(::testing::PrintToString(H.transpose()));
            hkl r(H.x(), H.y(), H.z(), {phase.get()}, 2, Eigen::Vector3d(0, 0, 1), 0);
            r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
            r.calcFm();
            // Cubic: index and Cartesian directions agree.
            const double j0s = j0(*p.sites[0], H.norm() / (2 * kCell));
            const Eigen::Vector3d q = H.normalized();
            double I = 0;
            for (int d = 0; d < 2; ++d) {
                const Eigen::Vector3d m = ops[d] * chi * ops[d].transpose() * Eigen::Vector3d(0, 0, field);
                const Eigen::Vector3d x = ops[d] * x0 + shifts[d];
                const Eigen::Vector3cd F = p0 * j0s * m.cast<cd>() * std::exp(cd(0, -2 * pi * H.dot(x)));
                const Eigen::Vector3cd perpendicular = F - q.cast<cd>() * q.cast<cd>().dot(F);
                I += populations[d] * perpendicular.squaredNorm();
            }
            EXPECT_NEAR(r.magneticIntensity, I, 1e-12 * (1 + I));
            if (I > 1e-6) ++scattering;
        }
        EXPECT_GT(scattering, 4);
    }
}

// Every domain and twin of a phase with k != 0 carries the aspherical form factor's local frame and the
// anisotropic displacements with it, on every road its moments are given by (operator table or a
// representation analysis's basis vectors). Its F_M equals that of the same crystal written directly in its
// orientation, a single domain of one arm: atom at M x, moment det(M) M S, frame M (the rotation a generated
// atom records), propagation vector M^-T k. A domain turns the crystal by its R (M = R); a twin is seen at
// the reflection's indices turned by T, F_twin(H) = F(T H), which is the crystal turned by T^T (M = T^T R),
// whose F_M comes out turned by det(T) T^T.
TEST(HklMagnetic, AsphericalFormFactorAndDisplacementsTurnWithEveryDomainAndTwin)
{
    const Eigen::Matrix3d one = Eigen::Matrix3d::Identity();
    const Eigen::Vector3d kz(0, 0, 0.25), kx(0.25, 0, 0);
    ASSERT_TRUE((magmode_test::turnedK(about('y', 1), kz) - kx).isZero(1e-12));
    const Eigen::Vector3d x(0.13, 0.27, 0.41);
    const Eigen::Vector3cd S(cd(1.0, 0.6), cd(-0.4, 0.9), cd(0.3, -0.5));

    // Every multipole of l <= 2 present, so that no rotation of these cases leaves the density as it was.
    AtomInfo atom = elementAtom("MFE3", x, 1.0, 0.0);
    atom.scatteringLengthRe = 0;
    Multipoles& mp = atom.multipoles.edit();
    mp.expansionType = QStringLiteral("multipole expansion");
    mp.monopoles = Eigen::Vector2d(1.0, 0);
    mp.dipoles = Eigen::Vector3d(0.25, -0.35, 0.6);
    mp.quadrupoles << 0.7, -0.3, 0.45, -0.4, 0.2;
    mp.n[0] = mp.n[2] = mp.n[3] = 4;
    mp.Z[0] = 5.0;
    mp.Z[2] = mp.Z[3] = 6.0;
    atom.aniso = true;
    Eigen::Matrix3d beta;
    beta << 0.02, 0.006, -0.004, 0.006, 0.03, 0.005, -0.004, 0.005, 0.015;
    atom.Baniso = beta;

    auto domainOf = [](const Eigen::Matrix3d& R, int arm) {
        Domain d(R, Eigen::Vector3d::Zero());
        d.population = 0.5;
        d.kDomain = arm;
        return d;
    };
    // The phase of one site at r with the Fourier component m; frame, when given, is written on its atom.
    auto phaseOf = [&](bool representation, const std::vector<Eigen::Vector3d>& star,
                       const std::vector<Domain>& domains, const std::vector<Domain>& twins,
                       const Eigen::Vector3d& r, const Eigen::Vector3cd& m, const Eigen::Matrix3d* frame) {
        auto p = makePhase(4, 4, 4);
        p->numberOfIrreps = 1;
        p->operatorRotations = {one};
        p->operatorTranslations = {Eigen::Vector3d::Zero()};
        p->operatorMomentMatrices = {one};
        p->operatorPhases = {0.0};
        p->propagationVector = star[0];
        p->propagationVectorStar = star;
        p->magneticDomains = domains;
        p->twins = twins;
        AtomInfo* s = new AtomInfo(atom);
        s->position = r;
        s->moment = m;
        p->sites.push_back(s);
        p->magneticSites = {0};
        if (representation) {
            // One nuclear atom, the whole orbit; six basis vectors, the six coefficients giving m.
            p->useBasisVectors = p->useIrrepsBasisVectors = true;
            p->cellAtoms.push_back(new AtomInfo(*s));
            s->cellAtomEnd = 1;
            s->momentReal = m.real();
            s->momentImag = m.imag();
            Irreps& ir = p->irreps;
            QMap<int, Eigen::MatrixXd> orbit;
            orbit.insert(0, Eigen::MatrixXd::Zero(1, 3));
            ir.cellAtomMap = {orbit};
            std::vector<Eigen::Vector3cd> vectors;
            for (const cd unit : {cd(1, 0), cd(0, 1)})
                for (int c = 0; c < 3; ++c)
                    vectors.push_back(unit * Eigen::Vector3cd::Unit(c));
            ir.basisVectors.assign(1, {{vectors}});
            ir.basisVectorFlags.assign(1, {{std::vector<bool>(vectors.size(), true)}});
            ir.selectedIrreps.insert(0, true);
        }
        p->rebuildCell = true;
        EXPECT_TRUE(p->genmagcell());
        if (frame)
            for (AtomInfo* a : p->magneticCellAtoms[0])
                setMultipoleRotation(*a, *frame);
        return p;
    };
    // H as G + k (type 2) or G - k (type 0), where it is one.
    auto satellite = [](const Eigen::Vector3d& H, const Eigen::Vector3d& k, Eigen::Vector3i& G, int& type) {
        for (int t : {2, 0}) {
            const Eigen::Vector3d g = H - (t == 2 ? 1.0 : -1.0) * k;
            if ((g - g.array().round().matrix()).isZero(1e-9)) {
                G = g.array().round().cast<int>();
                type = t;
                return true;
            }
        }
        return false;
    };

    struct Case
    {
        const char* name;
        bool representation;
        std::vector<Eigen::Vector3d> star;
        std::vector<Domain> domains;
        Eigen::Matrix3d twin; // the second twin's R; the identity: no second twin
        size_t domain;        // the domain checked (of the second twin where there is one)
    };
    const std::vector<Eigen::Vector3d> oneArm{kz}, two{kz, kx}, arms{kz, Eigen::Vector3d(0, 0.25, 0)};
    const std::vector<Domain> single{domainOf(one, 0)},
        otherArm{domainOf(one, 0), domainOf(about('y', 1), 1)},
        fourfold{domainOf(one, 0), domainOf(about('z', 1), 0)},
        reversing{domainOf(one, 0), domainOf(about('x', 2), 0)},
        toKy{domainOf(one, 0), domainOf(about('x', 3), 1)};
    const Case cases[] = {
        {"another arm, operator table", false, two, otherArm, one, 1},
        {"another arm, representation analysis", true, two, otherArm, one, 1},
        {"first arm, 4-fold about c, operator table", false, oneArm, fourfold, one, 1},
        {"first arm, 4-fold about c, representation analysis", true, oneArm, fourfold, one, 1},
        {"first arm, 2-fold about a (k reversed), representation analysis", true, oneArm, reversing, one, 1},
        {"twin by a 4-fold about c, operator table", false, oneArm, single, about('z', 1), 0},
        {"twin by a 2-fold about a (k reversed), representation analysis", true, oneArm, single,
         about('x', 2), 0},
        {"twin by a 4-fold about a over domains of two arms, representation analysis", true, arms, toKy,
         about('x', 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool twinned = !c.twin.isIdentity();
        std::vector<Domain> twins{domainOf(one, 0)};
        if (twinned) twins.push_back(domainOf(c.twin, 0));
        auto phase = phaseOf(c.representation, c.star, c.domains, twins, x, S, nullptr);
        const Domain& dom = c.domains[c.domain];
        const Eigen::Vector3d k = c.star[static_cast<size_t>(dom.kDomain)];
        const Eigen::Matrix3d M = twinned ? Eigen::Matrix3d(c.twin.transpose() * dom.R) : dom.R;
        const Eigen::Matrix3d A = M.determinant() * M;
        const Eigen::Matrix3d twinAxes = c.twin.determinant() * c.twin.transpose(); // how the twin turns F_M
        const Eigen::Vector3d kTurned = magmode_test::turnedK(M, phase->propagationVectorStar[0]);
        auto direct = phaseOf(false, {kTurned}, single, single, M * x, A.cast<cd>() * S, &M);
        ASSERT_EQ(direct->magneticCellAtoms.size(), 1u);
        ASSERT_EQ(direct->magneticCellAtoms[0].size(), 1u);
        ASSERT_EQ(phase->magneticCellAtoms.size(), c.domains.size());
        const Eigen::Vector3d image = magmode_test::turnedK(dom.R, c.star[0]);
        ASSERT_TRUE(image.isApprox(k) || image.isApprox(-k));
        const Eigen::Index row = static_cast<Eigen::Index>((twinned ? c.domains.size() : 0) + c.domain);

        int scattering = 0;
        for (const Eigen::Vector3i& G0 :
             std::vector<Eigen::Vector3i>{{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {2, 1, 1}, {1, 2, -1}})
            for (double side : {1.0, -1.0}) {
                // The satellite of the domain's arm as the crystal (for a twin: the twin) sees it.
                const Eigen::Vector3d Hcrystal = G0.cast<double>() + side * k;
                const Eigen::Vector3d H = twinned ? Eigen::Vector3d(c.twin.inverse() * Hcrystal) : Hcrystal;
                SCOPED_TRACE(::testing::PrintToString(H.transpose()));
                Eigen::Vector3i G, Gd;
                int type = 0, typeD = 0, arm = dom.kDomain;
                if (!satellite(H, k, G, type)) {
                    arm = 0; // a twin may see the satellite on another arm
                    ASSERT_TRUE(satellite(H, c.star[0], G, type));
                }
                ASSERT_TRUE(satellite(H, kTurned, Gd, typeD));
                const Eigen::Vector3d V = verticalPerpendicularTo(H);
                hkl a(G.x(), G.y(), G.z(), {phase.get()}, type, V, arm);
                a.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                a.calcFm();
                hkl b(Gd.x(), Gd.y(), Gd.z(), {direct.get()}, typeD, V, 0);
                b.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                b.calcFm();
                Eigen::Vector3cd want = b.FMRawPerPhase[0].row(0).transpose();
                if (twinned) want = twinAxes.inverse().cast<cd>() * want;
                ASSERT_GT(a.FMRawPerPhase[0].rows(), row);
                const Eigen::Vector3cd got = a.FMRawPerPhase[0].row(row).transpose();
                if (want.norm() > 1e-3) ++scattering;
                EXPECT_NEAR((got - want).norm(), 0, 1e-9)
                    << got.transpose() << " against " << want.transpose();
            }
        EXPECT_GT(scattering, 6);
    }
}
