#pragma once

#include "globject.h"

#include <Eigen/Core>

// An atom or marker ball: one instance of the scene's unit sphere (group 0), or in legend mode a tessellated
// sphere in the legend mesh. Two colour columns give a pie split whose share is the first colour's alpha;
// a sphere always registers as opaque.
class GLSphere : public GLObject
{
public:
    // colours: 4 x 1 or 4 x 2 (red, green, blue, alpha per column); a matrix with fewer than three rows
    // or non-finite geometry writes nothing.
    GLSphere(const QString& name, GLScene* scene, const Eigen::Vector3d& position, double radius,
             const Eigen::MatrixXd& colours, bool legend, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override;
    void deleteObjectData() override {}
    void GLCode() override {}

    double radius;
    bool legend;
};

// A small solid cube: the mark of a site whose tensor gives no ellipsoid. Opaque mesh, or the transparent
// mesh (both sides) for alpha up to 0.999999.
class GLCube : public GLObject
{
public:
    GLCube(const QString& name, GLScene* scene, const Eigen::Vector3d& position, double size,
           const Eigen::Vector4d& colour, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool) override {}
    void deleteObjectData() override {}
    void GLCode() override {}
};

namespace spheremesh {
// (n + 1)^2 vertices ring by ring from +z, inward normals, and 2n(n - 1) triangles with index base `base`.
void tessellate(std::vector<float>& vertices, std::vector<uint32_t>& indices, uint32_t base,
                const Eigen::Vector3d& centre, double radius, int n, const SceneColor& colour);

// The triangles tessellate() writes for n steps: 2n(n - 1).
long long triangles(int n);
// The sphere triangles of one frame: what a software renderer (Mesa's llvmpipe) rasterises in well under a
// second, at the scene's object cap too.
constexpr long long frameTriangleBudget = 6000000;
// The steps to draw `count` spheres with, the largest `pixelRadius` pixels across its radius: at most
// `requested`, no finer than that radius shows (the polygon within a tenth of a pixel of the circle), and
// all spheres together within `budget` triangles; never below 3, the coarsest closed sphere.
int detailSteps(int requested, long long count, double pixelRadius, long long budget = frameTriangleBudget);
} // namespace spheremesh
