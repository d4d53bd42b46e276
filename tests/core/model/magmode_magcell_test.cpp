// Magnetic cells of textbook structures and the rules of the four orbit sources, domains and storage.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include <Eigen/Geometry>

#include "magmode_test_helpers.h"
#include "tables/magneticspacegroups.h"
#include "symmetry/rotmats.h"

using namespace magmode_test;

namespace {
using cd = std::complex<double>;

MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}

void addEntry(MagMode& p, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const Eigen::Matrix3d& U,
              double phase)
{
    p.operatorRotations.push_back(R);
    p.operatorTranslations.push_back(t);
    p.operatorMomentMatrices.push_back(U);
    p.operatorPhases.push_back(phase);
}

// A phase with an identity operator table and one magnetic site; the moment is set directly.
AtomInfo* addMagneticSite(MagMode& p, const std::string& label, const Eigen::Vector3d& r,
                          const Eigen::Vector3cd& m)
{
    AtomInfo* s = newAtom(label, r);
    s->moment = m;
    s->hasMagneticFormFactor = true;
    p.sites.push_back(s);
    p.magneticSites.push_back(static_cast<int>(p.sites.size()) - 1);
    return s;
}

void identityTable(MagMode& p)
{
    p.numberOfIrreps = 1;
    addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 0.0);
}

void setK(MagMode& p, const Eigen::Vector3d& k)
{
    p.propagationVector = k;
    p.propagationVectorStar = {k};
}

const AtomInfo* atomAt(const std::vector<AtomInfo*>& list, const Eigen::Vector3d& r)
{
    for (const AtomInfo* a : list)
        if ((a->position - r).norm() < 1e-6) return a;
    return nullptr;
}

void expectMoment(const Eigen::Vector3cd& got, const Eigen::Vector3cd& want)
{
    EXPECT_NEAR((got - want).norm(), 0.0, 1e-9) << "got " << got.transpose() << " want " << want.transpose();
}
} // namespace

TEST(MagModeMagCell, FerromagnetWithZeroPropagationVector)
{
    // Body-centred cell, k = 0: both atoms carry the same moment, positions wrapped into the cell.
    MagMode p;
    identityTable(p);
    addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0.5, 0.5), Eigen::Matrix3d::Identity(),
             0.0);
    setK(p, Eigen::Vector3d::Zero());
    addMagneticSite(p, "MFE2", Eigen::Vector3d(0.75, 0.75, 0.75), Eigen::Vector3cd(0, 0, 2.2));
    p.rebuildCell = true;
    EXPECT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms.size(), 1u);
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
    const AtomInfo* image = atomAt(p.magneticCellAtoms[0], Eigen::Vector3d(0.25, 0.25, 0.25));
    ASSERT_NE(image, nullptr);
    expectMoment(image->moment, Eigen::Vector3cd(0, 0, 2.2));
    EXPECT_EQ(p.sites[0]->magneticCellAtomEnd, 2);
}

TEST(MagModeMagCell, AntiferromagnetAlternatesAcrossCells)
{
    // k = (1/2, 0, 0): the body-centre image that leaves the cell along x (and y, z) comes back with
    // e^{-i pi k.(1,1,1)} = -1; a site stored outside the cell takes its factor too.
    MagMode p;
    identityTable(p);
    addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0.5, 0.5), Eigen::Matrix3d::Identity(),
             0.0);
    setK(p, Eigen::Vector3d(0.5, 0, 0));
    addMagneticSite(p, "MMN2", Eigen::Vector3d(0.75, 0.75, 0.75), Eigen::Vector3cd(3, 0, 0));
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    const AtomInfo* image = atomAt(p.magneticCellAtoms[0], Eigen::Vector3d(0.25, 0.25, 0.25));
    ASSERT_NE(image, nullptr);
    expectMoment(image->moment, Eigen::Vector3cd(-3, 0, 0));
    EXPECT_NEAR(image->totalPhase, -0.5, 1e-12);

    struct Case
    {
        double x, wrapped;
        cd factor;
        double phase;
    };
    for (const Case& c : {Case{1.0, 0.0, cd(-1, 0), -0.5}, Case{-0.25, 0.75, cd(-1, 0), 0.5}}) {
        MagMode q;
        identityTable(q);
        setK(q, Eigen::Vector3d(0.5, 0, 0));
        addMagneticSite(q, "MMN2", Eigen::Vector3d(c.x, 0.2, 0.3), Eigen::Vector3cd(1, 0, 0));
        q.rebuildCell = true;
        ASSERT_TRUE(q.genmagcell());
        const AtomInfo* a = q.magneticCellAtoms[0][0];
        EXPECT_NEAR(a->position[0], c.wrapped, 1e-12);
        expectMoment(a->moment, Eigen::Vector3cd(c.factor, 0, 0));
        EXPECT_NEAR(a->totalPhase, c.phase, 1e-12);
    }
}

TEST(MagModeMagCell, SpiralRotatesByAThirdOfATurnPerCell)
{
    // k = (0, 0, 1/3) with the circular moment (1, -i, 0): the real moment in cell n is
    // (cos 2 pi n/3, sin 2 pi n/3, 0). A centring translation t carries the phase k.t in the table, so
    // every atom of the cell follows the same helix.
    MagMode p;
    identityTable(p);
    const Eigen::Vector3d t(0.5, 0.5, 0.5);
    const Eigen::Vector3d k(0, 0, 1.0 / 3.0);
    addEntry(p, Eigen::Matrix3d::Identity(), t, Eigen::Matrix3d::Identity(), k.dot(t));
    setK(p, k);
    const Eigen::Vector3d r0(0.1, 0.2, 0.8);
    const Eigen::Vector3cd m0(1, cd(0, -1), 0);
    addMagneticSite(p, "MMN3", r0, m0);
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
    for (const AtomInfo* a : p.magneticCellAtoms[0]) {
        for (int n = 0; n < 4; ++n) {
            const Eigen::Vector3d R = a->position + Eigen::Vector3d(0, 0, n);
            const Eigen::Vector3d moment = (a->moment * e(k[2] * n)).real();
            const double turns = k.dot(R - r0);
            const Eigen::Vector3d helix(std::cos(kTwoPi * turns), std::sin(kTwoPi * turns), 0);
            EXPECT_NEAR((moment - helix).norm(), 0.0, 1e-9) << a->position.transpose() << " n=" << n;
        }
    }
    // From one cell to the next along c the moment turns by 120 degrees.
    const Eigen::Vector3d m1 = (p.magneticCellAtoms[0][0]->moment * e(k[2])).real();
    const Eigen::Vector3d m2 = (p.magneticCellAtoms[0][0]->moment * e(2 * k[2])).real();
    EXPECT_NEAR(std::acos(m1.normalized().dot(m2.normalized())) * 180 / 3.141592653589793, 120.0, 1e-9);
}

TEST(MagModeMagCell, MagneticSpaceGroupsGiveTheMomentPatternOfTheirOperations)
{
    // Pn'ma' on the 4b site of a perovskite: by hand, with 2x' and 2z' primed and 2y unprimed, the four
    // moments are (u,v,w), (u,v,-w), (-u,v,-w), (-u,v,w): a ferromagnetic component along b only.
    {
        MagMode p;
        p.magneticSpaceGroup =
            table().getMSG(QStringLiteral("Pn'ma'"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_EQ(p.magneticSpaceGroup.bnsSymbol, QStringLiteral("Pn'ma'"));
        p.useMSG = true;
        setK(p, Eigen::Vector3d::Zero());
        addMagneticSite(p, "MMN3", Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3cd(1, 2, 3));
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        ASSERT_EQ(p.magneticCellAtoms[0].size(), 4u);
        struct Want
        {
            Eigen::Vector3d r;
            Eigen::Vector3d m;
        };
        for (const Want& w : {Want{{0, 0, 0.5}, {1, 2, 3}}, Want{{0.5, 0, 0}, {1, 2, -3}},
                              Want{{0, 0.5, 0.5}, {-1, 2, -3}}, Want{{0.5, 0.5, 0}, {-1, 2, 3}}}) {
            const AtomInfo* a = atomAt(p.magneticCellAtoms[0], w.r);
            ASSERT_NE(a, nullptr) << w.r.transpose();
            expectMoment(a->moment, w.m.cast<cd>());
        }
    }
    // P_c3: a threefold axis and the anti-translation (0,0,1/2)'. Three atoms turn the in-plane moment by
    // 120 degrees each; their partners half a cell up carry the opposite moments.
    {
        MagMode p;
        p.magneticSpaceGroup =
            table().getMSG(QStringLiteral("P_c3"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_EQ(p.magneticSpaceGroup.bnsSymbol, QStringLiteral("P_c3"));
        p.useMSG = true;
        setK(p, Eigen::Vector3d::Zero());
        p.setCell(5.0, 5.0, 8.0, 90.0, 90.0, 120.0);
        const Eigen::Vector3d r0(0.1, 0.3, 0.05);
        addMagneticSite(p, "MFE3", r0, Eigen::Vector3cd(1, 0, 0.5));
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        ASSERT_EQ(p.magneticCellAtoms[0].size(), 6u);
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = p.realBasisVectors[static_cast<size_t>(i)].normalized();
        const Eigen::Vector3d cart0 = A * Eigen::Vector3d(1, 0, 0.5);
        int up = 0, down = 0;
        for (const AtomInfo* a : p.magneticCellAtoms[0]) {
            const Eigen::Vector3d cart = A * a->moment.real();
            EXPECT_NEAR(a->moment.imag().norm(), 0.0, 1e-12);
            EXPECT_NEAR(cart.norm(), cart0.norm(), 1e-9);
            const double dz = a->position[2] - r0[2];
            const bool shifted = std::abs(std::abs(dz) - 0.5) < 1e-9;
            EXPECT_NEAR(cart[2], shifted ? -0.5 : 0.5, 1e-9);
            // In-plane angle to the site's moment (reversed for the partners): 0, 120 or 240 degrees.
            const Eigen::Vector3d ref = shifted ? Eigen::Vector3d(-cart0) : cart0;
            const double turn = std::atan2(cart[1], cart[0]) - std::atan2(ref[1], ref[0]);
            const double thirds = turn / (kTwoPi / 3.0);
            EXPECT_NEAR(thirds - std::round(thirds), 0.0, 1e-9);
            (shifted ? down : up)++;
        }
        EXPECT_EQ(up, 3);
        EXPECT_EQ(down, 3);
    }
}

// A magnetic group in a setting whose fourfold mixes axes of unequal length (a' = a + c, b, c): the cell
// holds the same moments as the standard setting's, compared by their lattice coefficients (m_i / |a_i|)
// carried back into the standard axes.
TEST(MagModeMagCell, AMagneticGroupInASettingOfUnequalAxesGivesTheStandardSettingsMoments)
{
    const Eigen::Matrix3d P = (Eigen::Matrix3d() << 1, 0, 0, 0, 1, 0, 1, 0, 1).finished(); // new axes, columns
    const Eigen::Matrix3d Pi = P.inverse();
    const double a = 4.0, c = 6.0;
    const Eigen::Vector3d x0(0.11, 0.23, 0.37), mu0(0.2, -0.15, 0.3); // the moment's lattice coefficients
    for (const char* symbol : {"P4'/m", "P4/m'", "P4'/m'm'm"}) {
        SCOPED_TRACE(symbol);
        MagMode standard;
        standard.magneticSpaceGroup =
            table().getMSG(QString::fromLatin1(symbol), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(standard.magneticSpaceGroup.bnsOperators.isEmpty());
        standard.useMSG = true;
        setK(standard, Eigen::Vector3d::Zero());
        standard.setCell(a, a, c, 90, 90, 90);
        addMagneticSite(standard, "MFE3", x0, Eigen::Vector3d(a, a, c).cwiseProduct(mu0).cast<cd>());
        standard.rebuildCell = true;
        ASSERT_TRUE(standard.genmagcell());

        MagMode turned;
        turned.magneticSpaceGroup = standard.magneticSpaceGroup;
        for (Symmetry_operator& op : turned.magneticSpaceGroup.bnsOperators) {
            op.translation = Pi * op.translation;
            op.rotation = Pi * op.rotation * P;
        }
        turned.useMSG = true;
        setK(turned, Eigen::Vector3d::Zero());
        const double a1 = std::hypot(a, c);
        turned.setCell(a1, a, c, 90, std::acos(c / a1) * 180 / 3.141592653589793, 90);
        const Eigen::Vector3d lengths(a1, a, c), mu1 = Pi * mu0;
        addMagneticSite(turned, "MFE3", Pi * x0, lengths.cwiseProduct(mu1).cast<cd>());
        turned.rebuildCell = true;
        ASSERT_TRUE(turned.genmagcell());
        ASSERT_EQ(turned.magneticCellAtoms[0].size(), standard.magneticCellAtoms[0].size());
        for (const AtomInfo* t : turned.magneticCellAtoms[0]) {
            Eigen::Vector3d x = P * t->position;
            x -= x.array().floor().matrix();
            const AtomInfo* s = nullptr;
            for (const AtomInfo* q : standard.magneticCellAtoms[0]) {
                Eigen::Vector3d d = q->position - x;
                d -= d.array().round().matrix();
                if (d.norm() < 1e-6) s = q;
            }
            ASSERT_NE(s, nullptr) << x.transpose();
            const Eigen::Vector3cd muT = P.cast<cd>() * t->moment.cwiseQuotient(lengths.cast<cd>());
            const Eigen::Vector3cd muS = s->moment.cwiseQuotient(Eigen::Vector3d(a, a, c).cast<cd>());
            EXPECT_LT((muT - muS).norm(), 1e-9) << x.transpose() << ": " << muT.transpose() << " against "
                                                << muS.transpose();
        }
    }
}

TEST(MagModeMagCell, SuperspaceOperationConjugatesAndShiftsThePhase)
{
    MagMode p;
    p.useMSSG = true;
    const Eigen::Vector3d k(0, 0, 0.3);
    setK(p, k);
    Eigen::Matrix4d inv4 = -Eigen::Matrix4d::Identity();
    p.magneticSuperSpaceGroup.operators.push_back(
        Symmetry_operator(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero()));
    p.magneticSuperSpaceGroup.operators.push_back(Symmetry_operator(1, inv4, Eigen::Vector4d(0, 0, 0, 0.1)));
    AtomInfo* s =
        addMagneticSite(p, "MCR3", Eigen::Vector3d(0.2, 0.3, 0.4), Eigen::Vector3cd(cd(1, 1), 0, 0));
    s->totalPhase = 0.05;
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
    const AtomInfo* b = p.magneticCellAtoms[0][1];
    // -r = (-0.2, -0.3, -0.4) comes into the cell by L = (1, 1, 1): factor e(k.L) = e(0.3).
    EXPECT_NEAR((b->position - Eigen::Vector3d(0.8, 0.7, 0.6)).norm(), 0.0, 1e-12);
    // x4 -> -x4 + 0.1: the amplitude takes e^{-2 pi i 0.1} after conjugation, the total phase -0.05 - 0.1
    expectMoment(b->moment, Eigen::Vector3cd(cd(1, -1) * e(-0.1) * e(0.3), 0, 0));
    EXPECT_NEAR(b->totalPhase, -0.05 - 0.1 + 0.3, 1e-12);
    EXPECT_TRUE(b->multipoleFrame->isApprox(-Eigen::Matrix3d::Identity()));
}

TEST(MagModeMagCell, DomainsTransformConjugateAndCopyOtherArms)
{
    // Domain 2: same arm, twofold about x maps k = (0,0,0.3) to -k: conjugated moments, negated phases,
    // then the axial rotation. Domain 3: the other arm copies domain 1's list, rotated, without conjugation.
    MagMode p;
    identityTable(p);
    const Eigen::Vector3d k(0, 0, 0.3);
    setK(p, k);
    p.propagationVectorStar.push_back(-k);
    const Eigen::Matrix3d twofoldX = mat(1, 0, 0, 0, -1, 0, 0, 0, -1);
    p.magneticDomains.push_back(Domain(twofoldX, Eigen::Vector3d::Zero()));
    p.magneticDomains.push_back(Domain(twofoldX, Eigen::Vector3d::Zero()));
    p.magneticDomains[2].kDomain = 1;
    // The first domain's own operation is never applied.
    p.magneticDomains[0].R = twofoldX;
    AtomInfo* s =
        addMagneticSite(p, "MMN2", Eigen::Vector3d(0.2, 0.3, 0.4), Eigen::Vector3cd(cd(0, 1), 1, 0));
    s->totalPhase = 0.1;
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms.size(), 3u);
    const AtomInfo* d1 = p.magneticCellAtoms[0][0];
    EXPECT_NEAR((d1->position - s->position).norm(), 0.0, 1e-12);
    expectMoment(d1->moment, s->moment);

    // Domain 2: position (0.2, -0.3, -0.4) -> (0.2, 0.7, 0.6) with the shift e(-k.(0,-1,-1)) = e(0.3).
    const AtomInfo* d2 = p.magneticCellAtoms[1][0];
    EXPECT_NEAR((d2->position - Eigen::Vector3d(0.2, 0.7, 0.6)).norm(), 0.0, 1e-12);
    const Eigen::Vector3cd conj(cd(0, -1), 1, 0);
    expectMoment(d2->moment, (twofoldX.cast<cd>() * conj) * e(0.3));
    EXPECT_NEAR(d2->totalPhase, -0.1 + 0.3, 1e-12);

    // Domain 3 (arm -k): from domain 1's atom, rotated, then the cell step with -k.
    const AtomInfo* d3 = p.magneticCellAtoms[2][0];
    EXPECT_NEAR((d3->position - Eigen::Vector3d(0.2, 0.7, 0.6)).norm(), 0.0, 1e-12);
    expectMoment(d3->moment, (twofoldX.cast<cd>() * s->moment) * e(-0.3));
    EXPECT_EQ(s->magneticCellAtomEnd, 1);
}

TEST(MagModeMagCell, FirstDomainOnAnotherArmIsStillBuilt)
{
    // A first domain on arm 1 used to leave the later arms nothing to copy; it is built from the sites.
    MagMode p;
    identityTable(p);
    setK(p, Eigen::Vector3d(0, 0, 0.5));
    p.propagationVectorStar.push_back(Eigen::Vector3d(0.5, 0, 0));
    p.magneticDomains[0].kDomain = 1;
    p.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    p.magneticDomains[1].kDomain = 1;
    addMagneticSite(p, "MMN2", Eigen::Vector3d(1.25, 0, 0), Eigen::Vector3cd(1, 0, 0));
    p.rebuildCell = true;
    EXPECT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms.size(), 2u);
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 1u);
    ASSERT_EQ(p.magneticCellAtoms[1].size(), 1u);
    // Arm 1 is (1/2, 0, 0): the wrap by -1 along x gives the factor -1.
    expectMoment(p.magneticCellAtoms[0][0]->moment, Eigen::Vector3cd(-1, 0, 0));
    EXPECT_EQ(p.sites[0]->magneticCellAtomEnd, 1);

    // An arm outside the star gives an empty list and an incomplete cell, without reading past the star.
    p.magneticDomains[1].kDomain = 5;
    EXPECT_FALSE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms.size(), 2u);
    EXPECT_TRUE(p.magneticCellAtoms[1].empty());
}

TEST(MagModeMagCell, ClosureAtItsBoundIsReportedAsIncomplete)
{
    // A translation of 1/1500 along x never closes within 1000 atoms.
    MagMode p;
    identityTable(p);
    addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0 / 1500, 0, 0), Eigen::Matrix3d::Identity(),
             0.0);
    setK(p, Eigen::Vector3d::Zero());
    AtomInfo* s = addMagneticSite(p, "MFE3", Eigen::Vector3d(0.1, 0.1, 0.1), Eigen::Vector3cd(1, 0, 0));
    p.rebuildCell = true;
    EXPECT_FALSE(p.genmagcell());
    const size_t n = p.magneticCellAtoms[0].size();
    EXPECT_GT(n, 1000u);
    EXPECT_LT(n, 1500u);
    // The site's end count still matches its atoms.
    EXPECT_EQ(s->magneticCellAtomEnd, static_cast<int>(n));

    // The same phase with a translation of 1/4 closes: complete.
    p.operatorTranslations[1] = Eigen::Vector3d(0.25, 0, 0);
    EXPECT_TRUE(p.genmagcell());
    EXPECT_EQ(p.magneticCellAtoms[0].size(), 4u);
}

TEST(MagModeMagCell, OperatorTableRules)
{
    // Single +-1 shift at -1e-6 and 0.999999; default rule e(phi) U m with the phase added.
    {
        MagMode p;
        identityTable(p);
        addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.8999995, 0, 0),
                 -Eigen::Matrix3d::Identity(), 0.25);
        setK(p, Eigen::Vector3d(0.5, 0, 0));
        AtomInfo* s = addMagneticSite(p, "MNI2", Eigen::Vector3d(0.1, 0, 0), Eigen::Vector3cd(1, 0, 0));
        s->totalPhase = 0.0;
        p.rebuildCell = true;
        p.genmagcell();
        ASSERT_GE(p.magneticCellAtoms[0].size(), 2u);
        const AtomInfo* b = p.magneticCellAtoms[0][1];
        EXPECT_NEAR(b->position[0], -0.0000005, 1e-12);
        // Shift -1 along x: e(-0.5) = -1; then e(0.25) * (-I).
        expectMoment(b->moment, Eigen::Vector3cd(cd(0, 1), 0, 0));
        EXPECT_NEAR(b->totalPhase, -0.5 + 0.25, 1e-12);
    }
    // Two irreps: the operator table holds [1, 2z | 1, 2z] with U and phases per irrep; Rx is in the first
    // irrep, Iz in the second. The first operator of the second block gives no image.
    {
        MagMode p;
        p.numberOfIrreps = 2;
        const Eigen::Matrix3d twofoldZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
        addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 0.0);
        addEntry(p, twofoldZ, Eigen::Vector3d::Zero(), twofoldZ, 0.0);
        addEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 0.1);
        addEntry(p, twofoldZ, Eigen::Vector3d::Zero(), -twofoldZ, 0.2);
        setK(p, Eigen::Vector3d::Zero());
        p.irrepOfComponent = Eigen::MatrixXi::Zero(1, 6);
        p.irrepOfComponent(0, 5) = 1;
        addMagneticSite(p, "MCO2", Eigen::Vector3d(0.1, 0.2, 0.3), Eigen::Vector3cd(2, 0, cd(0, 3)));
        p.rebuildCell = true;
        EXPECT_TRUE(p.genmagcell());
        ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
        const AtomInfo* b = p.magneticCellAtoms[0][1];
        // A = (2,0,0) through U_1 = 2z; B = (0,0,3i) through U_3 = -2z with e(0.2).
        expectMoment(b->moment, Eigen::Vector3cd(-2, 0, cd(0, -3) * e(0.2)));
    }
}

TEST(MagModeMagCell, GroupTableAndItsGeneratorsGiveTheSameCell)
{
    // I4/m from its generators: the closure walks images of images; the whole group needs the site alone.
    const std::vector<Symmetry_operator> group =
        closeGroup({{mat(0, -1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d::Zero()},
                    {-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()},
                    {Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.5, 0.5, 0.5)}});
    ASSERT_EQ(group.size(), 16u);
    const size_t generators[] = {0, 1, 2, 3};
    MagMode full, few;
    for (MagMode* p : {&full, &few}) {
        p->numberOfIrreps = 1;
        for (size_t i = 0; i < (p == &full ? group.size() : 0); ++i)
            addEntry(*p, group[i].rotation, group[i].translation,
                     group[i].rotation.determinant() * group[i].rotation, 0.0);
        setK(*p, Eigen::Vector3d::Zero());
        addMagneticSite(*p, "MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), Eigen::Vector3cd(1, cd(0, -0.5), 0.7));
        addMagneticSite(*p, "MFE3", Eigen::Vector3d(0, 0.5, 0.25), Eigen::Vector3cd(0, 0, 1.5)); // 4d
    }
    // The generators as the closure meets them: 4z, -1 and the centring (the first three after the
    // identity in the closed list are the generators applied to it).
    for (size_t i : generators)
        addEntry(few, group[i].rotation, group[i].translation,
                 group[i].rotation.determinant() * group[i].rotation, 0.0);
    for (MagMode* p : {&full, &few}) {
        p->rebuildCell = true;
        ASSERT_TRUE(p->genmagcell());
    }
    ASSERT_EQ(full.magneticCellAtoms[0].size(), 16u + 4u);
    ASSERT_EQ(few.magneticCellAtoms[0].size(), full.magneticCellAtoms[0].size());
    EXPECT_EQ(full.sites[0]->magneticCellAtomEnd, few.sites[0]->magneticCellAtomEnd);
    for (const AtomInfo* a : full.magneticCellAtoms[0]) {
        const AtomInfo* b = atomAt(few.magneticCellAtoms[0], a->position);
        ASSERT_NE(b, nullptr) << a->position.transpose();
        expectMoment(b->moment, a->moment);
    }
}

TEST(MagModeMagCell, NearImagesAcrossTheCellEdgeAreOneAtomWithTheirShiftFactor)
{
    // A site typed at x = 0.9999 on the mirror x = 0 (a = 5 A): its image at 0.0001 is 0.001 A away across
    // the edge. One atom at the mean, x = 1, brought to 0 with the factor e(-k_x) = -1 of that translation.
    for (const bool withCell : {true, false}) {
        SCOPED_TRACE(withCell ? "cell" : "no cell");
        MagMode p;
        if (withCell) setCell(p, 5, 5, 5, 90, 90, 90);
        identityTable(p);
        const Eigen::Matrix3d mirrorX = mat(-1, 0, 0, 0, 1, 0, 0, 0, 1);
        addEntry(p, mirrorX, Eigen::Vector3d::Zero(), -mirrorX, 0.0);
        setK(p, Eigen::Vector3d(0.5, 0, 0));
        addMagneticSite(p, "MFE3", Eigen::Vector3d(0.9999, 0.3, 0.2), Eigen::Vector3cd(1, 0, 0));
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        if (!withCell) {
            // Without a metric the fractional limit 1e-5 keeps both.
            EXPECT_EQ(p.magneticCellAtoms[0].size(), 2u);
            continue;
        }
        ASSERT_EQ(p.magneticCellAtoms[0].size(), 1u);
        const AtomInfo* a = p.magneticCellAtoms[0][0];
        EXPECT_NEAR((a->position - Eigen::Vector3d(0, 0.3, 0.2)).norm(), 0.0, 1e-12);
        expectMoment(a->moment, Eigen::Vector3cd(-1, 0, 0));
        EXPECT_NEAR(a->totalPhase, -0.5, 1e-12);
    }
}

TEST(MagModeMagCell, LocalSusceptibilityRotatesTheTensor)
{
    // Tetragonal cell: the fourfold maps chi = diag(1, 3, 0) to diag(3, 1, 0); with H along x the site has
    // the moment 1 along x and its image 3 along x.
    MagMode p;
    p.setCell(4.0, 4.0, 6.0, 90.0, 90.0, 90.0);
    p.localSusceptibility = true;
    p.appliedField = Eigen::Vector3d(1, 0, 0);
    identityTable(p);
    const Eigen::Matrix3d fourfold = mat(0, -1, 0, 1, 0, 0, 0, 0, 1);
    addEntry(p, fourfold, Eigen::Vector3d::Zero(), fourfold, 0.0);
    setK(p, Eigen::Vector3d::Zero());
    AtomInfo* s = addMagneticSite(p, "MDY3", Eigen::Vector3d(0.1, 0.2, 0.3), Eigen::Vector3cd::Zero());
    s->localChi = Eigen::Vector3d(1, 3, 0).asDiagonal();
    p.calcMoment(0);
    expectMoment(s->moment, Eigen::Vector3cd(1, 0, 0));
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 4u);
    const AtomInfo* b = p.magneticCellAtoms[0][1];
    EXPECT_TRUE(b->localChi->isApprox(Eigen::Matrix3d(Eigen::Vector3d(3, 1, 0).asDiagonal())));
    expectMoment(b->moment, Eigen::Vector3cd(3, 0, 0));
    EXPECT_EQ(b->totalPhase, 0.0);
}

TEST(MagModeMagCell, RepresentationModeBuildsMomentsFromTheAnalysis)
{
    // Two nuclear atoms of one site form its orbit; irrep 0 is chosen with its first basis vector.
    MagMode p;
    p.useBasisVectors = true;
    p.useIrrepsBasisVectors = true;
    identityTable(p);
    setK(p, Eigen::Vector3d(0, 0, 0.5));
    AtomInfo* s = addMagneticSite(p, "MMN2", Eigen::Vector3d(0.1, 0.2, 0.3), Eigen::Vector3cd::Zero());
    s->momentReal = Eigen::Vector3d(2, 0, 0);
    s->phase = 0.1;
    p.cellAtoms.push_back(newAtom("MMN2", Eigen::Vector3d(0.1, 0.2, 0.3)));
    p.cellAtoms.push_back(newAtom("MMN2", Eigen::Vector3d(0.9, 0.8, 0.7)));
    setMultipoleRotation(*p.cellAtoms[1], -Eigen::Matrix3d::Identity());

    Irreps& ir = p.irreps;
    QMap<int, Eigen::MatrixXd> map;
    Eigen::MatrixXd row0(1, 3), row1(1, 3);
    row0 << 0, 0.0, 0.0;
    row1 << 1, 0.25, 0.05;
    map.insert(0, row0);
    map.insert(1, row1);
    ir.cellAtomMap.push_back(map);
    ir.basisVectors = {{{{Eigen::Vector3cd(1, 0, 0), Eigen::Vector3cd(0, 1, 0)},
                         {Eigen::Vector3cd(-1, 0, 0), Eigen::Vector3cd(0, -1, 0)}}}};
    ir.basisVectorFlags = {{{{true, false}, {true, false}}}};
    ir.selectedIrreps.insert(0, true);

    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
    const AtomInfo* a0 = p.magneticCellAtoms[0][0];
    const AtomInfo* a1 = p.magneticCellAtoms[0][1];
    expectMoment(a0->moment, Eigen::Vector3cd(2.0 * e(0.1), 0, 0));
    EXPECT_NEAR(a0->totalPhase, 0.1, 1e-12);
    expectMoment(a1->moment, Eigen::Vector3cd(-2.0 * e(0.05 + 0.1), 0, 0));
    EXPECT_NEAR(a1->totalPhase, 0.25 + 0.1 + 0.05, 1e-12);
    EXPECT_TRUE(a1->multipoleFrame->isApprox(-Eigen::Matrix3d::Identity()));
    // The site takes the moment of its own image.
    expectMoment(s->moment, a0->moment);
    EXPECT_EQ(s->magneticCellAtomEnd, 2);

    // Nothing chosen: zero moments at the orbit positions.
    ir.selectedIrreps[0] = false;
    ASSERT_TRUE(p.genmagcell());
    EXPECT_NEAR(p.magneticCellAtoms[0][1]->moment.norm(), 0.0, 1e-12);

    // A cell-atom index beyond the nuclear cell is skipped and reported.
    ir.cellAtomMap[0][1](0, 0) = 7;
    EXPECT_FALSE(p.genmagcell());
    EXPECT_EQ(p.magneticCellAtoms[0].size(), 1u);
}

TEST(MagModeMagCell, StorageRebuildsOrOverwritesInPlace)
{
    MagMode p;
    identityTable(p);
    addEntry(p, -Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 0.0);
    setK(p, Eigen::Vector3d::Zero());
    AtomInfo* s = addMagneticSite(p, "MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), Eigen::Vector3cd(1, 0, 0));
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    const AtomInfo* first = p.magneticCellAtoms[0][1];
    p.rebuildCell = false;
    s->moment = Eigen::Vector3cd(0, 4, 0);
    ASSERT_TRUE(p.genmagcell());
    EXPECT_EQ(p.magneticCellAtoms[0][1], first); // same object, new values
    expectMoment(first->moment, Eigen::Vector3cd(0, 4, 0));

    // A different shape is rebuilt rather than written past the stored lists or left stale.
    s->position = Eigen::Vector3d(0.5, 0.5, 0.5); // on the inversion centre: one atom
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 1u);
    p.magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    ASSERT_TRUE(p.genmagcell());
    EXPECT_EQ(p.magneticCellAtoms.size(), 2u);

    // No domains: in place leaves the stored cell, rebuilding empties it.
    p.magneticDomains.clear();
    p.genmagcell();
    EXPECT_EQ(p.magneticCellAtoms.size(), 2u);
    p.rebuildCell = true;
    p.genmagcell();
    EXPECT_TRUE(p.magneticCellAtoms.empty());
}

TEST(MagModeMagCell, MomentsKeepTheirLengthInACellWhoseOperationsMixAxesOfUnequalLength)
{
    // A three-fold about c written in the orthohexagonal cell (a, a+2b, c), |B| = sqrt(3)|A|. Moments are
    // components along the unit axes, so each image must be the Cartesian rotation of the moment by 120 or
    // 240 degrees; the fractional matrix applied to those components stretched them.
    const double a = 4.0, c = 6.0;
    MagMode p;
    setCell(p, a, std::sqrt(3.0) * a, c, 90, 90, 90);
    const Eigen::Matrix3d P = mat(1, 1, 0, 0, 2, 0, 0, 0, 1); // columns: new axes in hexagonal ones
    const Eigen::Matrix3d threefoldHex = mat(0, -1, 0, 1, -1, 0, 0, 0, 1);
    const Eigen::Matrix3d R = P.inverse() * threefoldHex * P;
    identityTable(p);
    addEntry(p, R, Eigen::Vector3d::Zero(), R, 0.0);
    addEntry(p, R * R, Eigen::Vector3d::Zero(), R * R, 0.0);
    setK(p, Eigen::Vector3d::Zero());
    const Eigen::Vector3d mu(1.0, 0.5, 0.2);
    addMagneticSite(p, "MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), mu.cast<cd>());
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 3u);

    // The cell is orthogonal, so unit-axis components are Cartesian ones.
    for (int turns = 1; turns <= 2; ++turns) {
        const double angle = turns * 2.0 * M_PI / 3.0;
        const Eigen::Matrix3d Rz = Eigen::AngleAxisd(angle, Eigen::Vector3d::UnitZ()).toRotationMatrix();
        const Eigen::Matrix3d Rf = turns == 1 ? R : Eigen::Matrix3d(R * R);
        Eigen::Vector3d r = Rf * Eigen::Vector3d(0.1, 0.2, 0.3);
        for (int i = 0; i < 3; ++i)
            r[i] -= std::floor(r[i]);
        const AtomInfo* image = atomAt(p.magneticCellAtoms[0], r);
        ASSERT_NE(image, nullptr) << "turns " << turns;
        expectMoment(image->moment, (Rz * mu).cast<cd>());
    }

    // A domain made by the same three-fold turns the moments the same way.
    p.magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()),
                         Domain(R, Eigen::Vector3d::Zero())};
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms.size(), 2u);
    const Eigen::Matrix3d Rz = Eigen::AngleAxisd(2.0 * M_PI / 3.0, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    for (const AtomInfo* d1 : p.magneticCellAtoms[0]) {
        Eigen::Vector3d r = R * d1->position;
        for (int i = 0; i < 3; ++i)
            r[i] -= std::floor(r[i] + 1e-9);
        const AtomInfo* d2 = atomAt(p.magneticCellAtoms[1], r);
        ASSERT_NE(d2, nullptr);
        expectMoment(d2->moment, Rz.cast<cd>() * d1->moment);
    }
}
