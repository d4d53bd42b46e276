// The crystal calculator's geometry checked against the metric tensor of each cell (never against the
// Cartesian frame the code builds), its frames against a rotated orientation matrix, and its operator table
// against the geometric meaning of every symbol.
#include "tools/crystal/crystalcalc_calc.h"

#include "model/magmode.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace crystalcalc;
using Eigen::Matrix3d;
using Eigen::Vector3d;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Angles in this file are in degrees: multiply by kDeg before a cosine, divide by it after acos.
constexpr double kDeg = kPi / 180.0;

struct Cell
{
    const char* name;
    double a, b, c, alpha, beta, gamma;
};

// Later tests pick these by index: 0 for a general cell, 1 where c and c* must differ, 2 and 3 as
// the hexagonal and cubic axes of the operator table. Add new cells at the end.
const Cell cells[] = {
    {"triclinic", 5.1, 6.3, 7.7, 81.0, 97.5, 110.2},
    {"monoclinic", 9.7, 4.1, 6.6, 90.0, 104.3, 90.0},
    {"hexagonal", 3.2, 3.2, 5.2, 90.0, 90.0, 120.0},
    {"cubic", 5.0, 5.0, 5.0, 90.0, 90.0, 90.0},
};

// G_ij = a_i . a_j from the six constants alone.
Matrix3d metric(const Cell& c)
{
    // For the hexagonal cell the a.b entry is 3.2 * 3.2 * cos(120) = -5.12, while the two entries
    // with c vanish up to rounding.
    const double ca = std::cos(c.alpha * kDeg), cb = std::cos(c.beta * kDeg), cg = std::cos(c.gamma * kDeg);
    Matrix3d g;
    g << c.a * c.a, c.a * c.b * cg, c.a * c.c * cb, c.a * c.b * cg, c.b * c.b, c.b * c.c * ca, c.a * c.c * cb,
        c.b * c.c * ca, c.c * c.c;
    return g;
}

// With the default zero UB only the direct, reciprocal and spin frames can be related to each
// other; a test that mixes in an instrument frame passes its own UB and T.
Geometry geometry(const Cell& c, const Matrix3d& UB = Matrix3d::Zero(), const Matrix3d& T = Matrix3d::Identity())
{
    const CellGeometry cg = cellGeometry(c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    return geometryOf(cg.real, cg.reciprocal, UB, T);
}

// Each length comes from its vector's own metric, but the dot product is passed in because its
// form depends on the pair of frames. Neither vector may be zero, or the quotient is 0/0.
double metricAngle(const Vector3d& u, const Matrix3d& Gu, const Vector3d& v, const Matrix3d& Gv, double dot)
{
    return std::acos(dot / std::sqrt(u.dot(Gu * u) * v.dot(Gv * v))) / kDeg;
}

// The two points of each pair differ, so their difference can serve as a vector. The first pair
// starts at the origin, which gives a zero cross product that the cross product test has to skip.
const Vector3d pairs[][2] = {
    {Vector3d(0, 0, 0), Vector3d(0, 0, 1)},
    {Vector3d(0.1, 0.2, 0.3), Vector3d(0.7, -0.4, 0.25)},
    {Vector3d(0.5, 0.5, 0), Vector3d(1, 0, 0.5)},
    {Vector3d(1, 2, 3), Vector3d(-1, 0.5, 0)},
};

} // namespace

TEST(CrystalCalc, DistancesAndAnglesFollowTheMetricTensor)
{
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        const Geometry g = geometry(cell);
        // The inverse of G is the metric of the reciprocal cell, so the reciprocal angles are also
        // checked without the code's own B.
        const Matrix3d G = metric(cell), Gs = G.inverse();
        for (const auto& p : pairs) {
            const Vector3d d = p[1] - p[0];
            EXPECT_NEAR(distance(g, p[0], p[1]), std::sqrt(d.dot(G * d)), 1e-10);
            // direct . direct through G, reciprocal . reciprocal through G*, direct . reciprocal plainly.
            EXPECT_NEAR(angleBetween(g, p[0] + Vector3d(1, 0, 0), Frame::Direct, p[1], Frame::Direct),
                        metricAngle(p[0] + Vector3d(1, 0, 0), G, p[1], G, (p[0] + Vector3d(1, 0, 0)).dot(G * p[1])),
                        1e-8);
            // The difference d is just three numbers here: the same triple is read as reciprocal
            // components in this check and as direct ones in others.
            EXPECT_NEAR(angleBetween(g, p[1], Frame::Reciprocal, d, Frame::Reciprocal),
                        metricAngle(p[1], Gs, d, Gs, p[1].dot(Gs * d)), 1e-8);
            // No metric enters the dot product because a_i . a*_j is 1 for i = j and 0 otherwise.
            // For the third pair, (1, 0, 0.5) . (0.5, -0.5, 0.5) = 0.75 in every cell.
            EXPECT_NEAR(angleBetween(g, p[1], Frame::Direct, d, Frame::Reciprocal),
                        metricAngle(p[1], G, d, Gs, p[1].dot(d)), 1e-8);
            // Spin components are along unit cell vectors: s_i = |a_i| x_i.
            const Vector3d lengths(cell.a, cell.b, cell.c);
            // In the triclinic cell the direct vector (1, 0, 0.5) becomes the spin vector (5.1, 0,
            // 3.85): the same arrow, so the angle must equal that of the direct components.
            EXPECT_NEAR(angleBetween(g, p[1].cwiseProduct(lengths), Frame::Spin, d, Frame::Direct),
                        metricAngle(p[1], G, d, G, p[1].dot(G * d)), 1e-8);
        }
        // The defaults: angle between a and c is beta; the vertex angle at (0,1,0) of (0,0,0), (0,0,1).
        EXPECT_NEAR(angleBetween(g, Vector3d(1, 0, 0), Frame::Direct, Vector3d(0, 0, 1), Frame::Direct), cell.beta,
                    1e-9);
        // The middle argument of vertexAngle is the vertex, so these are the end points minus
        // (0,1,0).
        const Vector3d u(0, -1, 0), w(0, -1, 1);
        EXPECT_NEAR(vertexAngle(g, Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(0, 0, 1)),
                    metricAngle(u, G, w, G, u.dot(G * w)), 1e-8);
    }
}

TEST(CrystalCalc, ParallelVectorsGiveZeroNotNaN)
{
    for (const Cell& cell : cells) {
        const Geometry g = geometry(cell);
        // Scaling values such as 0.1 by 3 or -7 rounds, and a cosine that lands just beyond 1 or
        // -1 would make acos return NaN. The tolerance is 1e-6 because acos is steep there: a
        // cosine one rounding step below 1 already gives about 8.5e-7 degrees.
        for (const Vector3d& v : {Vector3d(1, 1, 0), Vector3d(0.3, 0.7, 0.1), Vector3d(1, 2, 3), Vector3d(0.1, 0.1, 0.1)}) {
            for (Frame f : {Frame::Direct, Frame::Reciprocal, Frame::Spin}) {
                const double same = angleBetween(g, v, f, 3.0 * v, f);
                const double opposite = angleBetween(g, v, f, -7.0 * v, f);
                EXPECT_TRUE(std::isfinite(same) && std::abs(same) < 1e-6) << cell.name << " " << same;
                EXPECT_NEAR(opposite, 180.0, 1e-6);
            }
            EXPECT_NEAR(vertexAngle(g, v, Vector3d::Zero(), 2.0 * v), 0.0, 1e-6);
        }
    }
    // A zero vector has no direction. The answer must be NaN, since 0 would read as parallel.
    EXPECT_TRUE(std::isnan(angleBetween(geometry(cells[3]), Vector3d::Zero(), Frame::Direct, Vector3d(1, 0, 0),
                                        Frame::Direct)));
}

// u x v of two direct vectors is V (u x v)_numeric along a*, b*, c*; of two reciprocal ones it lies along
// the numeric product in a, b, c.
TEST(CrystalCalc, CrossProductsFollowTheReciprocalCell)
{
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        const Geometry g = geometry(cell);
        for (const auto& p : pairs) {
            const Vector3d n = p[0].cross(p[1]);
            if (n.norm() < 1e-9) continue;
            const Vector3d rec = crossProduct(g, p[0], Frame::Direct, p[1], Frame::Direct, Frame::Reciprocal);
            // The result has unit length as a plain triple of components in the frame asked for,
            // so the volume factor drops out and only direction and sign are compared.
            EXPECT_LT((rec - n.normalized()).norm(), 1e-9);
            const Vector3d dir = crossProduct(g, p[0], Frame::Reciprocal, p[1], Frame::Reciprocal, Frame::Direct);
            EXPECT_LT((dir - n.normalized()).norm(), 1e-9);
            // Written as direct components, the product of two direct vectors is perpendicular to both.
            const Vector3d x = crossProduct(g, p[0], Frame::Direct, p[1], Frame::Direct, Frame::Direct);
            const Matrix3d G = metric(cell);
            // Both vectors are in direct components, so perpendicularity has to be tested through
            // G; the plain dot product would do only in a cubic cell.
            EXPECT_NEAR(x.dot(G * p[0]), 0.0, 1e-9);
            EXPECT_NEAR(x.dot(G * p[1]), 0.0, 1e-9);
        }
    }
    // In the cubic cell a x c = -b, which pins the order of the operands and the sign.
    const Vector3d d = crossProduct(geometry(cells[3]), Vector3d(1, 0, 0), Frame::Direct, Vector3d(0, 0, 1),
                                    Frame::Direct, Frame::Direct);
    EXPECT_LT((d - Vector3d(0, -1, 0)).norm(), 1e-12);
}

// UB = U B with a rotation U: the diffractometer frame is the phase frame turned by U, and the
// Busing-Levy frame a permutation T of that.
TEST(CrystalCalc, InstrumentFramesAreTurnedPhaseFrames)
{
    const Matrix3d U = Eigen::AngleAxisd(0.7, Vector3d(1, -2, 0.5).normalized()).toRotationMatrix();
    Matrix3d T;
    // T takes (x, y, z) to (y, -z, -x). Its determinant is +1, so it keeps both the angles and the
    // handedness of cross products.
    T << 0, 1, 0, 0, 0, -1, -1, 0, 0;
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        const Geometry p = geometry(cell);
        // p has no orientation and supplies the reference values; g is the same cell with UB = U
        // B, so any difference between them comes from the instrument frames.
        const Geometry g = geometry(cell, U * p.B, T);
        const Vector3d x(0.3, -1, 2), h(1, 2, -1);
        const double reference = angleBetween(p, x, Frame::Direct, h, Frame::Reciprocal);
        // The reciprocal vector h written in the diffractometer frame. Below, q and T * q stand
        // for the same physical vector as h.
        const Vector3d q = g.UB * h;
        EXPECT_NEAR(angleBetween(g, x, Frame::Direct, q, Frame::Diffractometer), reference, 1e-8);
        EXPECT_NEAR(angleBetween(g, x, Frame::Direct, T * q, Frame::BusingLevy), reference, 1e-8);
        // A diffractometer vector beside a Busing-Levy one is turned by T first.
        EXPECT_NEAR(angleBetween(g, q, Frame::Diffractometer, T * (U * p.A * x), Frame::BusingLevy), reference, 1e-8);
        // Neither operand is in an instrument frame, so giving a UB and a T must not change the
        // result.
        EXPECT_NEAR(angleBetween(g, x, Frame::Spin, h, Frame::Spin), angleBetween(p, x, Frame::Spin, h, Frame::Spin),
                    1e-8);
        // Through the instrument frames and back: the product of two direct vectors in reciprocal components.
        const Vector3d viaD = crossProduct(g, x, Frame::Direct, q, Frame::Diffractometer, Frame::Reciprocal);
        const Vector3d expected = crossProduct(p, x, Frame::Direct, h, Frame::Reciprocal, Frame::Reciprocal);
        EXPECT_LT((viaD - expected).norm(), 1e-8);
        const Vector3d viaL = crossProduct(g, x, Frame::Direct, T * q, Frame::BusingLevy, Frame::Spin);
        EXPECT_LT((viaL - crossProduct(p, x, Frame::Direct, h, Frame::Reciprocal, Frame::Spin)).norm(), 1e-8);
    }
}

TEST(CrystalCalc, DiffractometerVectorsNeedNoOrientationMatrix)
{
    const Geometry g = geometry(cells[0]); // UB all zero
    EXPECT_NEAR(angleBetween(g, Vector3d(1, 0, 0), Frame::Diffractometer, Vector3d(1, 1, 0), Frame::Diffractometer),
                45.0, 1e-12);
    // The raw product is (0, 0, 6); it comes back scaled to unit length.
    const Vector3d c = crossProduct(g, Vector3d(2, 0, 0), Frame::Diffractometer, Vector3d(0, 3, 0),
                                    Frame::Diffractometer, Frame::Diffractometer);
    EXPECT_LT((c - Vector3d(0, 0, 1)).norm(), 1e-12);
    // Without UB a direct vector has no place in D: no number, and no crash.
    EXPECT_FALSE(std::isfinite(angleBetween(g, Vector3d(1, 0, 0), Frame::Direct, Vector3d(1, 1, 0),
                                            Frame::Diffractometer)));
}

TEST(CrystalCalc, ReciprocalArrowPointsAlongCStar)
{
    const Geometry g = geometry(cells[1]);
    const Vector3d arrow = directionInPhaseFrame(g, Vector3d(0, 0, 1), Frame::Reciprocal);
    // c* is perpendicular to a and b, and not along c in a monoclinic cell.
    EXPECT_NEAR(arrow.dot(g.A.col(0)), 0.0, 1e-12);
    EXPECT_NEAR(arrow.dot(g.A.col(1)), 0.0, 1e-12);
    // For unit vectors this norm is the sine of the angle between c* and c, here beta - 90 = 14.3
    // degrees, or about 0.247. An arrow drawn along c would give 0.
    EXPECT_GT(arrow.normalized().cross(g.A.col(2).normalized()).norm(), 0.2);
    // The centre of the plotted block is the scene origin.
    const Vector3d centre(0.5, 1.5, 0.5);
    EXPECT_LT(scenePosition(g, centre, centre).norm(), 1e-12);
    // One cell further along a than the centre must land exactly on the first column of A.
    EXPECT_LT((scenePosition(g, Vector3d(1.5, 1.5, 0.5), centre) - g.A.col(0)).norm(), 1e-12);
}

// ---- the operator table

namespace {

// The vector a symbol's coordinate text ("x,2x,0", "-x,x,-x", "0,y,0") gives at the point (x, y, z).
Vector3d evaluate(const QString& place, const Vector3d& xyz)
{
    Vector3d out;
    const QStringList parts = place.split(',');
    for (int i = 0; i < 3; ++i) {
        QString t = parts[i];
        double sign = 1;
        // The sign is stripped first, so a text of two characters is then a digit and a letter:
        // "2x" gives factor 2, and "-x" is already down to "x".
        if (t.startsWith('-')) sign = -1, t = t.mid(1);
        double factor = 1;
        if (t.size() == 2) factor = t.left(1).toDouble(), t = t.mid(1);
        out[i] = t == "0" ? 0.0 : sign * factor * xyz[t == "x" ? 0 : t == "y" ? 1 : 2];
    }
    return out;
}

bool hexagonalRow(int i)
{
    // These row numbers follow the order of pointOperators(): the rows named here are written on
    // hexagonal axes, the others on cubic ones. If the table is reordered or extended, this list
    // has to change with it.
    return (i >= 6 && i <= 12) || i == 23 || i == 24 || i >= 29;
}

} // namespace

TEST(CrystalCalc, EveryOperatorIsTheOperationItsSymbolNames)
{
    const auto& ops = pointOperators();
    // The loop indexes the table up to 33, so a wrong size must stop the test here.
    ASSERT_EQ(ops.size(), 34u);
    const Geometry hex = geometry(cells[2]), cub = geometry(cells[3]);
    for (int i = 0; i < 34; ++i) {
        const PointOperator& op = ops[std::size_t(i)];
        SCOPED_TRACE(op.symbol.toStdString());
        const Matrix3d M = hexagonalRow(i) ? hex.A : cub.A;
        // An operator on hexagonal axes is not orthogonal as it stands. Only after the change to
        // Cartesian axes can it be compared with a true rotation or reflection.
        const Matrix3d R = M * op.matrix * M.inverse(); // Cartesian
        EXPECT_LT((R.transpose() * R - Matrix3d::Identity()).norm(), 1e-12) << "not an isometry of its axes";
        // The identity and the inversion have no axis or plane to evaluate, so they are compared
        // directly.
        if (i == 0) {
            EXPECT_EQ(op.matrix, Matrix3d::Identity());
            continue;
        }
        if (i == 1) {
            EXPECT_EQ(op.matrix, Matrix3d(-Matrix3d::Identity()));
            continue;
        }
        // The symbol splits at its first space: "4+ 0,0,z" gives the kind "4+" and the place
        // "0,0,z".
        const QString kind = op.symbol.section(' ', 0, 0), place = op.symbol.section(' ', 1);
        if (kind == "m") {
            EXPECT_NEAR(R.determinant(), -1.0, 1e-12);
            // An isometry with determinant -1 that is its own inverse is either a mirror or the
            // inversion; the fixed points checked next rule out the inversion.
            EXPECT_LT((R * R - Matrix3d::Identity()).norm(), 1e-12);
            // Setting one coordinate at a time yields the vectors that span the plane. A letter
            // missing from the text gives the zero vector, which passes trivially.
            for (const Vector3d& e : {Vector3d::UnitX().eval(), Vector3d::UnitY().eval(), Vector3d::UnitZ().eval()}) {
                const Vector3d p = evaluate(place, e);
                EXPECT_LT((op.matrix * p - p).norm(), 1e-12) << "the plane is not fixed";
            }
            continue;
        }
        const int order = kind.left(1).toInt();
        // A two-fold axis carries no sign and counts as positive, which is harmless because a half
        // turn is the same in both senses.
        const double sense = kind.endsWith('-') ? -1.0 : 1.0;
        // The signs in the place text matter: "-x,x,-x" gives the direction (-1, 1, -1), and a "+"
        // turn is counterclockwise about that direction, not its opposite.
        const Vector3d axis = (M * evaluate(place, Vector3d(1, 1, 1))).normalized();
        const Matrix3d expected = Eigen::AngleAxisd(sense * 2 * kPi / order, axis).toRotationMatrix();
        EXPECT_LT((R - expected).norm(), 1e-12) << "not a " << order << "-fold turn about its axis";
    }
}

TEST(CrystalCalc, OperatorsAreRecognisedThroughProductsAndInverses)
{
    // This also requires the matrices of differently named rows to differ, since the symbol is
    // found from the matrix alone.
    for (const PointOperator& op : pointOperators())
        EXPECT_EQ(operatorSymbol(op.matrix), op.symbol);
    auto matrixOf = [](const char* symbol) {
        for (const PointOperator& op : pointOperators())
            if (op.symbol == symbol) return op.matrix;
        // An unknown symbol gives the zero matrix, which inverse() refuses and operatorSymbol()
        // calls "NaO", so a mistyped symbol fails the test.
        return Matrix3d(Matrix3d::Zero());
    };
    EXPECT_EQ(operatorSymbol(matrixOf("4+ 0,0,z") * matrixOf("4+ 0,0,z")), "2 0,0,z");
    Matrix3d inv;
    ASSERT_TRUE(inverse(matrixOf("6+ 0,0,z"), &inv));
    EXPECT_EQ(operatorSymbol(inv), "6- 0,0,z");
    ASSERT_TRUE(inverse(matrixOf("3+ x,x,x"), &inv));
    EXPECT_EQ(operatorSymbol(inv), "3- x,x,x");
    EXPECT_EQ(operatorSymbol(Matrix3d::Zero()), "NaO");
    EXPECT_EQ(operatorSymbol(2.0 * Matrix3d::Identity()), "NaO");
    // Products and inverses carry rounding errors, so the lookup must accept a matrix that is off
    // by 1e-9, though not the doubled identity above.
    EXPECT_EQ(operatorSymbol(Matrix3d::Identity() * (1 + 1e-9)), "1");
}

TEST(CrystalCalc, InverseIsExactAndRefusesSingularMatrices)
{
    Matrix3d m;
    m << 2, 1, 0, 0, 3, 1, 1, 0, 4;
    Matrix3d inv;
    ASSERT_TRUE(inverse(m, &inv));
    EXPECT_LT((m * inv - Matrix3d::Identity()).norm(), 1e-14);
    const Matrix3d zero = Matrix3d::Zero();
    Matrix3d rank2;
    // The second row is twice the first, so the determinant is zero although no row is.
    rank2 << 1, 2, 3, 2, 4, 6, 0, 1, 1;
    Matrix3d nonFinite = Matrix3d::Identity();
    // The determinant becomes NaN, and any comparison with NaN is false, so a bare "smaller than a
    // limit" test would let this matrix through.
    nonFinite(1, 2) = std::nan("");
    for (const Matrix3d& bad : {zero, rank2, nonFinite}) {
        // The fill value shows that a refused inversion leaves the caller's matrix as it was.
        Matrix3d untouched = Matrix3d::Constant(7);
        EXPECT_FALSE(inverse(bad, &untouched));
        EXPECT_EQ(untouched, Matrix3d::Constant(7));
    }
    // A small but regular matrix is inverted.
    ASSERT_TRUE(inverse(1e-6 * m, &inv));
    // The determinant of m is 25, so that of the scaled matrix is 2.5e-17: a fixed cutoff on the
    // determinant could mistake it for singular.
    EXPECT_LT((1e-6 * m * inv - Matrix3d::Identity()).norm(), 1e-9);
}

TEST(CrystalCalc, MatrixTextsAndEntries)
{
    std::vector<std::pair<int, int>> bad;
    // The nine texts are read row by row. The sixth, "x", is no number: its entry becomes 0 and
    // its place is reported counting from 1, as (2, 3), which is m(1, 2) in the matrix.
    const Matrix3d m = matrixFromTexts({"1", "0", "0", "0", "1", "x", "0.5", "-2", "1e2"}, &bad);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0], std::make_pair(2, 3));
    EXPECT_EQ(m(1, 2), 0.0);
    EXPECT_EQ(m(2, 0), 0.5);
    EXPECT_EQ(m(2, 2), 100.0);
    EXPECT_EQ(entryText(0.5), "0.5");
    EXPECT_EQ(entryText(1.0 / 3.0), "0.333333");
    EXPECT_EQ(entryText(1.0), "1");
    EXPECT_EQ(entryText(0.0), "0");
}

TEST(CrystalCalc, FrameNames)
{
    EXPECT_EQ(frameNames(), QStringList({"direct", "reciprocal", "spin", "diffractometer", "Busing-Levy"}));
    Frame f = Frame::Direct;
    EXPECT_TRUE(frameFromName("Busing-Levy", &f));
    EXPECT_EQ(f, Frame::BusingLevy);
    // Names must match exactly, including upper and lower case.
    EXPECT_FALSE(frameFromName("busing-levy", &f));
}
