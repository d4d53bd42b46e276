#pragma once

// What the data-reduction window computes, without widgets: the 2θ of a reflection, the linear absorption
// coefficient of a phase, the grouping of equivalent measurements under a space group, their merge with
// R_int and the counts, the index transformation, and the matching of a second data set for subtraction.
//
// Calling order of a reduction: propagationCodes() once per record when the records arrive; then, on every
// change of the group or the options, group() and orderByTwoTheta(); then merge() (also after a change of
// the aim or the wavelength alone), whose rows the window shows and whose merged records it hands back.

#include "fit/datasets/rawdata.h"

#include <Eigen/Dense>
#include <QString>

#include <array>
#include <complex>
#include <functional>
#include <vector>

class MagMode;
class SpaceGroupSymbols;

namespace datared {

using Cell = std::array<double, 6>; // a, b, c (Angstrom), alpha, beta, gamma (degrees)

// The space group a phase's measurements start to be grouped by: a magnetic group is no space group, so
// for a phase described by a magnetic (or superspace) group its family group in the phase's own setting
// (the BNS symbol without primes, the gray "1'" and the anti-centring subscript: Pn'ma' and P_anma give
// Pnma), else the parent group its file named; otherwise, or when the tables understand neither, the
// phase's own symbol.
QString startingGroup(const MagMode& phase);

// 2θ in degrees of (h, k, l) in the cell at wavelength lambda, rounded to 0.01° (halves away from zero);
// 0 for (0 0 0), NaN when lambda > 2d.
double twoTheta(const Cell& cell, double lambda, const Eigen::Vector3d& hkl);

// The Bragg angle θ in degrees of (h, k, l), unrounded; NaN when lambda > 2d.
double braggAngle(const Cell& cell, double lambda, const Eigen::Vector3d& hkl);

// Linear absorption coefficient (1/mm) of one phase at lambda: the cross-section sum MagMode::calcMu
// forms over its cell atoms (barn), divided by its cell volume (Angstrom^3) and by 10.
double linearMu(const MagMode& phase, double lambda);

// The arm index, the sign code and the propagation-vector code of a measured reflection in the phase's
// star (centring checked). A phase without a star gives the main-reflection codes of integral indices.
struct KCodes
{
    int kIndex = -1, pmk = -1, kCode = -1;
    Eigen::Vector3d main = Eigen::Vector3d::Zero(); // the integral main reflection H, or as measured
};
KCodes propagationCodes(const MagMode& phase, const Eigen::Vector3d& hkl);

// The rotation part is -1 (within the relative 1e-12 of the squared norms).
bool isInversion(const Eigen::Matrix3d& rotation);
bool hasInversion(const std::vector<Eigen::Matrix3d>& rotations);

// Groups of equivalent measurements: each group lists positions in the record list, its first member
// represents it. A record joins the first group whose first member has its kIndex and which holds its
// Friedel mate (mergeFriedels) or an image H0·Rot⁻¹ (or, with Friedel pairs, −H0·Rot⁻¹) of the group's
// first member H0 (mergeRepeated); otherwise it starts a group. Indices are equal when each component
// agrees within 1e-5, whatever their digits; a record is compared with those images, never with other
// members, so near indices do not chain. Linear in records × operations.
using Group = std::vector<int>;
std::vector<Group> group(const std::vector<Rawdata>& records, const std::vector<Eigen::Matrix3d>& rotations,
                         bool mergeFriedels, bool mergeRepeated);

// Stable order by the 2θ of each group's first member; groups without a real 2θ go last.
void orderByTwoTheta(std::vector<Group>& groups, const std::vector<Rawdata>& records, const Cell& cell,
                     double lambda);

// The structure factors derived from one measured flipping ratio (Fn, Fm signed by their real parts).
struct StructureFactors
{
    double Fn = 0, Fm = 0, dFm = 0, gamma = 0, dgamma = 0;
};
using StructureFactorSource = std::function<StructureFactors(const Rawdata&)>;

struct MergeInput
{
    bool intensities = true;       // kind "INT"; otherwise flipping ratios
    bool includeForbidden = false;
    double aim = 10;               // aimed precision in %, at least 1
    double lambda = 0;
    Cell cell{};
    const MagMode* phase = nullptr;              // current phase: star and vertical-axis angles
    const SpaceGroupSymbols* symmetry = nullptr; // the typed group: absences
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    StructureFactorSource structureFactors; // flipping ratios of a centrosymmetric phase; empty otherwise
};

// One table row: a member of a group.
struct MemberRow
{
    int record = -1; // position in the record list
    double sinAlpha = 0;
    StructureFactors sf;
};

// One shown group with its merged values.
struct MergedGroup
{
    int first = -1; // record of the first member
    bool forbidden = false;
    double value = 0, sigma = 0, sigmaInt = 0, sigmaExt = 0;
    double precision = 0; // 100 σ / |x̄ − 1|, flipping ratios
    double minutes = 0;   // total counting time
    double aimMinutes = 0; // further counting time for the aim, not below 0 (unrounded)
    double twoTheta = 0;
    std::vector<MemberRow> members;
    Rawdata merged; // what Accept hands back and Export writes
};

struct MergeResult
{
    std::vector<MergedGroup> groups; // shown groups, in the given order
    int unique = 0, inequivalent = 0, forbidden = 0;
    QString forbiddenText; // "(h k l)\n" per member of a forbidden group
    double Rint = 0;       // %
    bool hasSatellites = false, starMismatch = false;
    // The table's row of each shown member, in order, and the record it shows.
    std::vector<int> rowRecord;
};

MergeResult merge(const std::vector<Group>& groups, const std::vector<Rawdata>& records, const MergeInput& in);

// The merged records of a result, in table order.
std::vector<Rawdata> mergedRecords(const MergeResult& result);

// A stable sort of the groups by a merged column of the table (0..10 for flipping ratios, 0..5 for
// intensities; the keys of the columns as merge() computes them, unrounded), ascending or descending.
// Columns 0..2 sort by h, k or l first and by the other two indices within 1e-4.
std::vector<Group> sortGroups(const std::vector<Group>& groups, const std::vector<Rawdata>& records,
                              const MergeInput& in, int column, bool ascending);

// Index transformation: record i gets T·initial[i]; only h, k, l change. Records beyond the shorter of
// the two lists are left as they are.
void transform(std::vector<Rawdata>& records, const std::vector<Eigen::Vector3d>& initial,
               const Eigen::Matrix3d& T);

// Subtraction of a second data set: each working record takes the first not yet taken file reflection of
// exactly its indices: I − I_file, √(σ² + σ_file²). Returns the positions of the records left without a
// partner, in increasing order.
std::vector<int> subtract(std::vector<Rawdata>& records, const std::vector<Rawdata>& file);

// Removes the records at the given increasing positions, and the same entries of `initial`.
void removeRecords(std::vector<Rawdata>& records, std::vector<Eigen::Vector3d>& initial,
                   const std::vector<int>& positions);

// The comparison of the intensities before and after an absorption correction, record by record: 2θ, the
// uncorrected and corrected values with their errors, and the uncorrected ones scaled to the corrected
// maximum (left empty when the uncorrected maximum is not positive, which no scale can match).
struct Comparison
{
    std::vector<double> x, uncorrected, dUncorrected, corrected, dCorrected, normalised, dNormalised;
    double maxX = 0, maxCorrected = 0;
};
Comparison compareCorrection(const std::vector<Rawdata>& uncorrected, const std::vector<Rawdata>& corrected);

} // namespace datared
