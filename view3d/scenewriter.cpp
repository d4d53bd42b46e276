/*
 * Appends instance records to a scene's flat float arrays and later flips the selection flags in
 * them. affine() and normalMatrix() build 4x4 matrices of the kind putInstance() stores, and the
 * offset it returns is what markInstance() takes to find the record again. markVertices() does the
 * same for plain mesh vertices.
 */
#include "scenewriter.h"

#include <Eigen/LU>

namespace scenewriter {

int putInstance(GLScene& scene, int group, const Eigen::Matrix4d& im1, const Eigen::Matrix4d& im2,
                const SceneColor& color1, const SceneColor& color2, float type)
{
    std::vector<float>& a = scene.instances[size_t(group)];
    const int offset = int(a.size());
    // Written row by row through (r, c): Eigen stores columns first by default, so a raw copy
    // would transpose the matrices.
    for (const Eigen::Matrix4d* m : {&im1, &im2})
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                a.push_back(float((*m)(r, c)));
    a.insert(a.end(), color1.begin(), color1.end());
    a.insert(a.end(), color2.begin(), color2.end());
    a.push_back(type);
    // The selection flag, initially off; markInstance() rewrites it at offset 41, so it must stay
    // last of the 42 floats.
    a.push_back(0.f);
    ++scene.instanceCount[size_t(group)];
    return offset;
}

Eigen::Matrix4d affine(const Eigen::Vector3d& centre, const Eigen::Matrix3d& linear)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = linear;
    m.topRightCorner<3, 1>() = centre;
    return m;
}

Eigen::Matrix4d normalMatrix(const Eigen::Matrix3d& linear)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // Only the direction of a normal counts: scaled to a largest entry of 1, so that a thin object's huge
    // inverse stays within single precision.
    const Eigen::Matrix3d n = linear.inverse().transpose();
    // For diag(1, 1, 0.001) the inverse is diag(1, 1, 1000), stored as diag(0.001, 0.001, 1).
    const double largest = n.cwiseAbs().maxCoeff();
    m.topLeftCorner<3, 3>() = largest > 0 ? Eigen::Matrix3d(n / largest) : n;
    return m;
}

bool finite(const Eigen::Vector3d& v) { return v.allFinite(); }
bool finite(const Eigen::Matrix3d& m) { return m.allFinite(); }

void markVertices(std::vector<float>& vertices, int vertexStart, int vertexLength, bool selected)
{
    if (vertexStart < 0 || vertexLength <= 0) return;
    const size_t end = size_t(vertexStart) + size_t(vertexLength);
    if (end > vertices.size()) return;
    // Start and length count floats, 11 per vertex with the flag last: start 22, length 22 writes
    // 32 and 43.
    for (size_t i = size_t(vertexStart) + 10; i < end; i += 11)
        vertices[i] = selected ? 1.f : 0.f;
}

void markInstance(std::vector<float>& instances, int instanceIndex, bool selected)
{
    // The index is a float offset, not a record number.
    if (instanceIndex < 0 || size_t(instanceIndex) + 42 > instances.size()) return;
    instances[size_t(instanceIndex) + 41] = selected ? 1.f : 0.f;
}

} // namespace scenewriter
