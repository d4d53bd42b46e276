/*
 * Sets the plain fields of an Instrument, asks it to rebuild its derived matrices, and compares
 * them with values worked out by hand: trans from the axis strings x, y and z, zeros from the five
 * offsets, limits from the five min/max pairs. Fields are assigned before setTrans, setZeros or
 * setLimits is called, because those calls read them.
 */
#include "model/instrument.h"

#include <gtest/gtest.h>

using Eigen::Matrix3d;

namespace {

struct AxesCase
{
    const char* x;
    const char* y;
    const char* z;
    // Rows stand for x, y and z in turn; a string that names no axis leaves its row zero.
    Matrix3d expected;
    bool valid;
};

Matrix3d rows(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    Matrix3d m;
    m << a, b, c, d, e, f, g, h, i;
    return m;
}

} // namespace

TEST(Instrument, ConstructedEmpty)
{
    const Instrument in("Q8");
    EXPECT_EQ(in.name, "Q8");
    EXPECT_TRUE(in.scattGeom.isEmpty() && in.x.isEmpty() && in.y.isEmpty() && in.z.isEmpty());
    EXPECT_EQ(in.LR, 0);
    EXPECT_EQ(in.chisense, 0);
    EXPECT_EQ(in.numax, 0.0);
    EXPECT_TRUE(in.trans.isZero(0.0));
    EXPECT_TRUE(in.limits.isZero(0.0));
    EXPECT_TRUE(in.zeros.isZero(0.0));
}

TEST(Instrument, AxisTransformation)
{
    const AxesCase cases[] = {
        {"+x", "+y", "+z", Matrix3d::Identity(), true},
        {"-x", "+y", "-z", rows(-1, 0, 0, 0, 1, 0, 0, 0, -1), true},
        {"+y", "+z", "+x", rows(0, 1, 0, 0, 0, 1, 1, 0, 0), true},
        {"+x", "+q", "+z", rows(1, 0, 0, 0, 0, 0, 0, 0, 1), false},
        {"+x", "", "+z", rows(1, 0, 0, 0, 0, 0, 0, 0, 1), false},
        {"+x", "-x", "+z", rows(1, 0, 0, -1, 0, 0, 0, 0, 1), false},
        {"+X", "+y", "+z", rows(0, 0, 0, 0, 1, 0, 0, 0, 1), false},
    };
    for (const AxesCase& c : cases) {
        Instrument in("custom");
        in.x = c.x;
        in.y = c.y;
        in.z = c.z;
        in.trans.setConstant(7.0); // rebuilt from scratch
        in.setTrans();
        EXPECT_TRUE(in.trans.isApprox(c.expected) || (c.expected.isZero() && in.trans.isZero()))
            << c.x << " " << c.y << " " << c.z << "\n"
            << in.trans;
        EXPECT_EQ(in.hasValidAxes(), c.valid) << c.x << " " << c.y << " " << c.z;
        // An unreadable axis gives a zero row and a repeated one gives two dependent rows, so the
        // determinant vanishes either way.
        if (!c.valid) {
            EXPECT_NEAR(in.trans.determinant(), 0.0, 1e-15);
        }
    }
}

TEST(Instrument, ZerosAndLimitsFollowTheFields)
{
    Instrument in("Q8");
    in.thmin = -120, in.thmax = -2, in.ommin = -178, in.ommax = 178, in.chmin = -30, in.chmax = 200;
    in.phmin = -180, in.phmax = 180, in.numin = -24.6, in.numax = -5.4;
    in.thzer = 0.1, in.omzer = 0.2, in.chzer = 0.3, in.phzer = 0.4, in.nuzer = 0.5;
    in.setZeros();
    in.setLimits();
    EXPECT_EQ(in.zeros, (Eigen::Matrix<double, 5, 1>() << 0.1, 0.2, 0.3, 0.4, 0.5).finished());
    const Eigen::Matrix<double, 5, 2> before = in.limits;
    // Row 4 is nu and row 1 is om, as in zeros; column 0 holds minima, column 1 maxima.
    EXPECT_EQ(before(4, 0), -24.6);
    EXPECT_EQ(before(1, 1), 178);

    in.chmin = 90;
    in.setLimits();
    const Eigen::Matrix<double, 5, 2> diff = in.limits - before;
    EXPECT_EQ(diff(2, 0), 120.0);
    // Entry (2, 0) moved by 90 - (-30) = 120; an absolute sum of the same 120 proves that no other
    // entry changed.
    EXPECT_EQ(diff.cwiseAbs().sum(), 120.0);

    const Instrument copy(in);
    EXPECT_EQ(copy.limits, in.limits);
    EXPECT_EQ(copy.name, in.name);
}
