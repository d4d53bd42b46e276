#pragma once

// Writers of the render records shared by the scene objects (not part of the library's interface).

#include "globject.h"
#include "glscene.h"

#include <Eigen/Core>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace scenewriter {

// Instance type codes read by the instanced shader.
enum InstanceType { SphereOne = 0, SpherePie = 1, CylinderBlend = 2, CylinderSplit = 3, DiskType = 4,
                    ConeType = 5, TorusType = 6, EnvelopeType = 7 };

inline void putVertex(std::vector<float>& v, const Eigen::Vector3d& p, const Eigen::Vector3d& n,
                      const SceneColor& c, float selected = 0.f)
{
    v.insert(v.end(), {float(p.x()), float(p.y()), float(p.z()), float(n.x()), float(n.y()), float(n.z()), c[0],
                       c[1], c[2], c[3], selected});
}

inline void putTriangle(std::vector<uint32_t>& idx, uint32_t a, uint32_t b, uint32_t c)
{
    idx.insert(idx.end(), {a, b, c});
}

// Room for `extra` more values, growing geometrically: reserving the exact size object after object
// would copy the whole array every time.
template <class T>
void reserveMore(std::vector<T>& v, size_t extra)
{
    if (v.capacity() - v.size() < extra) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

// Appends one 42-float record: IM1 and IM2 row by row, both colours, the type, selected 0. Returns the
// record's float offset.
int putInstance(GLScene& scene, int group, const Eigen::Matrix4d& im1, const Eigen::Matrix4d& im2,
                const SceneColor& color1, const SceneColor& color2, float type);

// The 4x4 affine map x -> centre + linear x, and the matrix for the normals: the inverse transpose of the
// linear part (normalised in the shader).
Eigen::Matrix4d affine(const Eigen::Vector3d& centre, const Eigen::Matrix3d& linear);
Eigen::Matrix4d normalMatrix(const Eigen::Matrix3d& linear);

// Every entry finite.
bool finite(const Eigen::Vector3d& v);
bool finite(const Eigen::Matrix3d& m);

// Coordinates and sizes the single-precision arrays can hold with room for the object's own extent:
// finite and at most 1e15 in size (beyond, a drawn value would overflow to infinity).
constexpr double maxCoordinate = 1e15;
inline bool drawable(double v) { return v >= -maxCoordinate && v <= maxCoordinate; }
inline bool drawable(const Eigen::Vector3d& v) { return drawable(v.x()) && drawable(v.y()) && drawable(v.z()); }
inline bool drawable(const Eigen::Matrix3d& m)
{
    for (int i = 0; i < 9; ++i)
        if (!drawable(m(i))) return false;
    return true;
}

// Marks the records of an object selected or not: float 10 of each vertex record of a mesh slice.
void markVertices(std::vector<float>& vertices, int vertexStart, int vertexLength, bool selected);
// Float 41 of an instance record, when the offset lies inside the array.
void markInstance(std::vector<float>& instances, int instanceIndex, bool selected);

} // namespace scenewriter
