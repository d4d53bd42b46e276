/*
 * Does the arithmetic of the crystal calculator on plain Eigen values and texts, keeping no state
 * beyond two constant tables. Angles and cross products choose one Cartesian frame for both
 * vectors with commonFrame and carry them there with toCommon; a product is then written in the
 * wanted frame by fromCommon. The two conversions must stay inverses of each other, so a change to
 * one needs the matching change to the other. Undefined geometry comes out as non-numbers, a
 * failed lookup or inversion as false, and unreadable matrix cells as a list.
 */
#include "crystalcalc_calc.h"

#include <algorithm>
#include <cmath>

namespace crystalcalc {

namespace {

constexpr double degrees = 180.0 / 3.141592653589793;

// Only directions matter, as both atan2 arguments scale with the two lengths: (2,0,0) and (3,3,0)
// give atan2(6, 6), which is 45 degrees. The negated comparisons also catch a length that is
// itself a non-number.
double angleOf(const Eigen::Vector3d& p, const Eigen::Vector3d& q)
{
    // A zero vector has no direction.
    if (!(p.norm() > 0) || !(q.norm() > 0)) return std::nan("");
    // atan2 of sine and cosine: acos of the quotient is a non-number for parallel vectors, whose cosine
    // rounds past 1, and loses half the digits near 0 and 180 degrees.
    return std::atan2(p.cross(q).norm(), p.dot(q)) * degrees;
}

enum class Common { P, D, L };

Common commonFrame(Frame f1, Frame f2)
{
    // Busing-Levy has to be tested first: toCommon can carry a diffractometer vector on to L with
    // T, but it returns a Busing-Levy vector unchanged, which is right only when L is the common
    // frame.
    if (f1 == Frame::BusingLevy || f2 == Frame::BusingLevy) return Common::L;
    if (f1 == Frame::Diffractometer || f2 == Frame::Diffractometer) return Common::D;
    return Common::P;
}

// A vector of frame f in the common frame c (the tables of the calculator's frames).
Eigen::Vector3d toCommon(const Geometry& g, const Eigen::Vector3d& v, Frame f, Common c)
{
    const Eigen::Matrix3d N = g.N();
    // Diffractometer and Busing-Levy vectors do not reach this branch, because commonFrame leaves
    // P as soon as one of them takes part. P uses neither UB nor T, so it works without an
    // orientation matrix.
    if (c == Common::P) {
        switch (f) {
        case Frame::Direct: return g.A * v;
        case Frame::Reciprocal: return g.B * v;
        case Frame::Spin: return N * v;
        default: return v;
        }
    }
    // UB maps h into D; direct-space vectors go by its inverse transpose, so that q.r = h.x.
    const Eigen::Matrix3d M = c == Common::D ? g.UB : Eigen::Matrix3d(g.T * g.UB);
    // With UB = diag(0.25, 0.25, 0.25), h = (1,0,0) becomes (0.25,0,0) and x = (0.5,0,0) becomes
    // (2,0,0); their product 0.5 equals h.x. An all-zero UB has no inverse and yields non-numbers
    // here.
    const Eigen::Matrix3d directMap = M.inverse().transpose();
    switch (f) {
    case Frame::Direct: return directMap * v;
    case Frame::Reciprocal: return M * v;
    // N v is Cartesian in P, so A^-1 first turns it into fractional coordinates: with |a| = 4, the
    // spin (1,0,0) becomes x = 0.25.
    case Frame::Spin: return directMap * g.A.inverse() * N * v;
    case Frame::Diffractometer: return c == Common::L ? Eigen::Vector3d(g.T * v) : v;
    case Frame::BusingLevy: return v;
    }
    return v;
}

// Undoes toCommon for the frame `out`, which need not be one of the frames the inputs had.
Eigen::Vector3d fromCommon(const Geometry& g, const Eigen::Vector3d& c, Common from, Frame out)
{
    const Eigen::Matrix3d N = g.N();
    if (from == Common::P) {
        switch (out) {
        case Frame::Direct: return g.A.inverse() * c;
        case Frame::Reciprocal: return g.B.inverse() * c;
        case Frame::Spin: return N.inverse() * c;
        // P has no direct link to D or L, so the vector passes through fractional coordinates. UB
        // is needed here for the output alone: without one, these two cases give non-numbers even
        // though the product in P is well defined.
        case Frame::Diffractometer: return g.UB.inverse().transpose() * g.A.inverse() * c;
        case Frame::BusingLevy: return (g.T * g.UB).inverse().transpose() * g.A.inverse() * c;
        }
    }
    const Eigen::Matrix3d M = from == Common::D ? g.UB : Eigen::Matrix3d(g.T * g.UB);
    switch (out) {
    case Frame::Direct: return M.transpose() * c;
    case Frame::Reciprocal: return M.inverse() * c;
    // Read from the right: M^T undoes the direct-space map, A leads to P, and N^-1 gives the
    // components along the unit axes.
    case Frame::Spin: return N.inverse() * g.A * M.transpose() * c;
    case Frame::Diffractometer: return from == Common::D ? c : Eigen::Vector3d(g.T.inverse() * c);
    case Frame::BusingLevy: return from == Common::L ? c : Eigen::Vector3d(g.T * c);
    }
    return c;
}

Eigen::Matrix3d rows(double a, double b, double c, double d, double e, double f, double h, double i, double j)
{
    Eigen::Matrix3d m;
    // Eigen's comma initialiser fills row by row, so each call in the table below reads like the
    // written matrix.
    m << a, b, c, d, e, f, h, i, j;
    return m;
}

} // namespace

const QStringList& frameNames()
{
    // The order must match the enumerators of Frame, because frameFromName casts the list index to
    // the enum.
    static const QStringList names = {QStringLiteral("direct"), QStringLiteral("reciprocal"), QStringLiteral("spin"),
                                      QStringLiteral("diffractometer"), QStringLiteral("Busing-Levy")};
    return names;
}

bool frameFromName(const QString& name, Frame* frame)
{
    // The whole text has to match, case included: "spin" is found at index 2, which is
    // Frame::Spin. On failure *frame keeps its value, so a caller can preset a default.
    const int i = frameNames().indexOf(name);
    if (i < 0) return false;
    *frame = Frame(i);
    return true;
}

Eigen::Matrix3d Geometry::N() const
{
    Eigen::Matrix3d n = A;
    for (int i = 0; i < 3; ++i)
        n.col(i) /= A.col(i).norm();
    return n;
}

Geometry geometryOf(const std::array<Eigen::Vector3d, 3>& real, const std::array<Eigen::Vector3d, 3>& reciprocal,
                    const Eigen::Matrix3d& UB, const Eigen::Matrix3d& T)
{
    Geometry g;
    // Column vectors given to the comma initialiser are placed side by side, so the axes become
    // the columns of A and B.
    g.A << real[0], real[1], real[2];
    g.B << reciprocal[0], reciprocal[1], reciprocal[2];
    g.UB = UB;
    g.T = T;
    return g;
}

double distance(const Geometry& g, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2)
{
    return (g.A * (p2 - p1)).norm();
}

double angleBetween(const Geometry& g, const Eigen::Vector3d& v1, Frame f1, const Eigen::Vector3d& v2, Frame f2)
{
    const Common c = commonFrame(f1, f2);
    return angleOf(toCommon(g, v1, f1, c), toCommon(g, v2, f2, c));
}

double vertexAngle(const Geometry& g, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2, const Eigen::Vector3d& p3)
{
    // Both arms start at the vertex p2; if p1 or p3 coincides with it, that arm is zero and the
    // angle is a non-number.
    return angleOf(g.A * (p1 - p2), g.A * (p3 - p2));
}

Eigen::Vector3d crossProduct(const Geometry& g, const Eigen::Vector3d& v1, Frame f1, const Eigen::Vector3d& v2,
                             Frame f2, Frame out)
{
    const Common c = commonFrame(f1, f2);
    const Eigen::Vector3d product = toCommon(g, v1, f1, c).cross(toCommon(g, v2, f2, c));
    // In a cubic cell with a = 4, direct (1,0,0) x (0,1,0) is (0,0,16) in P, (0,0,4) in direct
    // components and (0,0,1) after the division.
    const Eigen::Vector3d written = fromCommon(g, product, c, out);
    return written / written.norm();
}

Eigen::Vector3d directionInPhaseFrame(const Geometry& g, const Eigen::Vector3d& v, Frame f)
{
    switch (f) {
    case Frame::Direct: return g.A * v;
    case Frame::Reciprocal: return g.B * v;
    case Frame::Spin: return g.N() * v;
    // The transpose undoes the inverse transpose of toCommon without inverting UB, so an unset UB
    // gives a zero vector here, not non-numbers.
    case Frame::Diffractometer: return g.A * (g.UB.transpose() * v);
    case Frame::BusingLevy: return g.A * ((g.T * g.UB).transpose() * v);
    }
    return v;
}

Eigen::Vector3d scenePosition(const Geometry& g, const Eigen::Vector3d& fractional, const Eigen::Vector3d& blockCentre)
{
    // With cell ranges 0 to 1 the block centre is (0.5,0.5,0.5), and the atom at that position
    // lands on the scene origin.
    return g.A * (fractional - blockCentre);
}

const std::vector<PointOperator>& pointOperators()
{
    // Four symbols occur twice with different matrices, once for orthogonal and once for hexagonal
    // axes, so an entry is identified by its position and not by its symbol.
    static const std::vector<PointOperator> table = {
        {"1", rows(1, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"-1", rows(-1, 0, 0, 0, -1, 0, 0, 0, -1)},
        {"2 x,0,0", rows(1, 0, 0, 0, -1, 0, 0, 0, -1)},
        {"2 0,y,0", rows(-1, 0, 0, 0, 1, 0, 0, 0, -1)},
        {"2 0,0,z", rows(-1, 0, 0, 0, -1, 0, 0, 0, 1)},
        {"2 x,x,0", rows(0, 1, 0, 1, 0, 0, 0, 0, -1)},
        {"2 x,0,0", rows(1, -1, 0, 0, -1, 0, 0, 0, -1)},
        {"2 0,y,0", rows(-1, 0, 0, -1, 1, 0, 0, 0, -1)},
        {"2 x,-x,0", rows(0, -1, 0, -1, 0, 0, 0, 0, -1)},
        {"2 x,2x,0", rows(-1, 1, 0, 0, 1, 0, 0, 0, -1)},
        {"2 2x,x,0", rows(1, 0, 0, 1, -1, 0, 0, 0, -1)},
        {"3+ 0,0,z", rows(0, -1, 0, 1, -1, 0, 0, 0, 1)},
        {"3- 0,0,z", rows(-1, 1, 0, -1, 0, 0, 0, 0, 1)},
        {"3+ x,x,x", rows(0, 0, 1, 1, 0, 0, 0, 1, 0)},
        {"3+ -x,x,-x", rows(0, 0, 1, -1, 0, 0, 0, -1, 0)},
        {"3+ x,-x,-x", rows(0, 0, -1, -1, 0, 0, 0, 1, 0)},
        {"3+ -x,-x,x", rows(0, 0, -1, 1, 0, 0, 0, -1, 0)},
        {"3- x,x,x", rows(0, 1, 0, 0, 0, 1, 1, 0, 0)},
        {"3- x,-x,-x", rows(0, -1, 0, 0, 0, 1, -1, 0, 0)},
        {"3- -x,-x,x", rows(0, 1, 0, 0, 0, -1, -1, 0, 0)},
        {"3- -x,x,-x", rows(0, -1, 0, 0, 0, -1, 1, 0, 0)},
        {"4+ 0,0,z", rows(0, -1, 0, 1, 0, 0, 0, 0, 1)},
        {"4- 0,0,z", rows(0, 1, 0, -1, 0, 0, 0, 0, 1)},
        {"6+ 0,0,z", rows(1, -1, 0, 1, 0, 0, 0, 0, 1)},
        {"6- 0,0,z", rows(0, 1, 0, -1, 1, 0, 0, 0, 1)},
        {"m x,y,0", rows(1, 0, 0, 0, 1, 0, 0, 0, -1)},
        {"m x,0,z", rows(1, 0, 0, 0, -1, 0, 0, 0, 1)},
        {"m 0,y,z", rows(-1, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"m x,x,z", rows(0, 1, 0, 1, 0, 0, 0, 0, 1)},
        {"m x,0,z", rows(1, -1, 0, 0, -1, 0, 0, 0, 1)},
        {"m 0,y,z", rows(-1, 0, 0, -1, 1, 0, 0, 0, 1)},
        {"m x,-x,z", rows(0, -1, 0, -1, 0, 0, 0, 0, 1)},
        {"m x,2x,z", rows(-1, 1, 0, 0, 1, 0, 0, 0, 1)},
        {"m 2x,x,z", rows(1, 0, 0, 1, -1, 0, 0, 0, 1)},
    };
    return table;
}

QString operatorSymbol(const Eigen::Matrix3d& X)
{
    QString symbol = QStringLiteral("NaO");
    for (const PointOperator& op : pointOperators()) {
        // For the identity the limit is 3e-12: one entry off by 1e-6 still gives "1", one off by
        // 2e-6 (square 4e-12) gives "NaO". Non-numbers fail the comparison and match nothing.
        const double limit = 1e-12 * std::min(X.squaredNorm(), op.matrix.squaredNorm());
        if ((X - op.matrix).squaredNorm() <= limit) symbol = op.symbol;
    }
    return symbol;
}

bool inverse(const Eigen::Matrix3d& m, Eigen::Matrix3d* result)
{
    if (!m.allFinite()) return false;
    const double scale = m.norm();
    // Adjugate over the determinant, expanded along the first column.
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(1, 0) * (m(0, 1) * m(2, 2) - m(0, 2) * m(2, 1)) +
                       m(2, 0) * (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1));
    // The determinant grows with the cube of the entries, so it is measured against the cubed
    // norm: 1e-6 times the identity has determinant 1e-18 and still counts as regular. The strict
    // comparison rejects the zero matrix, where both sides are 0.
    if (!(std::abs(det) > 1e-14 * scale * scale * scale)) return false;
    Eigen::Matrix3d adj;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cofactor of the transposed position (c, r).
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            // Taking the indices cyclically builds in the cofactor signs, so no separate sign
            // factor is needed: (r, c) = (0, 1) gives m21 m02 - m22 m01.
            adj(r, c) = m(r0, c0) * m(r1, c1) - m(r0, c1) * m(r1, c0);
        }
    *result = adj / det;
    return true;
}

QString entryText(double value)
{
    return QString::number(value, 'g', 6);
}

Eigen::Matrix3d matrixFromTexts(const QStringList& texts, std::vector<std::pair<int, int>>* bad)
{
    Eigen::Matrix3d m = Eigen::Matrix3d::Zero();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            bool ok = false;
            const int i = 3 * r + c;
            const double v = i < texts.size() ? texts[i].toDouble(&ok) : 0.0;
            if (ok && std::isfinite(v))
                m(r, c) = v;
            else if (bad)
                bad->emplace_back(r + 1, c + 1);
        }
    return m;
}

} // namespace crystalcalc
