/*
 * Builds spheres and cubes as triangle data in the scene's arrays. An ordinary GLSphere adds one
 * instance record, and the first one also fills the shared unit-sphere prototype; a legend sphere
 * writes its own full mesh instead. GLCube appends six quads to the opaque or transparent mesh and
 * records its slice for depth sorting. The constructors do not register the object; that is left
 * to the caller.
 */
#include "glsphere.h"

#include "glscene.h"
#include "scenewriter.h"

#include <algorithm>
#include <cmath>

namespace spheremesh {

// Walks a latitude and longitude grid from the +z pole down to -z. The last column repeats the
// first at the seam and each pole is a whole row of coinciding vertices, which gives (n + 1)
// squared vertices: 16 for n = 3. The caller must check the room and advance the group's vertex
// count by that number.
void tessellate(std::vector<float>& vertices, std::vector<uint32_t>& indices, uint32_t base,
                const Eigen::Vector3d& centre, double radius, int n, const SceneColor& colour)
{
    const SceneColor c{{colour[0], colour[1], colour[2], 1.f}};
    const float pi = 3.14159265358979f;
    const float dTheta = pi / float(n), dPhi = 2.f * pi / float(n);
    scenewriter::reserveMore(vertices, size_t(n + 1) * size_t(n + 1) * 11);
    for (int i = 0; i <= n; ++i) {
        const float theta = pi / 2.f - float(i) * dTheta;
        for (int j = 0; j <= n; ++j) {
            const float phi = float(j) * dPhi;
            const Eigen::Vector3d o(float(radius * std::cos(theta) * std::cos(phi)),
                                    float(radius * std::cos(theta) * std::sin(phi)), float(radius * std::sin(theta)));
            const double len = o.norm();
            // A zero radius has no direction: the normal of the unit sphere serves.
            const Eigen::Vector3d unit(std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi),
                                       std::sin(theta));
            scenewriter::putVertex(vertices, centre + o, len > 0 ? Eigen::Vector3d(-o / len) : Eigen::Vector3d(-unit),
                                   c);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // k2 lies one row below k1. In the first row k1 and k1 + 1 coincide at the pole, in
            // the last row k2 and k2 + 1 do, so the triangle that would have no area is left out
            // there.
            const uint32_t k1 = base + uint32_t(i * (n + 1) + j), k2 = k1 + uint32_t(n + 1);
            if (i != 0) scenewriter::putTriangle(indices, k1, k2, k1 + 1);
            if (i != n - 1) scenewriter::putTriangle(indices, k1 + 1, k2, k2 + 1);
        }
}

long long triangles(int n)
{
    // Two per grid cell, less one for each of the n cells at either pole: 2 n n - 2 n, so 12 for n
    // = 3. It must stay in step with the loops of tessellate.
    return 2LL * n * (n - 1);
}

// Lowers the requested steps to what the size on screen needs, then to what the triangle budget
// allows; it does not raise them beyond the clamped request.
int detailSteps(int requested, long long count, double pixelRadius, long long budget)
{
    int n = clampResolution(requested);
    // A chord of the n-gon leaves the circle by r (1 - cos(pi / n)); a tenth of a pixel keeps the outline and
    // the per-vertex highlight smooth.
    const double r = std::isfinite(pixelRadius) ? pixelRadius : 1e6;
    if (r > 0.1) {
        // A radius of 10 pixels gives pi / acos(0.99) = 22.2, so 23 steps. At 0.1 pixel or less
        // the formula is not used and the minimum of 3 serves.
        const double bySize = std::ceil(3.14159265358979 / std::acos(1.0 - 0.1 / r));
        if (bySize < n) n = int(bySize);
    } else {
        n = 3;
    }
    // With 1000 spheres and a budget of 100000, each may have 100 triangles: 8 steps need 112, 7
    // need 84, so 7 is the result. With more spheres than budget the share is 0 and the loop stops
    // at 3.
    if (count > 0)
        while (n > 3 && triangles(n) > budget / count)
            --n;
    return std::max(3, n);
}

} // namespace spheremesh

GLSphere::GLSphere(const QString& name, GLScene* scene, const Eigen::Vector3d& position, double radius,
                   const Eigen::MatrixXd& colours, bool legend, int resolution)
    : GLObject(name, position, 100), radius(radius), legend(legend)
{
    this->scene = scene;
    if (colours.rows() < 3 || colours.cols() < 1) return;
    const Eigen::Vector4d first(colours(0, 0), colours(1, 0), colours(2, 0), colours.rows() > 3 ? colours(3, 0) : 1.0);
    SceneColor c1 = scenecolor::fromRgba(first);
    // Alpha is forced to 1, so addActor files the sphere under actors; the instance record below
    // still gets the alpha of c1.
    color = {{c1[0], c1[1], c1[2], 1.f}};
    textColor = color;
    if (!scene || !scenewriter::drawable(position) || !scenewriter::drawable(radius)) return;
    const int n = clampResolution(resolution);
    const double r = std::abs(radius); // a negative radius would turn the normals outward

    if (legend) {
        const size_t count = size_t(n + 1) * size_t(n + 1);
        if (!scene->hasRoom(GLScene::Legend, count)) return;
        spheremesh::tessellate(scene->legendVertices, scene->legendIndices, uint32_t(scene->legendVertexCount),
                               position, r, n, color);
        scene->legendVertexCount += int(count);
        return;
    }
    if (colours.rows() < 4) return;
    const bool two = colours.cols() > 1;
    const SceneColor c2 = two ? scenecolor::fromRgba(Eigen::Vector4d(colours.col(1))) : c1;
    // The 180 degree turn about y is exactly diag(-1, 1, -1).
    const Eigen::Matrix3d turn = Eigen::Vector3d(-1, 1, -1).asDiagonal();
    // The first matrix scales the unit prototype by r and moves it into place; the second holds
    // the turn alone, without radius or position.
    instanceIndex = scenewriter::putInstance(*scene, GLScene::Spheres, scenewriter::affine(position, r * turn),
                                             scenewriter::affine(Eigen::Vector3d::Zero(), turn), c1, c2,
                                             two ? scenewriter::SpherePie : scenewriter::SphereOne);
    // The prototype is built once, while the group is empty, so the first sphere's resolution
    // holds for later ones until the arrays are cleared.
    if (scene->groupVertices[GLScene::Spheres].empty())
        spheremesh::tessellate(scene->groupVertices[GLScene::Spheres], scene->groupIndices[GLScene::Spheres], 0,
                               Eigen::Vector3d::Zero(), 1.0, n, color);
}

void GLSphere::setSelected(bool flag)
{
    // A legend sphere has no instance record, so for it the flag alone changes.
    selected = flag;
    if (!legend && scene) scenewriter::markInstance(scene->instances[GLScene::Spheres], instanceIndex, flag);
}

GLCube::GLCube(const QString& name, GLScene* scene, const Eigen::Vector3d& position, double size,
               const Eigen::Vector4d& colour, int)
    : GLObject(name, position, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    if (!scene || !scenewriter::drawable(position) || !scenewriter::drawable(size)) return;
    // A negative size would swap opposite faces and leave their normals pointing outward.
    const double h = std::abs(size) / 2;
    struct Face {
        Eigen::Vector3d corners[4];
        Eigen::Vector3d normal;
    };
    // Corners counter-clockwise seen from outside; normals point into the cube.
    const Face faces[6] = {
        {{{h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}}, {0, 0, -1}},
        {{{h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}}, {0, 0, 1}},
        {{{h, h, h}, {h, -h, h}, {h, -h, -h}, {h, h, -h}}, {-1, 0, 0}},
        {{{-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}}, {1, 0, 0}},
        {{{h, h, -h}, {-h, h, -h}, {-h, h, h}, {h, h, h}}, {0, -1, 0}},
        {{{-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}}, {0, 1, 0}},
    };
    const bool opaque = scenecolor::isOpaque(color[3]);
    const GLScene::Group g = opaque ? GLScene::Opaque : GLScene::Transparent;
    // Four corners for each of six faces: corners are not shared, since each face needs its own
    // normal.
    if (!scene->hasRoom(g, 24)) return;
    GLScene::Mesh m = scene->mesh(g);
    meshGroup = g;
    indexStart = int(m.indices.size());
    // Six faces of two triangles make 36 indices, doubled when transparent because each triangle
    // is then written in both windings. The slice must match what the loop appends.
    indexCount = opaque ? 36 : 72;
    vertexStart = int(m.vertices.size());
    vertexLength = 6 * 4 * 11;
    for (const Face& f : faces) {
        const uint32_t b = uint32_t(m.vertexCount);
        for (const Eigen::Vector3d& corner : f.corners)
            scenewriter::putVertex(m.vertices, position + corner, f.normal, color);
        scenewriter::putTriangle(m.indices, b, b + 1, b + 2);
        if (!opaque) scenewriter::putTriangle(m.indices, b, b + 2, b + 1);
        scenewriter::putTriangle(m.indices, b, b + 2, b + 3);
        if (!opaque) scenewriter::putTriangle(m.indices, b, b + 3, b + 2);
        m.vertexCount += 4;
    }
}
