#pragma once

// Transmission of a crystal bounded by faces, by the core's nested Gauss-Legendre rules over the crystal in
// the fractional coordinates of its cell: the first axis over the whole crystal, the second over the section
// at each first coordinate, the third over the chord at each pair. Plain inputs: the faces (with their
// vertices, in the faces' frame), S (faces' frame -> sample frame) and M (columns a*, b*, c* in the sample
// frame, p = Mᵀ·x the fractional coordinates of a sample-frame point x).
//
// Calling order: prepareGrid() once per correction run, transmission() once per reflection.

#include "model/absorptioncorrection.h"
#include "model/instrument.h"
#include "model/plane.h"
#include "model/rawdata.h"

#include <Eigen/Dense>
#include <QString>

#include <functional>
#include <vector>

namespace datared {

struct FaceGrid
{
    std::vector<Eigen::Vector3d> points;  // sample frame, mm
    std::vector<Eigen::Vector3d> weights; // the three rule weights, each rule summing to 1
    std::vector<Eigen::Vector3d> ranges;  // the three interval lengths (fractional units)
    double volume = 0;                    // Σ L1 L2 L3 w1 w2 w3, in fractional units
    double extent = 1e-5;                 // largest absolute vertex coordinate in the sample frame
};

// The n-point Gauss-Legendre rule on [-1, 1]: abscissas ascending (column 0), weights summing to 1
// (column 1); n outside 1..16 gives an empty matrix.
Eigen::MatrixXd gaussLegendreRule(int n);

// False with the reason for grid numbers outside 1..16, fewer than four faces or a singular M or S.
bool prepareGrid(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Matrix3d& M, int n1, int n2,
                 int n3, FaceGrid& grid, QString* why);

struct FaceTransmission
{
    double A = 1;                 // transmission
    double pathIn = 0, pathOut = 0; // the incident and diffracted parts of the weighted mean path (mm)
    int faceIn = -1, faceOut = -1;  // faces crossed by the two beams through the origin
    Eigen::Vector3d entry = Eigen::Vector3d::Zero(), exit = Eigen::Vector3d::Zero(); // sample frame
};

// For the reversed incident beam uIn and the diffracted beam uOut (sample frame) and μ (1/mm). The mean
// path is the absorption-weighted one (International Tables C, 6.3.3.3), which holds at μ = 0 too.
FaceTransmission transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const FaceGrid& grid,
                              const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu);

// The transmissions of the records through the crystal of the phase's absorption record (its faces, frame
// and grid counts), for the instrument, orientation matrix UB, wavelength lambda (Å) and μ (1/mm), by the
// core's face-bounded integration. Each reflection takes its own indices (a satellite its own beams) and its
// measured angles where it has them. `step(i)` runs before record i and stops the run when it returns false.
struct FacedRun
{
    bool ok = false;        // every record has a transmission
    bool cancelled = false; // `step` stopped the run
    QString message;        // why not, naming the reflection where one is to blame
    std::vector<double> transmission;
    // The crystal as the run prepared it (planes and grid), for the geometry view; its instrument and
    // matrix pointers are cleared.
    AbsorptionCorrection crystal;
};
FacedRun facedTransmissions(AbsorptionCorrection crystal, Instrument instrument, const Eigen::Matrix3d& UB,
                            double lambda, double mu, const std::vector<Rawdata>& records,
                            const std::function<bool(int)>& step);

} // namespace datared
