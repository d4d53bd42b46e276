/*
 * Checks how Symmetry_operator describes an operation geometrically: its symbols, the screw or
 * glide part, the axis or plane normal, and the location of the element. Tables of rotations,
 * shifts and expected texts are run through loops, with the operation built by make or
 * opFromTriplet and the description read from its public fields. One test instead puts 64
 * rotations with four shifts each through the equations that an axis, a plane or a rotoinversion
 * point must satisfy, so it also covers combinations that no table row names.
 */
#include "symmetry_test_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using V3 = Eigen::Vector3d;

// The first two members are input, the rest are expected fields. A null location means that the
// text is not compared.
struct SymbolCase
{
    const char* triplet;
    int timeReversal;
    const char* symbol;
    const char* shortSymbol;
    const char* magneticShortSymbol;
    const char* location;
};

// Drops any shift written in the triplet, so the translation comes from w alone, as plain doubles
// such as 1e-7 or 1.0 / 6.
Symmetry_operator make(const QString& rows, const V3& w, int timeReversal = 1)
{
    return Symmetry_operator(opFromTriplet(rows).rotation, w, timeReversal);
}

TEST(GeometricSymbol, IdentityAndTranslations)
{
    // A shift of 1e-7 still counts as the identity for the symbols and the text, yet
    // intrinsicTranslation keeps the raw number.
    const Symmetry_operator a = make("x y z", V3(0, 0, 1e-7));
    EXPECT_EQ(a.symbol, "1");
    EXPECT_EQ(a.shortSymbol, "1");
    EXPECT_EQ(a.magneticShortSymbol, "1");
    EXPECT_EQ(a.intrinsicTranslation, V3(0, 0, 1e-7));
    EXPECT_EQ(a.intrinsicTranslationText, "");

    const Symmetry_operator t = make("x y z", V3(0, 0, 0.5), -1);
    EXPECT_EQ(t.symbol, "t");
    EXPECT_EQ(t.shortSymbol, "t");
    EXPECT_EQ(t.magneticShortSymbol, "t'");
    EXPECT_EQ(t.intrinsicTranslation, V3(0, 0, 0.5));
    EXPECT_EQ(t.location, "");
    EXPECT_EQ(make("x y z", V3::Zero(), -1).magneticShortSymbol, "1'");
    // Any value other than +1 reads as time reversal.
    EXPECT_EQ(make("x y z", V3::Zero(), 0).magneticShortSymbol, "1'");
}

TEST(GeometricSymbol, Inversion)
{
    // For an inversion the axis field holds the centre, w/2 = (1/4,0,0), instead of a direction,
    // while locationPoint stays zero. Code that reads either field has to know the operation type
    // first.
    const Symmetry_operator op = make("-x -y -z", V3(0.5, 0, 0), -1);
    EXPECT_EQ(op.axis, V3(0.25, 0, 0));
    EXPECT_EQ(op.location, "1/4,0,0");
    EXPECT_EQ(op.locationPoint, V3::Zero());
    EXPECT_EQ(op.intrinsicTranslation, V3::Zero());
    EXPECT_EQ(op.magneticShortSymbol, "-1'");
}

TEST(GeometricSymbol, RotationsScrewsAndSenses)
{
    struct Case
    {
        const char* rows;
        V3 w;
        const char* symbol;
        const char* shortSymbol;
        const char* location; // nullptr: not checked
    };
    // The symbol runs type, screw index, sense and direction together: 212xx0 is 21 along 2x,x,0.
    // For shifts along the axis that are multiples of 1/n, the index with sense + is n times the
    // shift, and with sense - it is n minus that: a quarter along x gives 41+x but 43-x, and a
    // sixth along z gives 61+z but 65-z.
    const Case cases[] = {
        {"-x -y z", V3(0, 0, 0.25), "21z", "2", "0,0,z"},
        {"-x -y z", V3(0.5, 0, 0), "2z", "2", "1/4,0,z"},
        {"x -z y", V3(0.25, 0, 0), "41+x", "4+", nullptr},
        {"x -z y", V3(0.5, 0, 0), "42+x", "4+", nullptr},
        {"x -z y", V3(0.75, 0, 0), "43+x", "4+", nullptr},
        {"x -z y", V3(1.0 / 3, 0, 0), "41+x", "4+", nullptr},
        {"x -z y", V3(0.5, 0.25, 0), "42+x", "4+", "x,1/8,1/8"},
        {"x z -y", V3(0.25, 0, 0), "43-x", "4-", nullptr},
        {"x z -y", V3(0.75, 0, 0), "41-x", "4-", nullptr},
        {"x-y x z", V3(0, 0, 1.0 / 6), "61+z", "6+", nullptr},
        {"x-y x z", V3(0, 0, 5.0 / 6), "65+z", "6+", nullptr},
        {"x-y x z", V3(0, 0, 0.25), "6+z", "6+", nullptr},
        {"y y-x z", V3(0, 0, 1.0 / 6), "65-z", "6-", nullptr},
        {"y y-x z", V3(0, 0, 1.0 / 3), "64-z", "6-", nullptr},
        {"y y-x z", V3(0, 0, 0.75), "61-z", "6-", nullptr},
        {"y y-x z", V3(0, 0, 0.25), "64-z", "6-", nullptr},
        {"-y x-y z", V3(0, 0, 1.0 / 3), "31+z", "3+", "0,0,z"},
        {"-y x-y z", V3(0, 0, 0.5), "3+z", "3+", nullptr},
        {"y-x -x z", V3(0, 0, 1.0 / 3), "32-z", "3-", nullptr},
        {"y-x -x z", V3(0, 0, 0.5), "31-z", "3-", nullptr},
        {"z x y", V3(0.5, 0.5, 0), "31+xxx", "3+", nullptr},
        {"y z x", V3(0.5, 0.5, 0), "32-xxx", "3-", nullptr},
        {"-x z -y", V3(0.5, 0.5, 0.5), "-4+x", "-4+", nullptr},
        {"-z -x -y", V3(0.5, 0, 0), "-3+xxx", "-3+", nullptr},
        {"y y-x -z", V3(0, 0, 0.5), "-3+z", "-3+", "0,0,z"},
        {"y-x -x -z", V3(0, 0, 0.5), "-6+z", "-6+", "0,0,z"},
        {"y-x y -z", V3(0, 0, 0), "2x2x0", "2", "x,2x,0"},
        {"x x-y -z", V3(0.5, 0, 0.5), "212xx0", "2", "2x+1/4,x,1/4"},
        {"x-y -y -z", V3(0.5, 0, 0), "21x", "2", "x,0,0"},
        {"y x -z", V3(0, 0, 0), "2xx0", "2", "x,x,0"},
    };
    // For z x y the shift (1/2,1/2,0) averages over the threefold cycle to (1/3,1/3,1/3), hence
    // the index 1 in 31+xxx.
    for (const Case& c : cases) {
        const Symmetry_operator op = make(c.rows, c.w);
        EXPECT_EQ(op.symbol, c.symbol) << c.rows;
        EXPECT_EQ(op.shortSymbol, c.shortSymbol) << c.rows;
        if (c.location) {
            EXPECT_EQ(op.location, c.location) << c.rows;
        }
    }
}

TEST(GeometricSymbol, PlanesAndGlides)
{
    // The glide is the part of the shift that lies in the plane, (w + W w)/2; the rest moves the
    // plane. For x+1/2 -z+1/2 -y+1/2, W w is (1/2,-1/2,-1/2), so the glide is (1/2,0,0), an a, and
    // the remaining (0,1/2,1/2) puts the plane at x,y+1/2,-y.
    const SymbolCase cases[] = {
        {"x y -z+1/2", 1, "mz", "m", "m", "x,y,1/4"},
        {"x+1/2 y+1/4 -z", 1, "", "", "", "x,y,0"},
        {"x+1/4 y+3/4 -z", 1, "dz", "d", "d", "x,y,0"},
        {"x+1/2 y+1/2 -z", -1, "nz", "n", "n'", "x,y,0"},
        {"-x+1/2 y+1/2 z", 1, "bx", "b", "b", "1/4,y,z"},
        {"x -y+1/2 z+1/2", 1, "cy", "c", "c", "x,1/4,z"},
        {"x+1/2 z+1/2 y+1/2", -1, "n0y-y", "n", "n'", nullptr},
        {"x+1/2 z y", 1, "a0y-y", "a", "a", nullptr},
        {"x z y", 1, "m0y-y", "m", "m", "x,y,y"},
        {"x+1/2 -z+1/2 -y+1/2", 1, "a0yy", "a", "a", "x,y+1/2,-y"},
        {"-y+1/4 -x+1/4 z+1/4", 1, "cxx0", "c", "c", nullptr},
        {"-y+1/2 -x z+1/4", 1, "dxx0", "d", "d", "x+1/4,-x,z"},
        {"y x z", 1, "mx-x0", "m", "m", "x,x,z"},
        {"x x-y z+1/2", 1, "cy", "c", "c", "2x,x,z"},
        {"y-x y z", 1, "mx", "m", "m", "x,2x,z"},
    };
    for (const SymbolCase& c : cases) {
        const Symmetry_operator op = opFromTriplet(c.triplet, c.timeReversal);
        EXPECT_EQ(op.symbol, c.symbol) << c.triplet;
        EXPECT_EQ(op.shortSymbol, c.shortSymbol) << c.triplet;
        EXPECT_EQ(op.magneticShortSymbol, c.magneticShortSymbol) << c.triplet;
        if (c.location) {
            EXPECT_EQ(op.location, c.location) << c.triplet;
        }
    }

    // Here (w + W w)/2 = (0,1/16,1/16) lies in the diagonal plane but matches none of the lettered
    // glides, which gives g; the remaining (0,1/16,-1/16) moves the plane to x,y+1/16,y.
    const Symmetry_operator g = make("x z y", V3(0, 0.125, 0));
    EXPECT_EQ(g.symbol, "g0y-y");
    EXPECT_EQ(g.location, "x,y+1/16,y");
    EXPECT_EQ(g.intrinsicTranslation, V3(0, 1.0 / 16, 1.0 / 16));

    // W w is (0,-1/2,1/2), so the half along y is no glide but moves the plane to 2x-1/2,x,z, and
    // the half along z remains as c.
    const Symmetry_operator hexC = make("x x-y z", V3(0, 0.5, 0.5));
    EXPECT_EQ(hexC.symbol, "cy");
    EXPECT_EQ(hexC.location, "2x-1/2,x,z");
    EXPECT_EQ(make("x x-y z", V3(0, 0, 0.25)).symbol, "gy");

    // A plane normal to z with a glide that has no letter still describes its element.
    const Symmetry_operator noLetter = make("x y -z", V3(0.5, 0.25, 0));
    EXPECT_EQ(noLetter.axis, V3(0, 0, 1));
    EXPECT_EQ(noLetter.intrinsicTranslation, V3(0.5, 0.25, 0));
    EXPECT_EQ(noLetter.intrinsicTranslationText, "(1/2,1/4,0)");
    EXPECT_EQ(noLetter.symbolHtml, "<sub></sub>");
}

TEST(GeometricSymbol, OperationsOutsideThePatternsHaveNoSymbol)
{
    // An entry of 0.9999999 in place of 1 is already enough to lose the description, so rounding
    // errors of that size in a rotation matter here.
    const Eigen::Matrix3d odd[] = {
        matrixRows(0.5, 0, 0, 0, 1, 0, 0, 0, 1),       // entry 0.5: no triplet
        matrixRows(1, 0, 0, 0, 1, 0, 0, 0, 0.9999999), // no triplet
        matrixRows(1, 1, 0, 0, 1, 0, 0, 0, 1),         // sheared, no triplet
        matrixRows(0, 0, 0, 0, 0, 0, 0, 0, 0),
    };
    for (const Eigen::Matrix3d& r : odd) {
        const Symmetry_operator op(r, V3(0.5, 0, 0), 1);
        EXPECT_EQ(op.symbol, "");
        EXPECT_EQ(op.shortSymbol, "");
        EXPECT_EQ(op.magneticShortSymbol, "");
        EXPECT_EQ(op.symbolHtml, "");
        EXPECT_EQ(op.location, "");
        EXPECT_EQ(op.locationPointText, "");
        EXPECT_EQ(op.intrinsicTranslationText, "");
        EXPECT_EQ(op.axis, V3::Zero());
    }
    // A sheared hexagonal-type matrix that reads as the identity: written as a triplet, not described.
    const Symmetry_operator sheared(matrixRows(1, -1, 0, 0, 1, 0, 0, 0, 1), V3(0.5, 0, 0), 1);
    // Determinant 1 and trace 3 agree with type 1, although the entries form the hexagonal pattern
    // 4.
    EXPECT_EQ(sheared.getMatrixType(), "4");
    EXPECT_EQ(sheared.getOperatorType(), "1");
    EXPECT_EQ(sheared.triplet, "x-y+1/2 y z");
    EXPECT_EQ(sheared.symbol, "");
    EXPECT_EQ(sheared.shortSymbol, "");
    EXPECT_EQ(sheared.symbolHtml, "<sub></sub>");
    EXPECT_EQ(sheared.intrinsicTranslationText, "");
}

// In these cases getMatrixType depends on where the non-zero entries stand and not on their signs,
// while getOperatorType agrees with determinant and trace: x-y x z has 1 and 2, a sixfold, and -y
// x-y -z has -1 and -2, a -6. Both answer NaO for the singular x x y.
TEST(GeometricSymbol, Classifiers)
{
    struct Case
    {
        const char* rows;
        const char* matrixType;
        const char* operatorType;
    };
    const Case cases[] = {
        {"x y z", "1", "1"},      {"-x -y -z", "1", "-1"},  {"-x z y", "2a", "2"},   {"x -z y", "2a", "4"},
        {"z -y x", "2b", "2"},    {"z y -x", "2b", "4"},    {"-z -y x", "2b", "-4"}, {"y x z", "2c", "m"},
        {"z x y", "3a", "3"},     {"-z -x -y", "3a", "-3"}, {"y z x", "3b", "3"},    {"x-y x z", "4", "6"},
        {"-y x-y -z", "4", "-6"}, {"y-x y z", "4", "m"},    {"x x y", "NaO", "NaO"},
    };
    for (const Case& c : cases) {
        const Symmetry_operator op = opFromTriplet(c.rows);
        EXPECT_EQ(op.getMatrixType(), c.matrixType) << c.rows;
        EXPECT_EQ(op.getOperatorType(), c.operatorType) << c.rows;
    }
    const Symmetry_operator nearHex(matrixRows(0.9999999, -1, 0, 1, 0, 0, 0, 0, 1), V3::Zero(), 1);
    EXPECT_EQ(nearHex.getMatrixType(), "4");
    EXPECT_EQ(Symmetry_operator(2 * Eigen::Matrix3d::Identity(), V3::Zero(), 1).getOperatorType(), "NaO");
}

TEST(GeometricSymbol, SenseOfCollinearPoints)
{
    // The second matrix is the negative of the first, a -4 of the same sense, so both read + once
    // the third point is off the axis. Three points on a line span no plane and give no turn to
    // read; the answers - and + are then fixed results.
    const Symmetry_operator proper = opFromTriplet("-y x z");
    const Symmetry_operator improper = opFromTriplet("y -x -z");
    const V3 a(0, 0, 0), b(0, 0, 1), c(0, 0, 2);
    EXPECT_EQ(proper.getSense(a, b, c), "-");
    EXPECT_EQ(improper.getSense(a, b, c), "+");
    EXPECT_EQ(proper.getSense(a, b, V3(1, 0, 0)), "+");
    EXPECT_EQ(improper.getSense(a, b, V3(1, 0, 0)), "+");
}

// Value of one component of a location text with every free letter set to zero.
double componentAtZero(QString text)
{
    text.remove(QRegularExpression("^-?2?[xyz]"));
    if (text.isEmpty()) return 0.0;
    const QStringList pq = text.split('/');
    if (pq.size() == 2) return pq[0].toDouble() / pq[1].toDouble();
    return text.toDouble();
}

// Every signed permutation matrix and every hexagonal matrix of the standard settings, with translations
// on a 1/8 grid: the reference point lies on the element, the axis is invariant, the location text names a
// point of the element and the screw part lies along the axis.
TEST(GeometricSymbol, ElementsAgreeWithTheirOperation)
{
    std::vector<Eigen::Matrix3d> rotations;
    // Row i of the matrix takes coordinate p[i], and bit i of s sets its sign: the first
    // permutation with s = 5 gives -x y -z. Six permutations times eight sign patterns make 48
    // matrices, and the 16 hexagonal ones bring the total to 64.
    const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}};
    for (const auto& p : perms) {
        for (int s = 0; s < 8; ++s) {
            Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
            for (int i = 0; i < 3; ++i)
                m(i, p[i]) = (s >> i) & 1 ? -1 : 1;
            rotations.push_back(m);
        }
    }
    for (const char* hex :
         {"x-y -y -z", "-x y-x -z", "y-x y -z", "x x-y -z", "y-x y z", "x x-y z", "x-y -y z", "-x y-x z",
          "-y x-y z", "y-x -x z", "x-y x z", "y y-x z", "y y-x -z", "x-y x -z", "y-x -x -z", "-y x-y -z"}) {
        rotations.push_back(opFromTriplet(hex).rotation);
    }
    ASSERT_EQ(rotations.size(), 64u);

    const V3 shifts[] = {V3(0, 0, 0), V3(0.5, 0.25, 0.125), V3(0.375, 0.75, 0.5), V3(0.125, 0.625, 0.875)};
    for (const Eigen::Matrix3d& W : rotations) {
        for (const V3& w : shifts) {
            const Symmetry_operator op(W, w, 1);
            const QString type = op.getOperatorType();
            SCOPED_TRACE(op.triplet.toStdString());
            // A translation has no element to locate, and an inversion keeps its centre in axis
            // with locationPoint at zero, so the equations below do not apply to either.
            if (type == "1" || type == "-1") continue;
            ASSERT_FALSE(op.location.isEmpty());
            const V3& L = op.locationPoint;
            const V3& g = op.intrinsicTranslation;
            const V3& u = op.axis;
            const bool rotoinversion = type.startsWith("-");
            if (rotoinversion) {
                // A rotoinversion leaves the point L itself fixed, reverses its axis and has no
                // screw part.
                EXPECT_LT((W * L + w - L).norm(), 1e-12);
                EXPECT_LT((W * u + u).norm(), 1e-12);
                EXPECT_EQ(g, V3::Zero());
            } else {
                // L returns to itself once the screw or glide part g is taken off. For a plane, u
                // is the normal and changes sign, and g must lie in the plane, so W g = g; for a
                // rotation, u is unchanged and g must be parallel to it, so the cross product
                // vanishes.
                EXPECT_LT((W * L + w - L - g).norm(), 1e-12);
                EXPECT_LT(type == "m" ? (W * u + u).norm() : (W * u - u).norm(), 1e-12);
                const double off = type == "m" ? (W * g - g).norm() : g.cross(u).norm();
                EXPECT_LT(off, 1e-12);
            }
            // The location names the element: a point of it (rotations, planes) or of its axis.
            const QStringList parts = op.location.split(',');
            ASSERT_EQ(parts.size(), 3);
            const V3 p(componentAtZero(parts[0]), componentAtZero(parts[1]), componentAtZero(parts[2]));
            // For a rotoinversion the text names the whole axis, so p may lie anywhere on the line
            // through L along u and just its offset from that line counts. Otherwise p has to
            // satisfy the same equation as L.
            const double miss = rotoinversion ? (p - L).cross(u).norm() : (W * p + w - p - g).norm();
            EXPECT_LT(miss, 1e-5);
            // The symbol ends in the direction text and starts with the type.
            if (type != "m") {
                // Rotoinversions compare two characters, such as -3, and rotations one. Planes are
                // left out because a glide letter may take the place of m, or the symbol may be
                // empty.
                EXPECT_TRUE(op.symbol.startsWith(type.left(type.startsWith("-") ? 2 : 1)));
            }
            EXPECT_FALSE(op.symbol.contains("???"));
        }
    }
}

TEST(GeometricSymbol, HexagonalRowsOfTheStandardSetting)
{
    struct Case
    {
        const char* rows;
        const char* symbolAtZero;
        V3 u;
    };
    // The axis can be checked against the matrix: y-x y -z maps (1,2,0) to (2-1,2,0), itself,
    // while the plane y-x y z turns its normal (1,0,0) into (-1,0,0).
    const Case cases[] = {
        {"x-y -y -z", "2x", V3(1, 0, 0)},   {"-x y-x -z", "2y", V3(0, 1, 0)},
        {"y-x y -z", "2x2x0", V3(1, 2, 0)}, {"x x-y -z", "22xx0", V3(2, 1, 0)},
        {"y-x y z", "mx", V3(1, 0, 0)},     {"x x-y z", "my", V3(0, 1, 0)},
        {"x-y -y z", "mx2x0", V3(1, 2, 0)}, {"-x y-x z", "m2xx0", V3(2, 1, 0)},
        {"-y x-y z", "3+z", V3(0, 0, 1)},   {"y-x -x z", "3-z", V3(0, 0, 1)},
        {"x-y x z", "6+z", V3(0, 0, 1)},    {"y y-x z", "6-z", V3(0, 0, 1)},
        {"y y-x -z", "-3+z", V3(0, 0, 1)},  {"x-y x -z", "-3-z", V3(0, 0, 1)},
        {"y-x -x -z", "-6+z", V3(0, 0, 1)}, {"-y x-y -z", "-6-z", V3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        const Symmetry_operator op = opFromTriplet(c.rows);
        EXPECT_EQ(op.symbol, c.symbolAtZero) << c.rows;
        EXPECT_EQ(op.axis, c.u) << c.rows;
    }
    // Reference points and locations at w = (1/2, 1/4, 1/2).
    const V3 w(0.5, 0.25, 0.5);
    struct At
    {
        const char* rows;
        V3 L;
        const char* location;
    };
    // L is one point of the element and the text a parametric form of it, and the two need not
    // start at the same point: x+3/16,2x reaches L = (1/4,1/8) at x = 1/16. For the rotoinversions
    // L also fixes the height 1/4 on the axis, where the text has a free z.
    const At at[] = {
        {"y-x y -z", V3(0.25, 0.125, 0.25), "x+3/16,2x,1/4"},
        {"x x-y -z", V3(0.25, 0.125, 0.25), "2x,x,1/4"},
        {"y-x y z", V3(0.25, 0.125, 0), "x+3/16,2x,z"},
        {"x-y -y z", V3(0.25, 0.125, 0), "x,1/8,z"},
        {"-x y-x z", V3(0.25, 0.125, 0), "1/4,y,z"},
        {"-y x-y z", V3(0.25, 0.25, 0), "1/4,1/4,z"},
        {"y-x -x z", V3(0.25, 0, 0), "1/4,0,z"},
        {"x-y x z", V3(0.25, 0.5, 0), "1/4,1/2,z"},
        {"y y-x z", V3(0.25, -0.25, 0), "1/4,-1/4,z"},
        {"y y-x -z", V3(0.25, -0.25, 0.25), "1/4,-1/4,z"},
        {"y-x -x -z", V3(0.25, 0, 0.25), "1/4,0,z"},
        {"-y x-y -z", V3(0.25, 0.25, 0.25), "1/4,1/4,z"},
    };
    for (const At& a : at) {
        const Symmetry_operator op(opFromTriplet(a.rows).rotation, w, 1);
        EXPECT_LT((op.locationPoint - a.L).norm(), 1e-15) << a.rows;
        EXPECT_EQ(op.location, a.location) << a.rows;
    }
}

} // namespace
