// Wyckoff positions of sites from their coordinates, with the positions of the built-in magnetic
// space-group table; the expected letters are those of the International Tables.
#include <gtest/gtest.h>

#include <cmath>

#include "model/wyckoff_match.h"
#include "tables/magneticspacegroups.h"

namespace {

MagneticSpaceGroups& table()
{
    static MagneticSpaceGroups t;
    return t;
}

Eigen::Matrix3d latticeOf(double a, double b, double c, double gammaDegrees)
{
    const double g = gammaDegrees * 3.141592653589793 / 180;
    Eigen::Matrix3d m;
    m << a, b * std::cos(g), 0, 0, b * std::sin(g), 0, 0, 0, c;
    return m;
}

} // namespace

TEST(WyckoffMatch, SitesAnywhereInTheCellAndWithPublishedDigits)
{
    struct Site
    {
        Eigen::Vector3d position;
        const char* wyckoff;
    };
    struct Case
    {
        const char* group; // BNS number of the type-I group
        const char* centring;
        Eigen::Matrix3d cell;
        std::vector<Site> sites;
    };
    const double third = 1.0 / 3;
    const std::vector<Case> cases = {
        // P6_3/mmc: x, 2x, 1/4 one cell over (0.849, 0.698 = 2 * 0.849 - 1), 1/3 written 0.3333, and a
        // site 0.0005 Å off the mirror at z = 1/4 against one 0.05 Å off it.
        {"194.263",
         "P",
         latticeOf(5.0, 5.0, 4.0, 120),
         {{{0.849, 0.698, 0.25}, "6h"},
          {{0.151, 0.302, 0.25}, "6h"},
          {{0.698, 0.849, 0.75}, "6h"}, // 2x, x, 3/4
          {{0.849, 0.698, 0.250125}, "6h"},
          {{0.849, 0.698, 0.2625}, "12k"},
          {{0.849, 0.698, 0.1}, "12k"},
          {{third, 2 * third, 0.25}, "2c"},
          {{0.3333, 0.6667, 0.25}, "2c"},
          {{0.6667, 0.3333, 0.75}, "2c"},
          {{2 * third, third, 0.25}, "2d"},
          {{0, 0, 0}, "2a"},
          {{0, 0, 0.75}, "2b"},
          {{0, 0, 0.1}, "4e"},
          {{third, 2 * third, 0.06}, "4f"},
          {{0.5, 0, 0}, "6g"},
          {{0.3, 0, 0.5}, "12i"},
          {{0.3, 0.1, 0.25}, "12j"},
          {{0.3, 0.1, 0.2}, "24l"}}},
        // Pnma: a perovskite A site at x, 1/4, z and its images -x, 3/4, -z and -x+1/2, 3/4, z+1/2 in the
        // cell.
        {"62.441",
         "P",
         latticeOf(5.7418, 7.6677, 5.5339, 90),
         {{{0.0491, 0.25, 0.9921}, "4c"},
          {{0.9509, 0.75, 0.0079}, "4c"},
          {{0.4509, 0.75, 0.4921}, "4c"},
          {{0, 0, 0}, "4a"},
          {{0.5, 0.5, 0.5}, "4a"},
          {{0, 0, 0.5}, "4b"},
          {{0.5, 0, 0}, "4b"},
          {{0.3066, 0.0389, 0.7257}, "8d"}}},
        // Fd-3m, origin at the centre -3m: the spinel sites and their images in the cell.
        {"227.128",
         "F",
         latticeOf(8.0806, 8.0806, 8.0806, 90),
         {{{0.125, 0.125, 0.125}, "8a"},
          {{0.875, 0.375, 0.375}, "8a"},
          {{0.625, 0.625, 0.125}, "8a"}, // F-centred image of 1/8, 1/8, 1/8 + (1/2, 1/2, 0)
          {{0.375, 0.375, 0.375}, "8b"},
          {{0, 0, 0}, "16c"},
          {{0.75, 0.25, 0.5}, "16c"},
          {{0.5, 0.5, 0.5}, "16d"},
          {{0.2624, 0.2624, 0.2624}, "32e"},
          {{0.7376, 0.7376, 0.7376}, "32e"},
          {{0.3, 0.125, 0.125}, "48f"},
          {{0.1, 0.1, 0.3}, "96g"},
          {{0.11, 0.23, 0.37}, "192i"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const MagneticSpaceGroups::MagneticSpaceGroup g =
            table().getMSG(QLatin1String(c.group), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
        for (const Site& s : c.sites) {
            SCOPED_TRACE(s.wyckoff);
            SCOPED_TRACE(::testing::Message() << s.position.transpose());
            const wyckoff::Match m =
                wyckoff::identify(c.cell, QLatin1String(c.centring), s.position, g.bnsWyckoffPositions);
            EXPECT_EQ(m.symbol, QLatin1String(s.wyckoff));
            EXPECT_GE(m.index[1], 0);
        }
    }
}

// Without positions (a group the table does not hold) nothing is identified and the general triple stays.
TEST(WyckoffMatch, NoPositionsNoMatch)
{
    const wyckoff::Match m =
        wyckoff::identify(latticeOf(4, 4, 4, 90), QStringLiteral("P"), Eigen::Vector3d(0.1, 0.2, 0.3), {});
    EXPECT_TRUE(m.symbol.isEmpty());
    EXPECT_EQ(m.index, Eigen::Vector3i::Constant(-1));
    EXPECT_EQ(m.coordinates, QStringLiteral("x, y, z"));
}
