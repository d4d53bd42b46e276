/*
 * Computes orientation matrices and directions from a cell, and turns clipboard text into entries
 * of a 3x3 table. fromOrientation takes two directions from latticeBases, finds the rotation that
 * puts them on the axes and applies it to busingLevy of the same cell; this works because both use
 * the same Cartesian frame. startDirections and verticalAxis go the other way, inverting a
 * finished UB and refusing a singular one. For a paste, the numbers found by clipboardNumbers go
 * to pasteCells, which checks their count through pasteAllowed. The functions share no state.
 */
#include "ub_calc.h"

#include "model/hklobs.h"
#include "symmetry/rotmats.h"

#include <Eigen/Geometry>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace ubcalc {

namespace {

constexpr double kPi = 3.14159265358979323846;

void fail(QString* why, const QString& text)
{
    if (why) *why = text;
}

// The limit follows the cube of the largest element, so long cells are not mistaken for singular
// ones. A cubic cell of 100 Angstrom has elements of 0.01 and a determinant of 1e-6, far above its
// limit of 1e-18.
bool invertible(const Eigen::Matrix3d& M)
{
    if (!M.allFinite()) return false;
    const double scale = M.cwiseAbs().maxCoeff();
    return scale > 0.0 && std::abs(M.determinant()) > 1e-12 * scale * scale * scale;
}

} // namespace

bool latticeBases(const Cell& c, Eigen::Matrix3d& direct, Eigen::Matrix3d& reciprocal)
{
    const Eigen::Matrix<double, 8, 1> r = latstar(c(0), c(1), c(2), c(3), c(4), c(5));
    if (!r.allFinite() || !(r(7) > 0.0)) return false;
    const double rad = kPi / 180.0;
    const double as = r(0), bs = r(1), cs = r(2);
    const double cal = std::cos(r(3) * rad), cbe = std::cos(r(4) * rad), cga = std::cos(r(5) * rad);
    const double sbe = std::sin(r(4) * rad), sga = std::sin(r(5) * rad);
    // c* = c* (cos beta*, -sin phi' sin beta*, cos phi' sin beta*) with sin phi' sin beta* as below
    const double y = (cal - cbe * cga) / sga;
    const double zz = sbe * sbe - y * y;
    if (!(zz > 0.0)) return false;
    reciprocal.col(0) = as * Eigen::Vector3d(1.0, 0.0, 0.0);
    reciprocal.col(1) = bs * Eigen::Vector3d(cga, sga, 0.0);
    reciprocal.col(2) = cs * Eigen::Vector3d(cbe, y, std::sqrt(zz));
    const double Vs = reciprocal.determinant();
    // Dividing the cross products by the reciprocal volume makes a . a* = 1 and a . b* = 0. For a
    // cubic cell of 5 Angstrom, a* is 0.2 and Vs 0.008, so a = 0.04 / 0.008 = 5.
    direct.col(0) = reciprocal.col(1).cross(reciprocal.col(2)) / Vs;
    direct.col(1) = reciprocal.col(2).cross(reciprocal.col(0)) / Vs;
    direct.col(2) = reciprocal.col(0).cross(reciprocal.col(1)) / Vs;
    return direct.allFinite() && reciprocal.allFinite();
}

Eigen::Matrix3d busingLevy(const Cell& c)
{
    // The indices have no part in the result; the object serves to compute B from the lattice.
    Hklobs r(1, 0, 0);
    r.set_lattice(c(0), c(1), c(2), c(3), c(4), c(5));
    return r.B;
}

bool fromOrientation(const Cell& cell, const Direction& alongZ, const Direction& alongX, const QString& geometry,
                     Eigen::Matrix3d& UB, QString* why)
{
    Eigen::Matrix3d direct, reciprocal;
    if (!latticeBases(cell, direct, reciprocal)) {
        fail(why, QStringLiteral("The cell has no volume."));
        return false;
    }
    const auto vector = [&](const Direction& d) -> Eigen::Vector3d {
        return (d.reciprocal ? reciprocal : direct) * d.indices;
    };
    Eigen::Vector3d p = vector(alongZ), q = vector(alongX);
    if (!(p.norm() > 0.0) || !(q.norm() > 0.0)) {
        fail(why, QStringLiteral("A direction with indices 0 0 0 has no orientation."));
        return false;
    }
    p.normalize();
    q.normalize();
    // The limit accepts pairs up to about 0.57 degrees from a right angle. In that case alongZ is
    // met exactly, and alongX as far as a turn about z allows.
    if (std::abs(p.dot(q)) > 0.01) {
        fail(why, QStringLiteral("Vectors are not perpendicular!"));
        return false;
    }
    const Eigen::Vector3d cHat = direct.col(2).normalized();
    // This first rotation fixes alongZ. The second must be about z, or it would undo the first.
    const Eigen::Matrix3d R1 = Eigen::Quaterniond::FromTwoVectors(p, cHat).toRotationMatrix();
    const Eigen::Vector3d qp = R1 * q;
    // the turn about z that brings q' onto x (atan2 needs no clamp, unlike the arccosine of q' . x)
    const Eigen::Vector3d aHat = reciprocal.col(0).normalized();
    // atan2 gives the angle from x to q', and the minus sign turns it back: a q' along +y gives 90
    // and theta = -90.
    const double theta = (std::atan2(aHat.cross(qp).z(), aHat.dot(qp))) * -180.0 / kPi;
    UB = RotZ(theta) * R1 * busingLevy(cell);
    if (geometry == QLatin1String("minimum tilt")) UB = RotY(90.0).inverse() * UB;
    return true;
}

bool startDirections(const Eigen::Matrix3d& UB, Eigen::Vector3d& alongZ, Eigen::Vector3d& alongX)
{
    if (!invertible(UB)) return false;
    const Eigen::Matrix3d inv = UB.inverse();
    const Eigen::Vector3d u = (inv * Eigen::Vector3d::UnitX()).normalized();
    const Eigen::Vector3d w = (inv * Eigen::Vector3d::UnitY()).normalized();
    alongX = u;
    // The cross product of two reciprocal index triples is the zone axis, a direct lattice
    // direction perpendicular to both. It therefore lies along z, and its indices refer to a, b,
    // c, unlike those of alongX.
    alongZ = u.cross(w).normalized();
    return alongX.allFinite() && alongZ.allFinite();
}

Eigen::Matrix3d goniometer(const Instrument& in, double omega, double chi, double phi)
{
    // The rightmost factor acts first: phi turns the crystal, then chi, then omega. With zero
    // offsets the product is the identity.
    return RotZ(-in.omegasense * omega) * RotY(-in.chisense * chi) * RotZ(-in.phisense * phi);
}

Eigen::Matrix3d withOffsets(const Eigen::Matrix3d& UB, const Instrument& in, double omega, double chi, double phi)
{
    // T is a signed permutation: its inverse is its transpose
    return in.trans.transpose() * goniometer(in, omega, chi, phi) * in.trans * UB;
}

bool verticalAxis(const Eigen::Matrix3d& UB, const Eigen::Matrix3d& trans, Eigen::Vector3d& v, QString* why)
{
    const Eigen::Matrix3d M = trans * UB;
    if (!invertible(M)) {
        fail(why, QStringLiteral("The orientation matrix is singular: it gives no vertical axis."));
        return false;
    }
    v = (M.inverse() * Eigen::Vector3d::UnitZ()).normalized();
    return true;
}

// Rounding first turns residues such as 3e-17 into 0 instead of showing them with an exponent.
QString cellText(double value) { return QString::number(std::round(value * 1e7) / 1e7, 'g', 6); }

std::vector<double> clipboardNumbers(const QString& text)
{
    std::vector<double> out;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok && std::isfinite(v)) out.push_back(v);
    }
    return out;
}

bool pasteAllowed(Paste kind, int count)
{
    switch (kind) {
    case Paste::Value:
        return count == 1;
    case Paste::Row:
    case Paste::Column:
        return count == 3;
    case Paste::Matrix:
    case Paste::Transposed:
        return count == 9;
    }
    return false;
}

std::vector<PastedCell> pasteCells(Paste kind, const std::vector<double>& v, int row, int column)
{
    std::vector<PastedCell> out;
    if (!pasteAllowed(kind, int(v.size()))) return out;
    // Only value, row and column pastes depend on the cell under the point; the two matrix pastes
    // fill the table regardless of it.
    const bool inTable = row >= 0 && row < 3 && column >= 0 && column < 3;
    switch (kind) {
    case Paste::Value:
        if (inTable) out.push_back({row, column, v[0]});
        break;
    case Paste::Row:
        if (inTable)
            for (int j = 0; j < 3; ++j)
                out.push_back({row, j, v[size_t(j)]});
        break;
    case Paste::Column:
        if (inTable)
            for (int i = 0; i < 3; ++i)
                out.push_back({i, column, v[size_t(i)]});
        break;
    case Paste::Matrix:
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out.push_back({i, j, v[size_t(3 * i + j)]});
        break;
    // The numbers are read column by column: v[1] goes to row 1, column 0.
    case Paste::Transposed:
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out.push_back({i, j, v[size_t(3 * j + i)]});
        break;
    }
    return out;
}

} // namespace ubcalc
