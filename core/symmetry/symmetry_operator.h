#pragma once

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <complex>
#include <map>

// One symmetry operation of a crystal: x' = rotation * x + translation on fractional coordinates, with a
// time-reversal sign and, for (3+1)-dimensional superspace groups, the 4x4 rotation and 4-translation.
//
// Every constructor computes all text forms once; they are never recomputed, so changing a numeric member
// afterwards leaves the texts describing the values at construction.
//
// An operation whose rotation has a row that cannot be written as a coordinate text (for instance one read
// from a row text that is not a recognised form, which leaves a zero row) is marked by triplet "nAo" and
// empty symbol texts; callers that read outside input test triplet == "nAo".
class Symmetry_operator
{
public:
    // The identity.
    Symmetry_operator();
    // Ordinary operation from rotation, translation and time reversal (+1 keeps time, -1 reverses it).
    Symmetry_operator(const Eigen::Matrix3d& rotation, const Eigen::Vector3d& translation, int timeReversal);
    // Superspace operation from time reversal, 4x4 rotation and 4-translation.
    Symmetry_operator(int timeReversal, const Eigen::Matrix4d& rotation4,
                      const Eigen::Vector4d& translation4);
    // Ordinary operation (time reversal +1) from three row texts such as "x", "-y+1/2", "x-y" written in the
    // three letters given ("xyz" for positions, "uvw" for moment components). Only the first three texts are
    // read; a row text that is not one of the recognised forms (or a missing one) leaves a zero row.
    Symmetry_operator(QStringList rows, QString letters);

    Symmetry_operator(const Symmetry_operator&) = default;
    Symmetry_operator(Symmetry_operator&&) = default;
    Symmetry_operator& operator=(const Symmetry_operator&) = default;
    Symmetry_operator& operator=(Symmetry_operator&&) = default;
    ~Symmetry_operator() = default;

    // --- texts ------------------------------------------------------------------------------------------
    // A coordinate or translation as a signed fraction ("1/2", "-3/4", "+1/3"), otherwise as a number with
    // six significant digits. Reads only the fraction table.
    static QString writeFraction(double value, bool plus);
    // Row texts of rotation and translation in the letters "xyz" or "uvw" (no translation with "uvw").
    QStringList makeStringList(QString letters) const;
    // Replaces a geometric symbol such as "41+x" by its LaTeX form ("4^+_{1,x}"); unknown texts stay as
    // they are.
    static void getLatexOperator(QString& s);

    // Pattern class of the rotation: "1", "2a", "2b", "2c", "3a", "3b", "4" (hexagonal type) or "NaO".
    QString getMatrixType() const;
    // Geometric type: "1", "-1", "2", "3", "4", "6", "m", "-3", "-4", "-6" or "NaO".
    QString getOperatorType() const;
    // Sense of rotation ("+" or "-") seen along p1 - p0, p2 being a third point.
    QString getSense(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2) const;

    // Text computation run by the constructors, in this order.
    void operatorToString();
    void tripleToSymbol();
    void makeQStrings();

    // --- algebra ----------------------------------------------------------------------------------------
    // Same rotation (relative 1e-6) and translation within 1e-6 of the argument's translation brought into
    // the cell; time reversal and superspace parts are not compared.
    bool operator==(const Symmetry_operator& other) const;
    // rotation * m.
    Eigen::Matrix3d operator*(const Eigen::Matrix3d& m) const;
    // Image of a fractional position, not brought into the cell.
    Eigen::Vector3d operator*(const Eigen::Vector3d& x) const;
    // Image of a complex moment (axial vector; superspace phase and conjugation applied).
    Eigen::Vector3cd operator*(const Eigen::Vector3cd& m) const;
    // The argument expressed in the setting described by this operation: this^-1 * w * this on augmented
    // matrices, translation brought into the cell.
    Symmetry_operator operator*(const Symmetry_operator& w) const;
    // Inverse of the three-dimensional part (translation not reduced), same time reversal.
    Symmetry_operator inverse() const;

    // --- members ----------------------------------------------------------------------------------------
    bool superspace;
    Eigen::Matrix3d rotation;
    Eigen::Vector3d translation;
    Eigen::Vector3d axis;
    Eigen::Vector3d locationPoint;
    Eigen::Vector3d intrinsicTranslation;
    Eigen::Matrix4d rotation4;
    Eigen::Vector4d translation4;
    QString symbol;
    QString symbolHtml;
    QString shortSymbol;
    QString triplet;
    QString location;
    QString locationPointText;
    QString intrinsicTranslationText;
    QString magneticTriplet;
    QString magneticShortSymbol;
    QString superspaceTriplet;
    int timeReversal;

    // Fraction texts keyed by their value snapped to nine decimals; built before main() runs.
    static const std::map<double, QString> _fractions;

private:
    void init(bool isSuperspace, const Eigen::Matrix4d& rot4, const Eigen::Vector4d& trans4, int timeRev);
};
