// Site symmetry with the operations and Wyckoff positions of the built-in magnetic space-group table.
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"
#include "tables/magneticspacegroups.h"

using namespace magmode_test;

namespace {
MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}
} // namespace

TEST(MagModeWyckoffTable, SitesOfRealStructuresFindTheirWyckoffPositions)
{
    struct Site
    {
        Eigen::Vector3d position;
        QString wyckoff;
        int code;
    };
    struct Case
    {
        QString group;
        QString letter;
        std::vector<Site> sites;
    };
    const std::vector<Case> cases = {
        // Pnma (grey-free type-1 group 62.441): perovskite sites.
        {"62.441",
         "P",
         {{{0.0357, 0.25, 0.9917}, "4c", 1},
          {{0.0, 0.0, 0.5}, "4b", 0},
          {{0.2888, 0.0373, 0.7112}, "8d", 0}}},
        // Fm-3m (225.116): rock salt and a general position.
        {"225.116",
         "F",
         {{{0.0, 0.0, 0.0}, "4a", 17},
          {{0.5, 0.5, 0.5}, "4b", 17},
          {{0.1, 0.2, 0.3}, "96k", 11}, // on the mirror x, 1/2-z, 1/2-y
          {{0.11, 0.23, 0.37}, "192l", 0}}},
        // R-3c on hexagonal axes (167.103): corundum.
        {"167.103", "R", {{{0.0, 0.0, 0.35216}, "12c", 16}, {{0.30624, 0.0, 0.25}, "18e", 15}}},
        // P6_3/mmc (194.263): nickel arsenide and a site on the mirror -x+y, y, z (normal along a).
        {"194.263",
         "P",
         {{{0.0, 0.0, 0.0}, "2a", 16}, {{1.0 / 3, 2.0 / 3, 0.25}, "2c", 16}, {{0.2, 0.4, 0.05}, "12k", 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        MagMode p;
        p.magneticSpaceGroup = table().getMSG(c.group, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(p.magneticSpaceGroup.bnsSymbol.isEmpty());
        p.useMSG = true;
        p.centringLetter = c.letter;
        for (const Site& s : c.sites) {
            SCOPED_TRACE(s.wyckoff.toStdString());
            Eigen::Matrix3d P;
            Eigen::Vector3d T;
            p.getSpecialPositionOperator(P, T, s.position, 1e-5);
            // The projector moves the site onto itself.
            EXPECT_NEAR((P * s.position + T - s.position).norm(), 0.0, 1e-9);
            Eigen::Vector3i index;
            const QStringList texts =
                p.getWyckoffString(P, T, p.magneticSpaceGroup.bnsWyckoffPositions, index);
            EXPECT_EQ(texts.value(1), s.wyckoff);
            EXPECT_GE(index[0], 0);
            EXPECT_EQ(p.getBetaConstraint(s.position), s.code);
        }
    }
}
