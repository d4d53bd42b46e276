#include <gtest/gtest.h>

#include "magmode_test_helpers.h"
#include "symmetry/rotmats.h"

using namespace magmode_test;

// A site's form-factor model has the identity; every atom the nuclear generator makes from it keeps the
// rotation that made it, so a local frame follows the symmetry.
TEST(MagModeRotation, NuclearImagesKeepTheirGeneratingRotation)
{
    const Eigen::Matrix3d fourfold = mat(0, -1, 0, 1, 0, 0, 0, 0, 1);
    MagMode p;
    p.operators = closeGroup({{fourfold, Eigen::Vector3d::Zero()}});
    ASSERT_EQ(p.operators.size(), 4u);
    AtomInfo* site = newAtom("FE", Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_TRUE(site->multipoleFrame->isIdentity());
    p.sites.push_back(site);
    p.rebuildCell = true;
    p.gencell();
    ASSERT_EQ(p.cellAtoms.size(), 4u);
    for (const AtomInfo* atom : p.cellAtoms) {
        bool matched = false;
        for (const Symmetry_operator& op : p.operators) {
            Eigen::Vector3d r = op.rotation * site->position + op.translation;
            bringToCell(r);
            if ((r - atom->position).norm() < 1e-9) {
                EXPECT_TRUE(atom->multipoleFrame->isApprox(op.rotation)) << atom->position.transpose();
                EXPECT_TRUE(multipoleModel(*atom).rotation.isApprox(op.rotation));
                matched = true;
            }
        }
        EXPECT_TRUE(matched);
        // The images read the site's model; only the rotation is their own.
        EXPECT_TRUE(atom->multipoles.sharesWith(site->multipoles));
    }
    EXPECT_TRUE(site->multipoleFrame->isIdentity());
}
