// Bonds of a bond rule: selections, box margins, atoms beyond the box, oblique cells.
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
Eigen::Matrix<double, 1, 26> rule(double central, double connected, double dmin, double dmax, bool addOutside)
{
    Eigen::Matrix<double, 1, 26> r = Eigen::Matrix<double, 1, 26>::Zero();
    r[0] = central;
    r[1] = connected;
    r[2] = dmin;
    r[3] = dmax;
    r[25] = addOutside ? 1.0 : 0.0;
    return r;
}

AtomInfo* atom(const std::string& name, const Eigen::Vector3d& r, int site)
{
    AtomInfo* a = newAtom(name, r);
    a->name = name;
    a->siteIndex = site;
    return a;
}

// One atom per cell at the origin, site row 0.
void simpleCell(MagMode& p, double a, double b, double c, double alpha, double beta, double gamma)
{
    setCell(p, a, b, c, alpha, beta, gamma);
    p.sites.push_back(atom("Fe", Eigen::Vector3d::Zero(), 0));
    p.cellAtoms.push_back(atom("Fe", Eigen::Vector3d::Zero(), 0));
}
} // namespace

TEST(MagModeBonds, ObliqueCellFindsEveryNeighbourWithinTheDistance)
{
    // a = c = 5, beta = 165: the lattice vectors n(a + c) are only 1.305 n Angstrom long, so within 3 A the
    // origin has the neighbours +-(1,0,1) and +-(2,0,2), though 2 is beyond ceil(3 / 5) cell lengths.
    MagMode p;
    simpleCell(p, 5, 5, 5, 90, 165, 90);
    p.plotControls.bonds = rule(0, 0, 0.5, 3.0, true);
    p.genBonds(0, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(p.plotControls.bondCenters.size(), 1u);
    ASSERT_EQ(p.plotControls.bondNeighbours.size(), 1u);
    const auto& rows = p.plotControls.bondNeighbours[0];
    ASSERT_EQ(rows.rows(), 4);
    std::vector<Eigen::Vector3d> want{{-2, 0, -2}, {-1, 0, -1}, {1, 0, 1}, {2, 0, 2}};
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR((rows.row(static_cast<Eigen::Index>(i)).head<3>().transpose() - want[i]).norm(), 0.0,
                    1e-12);
    EXPECT_EQ(p.plotControls.extraAtoms.rows(), 4);
    EXPECT_TRUE(p.plotControls.openCenters.isEmpty());

    // Left out instead of added: the centre is listed once per missing atom.
    p.plotControls.bonds = rule(0, 0, 0.5, 3.0, false);
    p.genBonds(0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(p.plotControls.bondNeighbours[0].rows(), 0);
    EXPECT_EQ(p.plotControls.openCenters, QList<int>({0, 0, 0, 0}));
    EXPECT_EQ(p.plotControls.extraAtoms.rows(), 0);
}

TEST(MagModeBonds, SelectionsAndBoxMargins)
{
    MagMode p;
    simpleCell(p, 4, 4, 4, 90, 90, 90);
    p.sites.push_back(atom("O", Eigen::Vector3d(0.5, 0, 0), 1));
    p.sites.push_back(atom("", Eigen::Vector3d(0, 0.5, 0), 2)); // no kind
    p.sites.push_back(atom("O", Eigen::Vector3d(0, 0, 0.5), 3));
    p.cellAtoms.push_back(atom("O", Eigen::Vector3d(0.5, 0, 0), 1));
    p.cellAtoms.push_back(atom("", Eigen::Vector3d(0, 0.5, 0), 2));
    p.cellAtoms.push_back(atom("O", Eigen::Vector3d(0, 0, 0.5), 3));
    // Kinds: Fe = 0, O = 1 (K = 2). Central Fe, connected by site row 3 (value K + 3).
    p.plotControls.bonds = rule(0, 2 + 3, 1.9, 2.1, false);
    // Box 0..1: the Fe atoms on the faces are central atoms, 8 corners of the cube.
    p.genBonds(0, 0, 1, 0, 1, 0, 1);
    EXPECT_EQ(p.plotControls.bondCenters.size(), 8u);
    for (const auto& rows : p.plotControls.bondNeighbours) {
        ASSERT_EQ(rows.rows(), 1); // the O of row 3 above or below, inside the box
        EXPECT_EQ(rows(0, 3), 3);
    }
    // Central by site row 2 selects the atom without a name; even with dmin 0 it is no neighbour of itself.
    p.plotControls.bonds = rule(2 + 2, 2 + 2, 0.0, 0.1, false);
    p.genBonds(0, 0, 0.9, 0, 0.9, 0, 0.9);
    ASSERT_EQ(p.plotControls.bondCenters.size(), 1u);
    EXPECT_EQ(p.plotControls.bondCenters[0], Eigen::Vector4d(0, 0.5, 0, 2));
    EXPECT_EQ(p.plotControls.bondNeighbours[0].rows(), 0);
    EXPECT_TRUE(p.plotControls.openCenters.isEmpty());

    // Bad input: a missing rule or non-finite limits give empty results.
    p.genBonds(5, 0, 1, 0, 1, 0, 1);
    EXPECT_TRUE(p.plotControls.bondCenters.empty());
    p.plotControls.bonds = rule(0, 1, 0, 2.1, false);
    p.genBonds(0, 0, std::nan(""), 0, 1, 0, 1);
    EXPECT_TRUE(p.plotControls.bondCenters.empty());
}

TEST(MagModeBonds, NoBondsOfZeroLengthWithSplitSites)
{
    // a = 4: a split pair at the origin, a third part 4e-5 A away and a real neighbour 0.5 A along a.
    MagMode p;
    simpleCell(p, 4, 4, 4, 90, 90, 90);
    p.sites.push_back(atom("Fe", Eigen::Vector3d::Zero(), 1));
    p.cellAtoms.push_back(atom("Fe", Eigen::Vector3d::Zero(), 1));
    p.cellAtoms.push_back(atom("Fe", Eigen::Vector3d(1e-5, 0, 0), 1));
    p.cellAtoms.push_back(atom("Fe", Eigen::Vector3d(0.125, 0, 0), 1));
    p.plotControls.bonds = rule(0, 0, 0.0, 1.0, false);
    p.genBonds(0, 0, 0.2, 0, 0, 0, 0);
    ASSERT_EQ(p.plotControls.bondCenters.size(), 4u);
    const size_t expectedRows[] = {1, 1, 1, 3};
    for (size_t i = 0; i < 4; ++i) {
        const auto& rows = p.plotControls.bondNeighbours[i];
        ASSERT_EQ(static_cast<size_t>(rows.rows()), expectedRows[i]) << "centre " << i;
        const Eigen::Vector3d centre = p.plotControls.bondCenters[i].head<3>();
        for (Eigen::Index r = 0; r < rows.rows(); ++r)
            EXPECT_NEAR(4.0 * (rows.row(r).head<3>().transpose() - centre).norm(), 0.5, 1e-3);
    }
    EXPECT_TRUE(p.plotControls.openCenters.isEmpty());
}
