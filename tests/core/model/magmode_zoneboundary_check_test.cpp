// Magnetic cells of centred lattices with a propagation vector on the zone boundary: an atom moved by a
// centring translation t carries the factor e^{2 pi i k.t} (here -1 or +1), checked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "magmode_test_helpers.h"
#include "tables/magneticspacegroups.h"

using namespace magmode_test;

namespace {
using cd = std::complex<double>;

MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}

AtomInfo* addMagneticSite(MagMode& p, const Eigen::Vector3d& r, const Eigen::Vector3cd& m)
{
    AtomInfo* s = newAtom("MNI2", r);
    s->moment = m;
    s->hasMagneticFormFactor = true;
    p.sites.push_back(s);
    p.magneticSites.push_back(static_cast<int>(p.sites.size()) - 1);
    return s;
}

const AtomInfo* atomAt(const std::vector<AtomInfo*>& list, const Eigen::Vector3d& r)
{
    for (const AtomInfo* a : list) {
        Eigen::Vector3d d = a->position - r;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        if (d.norm() < 1e-6) return a;
    }
    return nullptr;
}

void setK(MagMode& p, const Eigen::Vector3d& k)
{
    p.propagationVector = k;
    p.propagationVectorStar = {k};
}
} // namespace

// K2NiF4: I4/mmm with k = (0,0,1), Ni on (0,0,0) and (1/2,1/2,1/2) with moments along c. The body centring
// t = (1/2,1/2,1/2) gives k.t = 1/2, so the centre atom carries e^{i pi} = -1 times the corner moment: the
// centring becomes the anti-translation of the black-and-white lattice of P_I4/mnc.
TEST(MagModeZoneBoundary, BodyCentredAntiferromagnetOfAMagneticSpaceGroup)
{
    MagMode p;
    p.magneticSpaceGroup =
        table().getMSG(QStringLiteral("P_I4/mnc"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    ASSERT_EQ(p.magneticSpaceGroup.bnsSymbol, QStringLiteral("P_I4/mnc"));
    p.useMSG = true;
    p.setCell(4.006, 4.006, 13.076, 90.0, 90.0, 90.0);
    setK(p, Eigen::Vector3d::Zero());
    const Eigen::Vector3cd m(0, 0, 1.7);
    addMagneticSite(p, Eigen::Vector3d::Zero(), m);
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
    const AtomInfo* corner = atomAt(p.magneticCellAtoms[0], Eigen::Vector3d::Zero());
    const AtomInfo* centre = atomAt(p.magneticCellAtoms[0], Eigen::Vector3d(0.5, 0.5, 0.5));
    ASSERT_NE(corner, nullptr);
    ASSERT_NE(centre, nullptr);
    const Eigen::Vector3d k(0, 0, 1), t(0.5, 0.5, 0.5);
    const cd factor = std::exp(cd(0, kTwoPi * k.dot(t)));
    EXPECT_NEAR((corner->moment - m).norm(), 0.0, 1e-12);
    EXPECT_NEAR((centre->moment - factor * m).norm(), 0.0, 1e-12);
    EXPECT_NEAR(centre->moment[2].real(), -1.7, 1e-12);
}

// In any black-and-white lattice the anti-translation t pairs every atom at r with one at r + t carrying
// the reversed moment, whatever the site and moment: P_I (k = (0,0,1) of an I lattice, t = (1/2,1/2,1/2))
// and P_C (k = (1,0,0) of a C lattice, t = (1/2,1/2,0)).
TEST(MagModeZoneBoundary, AntiTranslationReversesTheMomentOfEveryPartner)
{
    struct Case
    {
        const char* group;
        Eigen::Vector3d t;
        int atoms;
    };
    const Case cases[] = {
        {"P_I4/mnc", {0.5, 0.5, 0.5}, 32},
        {"P_C2/c", {0.5, 0.5, 0.0}, 8},
        {"P_Cmm2", {0.5, 0.5, 0.0}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        MagMode p;
        p.magneticSpaceGroup = table().getMSG(QString::fromLatin1(c.group), Eigen::Matrix3d::Identity(),
                                              Eigen::Vector3d::Zero());
        ASSERT_EQ(p.magneticSpaceGroup.bnsSymbol, QString::fromLatin1(c.group));
        p.useMSG = true;
        setK(p, Eigen::Vector3d::Zero());
        addMagneticSite(p, Eigen::Vector3d(0.11, 0.23, 0.37), Eigen::Vector3cd(0.3, -0.7, 1.1));
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        const std::vector<AtomInfo*>& cell = p.magneticCellAtoms[0];
        ASSERT_EQ(cell.size(), static_cast<size_t>(c.atoms));
        for (const AtomInfo* a : cell) {
            const AtomInfo* partner = atomAt(cell, a->position + c.t);
            ASSERT_NE(partner, nullptr) << a->position.transpose();
            EXPECT_NEAR((partner->moment + a->moment).norm(), 0.0, 1e-12) << a->position.transpose();
        }
    }
}

// The same physics through the operator table: the centring entry carries the phase k.t. An image that
// leaves the cell is brought back by a lattice vector L, whose factor e^{-2 pi i k.L} is 1 for an integral
// k, so the pattern repeats from cell to cell; k and an equivalent star member give the same moments.
TEST(MagModeZoneBoundary, CentringPhaseOfTheOperatorTable)
{
    struct Case
    {
        const char* name;
        Eigen::Vector3d t, k;
        double sign; // e^{2 pi i k.t}
    };
    const Case cases[] = {
        {"I, k = (0,0,1)", {0.5, 0.5, 0.5}, {0, 0, 1}, -1.0},
        {"I, k = (1,0,0), same point of the zone", {0.5, 0.5, 0.5}, {1, 0, 0}, -1.0},
        {"C, k = (1,0,0)", {0.5, 0.5, 0.0}, {1, 0, 0}, -1.0},
        {"C, k = (0,0,1), a lattice vector of C", {0.5, 0.5, 0.0}, {0, 0, 1}, 1.0},
    };
    const Eigen::Vector3d sitesAt[] = {{0.0, 0.0, 0.0}, {0.7, 0.8, 0.9}};
    for (const Case& c : cases) {
        for (const Eigen::Vector3d& r : sitesAt) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(r[0]));
            MagMode p;
            p.numberOfIrreps = 1;
            p.operatorRotations = {Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity()};
            p.operatorTranslations = {Eigen::Vector3d::Zero(), c.t};
            p.operatorMomentMatrices = {Eigen::Matrix3d::Identity(), Eigen::Matrix3d::Identity()};
            p.operatorPhases = {0.0, c.k.dot(c.t)};
            setK(p, c.k);
            const Eigen::Vector3cd m(cd(1.2, 0.0), cd(0.0, 0.0), cd(-0.4, 0.0));
            addMagneticSite(p, r, m);
            p.rebuildCell = true;
            ASSERT_TRUE(p.genmagcell());
            ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
            const AtomInfo* image = atomAt(p.magneticCellAtoms[0], r + c.t);
            ASSERT_NE(image, nullptr);
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(image->position[i] >= 0.0 && image->position[i] < 1.0)
                    << image->position.transpose();
            EXPECT_NEAR((image->moment - c.sign * m).norm(), 0.0, 1e-12) << image->moment.transpose();
        }
    }
}
