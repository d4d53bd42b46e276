/*
 * Checks the calculations behind an orientation matrix UB against independently built results:
 * lattice bases, UB from two directions, rotation offsets, the vertical axis and the pasting of
 * numbers into a 3x3 table. The expected matrices come from the cell metric, from busingLevy or
 * from explicit rotation products, so a wrong sign or factor order shows up as a mismatch. The
 * crystal tests share two constant cells, and fourCircle supplies instruments that differ in axes
 * and sense. On refusal the tests look at the return value, in most cases also at the reason text,
 * and at outputs preset to recognisable numbers that must survive.
 */
#include "tools/orientation/ub_calc.h"

#include "model/hklobs.h"
#include "symmetry/rotmats.h"

#include <gtest/gtest.h>

#include <cmath>

using Eigen::Matrix3d;
using Eigen::Vector3d;
using ubcalc::Cell;

namespace {

constexpr double kPi = 3.14159265358979323846;

const Cell kTriclinic = (Cell() << 5.1, 6.3, 7.7, 82.0, 97.0, 111.0).finished();
const Cell kCubic = (Cell() << 4.0, 4.0, 4.0, 90.0, 90.0, 90.0).finished();

// The fields are filled before setZeros, setLimits and setTrans run, so keep these calls last when
// a field is added. Limits of -400 to 400 are wider than a full turn either way, which keeps the
// range limits from deciding which setting is found.
Instrument fourCircle(const char* x, const char* y, const char* z, int sense)
{
    Instrument in("custom");
    in.scattGeom = "4 circle";
    in.x = x;
    in.y = y;
    in.z = z;
    in.LR = 1;
    in.thetasense = in.omegasense = in.chisense = in.phisense = in.nusense = sense;
    in.thmin = in.ommin = in.chmin = in.phmin = in.numin = -400;
    in.thmax = in.ommax = in.chmax = in.phmax = in.numax = 400;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

// Element i,j is the dot product of cell edges i and j, with angles in degrees: G(0,1) = a b
// cos(gamma). For the triclinic cell that is 5.1 * 6.3 * cos(111) = about -11.5. It needs no
// choice of frame, so it tests the direct basis independently of how that basis is oriented.
Matrix3d metric(const Cell& c)
{
    const double ca = std::cos(c(3) * kPi / 180), cb = std::cos(c(4) * kPi / 180), cg = std::cos(c(5) * kPi / 180);
    Matrix3d G;
    G << c(0) * c(0), c(0) * c(1) * cg, c(0) * c(2) * cb, c(0) * c(1) * cg, c(1) * c(1), c(1) * c(2) * ca,
        c(0) * c(2) * cb, c(1) * c(2) * ca, c(2) * c(2);
    return G;
}

} // namespace

// The bases are dual (a_i . a*_j = delta_ij), the direct one has the cell's metric, and the reciprocal
// one is the Busing & Levy matrix (its columns are a*, b*, c* in the same frame).
TEST(UBCalc, LatticeBasesOfATriclinicCell)
{
    Matrix3d direct, reciprocal;
    ASSERT_TRUE(ubcalc::latticeBases(kTriclinic, direct, reciprocal));
    EXPECT_TRUE((direct.transpose() * reciprocal).isApprox(Matrix3d::Identity(), 1e-12));
    EXPECT_TRUE((direct.transpose() * direct).isApprox(metric(kTriclinic), 1e-12));
    EXPECT_TRUE(reciprocal.isApprox(ubcalc::busingLevy(kTriclinic), 1e-12));
    EXPECT_NEAR(direct(0, 2), 0.0, 1e-12); // c along z
    EXPECT_NEAR(direct(1, 2), 0.0, 1e-12);
    // Angles 70, 70 and 150 cannot belong to three edges in space, because 70 + 70 = 140 is less
    // than 150. The lengths are fine, so the refusal has to come from the angles.
    EXPECT_FALSE(ubcalc::latticeBases((Cell() << 4, 5, 6, 70, 70, 150).finished(), direct, reciprocal));
}

TEST(UBCalc, FromOrientationWithTheDefaultsIsB)
{
    // The flag tells a reciprocal direction (true) from a direct one (false): z is the direct c
    // axis, x the reciprocal a*. In the Busing & Levy frame c already lies along z and a* along x,
    // so no rotation is left and UB equals B.
    const ubcalc::Direction z{Vector3d(0, 0, 1), false}, x{Vector3d(1, 0, 0), true};
    for (const Cell& cell : {kTriclinic, kCubic}) {
        Matrix3d UB;
        ASSERT_TRUE(ubcalc::fromOrientation(cell, z, x, "4 circle", UB));
        EXPECT_TRUE(UB.isApprox(ubcalc::busingLevy(cell), 1e-12)) << UB;
        // Minimum tilt puts one more rotation of -90 degrees about y in front of the same B, so
        // the geometry string changes the result for equal directions.
        ASSERT_TRUE(ubcalc::fromOrientation(cell, z, x, "minimum tilt", UB));
        EXPECT_TRUE(UB.isApprox(RotY(-90.0) * ubcalc::busingLevy(cell), 1e-12)) << UB;
    }
}

// The direct direction ends along +z and the reciprocal one along +x of the Busing & Levy frame, by a
// proper rotation of B; the start directions of that matrix give both back.
TEST(UBCalc, FromOrientationPutsTheDirectionsOnTheAxes)
{
    const struct
    {
        // Each pair has to be perpendicular, which for a direct and a reciprocal direction means
        // that the sum of index products is zero in any cell: 1*1 + 1*(-1) + 1*0 = 0 for the third
        // case. The last case has negative indices, so returning the opposite direction would
        // fail.
        Vector3d direct, reciprocal;
    } cases[] = {{{1, 1, 0}, {1, -1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{1, 1, 1}, {1, -1, 0}}, {{0, 0, -1}, {-1, 0, 0}}};
    for (const auto& c : cases) {
        Matrix3d UB;
        QString why;
        ASSERT_TRUE(ubcalc::fromOrientation(kCubic, {c.direct, false}, {c.reciprocal, true}, "4 circle", UB, &why))
            << why.toStdString();
        const Matrix3d B = ubcalc::busingLevy(kCubic);
        // Dividing B out leaves the pure rotation. Orthogonality alone would also accept a mirror
        // image, which the determinant of +1 rules out.
        const Matrix3d U = UB * B.inverse();
        EXPECT_TRUE((U * U.transpose()).isApprox(Matrix3d::Identity(), 1e-12));
        EXPECT_NEAR(U.determinant(), 1.0, 1e-12);
        Matrix3d direct, reciprocal;
        ubcalc::latticeBases(kCubic, direct, reciprocal);
        EXPECT_TRUE((U * direct * c.direct).normalized().isApprox(Vector3d::UnitZ(), 1e-12));
        EXPECT_TRUE((UB * c.reciprocal).normalized().isApprox(Vector3d::UnitX(), 1e-12));
        Vector3d z, x;
        ASSERT_TRUE(ubcalc::startDirections(UB, z, x));
        // Both results are index triples scaled to length 1, so 1 1 0 comes back as 0.707 0.707 0
        // and has to be compared with the normalised input.
        EXPECT_TRUE(z.isApprox(c.direct.normalized(), 1e-12)) << z.transpose();
        EXPECT_TRUE(x.isApprox(c.reciprocal.normalized(), 1e-12)) << x.transpose();
    }
}

TEST(UBCalc, FromOrientationRefusesWhatGivesNoOrientation)
{
    const struct
    {
        // The pair 1 1 0 and 1 0 0 has the index sum 1, so it is refused although it is not
        // parallel. The triple 0 0 0 gives the sum 0 and would pass the perpendicularity test,
        // hence its own reason.
        Vector3d z, x;
        const char* reason;
    } cases[] = {{{1, 0, 0}, {1, 0, 0}, "not perpendicular"},
                 {{1, 1, 0}, {1, 0, 0}, "not perpendicular"},
                 {{0, 0, 0}, {1, 0, 0}, "0 0 0"}};
    for (const auto& c : cases) {
        // The value 7 marks the output: a refusal must leave the caller's matrix as it was.
        Matrix3d UB = Matrix3d::Constant(7.0);
        QString why;
        EXPECT_FALSE(ubcalc::fromOrientation(kCubic, {c.z, false}, {c.x, true}, "4 circle", UB, &why));
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
        EXPECT_EQ(UB, Matrix3d::Constant(7.0));
    }
    Vector3d z, x;
    EXPECT_FALSE(ubcalc::startDirections(Matrix3d::Zero(), z, x));
}

// An offset of phi turns the setting of every reflection by the same phi, whatever the axis definition
// (turning R UB instead of T^-1 R T UB would turn it back for the axes -x +y -z).
TEST(UBCalc, OffsetsTurnTheSettingAnglesAlike)
{
    Hklobs cell(1, 0, 0);
    cell.set_lattice(5.1, 6.3, 7.7, 82, 97, 111);
    const Matrix3d UB = Random(Vector3d(1, 2, 3), 37.0) * cell.B;
    const Vector3d indices[] = {{1, 0, 0}, {0, 2, 1}, {-1, 1, 2}};
    for (int sense : {1, -1})
        for (const Instrument& in : {fourCircle("+x", "+y", "+z", sense), fourCircle("-x", "+y", "-z", sense)}) {
            for (const Vector3d& h : indices) {
                // The two reflections differ in UB alone, so a difference in their angles comes
                // from the offset.
                Hklobs before(h.x(), h.y(), h.z()), after(h.x(), h.y(), h.z());
                before.instrument = after.instrument = in;
                before.lambda = after.lambda = 1.2;
                before.UB = UB;
                after.UB = ubcalc::withOffsets(UB, in, 0.0, 0.0, 20.0);
                const Eigen::VectorXd a = before.hkl0(), b = after.hkl0();
                // the crystal turned by +20 about phi: the setting needs 20 less
                EXPECT_NEAR(std::remainder(a(3) - b(3), 360.0), 20.0, 1e-9) << in.x.toStdString() << " " << sense;
                // Entry 3 is phi, and std::remainder folds its difference into -180 to 180, so 10
                // against 350 counts as +20. Entries 2 and 0 must not move at all.
                EXPECT_NEAR(a(2), b(2), 1e-9);
                EXPECT_NEAR(a(0), b(0), 1e-9);
            }
        }
    const Instrument in = fourCircle("-x", "+y", "-z", 1);
    EXPECT_TRUE(ubcalc::withOffsets(UB, in, 0, 0, 0).isApprox(UB, 1e-15));
    // The three arguments enter in the order given, the first as the leftmost factor. Rotations do
    // not commute, so swapping factors would fail here even with correct signs.
    EXPECT_TRUE(ubcalc::goniometer(in, 10, 20, 30).isApprox(RotZ(-10) * RotY(-20) * RotZ(-30), 1e-15));
}

// The vertical axis is the reflection that sits along the instrument's z at all angles zero.
TEST(UBCalc, VerticalAxisOfANormalBeamInstrument)
{
    Hklobs cell(1, 0, 0);
    cell.set_lattice(5.1, 6.3, 7.7, 82, 97, 111);
    const Matrix3d UB = Random(Vector3d(1, 2, 3), 37.0) * cell.B;
    // The third instrument exchanges the axes cyclically, which the sign changes of the second do
    // not cover.
    for (const Instrument& in : {fourCircle("+x", "+y", "+z", 1), fourCircle("-x", "+y", "-z", 1),
                                 fourCircle("+y", "+z", "+x", 1)}) {
        Vector3d v;
        ASSERT_TRUE(ubcalc::verticalAxis(UB, in.trans, v));
        EXPECT_NEAR(v.norm(), 1.0, 1e-12);
        EXPECT_TRUE((in.trans * UB * v).normalized().isApprox(Vector3d::UnitZ(), 1e-12)) << in.x.toStdString();
    }
    // The vector 9 9 9 must survive both refusals below.
    Vector3d v(9, 9, 9);
    QString why;
    Matrix3d singular = UB;
    // Two equal columns make the matrix singular without making it zero, so a test for a zero
    // matrix alone would not catch it.
    singular.col(2) = singular.col(0);
    EXPECT_FALSE(ubcalc::verticalAxis(Matrix3d::Zero(), Matrix3d::Identity(), v, &why));
    EXPECT_FALSE(ubcalc::verticalAxis(singular, Matrix3d::Identity(), v, &why));
    EXPECT_TRUE(why.contains("singular"));
    EXPECT_EQ(v, Vector3d(9, 9, 9));
}

TEST(UBCalc, CellTexts)
{
    // The expected texts have at most six decimals and no trailing zeros. The value 1e-9 therefore
    // becomes 0 instead of an exponent form.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{0.123456789, "0.123457"}, {1e-9, "0"}, {-0.25, "-0.25"}, {0.19607843, "0.196078"}, {12.5, "12.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(ubcalc::cellText(c.value), c.text) << c.value;
}

TEST(UBCalc, PasteTakesTheNumbersOfTheClipboard)
{
    EXPECT_EQ(ubcalc::clipboardNumbers("1 2 3"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ubcalc::clipboardNumbers("word 4.5"), (std::vector<double>{4.5}));
    EXPECT_EQ(ubcalc::clipboardNumbers("  \n\t"), std::vector<double>{});
    // Spaces, tabs and both kinds of line end separate numbers alike; the line structure is lost
    // and only the reading order counts.
    const std::vector<double> nine = ubcalc::clipboardNumbers("1 2 3\n4 5 6\r\n7\t8 9\n");
    ASSERT_EQ(nine.size(), 9u);

    using ubcalc::Paste;
    // The number count alone decides which actions are offered: 1 for a value, 3 for a row or
    // column, 9 for either matrix form.
    const struct
    {
        int count;
        bool value, row, column, matrix, transposed;
    } enabled[] = {{1, true, false, false, false, false}, {3, false, true, true, false, false},
                   {9, false, false, false, true, true},  {2, false, false, false, false, false},
                   {0, false, false, false, false, false}};
    for (const auto& e : enabled) {
        EXPECT_EQ(ubcalc::pasteAllowed(Paste::Value, e.count), e.value) << e.count;
        EXPECT_EQ(ubcalc::pasteAllowed(Paste::Row, e.count), e.row) << e.count;
        EXPECT_EQ(ubcalc::pasteAllowed(Paste::Column, e.count), e.column) << e.count;
        EXPECT_EQ(ubcalc::pasteAllowed(Paste::Matrix, e.count), e.matrix) << e.count;
        EXPECT_EQ(ubcalc::pasteAllowed(Paste::Transposed, e.count), e.transposed) << e.count;
    }
    // Returns -1 for a cell that was not pasted. No expected value is negative, so a missing cell
    // fails its comparison.
    const auto at = [](const std::vector<ubcalc::PastedCell>& cells, int r, int c) {
        for (const auto& p : cells)
            if (p.row == r && p.column == c) return p.value;
        return -1.0;
    };
    // A whole matrix needs no clicked cell, hence -1, -1. The second number, 2, goes to row 0,
    // column 1; transposed, that place receives the fourth number, 4.
    const auto matrix = ubcalc::pasteCells(Paste::Matrix, nine, -1, -1);
    const auto transposed = ubcalc::pasteCells(Paste::Transposed, nine, 0, 0);
    ASSERT_EQ(matrix.size(), 9u);
    EXPECT_EQ(at(matrix, 0, 1), 2.0);
    EXPECT_EQ(at(matrix, 2, 0), 7.0);
    EXPECT_EQ(at(transposed, 0, 1), 4.0);
    EXPECT_EQ(at(transposed, 2, 0), 3.0);
    // A row paste takes only the row from the clicked cell and starts at column 0, although column
    // 2 was clicked.
    const auto row = ubcalc::pasteCells(Paste::Row, {1, 2, 3}, 1, 2);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(at(row, 1, 0), 1.0);
    EXPECT_EQ(at(row, 1, 2), 3.0);
    const auto column = ubcalc::pasteCells(Paste::Column, {1, 2, 3}, 1, 2);
    EXPECT_EQ(at(column, 2, 2), 3.0);
    EXPECT_EQ(at(ubcalc::pasteCells(Paste::Value, {5}, 2, 1), 2, 1), 5.0);
    EXPECT_TRUE(ubcalc::pasteCells(Paste::Value, {5}, -1, 1).empty()); // no cell under the menu
    // A count that does not suit the action yields no cells instead of a partly filled row.
    EXPECT_TRUE(ubcalc::pasteCells(Paste::Row, {1, 2}, 1, 1).empty());
}
