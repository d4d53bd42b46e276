/*
 * Checks numeric helpers for cells, rotations, rounding, centring and small matrices against
 * values known in closed form or worked out by a second route. Each test stands alone, with no
 * fixture or data shared with another, so their order does not matter. Some helpers return their
 * result, while others change their argument in place, and for those the test passes a fresh copy
 * or a new variable. Tolerances appear where trigonometry or subtraction brings rounding, and
 * exact comparison where the very same double is expected. Many cases sit on the edge of a rule: a
 * tolerance, the int range, NaN, an empty matrix or an unknown letter.
 */
#include "symmetry/rotmats.h"
#include "symmetry_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using V3 = Eigen::Vector3d;

TEST(CellHelpers, ReciprocalCellAndVolume)
{
    const auto cubic = latstar(2, 2, 2, 90, 90, 90);
    // The order of the result is three reciprocal lengths, three reciprocal angles in degrees, the
    // cell volume and its inverse. For an edge of 2 that is 1/2, 90, 8 and 1/8.
    const double expected[8] = {0.5, 0.5, 0.5, 90, 90, 90, 8, 0.125};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(cubic(i), expected[i], 1e-12) << i;
    EXPECT_NEAR(calcCellVolume(2, 2, 2, 90, 90, 90), 8, 1e-12);

    // With gamma = 120 the volume is sin(120) = sqrt(3)/2, the reciprocal angle is 180 - 120 = 60,
    // and the first reciprocal length is 1/sin(120) = 2/sqrt(3).
    const auto hex = latstar(1, 1, 1, 90, 90, 120);
    EXPECT_NEAR(hex(5), 60, 1e-9);
    EXPECT_NEAR(hex(6), std::sqrt(3.0) / 2, 1e-12);
    EXPECT_NEAR(hex(0), 2 / std::sqrt(3.0), 1e-12);

    // Triclinic cell: the reciprocal lengths agree with the inverse of the metric.
    const double a = 4.1, b = 5.3, c = 6.7, al = 81.0, be = 97.0, ga = 112.0;
    const double k = M_PI / 180;
    // G holds the dot products of the cell axes. Its inverse holds those of the reciprocal axes,
    // so the diagonal gives squared reciprocal lengths, an off-diagonal entry gives the cosine of
    // a reciprocal angle, and the determinant of G is the squared volume.
    Eigen::Matrix3d G;
    G << a * a, a * b * std::cos(ga * k), a * c * std::cos(be * k), a * b * std::cos(ga * k), b * b,
        b * c * std::cos(al * k), a * c * std::cos(be * k), b * c * std::cos(al * k), c * c;
    const Eigen::Matrix3d Gs = G.inverse();
    const auto r = latstar(a, b, c, al, be, ga);
    EXPECT_NEAR(r(0), std::sqrt(Gs(0, 0)), 1e-12);
    EXPECT_NEAR(r(1), std::sqrt(Gs(1, 1)), 1e-12);
    EXPECT_NEAR(r(2), std::sqrt(Gs(2, 2)), 1e-12);
    EXPECT_NEAR(std::cos(r(5) * k), Gs(0, 1) / std::sqrt(Gs(0, 0) * Gs(1, 1)), 1e-12);
    EXPECT_NEAR(r(6), std::sqrt(G.determinant()), 1e-9);
    EXPECT_NEAR(r(6) * r(7), 1.0, 1e-15);
    EXPECT_NEAR(calcCellVolume(a, b, c, al, be, ga), r(6), 1e-9);

    // Angles that form no cell.
    EXPECT_FALSE(std::isfinite(calcCellVolume(1, 1, 1, 10, 10, 100)));
}

TEST(RotationHelpers, AxesAndSense)
{
    // The three cases follow the cycle x to y to z to x, which fixes the right-handed sense. A
    // transposed matrix would give the opposite vector and fail.
    EXPECT_LT((RotZ(90) * V3(1, 0, 0) - V3(0, 1, 0)).norm(), 1e-15);
    EXPECT_LT((RotX(90) * V3(0, 1, 0) - V3(0, 0, 1)).norm(), 1e-15);
    EXPECT_LT((RotY(90) * V3(0, 0, 1) - V3(1, 0, 0)).norm(), 1e-15);
    // The axis lengths 2, 3 and 0.5 differ from 1 on purpose: only the direction of the axis may
    // affect the matrix.
    EXPECT_LT((Random(V3(0, 0, 2), 90) - RotZ(90)).norm(), 1e-15);
    EXPECT_LT((Random(V3(3, 0, 0), -35) - RotX(-35)).norm(), 1e-15);
    EXPECT_LT((Random(V3(0, 0.5, 0), 200) - RotY(200)).norm(), 1e-15);

    // About the body diagonal, 120 degrees permutes the axes.
    const Eigen::Matrix3d d = Random(V3(1, 1, 1), 120);
    EXPECT_LT((d * V3(1, 0, 0) - V3(0, 1, 0)).norm(), 1e-15);
    EXPECT_LT((d.transpose() * d - Eigen::Matrix3d::Identity()).norm(), 1e-14);
    EXPECT_NEAR(d.determinant(), 1.0, 1e-15);
    // The axis is taken by value.
    V3 axis(0, 0, 5);
    Random(axis, 10);
    EXPECT_EQ(axis, V3(0, 0, 5));
}

TEST(RoundingHelpers, SignAndMakeInt)
{
    EXPECT_EQ(sign(2.5), 1);
    // There is no tolerance around zero, so even the tiniest negative value has a sign.
    EXPECT_EQ(sign(-1e-300), -1);
    EXPECT_EQ(sign(0.0), 0);
    EXPECT_EQ(sign(-0.0), 0);
    EXPECT_EQ(sign(std::nan("")), 0);

    // Halves round away from zero. Rounding to even would turn 2.5 into 2, and floor(x + 0.5)
    // would turn -2.5 into -2.
    EXPECT_EQ(makeInt(2.5), 3);
    EXPECT_EQ(makeInt(-2.5), -3);
    EXPECT_EQ(makeInt(-0.4), 0);
    EXPECT_EQ(makeInt(0.49), 0);
    EXPECT_EQ(makeInt(-1.5), -2);
    EXPECT_EQ(makeInt(7.0), 7);
    // Values beyond the int range saturate instead of overflowing.
    EXPECT_EQ(makeInt(1e20), INT_MAX);
    EXPECT_EQ(makeInt(-1e20), INT_MIN);
    EXPECT_EQ(makeInt(std::nan("")), 0);
}

TEST(CellReduction, BringToCell)
{
    struct Case
    {
        V3 in;
        V3 out;
    };
    // The bound of 1e-15 tells a remainder of 1e-7 from a true zero. So 1 - 1e-7 must become 0,
    // while 1.9999999 loses one cell and stays at 0.9999999, and 2.0000001 keeps its 1e-7.
    const Case cases[] = {
        {V3(-0.25, 1.5, 2.0), V3(0.75, 0.5, 0)},
        {V3(1 - 1e-7, -1e-7, -1), V3(0, 0, 0)},
        {V3(-0.9999995, 0.5, 1.9999999), V3(0, 0.5, 1.9999999 - 1)},
        {V3(2.0000001, -3.25, 0.999998), V3(2.0000001 - 2, 0.75, 0.999998)},
    };
    for (const Case& c : cases) {
        V3 x = c.in;
        bringToCell(x);
        EXPECT_LT((x - c.out).norm(), 1e-15) << c.in.transpose();
    }
    // Values far outside the int range do not overflow.
    V3 big(1e12 + 0.5, -1e15, std::nan(""));
    bringToCell(big);
    // Doubles near 1e12 are about 1.2e-4 apart, hence the wide tolerance. Unlike makeInt, the
    // reduction lets NaN through.
    EXPECT_NEAR(big(0), 0.5, 1e-3);
    EXPECT_EQ(big(1), 0.0);
    EXPECT_TRUE(std::isnan(big(2)));
}

TEST(CellReduction, BringToCell2RecordsTheShift)
{
    // y receives the whole cells added to x: 1.25 needs -1 and -0.5 needs +1. The third value is
    // only set to 0, which counts as no shift.
    V3 x(1.25, -0.5, 0.0000001), y(0, 0, 0);
    bringToCell2(x, y);
    EXPECT_LT((x - V3(0.25, 0.5, 0)).norm(), 1e-15);
    EXPECT_EQ(y, V3(-1, 1, 0));

    // The shift is added to what y already holds: 10 + 1, 10 - 3 and 10 + 0. The value -1.0000001
    // moves by one cell, not two, because the -1e-7 left over becomes 0.
    V3 x2(-1.0000001, 3.5, 0.999), y2(10, 10, 10);
    bringToCell2(x2, y2);
    EXPECT_LT((x2 - V3(0, 0.5, 0.999)).norm(), 1e-15);
    EXPECT_EQ(y2, V3(11, 7, 10));
}

TEST(NumberHelpers, MakeExactFraction)
{
    EXPECT_EQ(makeExactFraction(0.33333), 1.0 / 3);
    EXPECT_EQ(makeExactFraction(-0.66667), -2.0 / 3);
    // The match is against the five-digit decimal, not the fraction: 0.333333 is nearer to 1/3
    // than 0.33333 is, yet comes back unchanged.
    EXPECT_EQ(makeExactFraction(0.333333), 0.333333);
    EXPECT_EQ(makeExactFraction(1.0 / 3), 1.0 / 3);
    EXPECT_EQ(makeExactFraction(0.5), 0.5);
    const struct
    {
        double key;
        int p, q;
    } table[] = {{0.16667, 1, 6}, {0.83333, 5, 6}, {0.14286, 1, 7}, {0.28571, 2, 7}, {0.42857, 3, 7},
                 {0.57143, 4, 7}, {0.71429, 5, 7}, {0.85714, 6, 7}, {0.11111, 1, 9}, {0.22222, 2, 9},
                 {0.44444, 4, 9}, {0.55556, 5, 9}, {0.77778, 7, 9}, {0.88889, 8, 9}};
    for (const auto& e : table) {
        EXPECT_EQ(makeExactFraction(e.key), static_cast<double>(e.p) / e.q);
        // An offset of 5e-7 from the key still matches, and the sign carries over: -0.1666705
        // gives exactly -1/6.
        EXPECT_EQ(makeExactFraction(-e.key - 5e-7), -static_cast<double>(e.p) / e.q);
    }
}

TEST(NumberHelpers, QisInteger)
{
    EXPECT_TRUE(QisInteger(V3(0.9995, 2, -3.0004), 0.001));
    EXPECT_FALSE(QisInteger(V3(0.5, 0, 0), 0.001));
    EXPECT_FALSE(QisInteger(V3(1, 2, 3.01), 0.001));
    EXPECT_TRUE(QisInteger(V3(-1e-7, 1 - 1e-7, 5), 1e-6));
    // The tolerance is inclusive: a distance of exactly 0.25 passes.
    EXPECT_TRUE(QisInteger(V3(0.25, 0, 0), 0.25));
}

TEST(NumberHelpers, HasOnlyNumerals)
{
    EXPECT_TRUE(hasOnlyNumerals("  1.5   2e3\t -4  "));
    EXPECT_TRUE(hasOnlyNumerals("7"));
    EXPECT_FALSE(hasOnlyNumerals(""));
    EXPECT_FALSE(hasOnlyNumerals("   \t "));
    EXPECT_FALSE(hasOnlyNumerals("1.5 abc"));
    EXPECT_FALSE(hasOnlyNumerals("1,5 2"));
}

TEST(NumberHelpers, CentringAbsences)
{
    struct Case
    {
        int h, k, l;
        const char* letter;
        bool forbidden;
    };
    const Case cases[] = {
        {-1, 0, 0, "F", true}, {1, 1, 1, "F", false},  {2, 0, 0, "F", false},
        {1, 1, 0, "F", true},  {1, 0, 0, "R", true},   {-1, 1, 1, "R", false},
        {1, 1, 0, "R", false}, {0, 0, 3, "R", false},  {0, 0, 1, "R", true},
        {1, 0, 0, "P", false}, {1, 0, 0, "f", false},  {1, 0, 0, "", false},
        {0, 1, 0, "A", true},  {0, 1, 1, "A", false},  {1, 0, 0, "B", true},
        {1, 0, 1, "B", false}, {1, 0, 0, "C", true},   {1, 1, 5, "C", false},
        {1, 1, 1, "I", true},  {-1, 1, 0, "I", false}, {INT_MAX, INT_MAX, 1, "I", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isForbiddenDueCentering(c.h, c.k, c.l, c.letter), c.forbidden)
            << c.h << " " << c.k << " " << c.l << " " << c.letter;
    }
}

TEST(NumberHelpers, RandomNumbersStayInRange)
{
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 2000; ++i) {
        const int r = getRandomInt(0, 2);
        // These fatal checks must come before r is used as an index into the three entries of
        // seen.
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 2);
        seen[r] = true;
        const double d = getRandomDouble(-1.5, 2.5);
        ASSERT_GE(d, -1.5);
        ASSERT_LE(d, 2.5);
    }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_EQ(getRandomInt(4, 4), 4);
    EXPECT_EQ(getRandomDouble(1.5, 1.5), 1.5);
    // This range spans 2^32 values, so its width does not fit in an int.
    const int wide = getRandomInt(INT_MIN, INT_MAX);
    EXPECT_GE(wide, INT_MIN);
}

TEST(MatrixHelpers, MakeAugmented)
{
    const Eigen::MatrixXd m = matrixRows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Eigen::VectorXd v = V3(0.1, 0.2, 0.3);
    const Eigen::MatrixXd a = makeAugmented(m, v);
    ASSERT_EQ(a.rows(), 4);
    ASSERT_EQ(a.cols(), 4);
    EXPECT_EQ(Eigen::MatrixXd(a.topLeftCorner(3, 3)), m);
    EXPECT_EQ(Eigen::VectorXd(a.col(3).head(3)), v);
    EXPECT_EQ(Eigen::RowVector4d(a.row(3)), Eigen::RowVector4d(0, 0, 0, 1));

    Eigen::MatrixXd m23(2, 3);
    m23 << 1, 2, 3, 4, 5, 6;
    const Eigen::MatrixXd b = makeAugmented(m23, Eigen::Vector2d(7, 8));
    ASSERT_EQ(b.rows(), 3);
    ASSERT_EQ(b.cols(), 4);
    // For a matrix that is not square, the 1 of the added row lies on the main diagonal, at column
    // 2, and not in the corner.
    EXPECT_EQ(Eigen::RowVector4d(b.row(2)), Eigen::RowVector4d(0, 0, 1, 0));
    EXPECT_EQ(Eigen::Vector3d(b.col(3)), V3(7, 8, 0));

    // A vector longer than the last column is cut, not written past the end.
    Eigen::VectorXd longer(6);
    longer << 1, 2, 3, 4, 5, 6;
    const Eigen::MatrixXd c = makeAugmented(m23, longer);
    EXPECT_EQ(Eigen::Vector3d(c.col(3)), V3(1, 2, 3));
}

TEST(MatrixHelpers, CentringTranslations)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    EXPECT_EQ(getCenteringTranslations("P", I), std::vector<V3>{V3::Zero()});
    EXPECT_EQ(getCenteringTranslations("c", I).size(), 1u);
    const auto f = getCenteringTranslations("F", I);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1], V3(0, 0.5, 0.5));
    EXPECT_EQ(f[2], V3(0.5, 0, 0.5));
    EXPECT_EQ(f[3], V3(0.5, 0.5, 0));
    // The basis matrix multiplies the centring vector, so 2 * (1/2, 1/2, 1/2) gives (1, 1, 1).
    const auto i2 = getCenteringTranslations("I", 2 * I);
    ASSERT_EQ(i2.size(), 2u);
    EXPECT_EQ(i2[0], V3::Zero());
    EXPECT_EQ(i2[1], V3(1, 1, 1));
    // These vectors agree with the R rule in CentringAbsences: (-1, 1, 1) times (1/3, 2/3, 2/3) is
    // 1, a whole number, so that reflection is allowed.
    const auto r = getCenteringTranslations("R", I);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1], V3(1.0 / 3, 2.0 / 3, 2.0 / 3));
    EXPECT_EQ(r[2], V3(2.0 / 3, 1.0 / 3, 1.0 / 3));
    for (const char* letter : {"A", "B", "C"})
        EXPECT_EQ(getCenteringTranslations(letter, I).size(), 2u);
    EXPECT_EQ(getCenteringTranslations("A", I)[1], V3(0, 0.5, 0.5));
    EXPECT_EQ(getCenteringTranslations("B", I)[1], V3(0.5, 0, 0.5));
    EXPECT_EQ(getCenteringTranslations("C", I)[1], V3(0.5, 0.5, 0));
    // In a basis whose columns are the new axes, the C vector is expressed accordingly.
    const Eigen::Matrix3d B = matrixRows(1, 1, 0, -1, 1, 0, 0, 0, 1);
    // B * (1/2, 1/2, 0) is (1, 0, 0). B is not symmetric, so its transpose would give (0, 1, 0)
    // and its inverse (0, 1/2, 0).
    EXPECT_EQ(getCenteringTranslations("C", B)[1], V3(1, 0, 0));
}

TEST(MatrixHelpers, RemoveColumnAndRow)
{
    Eigen::MatrixXd m = matrixRows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Eigen::MatrixXd c = m;
    removeColumn(c, 1);
    Eigen::MatrixXd expectedC(3, 2);
    expectedC << 1, 3, 4, 6, 7, 9;
    EXPECT_EQ(c, expectedC);
    Eigen::MatrixXd last = m;
    // An index past the end removes the last column.
    removeColumn(last, 5);
    EXPECT_EQ(last, Eigen::MatrixXd(m.leftCols(2)));

    Eigen::MatrixXd r = m;
    removeRow(r, 0);
    EXPECT_EQ(r, Eigen::MatrixXd(m.bottomRows(2)));
    Eigen::MatrixXd r2 = m;
    removeRow(r2, 2);
    EXPECT_EQ(r2, Eigen::MatrixXd(m.topRows(2)));

    // With nothing to remove, the count must stay at 0 and not drop below it.
    Eigen::MatrixXd empty(3, 0);
    removeColumn(empty, 0);
    EXPECT_EQ(empty.cols(), 0);
    Eigen::MatrixXd noRows(0, 2);
    removeRow(noRows, 0);
    EXPECT_EQ(noRows.rows(), 0);
}

} // namespace
