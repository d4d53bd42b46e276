#pragma once

// Checks of the render arrays shared by the scene tests.

#include "view3d/glscene.h"

#include <Eigen/Core>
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

} // namespace scenechecks
