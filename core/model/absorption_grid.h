#pragma once

// Absorption of a crystal bounded by faces, by nested Gauss-Legendre rules over the crystal in the
// coordinates of its reciprocal axes: x = a*·L over the whole crystal, y = b*·L over the section of the
// crystal by the plane a*·L = x, z = c*·L along the chord at (x, y). The outer two rules are split where the
// sections and chords change shape (at the vertices' x and the sections' corners), their points shared out
// by length. The volume element of those coordinates is |a·(b×c)|·dx·dy·dz, so the point weights sum to the
// crystal's volume in mm³.
//
// Frames: the faces (outward normals, ordered vertices) are given in the faces' frame; S takes a vector of
// that frame into the frame of the grid points and beams (a rotation: the view matrix, or the identity);
// the columns of M are a*, b*, c* in the frame of the points.
//
// The transmission of a reflection is integrated exactly over the cells of the crystal where each beam
// leaves through one face; the grid's points stand in only for faces that leave the crystal open (or a cut
// into cells that does not fill it). A fixed rule would have to resolve the kinks of the paths where a beam's
// exit face changes and the steep fall of exp(-mu t) near the faces, which at mu times the size of the
// crystal of a few takes far more points than a grid of 10 a side.
//
// Calling order: prepareGrid() once per crystal and orientation, then transmission() for each reflection.

#include "plane.h"

#include <Eigen/Dense>
#include <QString>

#include <vector>

namespace absorption {

constexpr int kMinRulePoints = 1;
constexpr int kMaxRulePoints = 16;

// The Gauss-Legendre rule of order n on [-1, 1]: one row per node, column 0 the abscissa (ascending),
// column 1 the weight, the weights summing to 1. Orders outside 1..16 give an empty table (0 × 2).
Eigen::MatrixXd gaussLegendreTable(int n);

struct Grid
{
    std::vector<Eigen::Vector3d> points;  // frame of S, mm
    std::vector<Eigen::Vector3d> weights; // the three rule weights of the point
    std::vector<Eigen::Vector3d> scales;  // its three interval lengths Δx, Δy, Δz in grid coordinates
    double jacobian = 0.0;                // |a·(b×c)|: mm³ per unit of dx·dy·dz
    double volume = 0.0;                  // the sum of the point weights (mm³)
    double extent = 1e-5;                 // largest absolute vertex coordinate in the frame of S

    // jacobian · ΔxΔyΔz · w1w2w3 of point k.
    double weight(std::size_t k) const { return jacobian * scales[k].prod() * weights[k].prod(); }
};

// False with the reason, and `grid` left alone, for counts outside 1..16, fewer than four faces, a
// singular S or M, or a crystal the grid finds no volume in.
bool prepareGrid(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Matrix3d& M, int nx,
                 int ny, int nz, Grid& grid, QString* why);

struct Paths
{
    double transmission = 1.0; // volume average of exp(-mu (t_in + t_out))
    double meanPath = 0.0;     // -ln(transmission) / mu; for mu = 0 its limit, the mean of t_in + t_out (mm)
    double weightedPath = 0.0; // absorption-weighted mean of t_in + t_out (mm)
    double meanIn = 0.0;       // volume mean of t_in (mm)
    double meanOut = 0.0;      // volume mean of t_out (mm)
};

// For the reversed incident beam uIn (from a point back toward the source) and the diffracted beam uOut,
// both in the frame of S and of any length, and the linear absorption mu (1/mm). The grid must have been
// prepared for these faces (it is the fallback, above). False with the reason for an empty grid, a zero
// beam or a mu that is negative or not a number.
bool transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Grid& grid,
                  const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu, Paths& out, QString* why);

// The same over a grid held in separate lists (the phase's absorption record keeps its grid so).
struct GridLists
{
    const std::vector<Eigen::Vector3d>& points;
    const std::vector<Eigen::Vector3d>& weights;
    const std::vector<Eigen::Vector3d>& scales;
    double jacobian;
    double volume;
};
bool transmission(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const GridLists& grid,
                  const Eigen::Vector3d& uIn, const Eigen::Vector3d& uOut, double mu, Paths& out, QString* why);

// Distance from x along the unit direction u (frame of S) to the surface of the crystal, and the face-table
// position (`Plane::index` is not used: the position in `faces`) of the face it leaves through; -1 and no
// face when no face lies ahead.
double pathToSurface(const std::vector<Plane>& faces, const Eigen::Matrix3d& S, const Eigen::Vector3d& x,
                     const Eigen::Vector3d& u, int* face);

} // namespace absorption
