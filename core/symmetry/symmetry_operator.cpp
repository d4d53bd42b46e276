/*
 * Turns a symmetry operation x -> W x + w, optionally with a fourth coordinate and a time reversal
 * sign, into its texts and geometric description. The constructors feed init, which stores the
 * matrices, writes the triplets and then derives the operation type, axis, location, intrinsic
 * translation and symbol, in that order, since the symbol step reads the triplet. The operations
 * of the cubic setting are looked up in a table, while hexagonal matrices are worked out by
 * formula. Row texts are parsed by the rowtexts functions, and the operators at the end apply,
 * compare, invert and transform operations using the stored matrices.
 */
#include "symmetry_operator.h"

#include "rotmats.h"
#include "row_texts.h"

#include <Eigen/LU>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Absolute tolerance for traces, determinants, glide components and lengths. Matrix entries of
// signed permutations are compared exactly instead, without this tolerance.
constexpr double kEps = 1e-6;
constexpr double kTwoPi = 6.283185307179586;

// Value snapped to nine decimals, the form in which fractions are looked up.
double snapNine(double a)
{
    // Map lookup needs bit-identical doubles, so the keys and the looked-up values both pass
    // through this rounding: 1/3 and 0.3333333333 both become 0.333333333. The scaled value must
    // fit a long long, so callers keep a small.
    return static_cast<double>(std::llround(1e9 * a)) / 1e9;
}

// Builds the map from snapped value to text. The common denominators cover values up to but not
// including 2, while 20, 21 and 24 stop below 1. For q = 2, p runs over 1, 2, 3 and leaves 1/2 and
// 3/2.
std::map<double, QString> buildFractions()
{
    std::map<double, QString> table;
    auto add = [&table](int q, int pMax) {
        for (int p = 1; p < pMax; ++p) {
            // Unreduced fractions share a key with their reduced form, so without this test 2/4
            // would overwrite the text 1/2. It also drops p = q, which is why the table has no
            // entry for 1.
            if (std::gcd(p, q) != 1) continue;
            table[snapNine(static_cast<double>(p) / q)] = QString("%1/%2").arg(p).arg(q);
        }
    };
    for (int q : {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16})
        add(q, 2 * q);
    for (int q : {20, 21, 24})
        add(q, q);
    return table;
}

// Expansion along the first row. The sign separates rotations (+1) from operations that change
// handedness (-1), and getSense uses it as an orientation test.
double det3(const Eigen::Matrix3d& m)
{
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
           m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// Squared-Frobenius relative comparison used for rotations.
bool sameRotation(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b)
{
    // The factor 1e-12 applies to squared norms, so it allows a relative difference of 1e-6
    // between the matrices. Taking the smaller norm keeps the test symmetric, and a zero matrix
    // equals only another zero matrix.
    return (a - b).squaredNorm() <= 1e-12 * std::min(a.squaredNorm(), b.squaredNorm());
}

// Packs r and t into one 4x4 matrix with last row 0 0 0 1, so that composing or inverting
// operations becomes a plain matrix product or inverse and the translation follows along.
Eigen::Matrix4d augmented(const Eigen::Matrix3d& r, const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = r;
    m.block<3, 1>(0, 3) = t;
    return m;
}

// The eight rotation rows that have a text form, with their texts in "xyz" and "uvw".
struct RowForm
{
    // Coefficients of the three coordinates in this row. They are compared exactly with the matrix
    // entries.
    int c[3];
    const char* xyz;
    const char* uvw;
};
const RowForm kRowForms[8] = {{{1, 0, 0}, "x", "u"},      {{-1, 0, 0}, "-x", "-u"},  {{0, 1, 0}, "y", "v"},
                              {{0, -1, 0}, "-y", "-v"},   {{0, 0, 1}, "z", "w"},     {{0, 0, -1}, "-z", "-w"},
                              {{1, -1, 0}, "x-y", "u-v"}, {{-1, 1, 0}, "y-x", "v-u"}};

// Index into kRowForms of row i, or -1 when it is none of the eight forms. There is no tolerance:
// a row with 0.9999999 gives -1, and operatorToString then marks the whole operation as "nAo".
int rowFormIndex(const Eigen::Matrix3d& r, int i)
{
    for (int f = 0; f < 8; ++f) {
        if (r(i, 0) == kRowForms[f].c[0] && r(i, 1) == kRowForms[f].c[1] && r(i, 2) == kRowForms[f].c[2])
            return f;
    }
    return -1;
}

// Stand-alone coordinate: zero is written as "0", so a location such as "0,y,1/4" keeps its three
// fields.
QString frac(double v)
{
    return Symmetry_operator::writeFraction(v, false);
}
// Offset behind a letter: zero becomes an empty text, so "x" stays "x" and 1/2 makes it "x+1/2".
QString fracPlus(double v)
{
    return Symmetry_operator::writeFraction(v, true);
}

using V3 = Eigen::Vector3d;

// One row of the table of cubic-setting operations (everything but identity and inversion).
struct ElementRow
{
    // Rotation matrix row by row: W[k] is the entry at row k / 3, column k % 3.
    int W[9];
    const char* matrixType;
    const char* operatorType;
    // Symbol without a screw digit or glide letter. tripleToSymbol cuts it by position into type,
    // sense sign and direction, so the layout must stay: "2x", "4+x", "-4+x".
    const char* symbolAtZero;
    // Direction of the rotation axis, or the normal of the plane for a mirror.
    int u[3];
    // Gives a point on the axis or plane for translation w. For rotoinversions it is the one fixed
    // point, the solution of W p + w = p.
    std::function<V3(const V3&)> point;
    // Gives the axis or plane as coordinates with free letters, shifted to pass through the same
    // place as point.
    std::function<QString(const V3&)> location;
};

// Table of operations keyed by matrix type and exact matrix. It is built on the first call and
// then lives for the whole run, so pointers to its rows stay valid.
const std::vector<ElementRow>& elementTable()
{
    static const std::vector<ElementRow> table = [] {
        std::vector<ElementRow> t;
        // Point for the diagonal matrices. A coordinate whose sign flips obeys p = -p + w, hence w
        // / 2; a coordinate that is kept is free along the axis or plane, so half of w does no
        // harm there.
        const auto half = [](const V3& w) -> V3 { return w / 2; };
        // clang-format off
        t.push_back({{1,0,0, 0,-1,0, 0,0,-1}, "1", "2", "2x", {1,0,0}, half,
            [](const V3& w) { return "x," + frac(w(1) / 2) + "," + frac(w(2) / 2); }});
        t.push_back({{-1,0,0, 0,1,0, 0,0,-1}, "1", "2", "2y", {0,1,0}, half,
            [](const V3& w) { return frac(w(0) / 2) + ",y," + frac(w(2) / 2); }});
        t.push_back({{-1,0,0, 0,-1,0, 0,0,1}, "1", "2", "2z", {0,0,1}, half,
            [](const V3& w) { return frac(w(0) / 2) + "," + frac(w(1) / 2) + ",z"; }});
        t.push_back({{-1,0,0, 0,1,0, 0,0,1}, "1", "m", "mx", {1,0,0}, half,
            [](const V3& w) { return frac(w(0) / 2) + ",y,z"; }});
        t.push_back({{1,0,0, 0,-1,0, 0,0,1}, "1", "m", "my", {0,1,0}, half,
            [](const V3& w) { return "x," + frac(w(1) / 2) + ",z"; }});
        t.push_back({{1,0,0, 0,1,0, 0,0,-1}, "1", "m", "mz", {0,0,1}, half,
            [](const V3& w) { return "x,y," + frac(w(2) / 2); }});

        // Point and location describe one line. With w = (0, 1/2, 0) the point is (0, 0, -1/4) and
        // the location reads "0,y+1/4,y", which passes through that point at y = -1/4. Both
        // functions must be changed together.
        t.push_back({{-1,0,0, 0,0,1, 0,1,0}, "2a", "2", "20yy", {0,1,1},
            [](const V3& w) { return V3(w(0) / 2, 0, (w(2) - w(1)) / 2); },
            [](const V3& w) { return frac(w(0) / 2) + ",y" + fracPlus((w(1) - w(2)) / 2) + ",y"; }});
        t.push_back({{-1,0,0, 0,0,-1, 0,-1,0}, "2a", "2", "20y-y", {0,1,-1},
            [](const V3& w) { return V3(w(0) / 2, 0, (w(1) + w(2)) / 2); },
            [](const V3& w) { return frac(w(0) / 2) + ",y" + fracPlus((w(1) + w(2)) / 2) + ",-y"; }});
        t.push_back({{1,0,0, 0,0,1, 0,1,0}, "2a", "m", "m0y-y", {0,1,-1},
            [](const V3& w) { return V3(0, 0, (w(2) - w(1)) / 2); },
            [](const V3& w) { return "x,y" + fracPlus((w(1) - w(2)) / 2) + ",y"; }});
        t.push_back({{1,0,0, 0,0,-1, 0,-1,0}, "2a", "m", "m0yy", {0,1,1},
            [](const V3& w) { return V3(0, 0, (w(1) + w(2)) / 2); },
            [](const V3& w) { return "x,y" + fracPlus((w(1) + w(2)) / 2) + ",-y"; }});
        // For four-fold rotations the point solves y = -z + w1 and z = y + w2, giving y = (w1 -
        // w2) / 2 and z = (w1 + w2) / 2. The shift along the axis does not enter; it becomes the
        // screw part.
        t.push_back({{1,0,0, 0,0,-1, 0,1,0}, "2a", "4", "4+x", {1,0,0},
            [](const V3& w) { return V3(0, (w(1) - w(2)) / 2, (w(1) + w(2)) / 2); },
            [](const V3& w) { return "x," + frac((w(1) - w(2)) / 2) + "," + frac((w(1) + w(2)) / 2); }});
        t.push_back({{1,0,0, 0,0,1, 0,-1,0}, "2a", "4", "4-x", {1,0,0},
            [](const V3& w) { return V3(0, (w(1) + w(2)) / 2, (w(2) - w(1)) / 2); },
            [](const V3& w) { return "x," + frac((w(1) + w(2)) / 2) + "," + frac((w(2) - w(1)) / 2); }});
        // A four-fold rotoinversion has the same in-plane solution as the rotation with these
        // in-plane entries, plus w(0) / 2 along the axis, because that coordinate changes sign and
        // so fixes a single point.
        t.push_back({{-1,0,0, 0,0,1, 0,-1,0}, "2a", "-4", "-4+x", {1,0,0},
            [](const V3& w) { return V3(w(0) / 2, (w(1) + w(2)) / 2, (w(2) - w(1)) / 2); },
            [](const V3& w) { return "x," + frac((w(1) + w(2)) / 2) + "," + frac((w(2) - w(1)) / 2); }});
        t.push_back({{-1,0,0, 0,0,-1, 0,1,0}, "2a", "-4", "-4-x", {1,0,0},
            [](const V3& w) { return V3(w(0) / 2, (w(1) - w(2)) / 2, (w(1) + w(2)) / 2); },
            [](const V3& w) { return "x," + frac((w(1) - w(2)) / 2) + "," + frac((w(1) + w(2)) / 2); }});

        t.push_back({{0,0,1, 0,-1,0, 1,0,0}, "2b", "2", "2x0x", {1,0,1},
            [](const V3& w) { return V3((w(0) - w(2)) / 2, w(1) / 2, 0); },
            [](const V3& w) { return "x" + fracPlus((w(0) - w(2)) / 2) + "," + frac(w(1) / 2) + ",x"; }});
        t.push_back({{0,0,-1, 0,-1,0, -1,0,0}, "2b", "2", "2-x0x", {-1,0,1},
            [](const V3& w) { return V3((w(0) + w(2)) / 2, w(1) / 2, 0); },
            [](const V3& w) { return "-x" + fracPlus((w(0) + w(2)) / 2) + "," + frac(w(1) / 2) + ",x"; }});
        t.push_back({{0,0,1, 0,1,0, 1,0,0}, "2b", "m", "m-x0x", {-1,0,1},
            [](const V3& w) { return V3((w(0) - w(2)) / 2, 0, 0); },
            [](const V3& w) { return "x" + fracPlus((w(0) - w(2)) / 2) + ",y,x"; }});
        t.push_back({{0,0,-1, 0,1,0, -1,0,0}, "2b", "m", "mx0x", {1,0,1},
            [](const V3& w) { return V3((w(0) + w(2)) / 2, 0, 0); },
            [](const V3& w) { return "-x" + fracPlus((w(0) + w(2)) / 2) + ",y,x"; }});
        t.push_back({{0,0,1, 0,1,0, -1,0,0}, "2b", "4", "4+y", {0,1,0},
            [](const V3& w) { return V3((w(0) + w(2)) / 2, 0, (w(2) - w(0)) / 2); },
            [](const V3& w) { return frac((w(0) + w(2)) / 2) + ",y," + frac((w(2) - w(0)) / 2); }});
        t.push_back({{0,0,-1, 0,1,0, 1,0,0}, "2b", "4", "4-y", {0,1,0},
            [](const V3& w) { return V3((w(0) - w(2)) / 2, 0, (w(0) + w(2)) / 2); },
            [](const V3& w) { return frac((w(0) - w(2)) / 2) + ",y," + frac((w(0) + w(2)) / 2); }});
        t.push_back({{0,0,-1, 0,-1,0, 1,0,0}, "2b", "-4", "-4+y", {0,1,0},
            [](const V3& w) { return V3((w(0) - w(2)) / 2, w(1) / 2, (w(0) + w(2)) / 2); },
            [](const V3& w) { return frac((w(0) - w(2)) / 2) + ",y," + frac((w(0) + w(2)) / 2); }});
        t.push_back({{0,0,1, 0,-1,0, -1,0,0}, "2b", "-4", "-4-y", {0,1,0},
            [](const V3& w) { return V3((w(0) + w(2)) / 2, w(1) / 2, (w(2) - w(0)) / 2); },
            [](const V3& w) { return frac((w(0) + w(2)) / 2) + ",y," + frac((w(2) - w(0)) / 2); }});

        t.push_back({{0,1,0, 1,0,0, 0,0,-1}, "2c", "2", "2xx0", {1,1,0},
            [](const V3& w) { return V3(0, (w(1) - w(0)) / 2, w(2) / 2); },
            [](const V3& w) { return "x,x" + fracPlus((w(1) - w(0)) / 2) + "," + frac(w(2) / 2); }});
        t.push_back({{0,-1,0, -1,0,0, 0,0,-1}, "2c", "2", "2x-x0", {1,-1,0},
            [](const V3& w) { return V3(0, (w(0) + w(1)) / 2, w(2) / 2); },
            [](const V3& w) { return "x,-x" + fracPlus((w(0) + w(1)) / 2) + "," + frac(w(2) / 2); }});
        t.push_back({{0,1,0, 1,0,0, 0,0,1}, "2c", "m", "mx-x0", {1,-1,0},
            [](const V3& w) { return V3(0, (w(1) - w(0)) / 2, 0); },
            [](const V3& w) { return "x" + fracPlus((w(0) - w(1)) / 2) + ",x,z"; }});
        t.push_back({{0,-1,0, -1,0,0, 0,0,1}, "2c", "m", "mxx0", {1,1,0},
            [](const V3& w) { return V3(0, (w(0) + w(1)) / 2, 0); },
            [](const V3& w) { return "x" + fracPlus((w(0) + w(1)) / 2) + ",-x,z"; }});
        t.push_back({{0,-1,0, 1,0,0, 0,0,1}, "2c", "4", "4+z", {0,0,1},
            [](const V3& w) { return V3((w(0) - w(1)) / 2, (w(0) + w(1)) / 2, 0); },
            [](const V3& w) { return frac((w(0) - w(1)) / 2) + "," + frac((w(0) + w(1)) / 2) + ",z"; }});
        t.push_back({{0,1,0, -1,0,0, 0,0,1}, "2c", "4", "4-z", {0,0,1},
            [](const V3& w) { return V3((w(0) + w(1)) / 2, (w(1) - w(0)) / 2, 0); },
            [](const V3& w) { return frac((w(0) + w(1)) / 2) + "," + frac((w(1) - w(0)) / 2) + ",z"; }});
        t.push_back({{0,1,0, -1,0,0, 0,0,-1}, "2c", "-4", "-4+z", {0,0,1},
            [](const V3& w) { return V3((w(0) + w(1)) / 2, (w(1) - w(0)) / 2, w(2) / 2); },
            [](const V3& w) { return frac((w(0) + w(1)) / 2) + "," + frac((w(1) - w(0)) / 2) + ",z"; }});
        t.push_back({{0,-1,0, 1,0,0, 0,0,-1}, "2c", "-4", "-4-z", {0,0,1},
            [](const V3& w) { return V3((w(0) - w(1)) / 2, (w(0) + w(1)) / 2, w(2) / 2); },
            [](const V3& w) { return frac((w(0) - w(1)) / 2) + "," + frac((w(0) + w(1)) / 2) + ",z"; }});

        // The point is chosen so that W p + w - p equals (w0 + w1 + w2) / 3 in each coordinate, a
        // pure shift along the diagonal. The location subtracts the third coordinate of the point,
        // which leaves the last field a bare "x".
        t.push_back({{0,0,1, 1,0,0, 0,1,0}, "3a", "3", "3+xxx", {1,1,1},
            [](const V3& w) { return V3((w(0) - w(1)) / 3, (w(1) - w(2)) / 3, (w(2) - w(0)) / 3); },
            [](const V3& w) { return "x" + fracPlus((2 * w(0) - w(1) - w(2)) / 3) + ",x" +
                                     fracPlus((w(0) + w(1) - 2 * w(2)) / 3) + ",x"; }});
        t.push_back({{0,0,1, -1,0,0, 0,-1,0}, "3a", "3", "3+-xx-x", {-1,1,-1},
            [](const V3& w) { return V3((w(0) + w(1)) / 3, (w(1) + w(2)) / 3, (w(2) - w(0)) / 3); },
            [](const V3& w) { return "-x" + fracPlus((2 * w(0) + w(1) - w(2)) / 3) + ",x" +
                                     fracPlus((w(1) + 2 * w(2) - w(0)) / 3) + ",-x"; }});
        t.push_back({{0,0,-1, -1,0,0, 0,1,0}, "3a", "3", "3+x-x-x", {1,-1,-1},
            [](const V3& w) { return V3((w(0) + w(1)) / 3, (w(1) - w(2)) / 3, (w(0) + w(2)) / 3); },
            [](const V3& w) { return "x" + fracPlus((2 * w(0) + w(1) + w(2)) / 3) + ",-x" +
                                     fracPlus((w(1) - w(0) - 2 * w(2)) / 3) + ",-x"; }});
        t.push_back({{0,0,-1, 1,0,0, 0,-1,0}, "3a", "3", "3+-x-xx", {-1,-1,1},
            [](const V3& w) { return V3((w(0) - w(1)) / 3, (w(1) + w(2)) / 3, (w(0) + w(2)) / 3); },
            [](const V3& w) { return "-x" + fracPlus((2 * w(0) - w(1) + w(2)) / 3) + ",-x" +
                                     fracPlus((w(0) + w(1) + 2 * w(2)) / 3) + ",x"; }});
        // Here the fixed point is unique, so the divisor is 2 instead of 3: x = -z + w0, y = -x +
        // w1 and z = -y + w2 give x = (w0 + w1 - w2) / 2. Differences of its coordinates are whole
        // combinations of w, as the location shows.
        t.push_back({{0,0,-1, -1,0,0, 0,-1,0}, "3a", "-3", "-3+xxx", {1,1,1},
            [](const V3& w) { return V3((w(0) + w(1) - w(2)) / 2, (w(1) + w(2) - w(0)) / 2, (w(0) - w(1) + w(2)) / 2); },
            [](const V3& w) { return "x" + fracPlus(w(1) - w(2)) + ",x" + fracPlus(w(1) - w(0)) + ",x"; }});
        t.push_back({{0,0,-1, 1,0,0, 0,1,0}, "3a", "-3", "-3+-xx-x", {-1,1,-1},
            [](const V3& w) { return V3((w(0) - w(1) - w(2)) / 2, (w(0) + w(1) - w(2)) / 2, (w(0) + w(1) + w(2)) / 2); },
            [](const V3& w) { return "-x" + fracPlus(-w(1) - w(2)) + ",x" + fracPlus(w(0) + w(1)) + ",-x"; }});
        t.push_back({{0,0,1, 1,0,0, 0,-1,0}, "3a", "-3", "-3+x-x-x", {1,-1,-1},
            [](const V3& w) { return V3((w(0) - w(1) + w(2)) / 2, (w(0) + w(1) + w(2)) / 2, (w(2) - w(0) - w(1)) / 2); },
            [](const V3& w) { return "x" + fracPlus(w(2) - w(1)) + ",-x" + fracPlus(w(0) + w(1)) + ",-x"; }});
        t.push_back({{0,0,1, -1,0,0, 0,1,0}, "3a", "-3", "-3+-x-xx", {-1,-1,1},
            [](const V3& w) { return V3((w(0) + w(1) + w(2)) / 2, (w(1) - w(0) - w(2)) / 2, (w(1) + w(2) - w(0)) / 2); },
            [](const V3& w) { return "-x" + fracPlus(w(1) + w(2)) + ",-x" + fracPlus(w(1) - w(0)) + ",x"; }});

        t.push_back({{0,1,0, 0,0,1, 1,0,0}, "3b", "3", "3-xxx", {1,1,1},
            [](const V3& w) { return V3((w(0) - w(2)) / 3, (w(1) - w(0)) / 3, (w(2) - w(1)) / 3); },
            [](const V3& w) { return "x" + fracPlus((w(0) + w(1) - 2 * w(2)) / 3) + ",x" +
                                     fracPlus((2 * w(1) - w(0) - w(2)) / 3) + ",x"; }});
        t.push_back({{0,-1,0, 0,0,-1, 1,0,0}, "3b", "3", "3--xx-x", {-1,1,-1},
            [](const V3& w) { return V3((w(0) - w(2)) / 3, (w(0) + w(1)) / 3, (w(1) + w(2)) / 3); },
            [](const V3& w) { return "-x" + fracPlus((w(0) - w(1) - 2 * w(2)) / 3) + ",x" +
                                     fracPlus((w(0) + 2 * w(1) + w(2)) / 3) + ",-x"; }});
        t.push_back({{0,-1,0, 0,0,1, -1,0,0}, "3b", "3", "3-x-x-x", {1,-1,-1},
            [](const V3& w) { return V3((w(0) + w(2)) / 3, (w(0) + w(1)) / 3, (w(2) - w(1)) / 3); },
            [](const V3& w) { return "x" + fracPlus((w(0) - w(1) + 2 * w(2)) / 3) + ",-x" +
                                     fracPlus((w(0) + 2 * w(1) - w(2)) / 3) + ",-x"; }});
        t.push_back({{0,1,0, 0,0,-1, -1,0,0}, "3b", "3", "3--x-xx", {-1,-1,1},
            [](const V3& w) { return V3((w(0) + w(2)) / 3, (w(1) - w(0)) / 3, (w(1) + w(2)) / 3); },
            [](const V3& w) { return "-x" + fracPlus((w(0) + w(1) + 2 * w(2)) / 3) + ",-x" +
                                     fracPlus((2 * w(1) + w(2) - w(0)) / 3) + ",x"; }});
        t.push_back({{0,-1,0, 0,0,-1, -1,0,0}, "3b", "-3", "-3-xxx", {1,1,1},
            [](const V3& w) { return V3((w(0) - w(1) + w(2)) / 2, (w(0) + w(1) - w(2)) / 2, (w(1) + w(2) - w(0)) / 2); },
            [](const V3& w) { return "x" + fracPlus(w(0) - w(1)) + ",x" + fracPlus(w(0) - w(2)) + ",x"; }});
        t.push_back({{0,1,0, 0,0,1, -1,0,0}, "3b", "-3", "-3--xx-x", {-1,1,-1},
            [](const V3& w) { return V3((w(0) + w(1) + w(2)) / 2, (w(1) + w(2) - w(0)) / 2, (w(2) - w(0) - w(1)) / 2); },
            [](const V3& w) { return "-x" + fracPlus(w(0) + w(1)) + ",x" + fracPlus(w(2) - w(0)) + ",-x"; }});
        t.push_back({{0,1,0, 0,0,-1, 1,0,0}, "3b", "-3", "-3-x-x-x", {1,-1,-1},
            [](const V3& w) { return V3((w(0) + w(1) - w(2)) / 2, (w(1) - w(0) - w(2)) / 2, (w(0) + w(1) + w(2)) / 2); },
            [](const V3& w) { return "x" + fracPlus(w(0) + w(1)) + ",-x" + fracPlus(-w(0) - w(2)) + ",-x"; }});
        t.push_back({{0,-1,0, 0,0,1, 1,0,0}, "3b", "-3", "-3--x-xx", {-1,-1,1},
            [](const V3& w) { return V3((w(0) - w(1) - w(2)) / 2, (w(0) + w(1) + w(2)) / 2, (w(0) - w(1) + w(2)) / 2); },
            [](const V3& w) { return "-x" + fracPlus(w(0) - w(1)) + ",-x" + fracPlus(w(0) + w(2)) + ",x"; }});
        // clang-format on
        return t;
    }();
    return table;
}

// Screw or glide part of (W, w) for an operation of order n.
V3 screwPart(const Eigen::Matrix3d& W, const V3& w, int n)
{
    // Averages w, W w, W W w and so on over n terms. This needs W to the power n to be the
    // identity: parts of w that the operation turns or flips cancel, and the part it leaves alone
    // remains. For 4+z with w = (1/2, 0, 1/4) the result is (0, 0, 1/4).
    V3 sum = V3::Zero();
    V3 term = w;
    for (int k = 0; k < n; ++k) {
        sum += term;
        term = W * term;
    }
    return sum / n;
}

bool multipleOf(int value, int n)
{
    // The remainder is 0 for negative multiples too, so -4 counts as a multiple of 4. screwDigit
    // relies on this for negative projections.
    return value % n == 0;
}

bool halfMatch(double g)
{
    return std::fabs(g - 0.5) < kEps;
}
bool quarterMatch(double g)
{
    // Accepts one quarter and three quarters, the two positive values of a diamond glide
    // component.
    return std::fabs(g - 0.25) < kEps || std::fabs(g - 0.75) < kEps;
}
bool signedQuarterMatch(double g)
{
    // Also accepts -1/4 and -3/4. In the "2c" family the plane with matrix -y,-x,z has glide
    // components ((w0 - w1) / 2, (w1 - w0) / 2, w2), so the first two carry opposite signs.
    return quarterMatch(g) || quarterMatch(-g);
}

// Glide letter of a plane; empty when none of the family's letters fits.
QString glideLetter(const QString& family, const V3& g)
{
    const double g1 = g(0), g2 = g(1), g3 = g(2);
    // A vanishing glide is a plain mirror in every family, so the tests below deal with non-zero
    // glides only.
    if (g.norm() < kEps) return "m";
    // For a plane normal to x the glide lies in the plane, so the letter follows from the other
    // two components: (0, 1/2, 0) gives "b", (0, 0, 1/2) gives "c" and (0, 1/2, 1/2) gives "n".
    if (family == "x") {
        if (g2 > kEps && g3 < kEps && g1 < kEps) return "b";
        if (g3 > kEps && g2 < kEps && g1 < kEps) return "c";
        if (halfMatch(g2) && halfMatch(g3) && g1 < kEps) return "n";
        if (quarterMatch(g2) && quarterMatch(g3) && g1 < kEps) return "d";
        // The empty text makes tripleToSymbol skip setSymbols, so no symbol is assigned for such a
        // plane. The diagonal families below fall back to "g" instead.
        return QString();
    }
    if (family == "y") {
        if (g1 > kEps && g3 < kEps && g2 < kEps) return "a";
        if (g3 > kEps && g1 < kEps && g2 < kEps) return "c";
        if (halfMatch(g1) && halfMatch(g3) && g2 < kEps) return "n";
        if (quarterMatch(g1) && quarterMatch(g3) && g2 < kEps) return "d";
        return QString();
    }
    if (family == "z") {
        if (g1 > kEps && g2 < kEps && g3 < kEps) return "a";
        if (g2 > kEps && g1 < kEps && g3 < kEps) return "b";
        if (halfMatch(g1) && halfMatch(g2) && g3 < kEps) return "n";
        if (quarterMatch(g1) && quarterMatch(g2) && g3 < kEps) return "d";
        return QString();
    }
    // In the diagonal families an n glide has a half in all three components, against two for the
    // axis-aligned planes.
    const bool allHalf = halfMatch(g1) && halfMatch(g2) && halfMatch(g3);
    if (family == "2a") {
        if (g1 > kEps && g2 < kEps && g3 < kEps) return "a";
        if (allHalf) return "n";
        if (quarterMatch(g1) && quarterMatch(g2) && quarterMatch(g3)) return "d";
        return "g";
    }
    if (family == "2b") {
        if (g2 > kEps && g1 < kEps && g3 < kEps) return "b";
        if (allHalf) return "n";
        if (quarterMatch(g1) && quarterMatch(g2) && quarterMatch(g3)) return "d";
        return "g";
    }
    if (family == "2c") {
        if (g3 > kEps && g1 < kEps && g2 < kEps) return "c";
        if (allHalf) return "n";
        if (signedQuarterMatch(g1) && signedQuarterMatch(g2) && signedQuarterMatch(g3)) return "d";
        return "g";
    }
    // hexagonal type
    if ((g - V3(0, 0, 0.5)).norm() < kEps) return "c";
    return "g";
}

// Screw digit of a rotation of order n, given the projection q of the translation on the axis.
QString screwDigit(int order, double q, const QString& matrixType)
{
    // True when x equals k up to a multiple of n, so whole lattice steps along the axis do not
    // change the digit. With q = 5/4 and order 4, x is 5 and 5 - 1 = 4, hence digit 1; with q =
    // -1/4, -1 - 3 = -4, hence digit 3.
    auto test = [](double x, int k, int n) { return multipleOf(makeInt(x - k), n); };
    switch (order) {
    case 4:
        if (test(4 * q, 1, 4)) return "1";
        if (test(4 * q, 3, 4)) return "3";
        if (test(4 * q, 2, 4)) return "2";
        // No digit fits when the shift is a whole number of lattice steps; the empty text then
        // yields the plain rotation symbol.
        return QString();
    case 3:
        // Matrices of type "3b" turn the opposite way to "3a", while q is measured along the same
        // axis direction. A shift of 1/3 therefore belongs to digit 2 here and to digit 1 below.
        if (matrixType == "3b") {
            if (test(3 * q, 2, 3)) return "1";
            if (test(3 * q, 1, 3)) return "2";
            return QString();
        }
        if (test(3 * q, 1, 3)) return "1";
        if (test(3 * q, 2, 3)) return "2";
        return QString();
    case 6:
        // q already carries the sense of the turn as its sign, so both senses share this loop: 6q
        // = -1 passes the test for k = 5.
        for (int k = 1; k <= 5; ++k) {
            if (test(6 * q, k, 6)) return QString::number(k);
        }
        return QString();
    default:
        return QString();
    }
}

} // namespace

// The constructors read this table through writeFraction. An operator with a fractional
// translation must therefore not be built during static initialisation of another source file,
// whose order relative to this line is unspecified.
const std::map<double, QString> Symmetry_operator::_fractions = buildFractions();

// --- construction
// --------------------------------------------------------------------------------------------

Symmetry_operator::Symmetry_operator()
{
    // The identity with no translation and time reversal +1; its triplet is "x y z" and its symbol
    // "1".
    init(false, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero(), 1);
}

Symmetry_operator::Symmetry_operator(const Eigen::Matrix3d& rot, const Eigen::Vector3d& trans, int timeRev)
{
    // The fourth row and column stay those of the identity and the fourth shift is 0, so a
    // three-dimensional operation can still stand as the right-hand operand in a superspace
    // product.
    Eigen::Matrix4d r4 = Eigen::Matrix4d::Identity();
    r4.topLeftCorner<3, 3>() = rot;
    Eigen::Vector4d t4;
    t4 << trans, 0.0;
    init(false, r4, t4, timeRev);
}

Symmetry_operator::Symmetry_operator(int timeRev, const Eigen::Matrix4d& rot4, const Eigen::Vector4d& trans4)
{
    // Marks the operator as superspace even when its fourth row and shift are trivial. The flag
    // selects the five-dimensional product and the phase applied to complex moments.
    init(true, rot4, trans4, timeRev);
}

namespace rowtexts {

namespace {

// An unsigned number at `at`: digits with a decimal point or a fraction of digits ("2", "0.25", "1/3");
// moves `at` past it. false where none stands or a fraction divides by zero.
bool readNumber(const QString& text, int& at, double& value)
{
    const int from = at;
    while (at < text.size() && (text[at].isDigit() || text[at] == QLatin1Char('.')))
        ++at;
    if (at == from) return false;
    bool ok = false;
    value = text.mid(from, at - from).toDouble(&ok);
    if (!ok) return false;
    if (at < text.size() && text[at] == QLatin1Char('/')) {
        const int denominator = ++at;
        while (at < text.size() && text[at].isDigit())
            ++at;
        const double d = text.mid(denominator, at - denominator).toDouble(&ok);
        if (!ok || d == 0) return false;
        // 1/3 as the division gives it: the double nearest to a third.
        value /= d;
    }
    return std::isfinite(value);
}

} // namespace

// Reads a sum of terms, each an optional sign, an optional number with an optional "*", and an
// optional letter. Letter terms add to the row and bare numbers to the shift: "-x+1/2" gives (-1,
// 0, 0) and 0.5. Case and spaces are ignored, and an empty text fails.
bool readRow(const QString& typed, const QString& letters, Eigen::RowVector3d& row, double& shift)
{
    if (letters.size() < 2) return false;
    // The columns belong to the first, second and last character of letters, which is why two
    // characters are the minimum. The error text in readRows picks the same three.
    const QChar columns[3] = {letters.at(0).toLower(), letters.at(1).toLower(),
                              letters.at(letters.size() - 1).toLower()};
    QString text = typed.toLower();
    text.remove(QLatin1Char(' '));
    if (text.isEmpty()) return false;
    Eigen::RowVector3d r = Eigen::RowVector3d::Zero();
    double t = 0;
    int at = 0;
    while (at < text.size()) {
        double sign = 1;
        if (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')) {
            sign = text[at] == QLatin1Char('-') ? -1 : 1;
            ++at;
        } else if (at > 0) {
            // Without this rule "xy" would be read as x + y.
            return false; // terms after the first are signed
        }
        // A letter without a number counts once, so "x" and "1*x" mean the same.
        double number = 1;
        const bool numbered = at < text.size() && (text[at].isDigit() || text[at] == QLatin1Char('.'));
        if (numbered && !readNumber(text, at, number)) return false;
        const bool times = numbered && at < text.size() && text[at] == QLatin1Char('*');
        if (times) ++at;
        int column = -1;
        if (at < text.size())
            for (int j = 0; j < 3 && column < 0; ++j)
                if (text[at] == columns[j]) column = j;
        // The coefficient is added, not assigned, so a repeated letter sums up: "x+x" gives 2 in
        // the first column. A number directly before a letter, as in "2x", needs no "*".
        if (column >= 0) {
            r[column] += sign * number;
            // A bare number must end at the next sign or at the end of the text. This rejects "2q"
            // and "2*" instead of silently taking the 2 as a shift.
            ++at;
        } else if (numbered && !times &&
                   (at == text.size() || text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-'))) {
            t += sign * number;
        } else {
            return false; // a sign without a term, a "*" without a letter, another letter or character
        }
    }
    // The outputs are written once the whole text has been read, so a failed call leaves the
    // caller's values untouched.
    row = r;
    shift = t;
    return true;
}

// Strict reading of an operation: one bad row fails the whole call, and rotation and translation
// are then left as they were. Rows after the third are ignored. The reason goes to why, which may
// be null.
bool readRows(const QStringList& rows, const QString& letters, Eigen::Matrix3d& rotation,
              Eigen::Vector3d& translation, QString* why)
{
    if (rows.size() < 3) {
        if (why) *why = QStringLiteral("%1 row texts where an operation needs three").arg(rows.size());
        return false;
    }
    Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    for (int i = 0; i < 3; ++i) {
        Eigen::RowVector3d row;
        if (!readRow(rows.at(i), letters, row, t[i])) {
            // The texts go in through a single arg call, so a "%1" typed by the user is not taken
            // for a placeholder.
            if (why)
                *why = QStringLiteral("\"%1\" is no sum of terms in %2, %3, %4 and numbers")
                           .arg(rows.at(i), letters.left(1), letters.mid(1, 1), letters.right(1));
            return false;
        }
        m.row(i) = row;
    }
    rotation = m;
    translation = t;
    return true;
}

} // namespace rowtexts

// Each row as rowtexts::readRow reads it: a row text it cannot read (or a missing one) leaves a zero row,
// which marks the record (triplet "nAo").
Symmetry_operator::Symmetry_operator(QStringList rows, QString letters)
{
    Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    // Missing rows are not touched by the loop and keep their zeros; rows after the third are
    // ignored.
    const int n = std::min(3, static_cast<int>(rows.size()));
    for (int i = 0; i < n; ++i) {
        Eigen::RowVector3d row;
        double shift = 0;
        // The zero row matches none of the row forms, so operatorToString sets "nAo" and
        // tripleToSymbol stops at once. A readable row without a text form, such as "2x", ends in
        // "nAo" as well, but its numbers are kept.
        if (!rowtexts::readRow(rows.at(i), letters, row, shift)) continue;
        m.row(i) = row;
        t(i) = shift;
    }

    Eigen::Matrix4d r4 = Eigen::Matrix4d::Identity();
    r4.topLeftCorner<3, 3>() = m;
    Eigen::Vector4d t4;
    t4 << t, 0.0;
    init(false, r4, t4, 1);
}

// Common end of all constructors. rotation and translation are copies of the upper parts of the
// four-dimensional members and must stay in step with them. The vectors are cleared here but the
// text members are not, so calling init on a used object could leave an old symbol behind.
void Symmetry_operator::init(bool isSuperspace, const Eigen::Matrix4d& rot4, const Eigen::Vector4d& trans4,
                             int timeRev)
{
    superspace = isSuperspace;
    rotation4 = rot4;
    translation4 = trans4;
    rotation = rot4.topLeftCorner<3, 3>();
    translation = trans4.head<3>();
    axis.setZero();
    locationPoint.setZero();
    intrinsicTranslation.setZero();
    timeReversal = timeRev;
    // Must run before tripleToSymbol, which checks the triplet for "nAo" before it looks at the
    // matrix.
    operatorToString();
    tripleToSymbol();
}

// --- texts
// ---------------------------------------------------------------------------------------------------

QString Symmetry_operator::writeFraction(double value, bool plus)
{
    // Writes a number as a fraction where the table has one and as a decimal with six digits
    // otherwise: -1/3 gives "-1/3", 1.5 with plus gives "+3/2", and 0.37 gives "0.37".
    QString result;
    if (value < 0)
        result = "-";
    else if (plus)
        result = "+";
    const double a = std::fabs(value);
    // 1 has no entry in the fraction table, so it is caught here, with some tolerance for rounding
    // noise.
    if (std::fabs(a - 1) < 1e-5) return result + "1";
    // The sign collected above is dropped, so a tiny negative value never shows as "-0". With plus
    // set, a zero offset disappears altogether.
    if (a < 1e-5) return plus ? QString() : QString("0");
    // The table holds no value of 2 or more; the bound also keeps the rounding inside the integer range.
    if (a < 2.0) {
        auto it = _fractions.find(snapNine(a));
        if (it != _fractions.end()) return result + it->second;
    }
    return result + QString::number(a, 'g', 6);
}

// Returns three texts in all cases. Letters other than "xyz" and "uvw", or a row without a text
// form, contribute no rotation part. For "uvw" the rotation alone is written.
QStringList Symmetry_operator::makeStringList(QString letters) const
{
    const bool xyz = letters == "xyz";
    const bool uvw = letters == "uvw";
    QStringList list;
    for (int i = 0; i < 3; ++i) {
        QString s;
        const int f = rowFormIndex(rotation, i);
        if (f >= 0 && xyz) s += kRowForms[f].xyz;
        if (f >= 0 && uvw) s += kRowForms[f].uvw;
        if (xyz) {
            const double v = translation(i);
            if (v == 0.5)
                s += "+1/2";
            else if (v == 1.0 / 3.0)
                s += "+1/3";
            else if (v == 2.0 / 3.0)
                s += "+2/3";
            else if (v == 0.25)
                s += "+1/4";
            else if (v == 0.75)
                s += "+3/4";
        }
        list << s;
    }
    return list;
}

// Writes the triplets from the matrices. Rows with a text form are collected, and fewer than three
// of them turn the whole triplet into "nAo". The operation -x, y+1/2, -z+1/2 gives "-x y+1/2
// -z+1/2".
void Symmetry_operator::operatorToString()
{
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const int f = rowFormIndex(rotation, i);
        if (f >= 0) parts << QString(kRowForms[f].xyz) + writeFraction(translation(i), true);
    }
    const QString T = parts.size() == 3 ? parts.join(" ") : QString("nAo");
    triplet = T;
    superspaceTriplet = T + " ";
    // magneticTriplet is not written for such a record, and superspaceTriplet stays "nAo" with a
    // trailing space.
    if (T == "nAo") return;

    bool written = false;
    const char letter[3] = {'x', 'y', 'z'};
    for (int j = 0; j < 3; ++j) {
        const double c = rotation4(3, j);
        if (std::fabs(c) <= 1e-6) continue;
        // A plus is needed only behind an earlier term, whereas a minus is written even in front.
        if (c > 0 && written) superspaceTriplet += "+";
        if (c < 0) superspaceTriplet += "-";
        superspaceTriplet += letter[j];
        written = true;
    }
    if (rotation4(3, 3) > 0) {
        if (written) superspaceTriplet += "+";
    } else {
        superspaceTriplet += "-";
    }
    // This is the Greek letter tau, the name of the fourth coordinate in the text. The identity
    // reads "x y z", then tau, then "+1".
    superspaceTriplet += QChar(0x03C4);
    superspaceTriplet += writeFraction(translation4(3), true);

    const QString tr = timeReversal == 1 ? " +1" : " -1";
    magneticTriplet = T + tr;
    superspaceTriplet += tr;
}

// Writes the point, translation and HTML texts from the numeric members, so tripleToSymbol calls
// it last, once symbol and the vectors are set.
void Symmetry_operator::makeQStrings()
{
    locationPointText.clear();
    intrinsicTranslationText.clear();
    auto joined = [](const Eigen::Vector3d& v) {
        return writeFraction(v(0), false) + "," + writeFraction(v(1), false) + "," +
               writeFraction(v(2), false);
    };
    const QString type = getOperatorType();
    if (type == "1") {
        // A pure translation has no location, and the identity shows no text at all. For the type
        // "-1" both texts stay empty.
        if (intrinsicTranslation.norm() >= 1e-6)
            intrinsicTranslationText = "(" + joined(intrinsicTranslation) + ")";
    } else if (type != "-1") {
        locationPointText = joined(locationPoint);
        intrinsicTranslationText = "(" + joined(intrinsicTranslation) + ")";
    }

    // n is the position behind the head. For "-4+z" the head is "-4", the "+" becomes a
    // superscript and "z" the subscript; for "41+z" the head is "4" and "1+z" becomes the
    // subscript.
    int n = 1;
    QString head;
    if (symbol.startsWith("-")) {
        head = symbol.left(2);
        n = 2;
    } else {
        head = symbol.left(1);
    }
    symbolHtml = head;
    // The length test comes first because symbol may be empty or a single character, as for the
    // identity.
    if (n < symbol.size() && (symbol.at(n) == '+' || symbol.at(n) == '-')) {
        symbolHtml += "<sup>" + QString(symbol.at(n)) + "</sup>";
        ++n;
    }
    symbolHtml += "<sub>" + symbol.mid(n) + "</sub>";
}

// Replaces s by its LaTeX form in place; a symbol that is not in the table is left unchanged. The
// table is built on the first call by splitting each known symbol into bar, type, screw digit,
// sense and direction.
void Symmetry_operator::getLatexOperator(QString& s)
{
    static const std::map<QString, QString> table = [] {
        QStringList keys;
        keys << "-1"
             << "-3+z"
             << "-3-z"
             << "-4+x"
             << "-4+y"
             << "-4+z"
             << "-4-x"
             << "-4-y"
             << "-4-z"
             << "-6+z"
             << "-6-z";
        keys << "2x"
             << "2y"
             << "2z"
             << "21x"
             << "21y"
             << "21z"
             << "20yy"
             << "20y-y"
             << "210yy"
             << "210y-y"
             << "2x0x"
             << "2-x0x"
             << "21x0x"
             << "21-x0x"
             << "2xx0"
             << "2x-x0"
             << "21xx0"
             << "21x-x0"
             << "2x2x0"
             << "21x2x0"
             << "22xx0"
             << "212xx0"
             << "2x-2x0"
             << "21x-2x0"
             << "22x-x"
             << "212x-x";
        keys << "3+z"
             << "3-z"
             << "31+z"
             << "31-z"
             << "32+z"
             << "32-z";
        // The eight body diagonals combined with six forms of three-fold axis. A key must be
        // spelled exactly as tripleToSymbol builds it: type, screw digit, sense, direction.
        for (const char* d : {"xxx", "-xxx", "x-xx", "xx-x", "-x-xx", "-xx-x", "x-x-x", "-x-x-x"}) {
            for (const char* f : {"3+", "3-", "31+", "31-", "32+", "32-"})
                keys << QString(f) + d;
        }
        for (const char* d : {"x", "y", "z"}) {
            for (const char* f : {"4+", "4-", "41+", "41-", "42+", "42-", "43+", "43-"})
                keys << QString(f) + d;
        }
        for (const char* f :
             {"6+", "6-", "61+", "61-", "62+", "62-", "63+", "63-", "64+", "64-", "65+", "65-"})
            keys << QString(f) + "z";
        keys << "mx"
             << "my"
             << "mz"
             << "m0yy"
             << "m0y-y"
             << "mx0x"
             << "m-x0x"
             << "mxx0"
             << "mx-x0"
             << "mx2x0"
             << "m2xx0"
             << "ay"
             << "az"
             << "a0yy"
             << "a0y-y"
             << "bx"
             << "bz"
             << "bx0x"
             << "b-x0x"
             << "cx"
             << "cy"
             << "cxx0"
             << "cx-x0"
             << "cx2x0"
             << "c2xx0"
             << "nx"
             << "ny"
             << "n0yy"
             << "n0y-y"
             << "nx0x"
             << "n-x0x"
             << "nxx0"
             << "nx-x0"
             << "dx"
             << "dy"
             << "dz"
             << "d0yy"
             << "d0y-y"
             << "dx0x"
             << "d-x0x"
             << "dxx0"
             << "dx-x0"
             << "g0yy"
             << "g0y-y"
             << "gx0x"
             << "g-x0x"
             << "gxx0"
             << "gx-x0"
             << "gx2x0"
             << "g2xx0";

        std::map<QString, QString> t;
        for (const QString& key : keys) {
            if (key == "-1") {
                t[key] = "\\bar{1}";
                continue;
            }
            // pos walks through the key from here on; each part that is recognised moves it, so
            // the order of the following steps matches the order of parts in the symbol.
            const bool bar = key.startsWith("-");
            int pos = bar ? 1 : 0;
            const QChar h = key.at(pos++);
            const bool nFold = h == '3' || h == '4' || h == '6';
            const QString head = bar ? "\\bar{" + QString(h) + "}" : QString(h);
            QString screw, sense;
            // A two-fold screw digit is always 1; "22xx0" is a plain two-fold along 2xx0.
            if (!bar && pos < key.size() &&
                ((h == '2' && key.at(pos) == '1') || (nFold && key.at(pos).isDigit())))
                screw = key.mid(pos++, 1);
            // Only three-, four- and six-fold types carry a sense. In "2-x0x" the minus belongs to
            // the direction and has to stay in dir.
            if (nFold && pos < key.size() && (key.at(pos) == '+' || key.at(pos) == '-'))
                sense = key.mid(pos++, 1);
            const QString dir = key.mid(pos);
            QString texDir;
            for (int i = 0; i < dir.size(); ++i) {
                if (dir.at(i) == '-' && i + 1 < dir.size()) {
                    // A minus turns into a bar over what follows, and "2x" stays together under
                    // one bar: "x-2x0" gets x, a barred 2x and 0.
                    const int len = dir.mid(i + 1, 2) == "2x" ? 2 : 1;
                    texDir += "\\bar{" + dir.mid(i + 1, len) + "}";
                    i += len;
                } else {
                    texDir += dir.at(i);
                }
            }
            QString tex = head;
            if (!sense.isEmpty()) tex += "^" + sense;
            // The screw digit shares the subscript with the direction, separated by a comma:
            // "41+z" gets the superscript + and the subscript 1,z. A one-letter direction needs no
            // braces.
            if (!screw.isEmpty())
                tex += "_{" + screw + "," + texDir + "}";
            else if (dir.size() == 1)
                tex += "_" + texDir;
            else
                tex += "_{" + texDir + "}";
            t[key] = tex;
        }
        return t;
    }();
    auto it = table.find(s);
    if (it != table.end()) s = it->second;
}

// --- geometric type and symbol
// -------------------------------------------------------------------------------

QString Symmetry_operator::getMatrixType() const
{
    // Sorts the matrix by where its non-zero entries stand: "1" is diagonal, "2a", "2b" and "2c"
    // keep x, y or z and swap the other two, "3a" and "3b" permute all three cyclically, and "4"
    // is the hexagonal form. "NaO" means none of these.
    const Eigen::Matrix3d& W = rotation;
    // Signed permutation with the unit entries at (0,p0), (1,p1), (2,p2).
    auto signedPermutation = [&W](int p0, int p1, int p2) {
        // p[i] is the column of the unit entry in row i. The comparison is exact, which lets
        // tripleToSymbol compare exactly against the element table afterwards.
        const int p[3] = {p0, p1, p2};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (j == p[i]) {
                    if (std::fabs(W(i, j)) != 1.0) return false;
                } else if (W(i, j) != 0.0) {
                    return false;
                }
            }
        }
        return true;
    };
    if (signedPermutation(0, 1, 2)) return "1";
    if (signedPermutation(0, 2, 1)) return "2a";
    if (signedPermutation(2, 1, 0)) return "2b";
    if (signedPermutation(1, 0, 2)) return "2c";
    if (signedPermutation(2, 0, 1)) return "3a";
    if (signedPermutation(1, 2, 0)) return "3b";
    // A hexagonal matrix has three entries of size 1 in its upper left 2x2 block: -y, x-y, z gives
    // 0 + 1 + 1 + 1 = 3. A signed permutation has at most two there and has been handled above.
    const double s = std::fabs(W(0, 0)) + std::fabs(W(0, 1)) + std::fabs(W(1, 0)) + std::fabs(W(1, 1));
    if (std::fabs(s - 3) < kEps && std::fabs(std::fabs(W(2, 2)) - 1) < kEps) return "4";
    return "NaO";
}

// Determinant and trace do not depend on the axes chosen, so this works for cubic and hexagonal
// matrices alike. A rotation by angle a has trace 1 + 2 cos a, so 120 degrees gives 0 and 60
// degrees gives 2; with determinant -1 the traces change sign.
QString Symmetry_operator::getOperatorType() const
{
    const double d = det3(rotation);
    const double s = rotation.trace();
    auto is = [](double a, double b) { return std::fabs(a - b) < kEps; };
    if (is(d, 1)) {
        if (is(s, 3)) return "1";
        if (is(s, 2)) return "6";
        if (is(s, 1)) return "4";
        if (is(s, 0)) return "3";
        if (is(s, -1)) return "2";
        return "NaO";
    }
    if (is(d, -1)) {
        if (is(s, 1)) return "m";
        if (is(s, 0)) return "-3";
        if (is(s, -1)) return "-4";
        if (is(s, -2)) return "-6";
        if (is(s, -3)) return "-1";
        return "NaO";
    }
    return "NaO";
}

// Sense of rotation seen along p0 to p1. Both must lie on the axis and p2 off it, otherwise the
// determinant is 0 and says nothing. For -y, x-y, z with p0 = 0, p1 = (0, 0, 1) and p2 = (1, 0, 0)
// the image of p2 is (0, 1, 0), D is 1 and the sense "+".
QString Symmetry_operator::getSense(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                                    const Eigen::Vector3d& p2) const
{
    Eigen::Matrix3d m;
    m.col(0) = p1 - p0;
    m.col(1) = p2 - p0;
    m.col(2) = rotation * p2 + translation - p0;
    const double D = det3(m);
    // A rotoinversion sends p2 to the opposite side of p0, which flips the sign of D, so the
    // answer is swapped to give the sense of the rotation part.
    if (getOperatorType().startsWith("-")) return D > 0 ? "-" : "+";
    return D > 0 ? "+" : "-";
}

// Derives axis, location, intrinsic translation and symbols. For -x, y+1/2, -z+1/2 the table gives
// type "2" along y and the location "0,y,1/4", the intrinsic part is (0, 1/2, 0), and the symbol
// becomes "21y".
void Symmetry_operator::tripleToSymbol()
{
    if (triplet == "nAo") return;
    const QString mtype = getMatrixType();
    const QString otype = getOperatorType();
    if (mtype == "NaO" || otype == "NaO") return;

    const Eigen::Matrix3d& W = rotation;
    const V3& w = translation;
    const QString prime = timeReversal == 1 ? "" : "'";

    auto setSymbols = [this, &prime](const QString& full, const QString& shortSym) {
        symbol = full;
        shortSymbol = shortSym;
        // The prime for a reversed time goes on the magnetic short symbol alone; the other two do
        // not show it.
        magneticShortSymbol = shortSym + prime;
    };
    auto orderOf = [](const QString& type) {
        // A mirror counts as order 2 because applying it twice gives the identity, so screwPart
        // returns its glide part.
        if (type == "2" || type == "m") return 2;
        if (type == "3") return 3;
        if (type == "4") return 4;
        if (type == "6") return 6;
        return 0; // rotoinversions: no screw part
    };

    if (mtype == "1" && otype == "1") {
        // With an identity matrix nothing can be moved into a choice of origin, so the whole shift
        // is intrinsic.
        intrinsicTranslation = w;
        setSymbols(w.norm() < kEps ? "1" : "t", w.norm() < kEps ? "1" : "t");
        makeQStrings();
        return;
    }
    if (mtype == "1" && otype == "-1") {
        axis = w / 2;
        // The centre solves p = -p + w, so it lies at half the translation: w = (1/2, 0, 0) gives
        // "1/4,0,0".
        location = frac(w(0) / 2) + "," + frac(w(1) / 2) + "," + frac(w(2) / 2);
        setSymbols("-1", "-1");
        makeQStrings();
        return;
    }

    QString D, sense;
    QString glideFamily;
    if (mtype != "4") {
        const ElementRow* row = nullptr;
        for (const ElementRow& r : elementTable()) {
            // Comparing the type first skips most rows; the nine entries are then compared
            // exactly, which holds because getMatrixType accepted only exact 0 and 1 in size.
            bool same = r.matrixType == mtype;
            for (int k = 0; same && k < 9; ++k)
                same = W(k / 3, k % 3) == r.W[k];
            if (same) {
                row = &r;
                break;
            }
        }
        if (row == nullptr) { // not reachable for signed permutations; kept for safety
            makeQStrings();
            return;
        }
        axis = V3(row->u[0], row->u[1], row->u[2]);
        locationPoint = row->point(w);
        location = row->location(w);
        const QString s0 = row->symbolAtZero;
        if (otype == "2" || otype == "m") {
            // Symbols of two-fold axes and planes have no sense, so the direction starts right
            // behind the type: "2x-x0" gives "x-x0".
            D = s0.mid(1);
        } else if (otype.startsWith("-")) {
            // For "-3+xxx" the sense is at position 2 and the direction starts at 3; for "3+xxx"
            // below, both come one place earlier.
            sense = s0.mid(2, 1);
            D = s0.mid(3);
        } else {
            sense = s0.mid(1, 1);
            D = s0.mid(2);
        }
        // Axis-aligned planes are told apart by their direction letter x, y or z, diagonal ones by
        // the matrix type. These are the family names glideLetter tests for.
        if (otype == "m") glideFamily = mtype == "1" ? D : mtype;
    } else {
        // Hexagonal-type matrix: general formulas.
        if (otype == "3" || otype == "6" || otype == "-3" || otype == "-6") {
            // Determinant of I - W in the plane: 3 for in-plane turns of 120 degrees and 1 for
            // those of 60 degrees. The inversion in "-3" and "-6" adds half a turn, so "-6" goes
            // with "3" and "-3" with "6".
            const double c = (otype == "3" || otype == "-6") ? 3.0 : 1.0;
            Eigen::Matrix2d adj;
            // Adjugate of the in-plane part of I - W; divided by c it is the inverse, so l solves
            // l = W l + w. For -y, x-y, z with w = (1, 0, 0) this gives l = (2/3, 1/3), and W l +
            // w returns the same point.
            adj << 1 - W(1, 1), W(0, 1), W(1, 0), 1 - W(0, 0);
            const Eigen::Vector2d l = adj * w.head<2>() / c;
            // A rotoinversion flips z and so fixes it at w(2) / 2. For a proper rotation z is free
            // and set to 0.
            const double l3 = (otype == "-3" || otype == "-6") ? w(2) / 2 : 0.0;
            axis = V3(0, 0, 1);
            locationPoint = V3(l(0), l(1), l3);
            location = frac(l(0)) + "," + frac(l(1)) + ",z";
            D = "z";
            // Needs locationPoint and axis to be set already. The step along x is off the z axis,
            // as getSense requires.
            sense = getSense(locationPoint, locationPoint + axis, locationPoint + V3(1, 0, 0));
        } else if (otype == "2" || otype == "m") {
            V3 u;
            V3 L;
            if (otype == "2") {
                // This is (I + W) applied to (1, 1, 0), which leaves only the part along the
                // two-fold axis. For x-y, -y, -z it gives (1, 0, 0).
                u = V3(1 + W(0, 0) + W(0, 1), 1 + W(1, 1) + W(1, 0), 0);
                // Half the translation lies on the axis, since the operation moves it by (w + W w)
                // / 2, a shift along the axis itself.
                L = w / 2;
            } else {
                // For a mirror the normal is wanted, so this is (I - W) applied to (1, 1, 0),
                // rewritten with W(0, 0) = -W(1, 1). For y-x, y, z it gives (1, 0, 0).
                u = V3(1 + W(1, 1) - W(0, 1), 1 + W(0, 0) - W(1, 0), 0);
                L = V3(w(0) / 2, w(1) / 2, 0);
            }
            axis = u;
            locationPoint = L;
            // Exact comparison is enough: the triplet check has let through only rows made of 0, 1
            // and -1, so u holds whole numbers.
            auto isU = [&u](double a, double b) { return u(0) == a && u(1) == b; };
            const bool two = otype == "2";
            if (isU(1, 0)) {
                D = "x";
                // In hexagonal axes the plane with normal x contains the points (x, 2x, z), not
                // (0, y, z). The offset makes it pass through L: at y = L(1) the free letter is
                // L(1) / 2, which leaves L(0) as the first coordinate.
                location =
                    two ? "x," + frac(L(1)) + "," + frac(L(2)) : "x" + fracPlus(L(0) - L(1) / 2) + ",2x,z";
            } else if (isU(0, 1)) {
                D = "y";
                location = two ? frac(L(0)) + ",y," + frac(L(2)) : "2x" + fracPlus(L(0) - 2 * L(1)) + ",x,z";
            } else if (isU(1, 2)) {
                D = "x2x0";
                location =
                    two ? "x" + fracPlus(L(0) - L(1) / 2) + ",2x," + frac(L(2)) : "x," + frac(L(1)) + ",z";
            } else if (isU(2, 1)) {
                D = "2xx0";
                location = two ? "2x" + fracPlus(L(0) - 2 * L(1)) + ",x," + frac(L(2)) : frac(L(0)) + ",y,z";
            } else if (isU(1, 1)) {
                D = "xx0";
                location = two ? "x,x," + frac(L(2)) : QString("x,-x,z");
            } else if (isU(1, -1)) {
                D = "x-x0";
                location = two ? "x,-x," + frac(L(2)) : QString("x,x,z");
            } else if (isU(1, -2)) {
                D = "x-2x0";
                if (two) location = "x,-2x," + frac(L(2));
            } else if (isU(2, -1)) {
                D = "2x-x";
                if (two) location = "2x,-x," + frac(L(2));
            } else {
                D = "???";
            }
            // This name matches none of the families tested in glideLetter and so reaches its last
            // lines, the rules for hexagonal planes.
            if (otype == "m") glideFamily = "hex";
        } else {
            // Only sheared matrices get here ("1", "-1", "4", "-4"): no description.
            makeQStrings();
            return;
        }
    }

    const int order = orderOf(otype);
    // Rotoinversions have order 0 here and keep the zero vector set by init, because they have a
    // fixed point and no intrinsic shift.
    if (order > 0) intrinsicTranslation = screwPart(W, w, order);
    const V3& g = intrinsicTranslation;

    if (otype == "2") {
        setSymbols((g.norm() < kEps ? "2" : "21") + D, "2");
    } else if (otype == "3" || otype == "4" || otype == "6") {
        // q is the shift along the axis, with the sign of the turn taken from a matrix entry. For
        // 4-z with w(2) = 1/4, W(1, 0) is -1 and q is -1/4, which yields digit 3 and the symbol
        // "43-z".
        double q = 0;
        if (otype == "4") {
            if (mtype == "2a") q = W(2, 1) * w(0);
            if (mtype == "2b") q = W(0, 2) * w(1);
            if (mtype == "2c") q = W(1, 0) * w(2);
        } else if (otype == "3" && mtype == "3a") {
            // The three entries are the signs of the axis direction, so q is the mean of w
            // projected on the diagonal. For the axis (-1, 1, -1) this is (-w0 + w1 - w2) / 3.
            q = (W(2, 1) * w(0) + W(0, 2) * w(1) + W(1, 0) * w(2)) / 3;
        } else if (otype == "3" && mtype == "3b") {
            q = (W(1, 2) * w(0) + W(2, 0) * w(1) + W(0, 1) * w(2)) / 3;
        } else {
            q = W(1, 0) * w(2);
        }
        // A rotation without an intrinsic part gets no digit, whatever its position. This also
        // keeps q out of the symbol when the shift merely moves the axis sideways.
        const QString k = g.norm() < kEps ? QString() : screwDigit(order, q, mtype);
        setSymbols(otype + k + sense + D, otype + sense);
    } else if (otype == "-3" || otype == "-4" || otype == "-6") {
        setSymbols(otype + sense + D, otype + sense);
    } else if (otype == "m") {
        const QString letter = glideLetter(glideFamily, g);
        // An empty letter leaves the symbol members as they were, while axis, location and glide
        // vector are still filled.
        if (!letter.isEmpty()) setSymbols(letter + D, letter);
    }
    makeQStrings();
}

// --- algebra
// -------------------------------------------------------------------------------------------------

bool Symmetry_operator::operator==(const Symmetry_operator& other) const
{
    // The other translation is brought to the cell in a local copy, while this one is compared as
    // it stands. Time reversal and the fourth dimension take no part in the comparison.
    Eigen::Vector3d t = other.translation;
    bringToCell(t);
    if (!sameRotation(rotation, other.rotation)) return false;
    return (translation - t).norm() < 1e-6;
}

Eigen::Matrix3d Symmetry_operator::operator*(const Eigen::Matrix3d& m) const
{
    // Acts with the rotation alone; the translation has no effect on a matrix.
    return rotation * m;
}

Eigen::Vector3d Symmetry_operator::operator*(const Eigen::Vector3d& x) const
{
    // Applies the operation to a position, so the translation is added. The result is not brought
    // back to the cell.
    return rotation * x + translation;
}

Eigen::Vector3cd Symmetry_operator::operator*(const Eigen::Vector3cd& m) const
{
    // Magnetic moments are axial vectors: they gain the determinant as a factor, and time reversal
    // flips them. A mirror normal to x with time reversal +1 keeps a moment along x (-1 times -1)
    // and flips one along y.
    const double s = det3(rotation) * timeReversal;
    Eigen::Vector3cd result = s * rotation.cast<std::complex<double>>() * m;
    if (!superspace) return result;
    // x4' = H.x + eps x4 + tau, x4 = k.r + t, m(r + n) = m(r) e^{2 pi i k.n}: with m = Re(A e^{2 pi i x4}),
    // m'(eps x4 + H.x + tau) = theta det(R) R m(x4) gives A' = theta det(R) R A^(*) e^{-2 pi i tau}.
    if (std::fabs(1 + rotation4(3, 3)) < 1e-6) result = result.conjugate().eval();
    // The shift of the fourth coordinate is in units of a full period: 1/2 turns the amplitude
    // into its negative and 1 leaves it unchanged.
    const std::complex<double> phase = std::exp(std::complex<double>(0.0, -kTwoPi * translation4(3)));
    return result * phase;
}

Symmetry_operator Symmetry_operator::inverse() const
{
    // The rotation must be invertible, which a record with an unreadable, zero row is not. The
    // translation of the result is not brought to the cell, and time reversal carries over because
    // it is its own inverse.
    const Eigen::Matrix4d inv = augmented(rotation, translation).inverse();
    return Symmetry_operator(Eigen::Matrix3d(inv.topLeftCorner<3, 3>()),
                             Eigen::Vector3d(inv.block<3, 1>(0, 3)), timeReversal);
}

// Not a plain product: the result is A^-1 B A, with A this operation and B the operand w, so w is
// carried into the coordinates that A defines. With A a shift by (1/4, 0, 0) and B the inversion
// at the origin, the result is the inversion with translation -1/2 along x, before it is brought
// to the cell.
Symmetry_operator Symmetry_operator::operator*(const Symmetry_operator& w) const
{
    const int tr = timeReversal * w.timeReversal;
    // The left operand alone decides which form is used.
    if (!superspace) {
        const Eigen::Matrix4d A = augmented(rotation, translation);
        const Eigen::Matrix4d B = augmented(w.rotation, w.translation);
        const Eigen::Matrix4d D = A.inverse() * B * A;
        Eigen::Vector3d t = D.block<3, 1>(0, 3);
        bringToCell(t);
        return Symmetry_operator(Eigen::Matrix3d(D.topLeftCorner<3, 3>()), t, tr);
    }
    using Matrix5d = Eigen::Matrix<double, 5, 5>;
    // The same construction one dimension higher: the four-dimensional matrix with its shift in
    // the last column and the last row 0 0 0 0 1.
    Matrix5d X = Matrix5d::Identity();
    X.topLeftCorner<4, 4>() = rotation4;
    X.block<4, 1>(0, 4) = translation4;
    Matrix5d Y = Matrix5d::Identity();
    Y.topLeftCorner<4, 4>() = w.rotation4;
    Y.block<4, 1>(0, 4) = w.translation4;
    // X has to be invertible, as partial pivoting LU does not check for it.
    const Matrix5d Z = X.partialPivLu().inverse() * Y * X;
    Eigen::Vector4d t4 = Z.block<4, 1>(0, 4);
    Eigen::Vector3d t3 = t4.head<3>();
    // Only the three space components are brought to the cell; the fourth keeps the value from the
    // product.
    bringToCell(t3);
    t4.head<3>() = t3;
    // Building through the superspace constructor keeps the flag set and derives all texts and the
    // symbol afresh.
    return Symmetry_operator(tr, Eigen::Matrix4d(Z.topLeftCorner<4, 4>()), t4);
}
