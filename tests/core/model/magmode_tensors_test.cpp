// Bulk susceptibility and the displacement form of local susceptibility tensors.
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
AtomInfo* addSite(MagMode& p, const Eigen::Matrix3d& chi, double occupancy, int end)
{
    AtomInfo* s = newAtom("MDY3", Eigen::Vector3d(0.1, 0.2, 0.3));
    s->localChi = chi;
    s->occupancy = occupancy;
    s->magneticCellAtomEnd = end;
    p.sites.push_back(s);
    p.magneticSites.push_back(static_cast<int>(p.sites.size()) - 1);
    return s;
}
} // namespace

TEST(MagModeTensors, BulkSusceptibility)
{
    MagMode p;
    setCell(p, 5, 5, 5, 90, 90, 90);
    // 432: fourfold about z and threefold about [111].
    p.operators = closeGroup({{mat(0, -1, 0, 1, 0, 0, 0, 0, 1), Eigen::Vector3d::Zero()},
                              {mat(0, 0, 1, 1, 0, 0, 0, 1, 0), Eigen::Vector3d::Zero()}});
    ASSERT_EQ(p.operators.size(), 24u);
    EXPECT_TRUE(p.calcBulkChi().isZero());

    // Site 1: isotropic, 4 atoms, occupancy 0.5 -> 4 * 0.5 * 2 I. Site 2: anisotropic, 8 - 4 = 4 atoms:
    // the cubic mean is isotropic with trace/3.
    addSite(p, 2.0 * Eigen::Matrix3d::Identity(), 0.5, 4);
    Eigen::Matrix3d chi;
    chi << 1, 0.2, 0, 0.2, 2, 0.1, 0, 0.1, 6;
    addSite(p, chi, 1.0, 8);
    const Eigen::Matrix3d bulk = p.calcBulkChi();
    EXPECT_TRUE(bulk.isApprox((4 * 0.5 * 2.0 + 4 * 1.0 * 3.0) * Eigen::Matrix3d::Identity(), 1e-12)) << bulk;

    // Without operations there is nothing to average: zero rather than a division by zero.
    p.operators.clear();
    EXPECT_TRUE(p.calcBulkChi().isZero());
}

TEST(MagModeTensors, DisplacementFormAndBack)
{
    MagMode p;
    setCell(p, 4, 5, 6, 90, 90, 90);
    Eigen::Matrix3d chi;
    chi << 2, 0.3, 0.1, 0.3, 1, 0, 0.1, 0, 3;
    const Eigen::Matrix3d beta = p.localChi2ADP(chi);
    const Eigen::Vector3d D(0.25, 0.2, 1.0 / 6.0);
    const Eigen::Matrix3d chi2 = chi * chi;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(beta(i, j), D[i] * D[j] * chi2(i, j), 1e-12);
    EXPECT_TRUE(p.ADP2localChi(beta).isApprox(chi, 1e-10));

    // A tensor whose square root is not real: the negative direction counts as zero.
    const Eigen::Matrix3d bad = p.localChi2ADP(Eigen::Matrix3d::Identity());
    Eigen::Matrix3d negative = bad;
    negative(2, 2) = -bad(2, 2);
    const Eigen::Matrix3d root = p.ADP2localChi(negative);
    EXPECT_TRUE(root.allFinite());
    EXPECT_TRUE(root.isApprox(Eigen::Vector3d(1, 1, 0).asDiagonal().toDenseMatrix(), 1e-10)) << root;
}
