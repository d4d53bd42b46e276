#pragma once

// Checks of the render arrays shared by the scene tests.

#include "view3d/glscene.h"

#include <Eigen/Core>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

namespace scenechecks {

// Every float of every array finite; empty when so, else where the first fault is.
std::string nonFinite(const GLScene& scene);
// Every mesh index below its vertex count, every prototype index below its prototype's vertices, counts
// matching the arrays; empty when so.
std::string badIndex(const GLScene& scene);

// The vertex records of a float array.
struct Vertex {
    Eigen::Vector3d position, normal;
    Eigen::Vector4d colour;
    float selected;
};
std::vector<Vertex> vertices(const std::vector<float>& array, size_t from = 0, size_t to = size_t(-1));

// Row-major 4x4 matrix at float `offset` of an instance array (0: IM1, 16: IM2 of the record).
Eigen::Matrix4d matrixAt(const std::vector<float>& instances, size_t offset);

// A large block for zoomed views: 40 x 40 x 100 atoms of radius 0.22 every 0.5, centred on the origin, seen
// turned by the scene's rotation (set it first); the atom nearest the viewer blue, the others red.
struct ZoomedBlock {
    std::vector<Eigen::Vector3d> view; // the centres turned into the view, whose viewer looks along -z
    size_t front = 0;
    double radius = 0.22;
};
ZoomedBlock addZoomedBlock(GLScene& scene);
// An n x n picture of the view box of half-width `half` centred on the front atom: blue where a ray
// through the pixel's centre meets the front atom before any other, black elsewhere.
QImage frontAtomPixels(const ZoomedBlock& block, double half, int n);
// More blue than red: the front atom's pixels in a picture of the block.
bool bluish(const QImage& image, int x, int y);

// Pixels `on` in one picture and not in the other that have no such neighbour in the other: zero when
// every region differs by at most a pixel along its rim.
int farApart(const QImage& a, const QImage& b, const std::function<bool(const QImage&, int, int)>& on);
// Pixels `on` in one picture and not in the other.
int differing(const QImage& a, const QImage& b, const std::function<bool(const QImage&, int, int)>& on);

} // namespace scenechecks
