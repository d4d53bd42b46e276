// The supercell of a phase: one image per atom and cell, spins from the real part of the moment in the
// Cartesian frame, and the cut-off the periodic box allows.
#include "tools/spincorr/spin_config.h"

#include "spincorr_fixtures.h"

#include "model/atominfo.h"
#include "model/domain.h"
#include "model/magmode.h"

#include <gtest/gtest.h>

using namespace spincorr;
using namespace spincorr_test;

TEST(SpinConfig, SupercellSizeHoldsTwiceTheRange)
{
    struct Case { double a, rmax; int n; } cases[] = {{4.0, 9.0, 5}, {4.5, 9.0, 4}, {4.0, 0.0, 1}, {3.0, 18.0, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(supercellSize({{c.a, c.a, c.a, 90, 90, 90}}, c.rmax)(0), c.n) << c.a << " " << c.rmax;
}

TEST(SpinConfig, EveryAtomOncePerCell)
{
    // a = 4, rmax 9: 5 x 5 x 5 cells; an atom at 0 and one at 1/2 each give 125 spins, inside [0, 5).
    PhaseStructure s = simpleCubic(4.0, Eigen::Vector3d::Zero());
    s.atoms.push_back({Eigen::Vector3d(0.5, 0.5, 0.5), Eigen::Vector3cd(0, 0, -2), 1});
    const Configuration c = buildSupercell(s, 9.0);
    ASSERT_EQ(c.nx, 5);
    ASSERT_EQ(c.spins.size(), 250u);
    for (const Site& site : c.spins) {
        EXPECT_TRUE((site.position.array() >= 0).all() && (site.position.array() < 5).all());
        EXPECT_NEAR(site.cartesianSpin.norm(), 1.0, 1e-12);
        EXPECT_NEAR((site.cartesian - 4.0 * site.position).norm(), 0.0, 1e-12);
    }
    EXPECT_NEAR(c.spins[125].cartesianSpin.z(), -1.0, 1e-12);
    EXPECT_EQ(c.spins[125].phaseSite, 1);
    EXPECT_DOUBLE_EQ(c.maxCutoff(), 10.0);
}

TEST(SpinConfig, AnAtomOutsideTheCellKeepsItsPhase)
{
    // The same atom given at x = 1 instead of 0: brought to 0 with the phase of one cell taken back, so
    // the spins are those of the atom at 0.
    const Eigen::Vector3d k(0.25, 0, 0);
    PhaseStructure inside = simpleCubic(4.0, k), outside = simpleCubic(4.0, k);
    inside.atoms[0].moment = Eigen::Vector3cd(1, cd(0, 1), 0);
    outside.atoms[0].position = Eigen::Vector3d(1, 0, 0);
    outside.atoms[0].moment = inside.atoms[0].moment * std::polar(1.0, 2 * M_PI * 0.25);
    const Configuration a = buildSupercell(inside, 6.0), b = buildSupercell(outside, 6.0);
    ASSERT_EQ(a.spins.size(), b.spins.size());
    for (std::size_t i = 0; i < a.spins.size(); ++i) {
        EXPECT_NEAR((a.spins[i].position - b.spins[i].position).norm(), 0.0, 1e-12);
        EXPECT_NEAR((a.spins[i].cartesianSpin - b.spins[i].cartesianSpin).norm(), 0.0, 1e-12);
    }
}

TEST(SpinConfig, MomentsAlongCellAxesBecomeCartesian)
{
    // A moment along b of a hexagonal cell points at 120 degrees from x; a zero moment stays zero.
    PhaseStructure s;
    s.cell = {{4, 4, 6, 90, 90, 120}};
    s.atoms.push_back({Eigen::Vector3d::Zero(), Eigen::Vector3cd(0, 1, 0), 0});
    s.atoms.push_back({Eigen::Vector3d(0.5, 0, 0), Eigen::Vector3cd::Zero(), 0});
    const Configuration c = buildSupercell(s, 2.0);
    const Site& first = c.spins.front();
    EXPECT_NEAR(first.cartesianSpin.x(), std::cos(2 * M_PI / 3), 1e-12);
    EXPECT_NEAR(first.cartesianSpin.y(), std::sin(2 * M_PI / 3), 1e-12);
    EXPECT_NEAR((first.spin - Eigen::Vector3d(0, 1, 0)).norm(), 0.0, 1e-12);
    EXPECT_EQ(c.spins.back().cartesianSpin, Eigen::Vector3d::Zero());
}

TEST(SpinConfig, CutoffIsHalfTheSmallestWidth)
{
    // Hexagonal 5 x 5 x 2 of a = 4, c = 10: the width across the a faces is 20 sin 60.
    Configuration c;
    c.cell = {{4, 4, 10, 90, 90, 120}};
    ASSERT_TRUE(cellAxes(c.cell, c.axes));
    c.nx = c.ny = 5;
    c.nz = 2;
    EXPECT_NEAR(c.maxCutoff(), 10.0 * std::sin(M_PI / 3), 1e-12);
    EXPECT_NEAR((c.boxLengths() - Eigen::Vector3d(20, 20, 20)).norm(), 0.0, 1e-12);
}

TEST(SpinConfig, PhaseStructureTakesTheDomainsAtomsAndArm)
{
    MagMode phase;
    phase.setCell(5, 6, 7, 90, 100, 90);
    phase.propagationVectorStar = {Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)};
    Domain d0(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()), d1 = d0;
    d1.kDomain = 1;
    phase.magneticDomains = {d0, d1};
    auto* atom = new AtomInfo("Mn1", Eigen::Vector3d(0.1, 0.2, 0.3), 1.0, 0.0, 1.0, 0.5);
    atom->moment = Eigen::Vector3cd(1, 2, 3);
    atom->j0Coefficients.edit() << 0.4, 12, 0.6, 4, 0.1, 1, 0.01;
    atom->siteIndex = 2;
    phase.magneticCellAtoms = {{}, {atom}};
    PhaseStructure s;
    QString why;
    ASSERT_TRUE(phaseStructure(phase, 1, s, &why)) << why.toStdString();
    EXPECT_EQ(s.k, Eigen::Vector3d(0.5, 0, 0));
    ASSERT_EQ(s.atoms.size(), 1u);
    EXPECT_EQ(s.atoms[0].phaseSite, 2);
    EXPECT_EQ(s.formFactorJ0[1], 12.0);
    EXPECT_FALSE(phaseStructure(phase, 2, s, &why));
    EXPECT_TRUE(why.contains(QLatin1String("domain 3")));
    phase.magneticDomains[1].kDomain = 5;
    EXPECT_FALSE(phaseStructure(phase, 1, s, &why));
}

TEST(SpinConfig, CellAxesAreThoseOfThePhase)
{
    // The model's own Cartesian cell vectors of a triclinic cell; a cell of angles that close nothing is refused.
    MagMode phase;
    phase.setCell(4.1, 5.2, 6.3, 75, 100, 115);
    Eigen::Matrix3d axes;
    ASSERT_TRUE(cellAxes(phase.cell(), axes));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((axes.col(i) - phase.realBasisVectors[std::size_t(i)]).norm(), 0.0, 1e-12) << i;
    EXPECT_FALSE(cellAxes({{4, 4, 4, 10, 10, 90}}, axes));
    EXPECT_FALSE(cellAxes({{4, -4, 4, 90, 90, 90}}, axes));
}
