#pragma once

#include <Eigen/Core>
#include <QString>
#include <vector>

#include "symmetry_operator.h"

// Free helpers for cells, rotations, rounding and fractional coordinates. Angles are in degrees.

// Reciprocal cell (no factor 2 pi): a*, b*, c*, alpha*, beta*, gamma* (degrees), V, 1/V.
Eigen::Matrix<double, 8, 1> latstar(double a, double b, double c, double alpha, double beta, double gamma);
// Cell volume; angles that form no cell give a non-finite value.
double calcCellVolume(double a, double b, double c, double alpha, double beta, double gamma);

// Right-handed rotations about x, y, z.
Eigen::Matrix3d RotX(double angle);
Eigen::Matrix3d RotY(double angle);
Eigen::Matrix3d RotZ(double angle);
// Right-handed rotation about an arbitrary (non-zero) axis; the axis length does not matter.
Eigen::Matrix3d Random(Eigen::Vector3d axis, double angle);

// +1, -1 or 0 (also for -0 and NaN).
int sign(double x);
// Nearest integer, halves away from zero.
int makeInt(double x);

// Reduces each component into [0, 1), snapping values within 1e-6 of 0 and +-1 first.
void bringToCell(Eigen::Vector3d& x);
// As bringToCell on x, and subtracts from y the lattice shift removed from each component of x.
void bringToCell2(Eigen::Vector3d& x, Eigen::Vector3d& y);

// Turns the five-decimal forms of thirds, sixths, sevenths and ninths back into exact fractions.
double makeExactFraction(double x);
// True when every component lies within tol of an integer.
bool QisInteger(const Eigen::Vector3d& v, double tol);
// True when the text holds at least one item and every blank-separated item is a number.
bool hasOnlyNumerals(QString text);
// True when the reflection is absent for the lattice centring letter ("A", "B", "C", "I", "F", "R").
bool isForbiddenDueCentering(int h, int k, int l, QString letter);

// True when the operation x -> R x + t extinguishes reflection h: it maps h onto itself (R^T h = h) while its
// phase exp(2 pi i h.t) differs from 1. A reflection is systematically absent when some operation of the
// group (a pure centring translation included) does this; a vanishing structure-factor sum at one point
// can be an accidental zero and decides nothing.
bool extinguishesReflection(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int h, int k, int l);

// Uniform random numbers from the C library generator; both ends reachable.
double getRandomDouble(double a, double b);
int getRandomInt(int a, int b);

// Largest list createLittleGroup builds before it gives up on a set that does not close.
constexpr int maxLittleGroupSize = 1536;

// Completes a list of operations to a group: products of listed operations (the one at position 0 is never
// a factor) that are not yet present, modulo lattice translations, are appended in the order found.
// When the products do not close within maxLittleGroupSize operations the list is returned unchanged and
// *closed (when given) is set to false; otherwise *closed is set to true.
std::vector<Symmetry_operator> createLittleGroup(std::vector<Symmetry_operator> ops, bool* closed = nullptr);

// (n+1)x(m+1) augmented matrix: identity, with M in the upper-left block and v in the last column.
Eigen::MatrixXd makeAugmented(const Eigen::MatrixXd& M, const Eigen::VectorXd& v);

// Zero vector followed by the centring translations of the lattice letter, expressed with the basis B.
std::vector<Eigen::Vector3d> getCenteringTranslations(QString letter, const Eigen::Matrix3d& B);

// The lattice letter of a group given by its operations, read from its pure translations (identity
// rotation, no time reversal, not a whole cell): A, B or C for that one face alone, I for the body centre,
// F for all three faces, R for the obverse hexagonal pair, else P. Every road that knows a group only by
// its operations reads the letter here, so that the phase is centred the same whichever way it came.
QString centringOfOperations(const std::vector<const Symmetry_operator*>& operations);

// Remove one column or row; an index at or past the last one removes the last one.
void removeColumn(Eigen::MatrixXd& matrix, unsigned int colToRemove);
void removeRow(Eigen::MatrixXd& matrix, unsigned int rowToRemove);
