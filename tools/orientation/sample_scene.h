#pragma once

// What the orientation window's sample view draws, without widgets: the crystal's faces brought into the
// crystal Cartesian frame, the scene of one drawing (laboratory axes, lattice axes, edges, faces, beams and
// the scattering vector) as plain records, and the drawings that show the crystal turning to a
// reflection's setting angles. The window turns the records into scene objects.
//
// Frames: the crystal Cartesian frame is that of the Busing & Levy B matrix; G = R T U (U = UB B^-1, T the
// instrument's axis transformation, R a goniometer rotation) takes it into the laboratory frame, where the
// incident beam runs along +y.

#include "model/instrument.h"
#include "model/plane.h"

#include <Eigen/Dense>
#include <QString>

#include <vector>

namespace samplescene {

struct Face
{
    std::vector<Eigen::Vector3d> vertices; // outline, crystal Cartesian frame
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
};

struct Crystal
{
    std::vector<Face> faces;
    double size = 0.0; // largest face distance; 0 without faces
};

// The largest absolute face distance of the planes (0 for none).
double crystalSize(const std::vector<Plane>& planes);

// The absorption record's faces (vertices in its view frame `view`, computed with the axis transformation
// `trans` and the orientation matrix `UB`) in the crystal Cartesian frame: v -> (T U)^-1 V v, U = UB B^-1,
// with each face's centre the mean of its vertices. False with the reason (and no faces, the size still
// set) when T UB, B or V cannot be inverted.
bool crystalFromPlanes(const std::vector<Plane>& planes, const Eigen::Matrix3d& view, const Eigen::Matrix3d& trans,
                       const Eigen::Matrix3d& UB, const Eigen::Matrix3d& B, Crystal& out, QString* why = nullptr);

// Which parts a drawing shows (the window's check boxes).
struct Show
{
    bool frame = true, direct = true, reciprocal = false, edges = true, faces = true;
};

// The scattering-vector direction Q in the instrument frame at all angles zero, and two beam cylinders
// (centre c, axis k); a vector not longer than 1e-6 leaves its object out.
struct Beams
{
    Eigen::Vector3d Q = Eigen::Vector3d::Zero();
    Eigen::Vector3d c1 = Eigen::Vector3d::Zero(), k1 = Eigen::Vector3d::Zero();
    Eigen::Vector3d c2 = Eigen::Vector3d::Zero(), k2 = Eigen::Vector3d::Zero();
};

// An arrow from the origin to `vector`.
struct Arrow
{
    QString name;
    Eigen::Vector3d vector;
    double radius, head1, head2;
    Eigen::Vector4d colour;
};

struct Rod
{
    Eigen::Vector3d centre, axis;
    double radius;
    Eigen::Vector4d colour;
    int resolution;
};

struct Polygon
{
    Eigen::Vector3d position;              // the face's centre
    std::vector<Eigen::Vector3d> corners; // relative to the position
    Eigen::Vector4d colour;
};

struct Drawing
{
    double cellEdge = 0.0; // the view's cubic box edge, 2.5 crystal sizes
    std::vector<Arrow> arrows;
    std::vector<Rod> rods;
    std::vector<Polygon> polygons;
};

// The size the drawings use: the crystal's, or 1 before there is a crystal, so the axes still show.
double drawingSize(const Crystal& crystal);

// One drawing: the crystal, its lattice axes (columns of `direct` and `reciprocal`) turned by G = R T U,
// the laboratory axes and beams fixed, Q turned by R only.
Drawing draw(const Crystal& crystal, const Eigen::Matrix3d& direct, const Eigen::Matrix3d& reciprocal,
             const Eigen::Matrix3d& G, const Eigen::Matrix3d& R, const Show& show, const Beams& beams);

struct Frame
{
    Eigen::Matrix3d R;
    Beams beams;
};

// The drawings that show a reflection: with `animate` the crystal turning in one-degree steps (normal
// beam: omega; otherwise phi, then chi, then omega), the crystal at the setting, then the incident and the
// scattered beam growing in eleven drawings each; without it the crystal at the setting and then the same
// with both beams. `angles` are the setting angles (the second to fourth omega, chi, phi), `kf` the unit
// scattered beam in the laboratory frame, `size` the drawing size. False with the reason, and no frames,
// for angles or a beam that are not finite or a beam that is no unit vector apart from the incident one.
bool reflectionFrames(const Instrument& instrument, const Eigen::Vector4d& angles, const Eigen::Vector3d& kf,
                      double size, bool animate, std::vector<Frame>& frames, QString* why = nullptr);

} // namespace samplescene
