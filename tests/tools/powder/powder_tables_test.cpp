// The simulator's parameter rows without widgets: which coordinates a Wyckoff member offers, how the
// others follow (also on a centring image and with signed or offset members), and the magnetic rows with
// their range and the limit of six basis-vector slots.
#include "tools/powder/powder_tables.h"

#include "model/magmode.h"

#include <gtest/gtest.h>

namespace {

powdertables::Orbit member(const Eigen::Matrix3d& A, const Eigen::Vector3d& tau)
{
    powdertables::Orbit o;
    o.known = true;
    o.A = A;
    o.tau = tau;
    return o;
}

AtomInfo siteAt(const Eigen::Vector3d& p, const QString& coordinates = QStringLiteral("x, y, z"))
{
    AtomInfo a("FE", p, 0.945, 0, 1, 0);
    a.wyckoffCoordinates = coordinates;
    return a;
}

struct OfferCase
{
    const char* triple;
    Eigen::Matrix3d A; // rows: coordinates, columns: x, y, z
    std::vector<int> offered;
};

TEST(PowderTables, AMemberOffersOneCoordinatePerFreeParameter)
{
    Eigen::Matrix3d x2x, zeroX, general, xxx, signedXZ;
    x2x << 1, 0, 0, 2, 0, 0, 0, 0, 0;      // x, 2x, 1/4
    zeroX << 0, 0, 0, 1, 0, 0, 0, 0, 0;    // 0, x, 0
    general << 0, -1, 0, 1, -1, 0, 0, 0, 1; // -y, x-y, z
    xxx << 1, 0, 0, 1, 0, 0, 1, 0, 0;      // x, x, x
    signedXZ << -1, 0, 0, 1, 0, 0, 0, 0, 1; // -x, x, z
    const OfferCase cases[] = {
        {"x, 2x, 1/4", x2x, {0}},      {"0, x, 0", zeroX, {1}}, {"-y, x-y, z", general, {0, 1, 2}},
        {"x, x, x", xxx, {0}},         {"-x, x, z", signedXZ, {0, 2}},
    };
    for (const OfferCase& c : cases)
        EXPECT_EQ(powdertables::offeredCoordinates(siteAt({0.1, 0.2, 0.3}, QString::fromLatin1(c.triple)),
                                                   member(c.A, Eigen::Vector3d(0, 0, 0.25))),
                  c.offered)
            << c.triple;
    // Without a member the letters of the coordinate text decide.
    EXPECT_EQ(powdertables::offeredCoordinates(siteAt({0.1, 0.2, 0.3}, QStringLiteral("x, 1/4, z")), {}),
              (std::vector<int>{0, 2}));
}

TEST(PowderTables, TheOtherCoordinatesFollowTheMemberWithoutCountingItsShiftTwice)
{
    // (x, x, 0) on its body-centring image: τ = (½, ½, ½). x moved from 0.7 to 0.75 moves y with it.
    Eigen::Matrix3d xx0;
    xx0 << 1, 0, 0, 1, 0, 0, 0, 0, 0;
    const powdertables::Orbit image = member(xx0, Eigen::Vector3d(0.5, 0.5, 0.5));
    const std::vector<int> offered = powdertables::offeredCoordinates(siteAt({0.7, 0.7, 0.5}), image);
    ASSERT_EQ(offered, std::vector<int>{0});
    const Eigen::Vector3d p = powdertables::rederived(image, offered, {0.7, 0.7, 0.5}, {0.75, 0.7, 0.5});
    EXPECT_NEAR(p.x(), 0.75, 1e-12);
    EXPECT_NEAR(p.y(), 0.75, 1e-12);
    EXPECT_NEAR(p.z(), 0.5, 1e-12);
    // A signed, offset member: (-x + ½, x, ¼); editing y = x gives the first coordinate ½ − x.
    Eigen::Matrix3d signedMember;
    signedMember << -1, 0, 0, 1, 0, 0, 0, 0, 0;
    const powdertables::Orbit s = member(signedMember, Eigen::Vector3d(0.5, 0, 0.25));
    const std::vector<int> so = powdertables::offeredCoordinates(siteAt({0.3, 0.2, 0.25}), s);
    ASSERT_EQ(so, std::vector<int>{0});
    const Eigen::Vector3d q = powdertables::rederived(s, so, {0.3, 0.2, 0.25}, {0.4, 0.2, 0.25});
    EXPECT_NEAR(q.y(), 0.1, 1e-12);
    EXPECT_NEAR(q.z(), 0.25, 1e-12);
    // A site one cell over stays in its cell.
    const Eigen::Vector3d r = powdertables::rederived(image, offered, {0.7, 1.7, 0.5}, {0.75, 1.7, 0.5});
    EXPECT_NEAR(r.y(), 1.75, 1e-12);
    // No member: the position as typed.
    const Eigen::Vector3d t = powdertables::rederived({}, {0, 1, 2}, {0.7, 0.7, 0.5}, {0.75, 0.7, 0.5});
    EXPECT_EQ(t, Eigen::Vector3d(0.75, 0.7, 0.5));
}

TEST(PowderTables, MagneticRowsStopAtSixBasisSlotsAndTakeTheirRange)
{
    MagMode phase;
    AtomInfo a = siteAt({0, 0, 0});
    a.momentReal = Eigen::Vector3d(4.1, 0, 0);
    phase.sites.push_back(new AtomInfo(a));
    phase.magneticSites.push_back(0);
    const std::vector<powdertables::MagneticRow> moments = powdertables::magneticRows(phase);
    ASSERT_EQ(moments.size(), 6u);
    EXPECT_EQ(powdertables::magneticRowName(moments[3]), QStringLiteral("Ix"));
    EXPECT_EQ(powdertables::magneticRange(phase), 7); // ceil(1.5 · 4.1)
    phase.sites[0]->momentReal = Eigen::Vector3d(2.5, 0, 0);
    EXPECT_EQ(powdertables::magneticRange(phase), 5);
    // Eight basis vectors: six slots; the seventh is the phase.
    phase.useBasisVectors = true;
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(8, 6);
    for (int j = 0; j < 8; ++j)
        B(j, j % 6) = 1.0 / (j + 1);
    phase.basisVectors = {B};
    const std::vector<powdertables::MagneticRow> rows = powdertables::magneticRows(phase);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows.back().slot, 5);
    EXPECT_EQ(powdertables::magneticRowName(rows[1]), QStringLiteral(" C2 "));
    EXPECT_EQ(powdertables::magneticRowTip(rows[2]), QStringLiteral("BV3: (0 0 0.33) + i(0 0 0)"));
    AtomInfo& s = *phase.sites[0];
    s.phase = 0.25;
    powdertables::setSlot(s, rows.back().slot, 0.7);
    EXPECT_DOUBLE_EQ(s.momentImag.z(), 0.7);
    EXPECT_DOUBLE_EQ(s.phase, 0.25);
}

} // namespace
