#pragma once

// What the orientation-matrix window computes, without widgets: the lattice bases of a cell, UB from two
// lattice directions of known orientation, the goniometer offsets applied to UB, the vertical sample axis
// of a normal-beam instrument, and the numbers a paste puts into the 3x3 table.
//
// Frames: UB turns indices into the scattering vector in the Busing & Levy frame; the instrument's `trans`
// (T) maps that frame into the instrument frame, where the goniometer rotation acts, so a reflection h
// sits at R T UB h.

#include "model/instrument.h"

#include <Eigen/Dense>
#include <QString>

#include <vector>

namespace ubcalc {

typedef Eigen::Matrix<double, 6, 1> Cell;

// Columns a, b, c (Angstrom) and a*, b*, c* (1/Angstrom, no 2 pi) in the crystal Cartesian frame of the
// Busing & Levy B matrix (x along a*, y in the a*-b* plane, z along c); false for a cell without volume.
bool latticeBases(const Cell& cell, Eigen::Matrix3d& direct, Eigen::Matrix3d& reciprocal);

// The Busing & Levy matrix of the cell.
Eigen::Matrix3d busingLevy(const Cell& cell);

struct Direction
{
    Eigen::Vector3d indices;
    bool reciprocal = false; // H a* + K b* + L c* rather than H a + K b + L c
};

// UB that puts `alongZ` along z and `alongX` along x of the Busing & Levy frame; in the minimum-tilt
// geometry RotY(90)^-1 times that. False with the reason when a direction is zero, the two are not
// perpendicular (|cos| > 0.01) or the cell has no volume.
bool fromOrientation(const Cell& cell, const Direction& alongZ, const Direction& alongX, const QString& geometry,
                     Eigen::Matrix3d& UB, QString* why = nullptr);

// The directions the window starts with for a matrix: the reciprocal direction along x, UB^-1 (1, 0, 0),
// and the direct one along z, UB^-1 x × UB^-1 y; false for a singular matrix.
bool startDirections(const Eigen::Matrix3d& UB, Eigen::Vector3d& alongZ, Eigen::Vector3d& alongX);

// RotZ(-s_om om) RotY(-s_chi chi) RotZ(-s_phi phi) with the instrument's senses.
Eigen::Matrix3d goniometer(const Instrument& instrument, double omega, double chi, double phi);

// UB turned by goniometer offsets: the rotation acts in the instrument frame, so T^-1 R T UB.
Eigen::Matrix3d withOffsets(const Eigen::Matrix3d& UB, const Instrument& instrument, double omega, double chi,
                            double phi);

// The indices of the reciprocal direction along the instrument's z at all angles zero,
// (T UB)^-1 (0, 0, 1), normalised; false with the reason for a singular or unset UB or axes.
bool verticalAxis(const Eigen::Matrix3d& UB, const Eigen::Matrix3d& trans, Eigen::Vector3d& v, QString* why = nullptr);

// A table cell's text: the value rounded to 7 decimals, 6 significant digits.
QString cellText(double value);

// The numbers in clipboard text (parts between white space that are numbers, in order).
std::vector<double> clipboardNumbers(const QString& text);

enum class Paste { Value, Row, Column, Matrix, Transposed };
// Whether a paste of that kind takes `count` numbers: 1 for a value, 3 for a row or column, 9 for a matrix.
bool pasteAllowed(Paste kind, int count);
struct PastedCell
{
    int row, column;
    double value;
};
// The cells a paste writes at cell (row, column); nothing when the count does not fit or no cell is
// under the point (row or column < 0) for the value, row and column pastes.
std::vector<PastedCell> pasteCells(Paste kind, const std::vector<double>& values, int row, int column);

} // namespace ubcalc
