#pragma once

#include "spincorr_monitor.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <array>
#include <vector>

class MagMode;

// A configuration of classical spins in a periodic supercell of nx x ny x nz cells, built from the
// magnetic structure of a phase or read from a spin file. Everything the pair sums need is here; no
// widgets. Spins are kept twice: as given (components along the unit vectors of the cell axes, the way
// the views draw them) and as Cartesian vectors in the frame of `axes`, which every sum uses.
namespace spincorr {

struct Site
{
    Eigen::Vector3d spin = Eigen::Vector3d::Zero();          // along a/|a|, b/|b|, c/|c|
    Eigen::Vector3d position = Eigen::Vector3d::Zero();      // fractional in the supercell: (i + x, j + y, k + z)
    Eigen::Vector3d sitePosition = Eigen::Vector3d::Zero();  // fractional in its cell
    Eigen::Vector3d cartesian = Eigen::Vector3d::Zero();     // Angstrom
    Eigen::Vector3d cartesianSpin = Eigen::Vector3d::Zero(); // the spin in the Cartesian frame
    Eigen::Vector3cd moment = Eigen::Vector3cd::Zero();      // Cartesian complex moment of the image (phases only)
    Eigen::Vector3i cellIndex = Eigen::Vector3i::Zero();
    int site = 0;      // 1-based site number
    int phaseSite = 0; // 0-based phase site it stands for (0 without a match)
};

struct Configuration
{
    std::array<double, 6> cell{{1, 1, 1, 90, 90, 90}}; // a, b, c (Angstrom), alpha, beta, gamma (degrees)
    Eigen::Matrix3d axes = Eigen::Matrix3d::Identity(); // Cartesian cell vectors as columns
    int nx = 0, ny = 0, nz = 0;
    double scale = 1.0;
    std::array<double, 7> formFactorJ0{{0, 0, 0, 0, 0, 0, 1}}; // A a B b C c D of <j0>
    std::vector<Eigen::Vector3d> sitePositions;
    QMap<int, int> phaseSiteOf; // 1-based file site -> 0-based phase site
    std::vector<Site> spins;
    // Phase mode: the moment of an image shifted by t cells is Re(moment e^{2 pi i k.t}).
    bool fromPhase = false;
    Eigen::Vector3d k = Eigen::Vector3d::Zero();

    // The supercell's edge lengths (nx a, ny b, nz c).
    Eigen::Vector3d boxLengths() const;
    // The longest distance the minimum image gives without ambiguity: half the smallest width of the
    // supercell between opposite faces (half the smallest edge for rectangular cells).
    double maxCutoff() const;
    // Unit vectors of the cell axes as columns: cell-axis components to Cartesian.
    Eigen::Matrix3d axisFrame() const;
};

// The Cartesian cell vectors (a along x, b in the x-y plane) of a real cell; false when it closes no cell.
bool cellAxes(const std::array<double, 6>& cell, Eigen::Matrix3d& axes);

// The magnetic atoms of one domain of a phase, as the supercell needs them.
struct MagneticAtom
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Vector3cd moment = Eigen::Vector3cd::Zero(); // along the unit vectors of the cell axes
    int phaseSite = 0;
};
struct PhaseStructure
{
    std::array<double, 6> cell{{1, 1, 1, 90, 90, 90}};
    Eigen::Vector3d k = Eigen::Vector3d::Zero();
    std::array<double, 7> formFactorJ0{{0, 0, 0, 0, 0, 0, 1}};
    std::vector<MagneticAtom> atoms;
};

// The magnetic atoms of `domain` (0-based) of `phase`; false with the reason when the domain or its arm
// of the propagation-vector star does not exist, or the cell is not real.
bool phaseStructure(const MagMode& phase, int domain, PhaseStructure& out, QString* why);

// The cells along each axis that hold pairs up to `rmax`: ceil(2 rmax / length), at least 1.
Eigen::Vector3i supercellSize(const std::array<double, 6>& cell, double rmax);

// Every atom in every cell i < nx, j < ny, k < nz of the supercell that holds pairs up to `rmax`, with unit
// spins along the real part of its image's moment (a zero moment stays zero). A cancel keeps the
// spins made so far.
Configuration buildSupercell(const PhaseStructure& structure, double rmax, SpinCorrMonitor* monitor = nullptr);

} // namespace spincorr
