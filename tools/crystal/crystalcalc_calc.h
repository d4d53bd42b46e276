#pragma once

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// What the crystal calculator computes, without widgets: distances and angles in a cell, cross products in
// five reference frames, 3x3 matrix products and inverses, and the recognition of the 34 point operations
// of the hexagonal and orthogonal axis systems.
//
// Frames: "direct" (fractional x along a, b, c), "reciprocal" (h along a*, b*, c*), "spin" (components along
// the unit vectors of a, b, c), "diffractometer" (the Cartesian frame D of UB h) and "Busing-Levy" (L = T D).
// The phase's own Cartesian frame P has a along x and b in the x-y plane. No factor 2 pi anywhere.
namespace crystalcalc {

enum class Frame { Direct, Reciprocal, Spin, Diffractometer, BusingLevy };

// The five frame names in the order the selectors list them.
const QStringList& frameNames();
// The frame a selector text names; false for any other text.
bool frameFromName(const QString& name, Frame* frame);

// The snapshot the calculations rest on: A has the Cartesian a, b, c as columns, B the reciprocal a*, b*, c*
// (B = A^-T), UB the orientation matrix (all zero when unset) and T the instrument's axis transformation.
struct Geometry
{
    Eigen::Matrix3d A = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d B = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d T = Eigen::Matrix3d::Identity();
    // Columns a/|a|, b/|b|, c/|c|.
    Eigen::Matrix3d N() const;
};
Geometry geometryOf(const std::array<Eigen::Vector3d, 3>& real, const std::array<Eigen::Vector3d, 3>& reciprocal,
                    const Eigen::Matrix3d& UB, const Eigen::Matrix3d& T);

// |A (p2 - p1)| in Angstrom.
double distance(const Geometry& g, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2);
// The angle (degrees) between two vectors given in their frames, taken in their common frame (L when either
// is "Busing-Levy", else D when either is "diffractometer", else P). Parallel vectors give 0 (never a
// non-number); a zero vector, or one that has no place in the common frame, gives a non-number.
double angleBetween(const Geometry& g, const Eigen::Vector3d& v1, Frame f1, const Eigen::Vector3d& v2, Frame f2);
// The angle (degrees) at p2 of the positions p1, p2, p3 (fractional), as above.
double vertexAngle(const Geometry& g, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2, const Eigen::Vector3d& p3);
// v1 x v2 taken in their common frame, written in frame `out` and divided by the length of that number
// triple (a zero product gives non-numbers).
Eigen::Vector3d crossProduct(const Geometry& g, const Eigen::Vector3d& v1, Frame f1, const Eigen::Vector3d& v2,
                             Frame f2, Frame out);
// A vector of a frame as a direction of the phase frame P, each frame on its own (the markers' arrows).
Eigen::Vector3d directionInPhaseFrame(const Geometry& g, const Eigen::Vector3d& v, Frame f);
// Where a fractional position sits in the structure view, whose origin is the centre of the plotted block
// (blockCentre: the fractional centre of the cell ranges along a, b, c).
Eigen::Vector3d scenePosition(const Geometry& g, const Eigen::Vector3d& fractional,
                              const Eigen::Vector3d& blockCentre);

// ---- matrices
struct PointOperator
{
    QString symbol;
    Eigen::Matrix3d matrix; // acts on fractional coordinates (column vectors)
};
// The 34 point operations in their menu order: rows 2-5, 13-22 and 25-28 on orthogonal axes, rows 6-12,
// 23-24 and 29-33 on hexagonal axes.
const std::vector<PointOperator>& pointOperators();
// The symbol of the last table entry X equals to relative precision 1e-6 (squared Frobenius norm of the
// difference at most 1e-12 times the smaller squared norm), "NaO" when none.
QString operatorSymbol(const Eigen::Matrix3d& X);

// The inverse by the adjugate; false (nothing written) for a singular or non-finite matrix.
bool inverse(const Eigen::Matrix3d& m, Eigen::Matrix3d* result);
// A matrix entry as the tables show it: six significant digits.
QString entryText(double value);
// Nine cell texts (row by row) as a matrix. A text that is no number counts as 0 and its 1-based (row,
// column) is appended to *bad.
Eigen::Matrix3d matrixFromTexts(const QStringList& texts, std::vector<std::pair<int, int>>* bad);

} // namespace crystalcalc
