/*
 * Checks the arithmetic of Symmetry_operator: comparison, action on positions, matrices and
 * complex moment vectors, the inverse, and the product of two operations. That product is a change
 * of setting, S W S^-1 for S * W, not a plain composition. Ordinary operations are built from
 * triplets or from a matrix, a shift and a time reversal; superspace ones take a 4x4 matrix and a
 * 4-vector, with the time reversal as first argument instead of last. The cases share no state and
 * can run in any order.
 */
#include "symmetry_test_util.h"

#include <gtest/gtest.h>

namespace {

using V3 = Eigen::Vector3d;
using C3 = Eigen::Vector3cd;

Symmetry_operator op(const Eigen::Matrix3d& r, const V3& t, int tr = 1)
{
    return Symmetry_operator(r, t, tr);
}

TEST(Algebra, EqualityReducesOnlyTheArgument)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    EXPECT_TRUE(op(I, V3(0.5, 0, 0)) == op(I, V3(1.5, 0, 0)));
    EXPECT_FALSE(op(I, V3(1.5, 0, 0)) == op(I, V3(0.5, 0, 0)));
    EXPECT_TRUE(op(I, V3(0.5, 0, 0), 1) == op(I, V3(0.5, 0, 0), -1));
    // A shift just below 1 or just below 0 counts as 0, so rounding at the cell edge does not
    // separate equal operations.
    EXPECT_TRUE(op(I, V3::Zero()) == op(I, V3(0.9999995, -0.0000005, 0)));
    EXPECT_TRUE(op(I, V3::Zero()) == op(I, V3(-1, 2, 0)));

    // Rotation entries may differ by 1e-8 but not by 1e-5; for shifts, 5e-7 passes and 2e-6 fails.
    Eigen::Matrix3d nearly = I;
    nearly(0, 1) = 1e-8;
    EXPECT_TRUE(op(I, V3::Zero()) == op(nearly, V3::Zero()));
    nearly(0, 1) = 1e-5;
    EXPECT_FALSE(op(I, V3::Zero()) == op(nearly, V3::Zero()));
    EXPECT_FALSE(op(I, V3(0.5, 0, 0)) == op(I, V3(0.5 + 2e-6, 0, 0)));
    EXPECT_TRUE(op(I, V3(0.5, 0, 0)) == op(I, V3(0.5 + 5e-7, 0, 0)));
    EXPECT_FALSE(op(I, V3::Zero()) == op(-I, V3::Zero()));

    // Superspace parts take no part.
    Eigen::Matrix4d r4 = Eigen::Matrix4d::Identity();
    r4(3, 3) = -1;
    EXPECT_TRUE(Symmetry_operator(-1, r4, Eigen::Vector4d(0, 0, 0, 0.5)) == Symmetry_operator());
}

TEST(Algebra, ActionOnMatricesAndPositions)
{
    const Symmetry_operator twofold = opFromTriplet("-x -y z");
    EXPECT_EQ(twofold * V3(0.3, 0.2, 0.1), V3(-0.3, -0.2, 0.1));
    const Symmetry_operator screw = opFromTriplet("-x+1/2 -y z+1/2");
    // The image is not brought back into the cell: -0.75+1/2 stays -0.25 and 0.9+1/2 stays 1.4.
    EXPECT_EQ(screw * V3(0.75, 0.2, 0.9), V3(-0.25, -0.2, 1.4));
    const Eigen::Matrix3d m = matrixRows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(screw * m, screw.rotation * m);
}

// The expected values follow m' = timeReversal * det(R) * R * m, without the translation. For the
// inversion det(R) = -1 cancels the sign from R, so the moment stays; adding time reversal turns
// it round.
TEST(Algebra, MomentsAreAxialVectors)
{
    const C3 mx(1, 0, 0);
    const Symmetry_operator inversion(-Eigen::Matrix3d::Identity(), V3(0.5, 0, 0), 1);
    EXPECT_EQ(inversion * mx, mx);
    const Symmetry_operator timeReversal(Eigen::Matrix3d::Identity(), V3::Zero(), -1);
    EXPECT_EQ(timeReversal * mx, C3(-1, 0, 0));
    const Symmetry_operator primedInversion(-Eigen::Matrix3d::Identity(), V3::Zero(), -1);
    EXPECT_EQ(primedInversion * mx, C3(-1, 0, 0));
    // A mirror normal to x keeps the moment component along x and reverses the others.
    const Symmetry_operator mirror = opFromTriplet("-x y z");
    EXPECT_EQ(mirror * C3(1, 2, 3), C3(1, -2, -3));
    const Symmetry_operator twofold = opFromTriplet("-x -y z");
    EXPECT_EQ(twofold * C3(std::complex<double>(1, 1), 2, 3), C3(std::complex<double>(-1, -1), -2, 3));
}

TEST(Algebra, MomentsUnderSuperspaceOperations)
{
    Eigen::Matrix4d reversed = Eigen::Matrix4d::Identity();
    reversed(3, 3) = -1;
    const Symmetry_operator conj(1, reversed, Eigen::Vector4d::Zero());
    const C3 mi(std::complex<double>(0, 1), 0, 0);
    const C3 r1 = conj * mi;
    EXPECT_EQ(r1(0), std::complex<double>(0, -1));

    // x4 -> x4 + 1/4 moves Re(A e^{2 pi i x4}) a quarter turn on: the image amplitude is A e^{-2 pi i/4}.
    const Symmetry_operator phase(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d(0, 0, 0, 0.25));
    const C3 r2 = phase * C3(1, 0, 0);
    EXPECT_NEAR(r2(0).real(), 0.0, 1e-15);
    EXPECT_NEAR(r2(0).imag(), -1.0, 1e-15);
    EXPECT_EQ(r2(1), std::complex<double>(0, 0));

    // Conjugation first, then the phase.
    const Symmetry_operator both(-1, reversed, Eigen::Vector4d(0, 0, 0, 0.5));
    // Traced through: 1+2i conjugates to 1-2i, the phase e^{-2 pi i/2} = -1 makes it -1+2i, and
    // the time reversal -1 brings it back to 1-2i.
    const C3 r3 = both * C3(std::complex<double>(1, 2), 0, 0);
    EXPECT_NEAR(r3(0).real(), 1.0, 1e-14);
    EXPECT_NEAR(r3(0).imag(), -2.0, 1e-14);
}

TEST(Algebra, Inverse)
{
    const Symmetry_operator shift = opFromTriplet("x+1/2 y z");
    const Symmetry_operator inv = shift.inverse();
    // The inverse shift is -R^-1 t and is not reduced to the cell, hence x-1/2 and not x+1/2.
    EXPECT_EQ(inv.translation, V3(-0.5, 0, 0));
    EXPECT_EQ(inv.triplet, "x-1/2 y z");
    EXPECT_EQ(inv.timeReversal, 1);

    const Symmetry_operator three = opFromTriplet("-y x-y z");
    const Symmetry_operator threeInv = three.inverse();
    EXPECT_EQ(threeInv.rotation, opFromTriplet("y-x -x z").rotation);
    EXPECT_EQ(threeInv.triplet, "y-x -x z");
    EXPECT_EQ(threeInv.symbol, "3-z");

    // Only the rotation is taken from the triplet; its +1/4 is dropped in favour of the shift
    // given here.
    const Symmetry_operator primed(opFromTriplet("z x+1/4 -y").rotation, V3(0, 0.25, 0.5), -1);
    const Symmetry_operator back = primed.inverse();
    EXPECT_EQ(back.timeReversal, -1);
    EXPECT_LT((back.rotation * primed.rotation - Eigen::Matrix3d::Identity()).norm(), 1e-15);
    EXPECT_LT((back * (primed * V3(0.1, 0.2, 0.3)) - V3(0.1, 0.2, 0.3)).norm(), 1e-15);

    Eigen::Matrix4d r4 = Eigen::Matrix4d::Identity();
    r4(3, 3) = -1;
    const Symmetry_operator ss(1, r4, Eigen::Vector4d(0.5, 0, 0, 0.25));
    const Symmetry_operator ssInv = ss.inverse();
    EXPECT_FALSE(ssInv.superspace);
    EXPECT_EQ(ssInv.translation, V3(-0.5, 0, 0));
    EXPECT_EQ(ssInv.rotation4, Eigen::Matrix4d::Identity());
}

TEST(Algebra, ChangeOfSetting)
{
    const Symmetry_operator shift(Eigen::Matrix3d::Identity(), V3(0.25, 0, 0), 1);
    const Symmetry_operator moved = shift * opFromTriplet("-x -y z");
    // S W S^-1 traced for x: the inverse shift gives x-1/4, the twofold -x+1/4, the shift -x+1/2.
    EXPECT_EQ(moved.triplet, "-x+1/2 -y z");

    const Symmetry_operator identity;
    const Symmetry_operator w(opFromTriplet("-x y -z").rotation, V3(1.5, -0.25, 0), -1);
    const Symmetry_operator same = identity * w;
    EXPECT_EQ(same.rotation, w.rotation);
    // Unlike the inverse, the product reduces its shift: 1.5 becomes 0.5 and -0.25 becomes 0.75.
    EXPECT_EQ(same.translation, V3(0.5, 0.75, 0));
    EXPECT_EQ(same.timeReversal, -1);
    EXPECT_EQ(same.symbol, "21y");

    // Both time reversals multiply.
    const Symmetry_operator primedSetting(Eigen::Matrix3d::Identity(), V3::Zero(), -1);
    EXPECT_EQ((primedSetting * w).timeReversal, 1);

    // A basis change: the four-fold about z in a cell whose a and b are swapped becomes the 4- about z.
    const Symmetry_operator swap(opFromTriplet("y x z").rotation, V3::Zero(), 1);
    // Swap, turn, swap sends (x,y) to (y,x), then to (-x,y), then to (y,-x), which is the triplet
    // y -x z of the negative sense.
    EXPECT_EQ((swap * opFromTriplet("-y x z")).symbol, "4-z");
}

TEST(Algebra, ChangeOfSettingBySuperspaceOperation)
{
    Eigen::Matrix4d p4 = Eigen::Matrix4d::Identity();
    const Symmetry_operator origin(1, p4, Eigen::Vector4d(0.25, 0, 0, 0.1));
    Eigen::Matrix4d w4 = Eigen::Matrix4d::Identity();
    w4.topLeftCorner<3, 3>() = opFromTriplet("-x -y z").rotation;
    w4(3, 3) = -1;
    const Symmetry_operator w(-1, w4, Eigen::Vector4d(0, 0, 0, 0.3));
    const Symmetry_operator r = origin * w;
    EXPECT_TRUE(r.superspace);
    EXPECT_EQ(r.timeReversal, -1);
    EXPECT_LT((r.translation - V3(0.5, 0, 0)).norm(), 1e-15);
    // Internal component: x4' = -x4 + 0.3 + (-0.1) - 0.1, not reduced.
    EXPECT_NEAR(r.translation4(3), 0.3 - 0.2, 1e-15);
    EXPECT_EQ(r.rotation4(3, 3), -1);
    // An ordinary operation carried into a superspace setting becomes a superspace one.
    const Symmetry_operator plain = origin * opFromTriplet("-x -y z");
    EXPECT_TRUE(plain.superspace);
    // With the fourth axis not reversed, the internal shift 0.1 enters once with each sign and
    // cancels.
    EXPECT_EQ(plain.translation4(3), 0.0);
    EXPECT_EQ(plain.triplet, "-x+1/2 -y z");
}

} // namespace
