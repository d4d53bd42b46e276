/*
 * Builds the triangles and instance records for bonds, cones and disks. Each constructor rejects
 * undrawable input, works out a rotation from the local z axis, then branches on layer and alpha.
 * An opaque main-layer object stores one instance record, and the first to find its group's shared
 * mesh empty also fills that mesh with a unit shape. Any other object appends finished vertices to
 * a scene mesh, after asking for room. The offsets kept at that moment are what selection and
 * deletion later use, so they hold only while earlier data in those arrays stays put.
 */
#include "glbond.h"

#include "glscene.h"
#include "scenewriter.h"
#include "symmetry/rotmats.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

struct RingVertex {
    Eigen::Vector3d position, normal;
    SceneColor colour;
};

// Two rings of n points joined sector by sector: vertices r1(0), r1(1), r2(0), r2(1), then r1(k), r2(k),
// and the triangles (r1(k), r1(k'), r2(k)), (r1(k'), r2(k'), r2(k)).
template <class Ring1, class Ring2>
void appendTube(std::vector<float>& v, std::vector<uint32_t>& idx, uint32_t base, int n, Ring1 ring1, Ring2 ring2)
{
    // The order of these pushes is what at1 and at2 below compute, so the two must change
    // together. Callers need n of at least 2, which clampResolution ensures.
    auto put = [&v](const RingVertex& r) { scenewriter::putVertex(v, r.position, r.normal, r.colour); };
    put(ring1(0));
    put(ring1(1));
    put(ring2(0));
    put(ring2(1));
    for (int k = 2; k < n; ++k) {
        put(ring1(k));
        put(ring2(k));
    }
    // Vertex numbers follow the push order: ring 1 has 0, 1, 4, 6 and so on, ring 2 has 2, 3, 5,
    // 7. For k = 3, at1 gives 4 + 2 * 1 = 6 and at2 gives 7.
    auto at1 = [base](int k) { return base + uint32_t(k < 2 ? k : 4 + 2 * (k - 2)); };
    auto at2 = [base](int k) { return base + uint32_t(k < 2 ? 2 + k : 5 + 2 * (k - 2)); };
    for (int k = 0; k < n; ++k) {
        // The last sector wraps to vertex 0, so the tube closes without a duplicate seam: 2n
        // vertices and 6n indices in total.
        const int kn = (k + 1) % n;
        scenewriter::putTriangle(idx, at1(k), at1(kn), at2(k));
        scenewriter::putTriangle(idx, at1(kn), at2(kn), at2(k));
    }
}

SceneColor mean(const SceneColor& a, const SceneColor& b)
{
    return {{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2}};
}

// Both tubes of a bond: colour 2 at z = -L/2 to the middle, colour 1 from the middle to +L/2.
void bondMesh(std::vector<float>& v, std::vector<uint32_t>& idx, uint32_t base, int n, const Eigen::Vector3d& c,
              const Eigen::Matrix3d& M, double r, double L, const SceneColor& c1, const SceneColor& c2, bool split)
{
    // Without a split both tubes reach the mean at the middle, so red (1, 0, 0) and blue (0, 0, 1)
    // meet at (0.5, 0, 0.5). With a split each half keeps its own colour throughout.
    const SceneColor m1 = split ? c1 : mean(c1, c2), m2 = split ? c2 : mean(c1, c2);
    auto ring = [&](double z, const SceneColor& col) {
        // z and col are captured by value because they are parameters of the outer lambda and are
        // gone once it returns. The references reach bondMesh's own variables, which outlive both
        // appendTube calls.
        return [&, z, col](int k) {
            const double t = 2 * pi * k / n;
            // The normal points towards the axis, while the triangles wind counter-clockwise seen
            // from outside. The cone and disk keep the same opposition between normal and winding.
            return RingVertex{c + M * Eigen::Vector3d(r * std::cos(t), r * std::sin(t), z),
                              M * Eigen::Vector3d(-std::cos(t), -std::sin(t), 0), col};
        };
    };
    // The two middle rings sit just either side of z = 0, so each half has its own vertices and
    // colour there. The second tube starts at base + 2n because the first has pushed exactly that
    // many vertices.
    appendTube(v, idx, base, n, ring(-L / 2, c2), ring(-1e-6, m2));
    appendTube(v, idx, base + uint32_t(2 * n), n, ring(1e-6, m1), ring(L / 2, c1));
}

// Cone of linear map Lin (frame times the semi-axes and the height): base ring at z = 0, apex at -z.
void coneMesh(std::vector<float>& v, std::vector<uint32_t>& idx, uint32_t base, int n, const Eigen::Vector3d& c,
              const Eigen::Matrix3d& Lin, const SceneColor& col)
{
    // Lin must be invertible; GLCone tests this before it calls, and the shared unit cone passes
    // the identity.
    const Eigen::Matrix3d N = Lin.inverse().transpose();
    // The angle runs backwards because the second ring, the apex, lies below the first, whereas in
    // a bond it lies above. Reversing it keeps the same outward winding from appendTube.
    auto sector = [n](int k) { return -2 * pi * k / n; };
    // The unit cone's inward normal, carried by the inverse transpose: normal to the mapped surface.
    auto normal = [&](int k) {
        const double t = sector(k);
        return Eigen::Vector3d((N * Eigen::Vector3d(-std::cos(t), -std::sin(t), 1)).normalized());
    };
    auto rim = [&](int k) {
        const double t = sector(k);
        return RingVertex{c + Lin * Eigen::Vector3d(std::cos(t), std::sin(t), 0), normal(k), col};
    };
    // The apex is stored n times at one point, since each copy needs the normal of its own sector.
    // The second triangle of each sector therefore has no area, but it still counts towards the 6n
    // indices.
    auto apex = [&](int k) { return RingVertex{c + Lin * Eigen::Vector3d(0, 0, -1), normal(k), col}; };
    appendTube(v, idx, base, n, rim, apex);
}

void diskMesh(std::vector<float>& v, std::vector<uint32_t>& idx, uint32_t base, int n, const Eigen::Vector3d& c,
              const Eigen::Matrix3d& R, double r, const SceneColor& col)
{
    const Eigen::Vector3d normal = R * Eigen::Vector3d(0, 0, -1);
    // The centre takes index base and the rim follows from base + 1. For n = 3 and base 0 the
    // triangles are (0, 1, 2), (0, 2, 3) and (0, 3, 1).
    scenewriter::putVertex(v, c, normal, col);
    for (int k = 0; k < n; ++k) {
        const double t = 2 * pi * k / n;
        scenewriter::putVertex(v, c + R * Eigen::Vector3d(r * std::cos(t), r * std::sin(t), 0), normal, col);
    }
    for (int k = 0; k < n; ++k)
        scenewriter::putTriangle(idx, base, base + 1 + uint32_t(k), base + 1 + uint32_t((k + 1) % n));
}

GLScene::Group meshFor(SceneLayer layer, float alpha)
{
    // The inset is tested before alpha, so even an opaque inset object goes into a mesh. The
    // constructors read a result of Opaque as the instanced path.
    if (layer == SceneLayer::AxesInset) return GLScene::Axes;
    return scenecolor::isOpaque(alpha) ? GLScene::Opaque : GLScene::Transparent;
}

} // namespace

void GLBond::alignZ(const Eigen::Vector3d& v, double& angle, Eigen::Vector3d& axis)
{
    // Rounding can push the quotient slightly past 1, where acos gives NaN, hence the clamp. v
    // must not be zero; the callers check its length first.
    angle = std::acos(std::max(-1.0, std::min(1.0, v.z() / v.norm()))) * 180.0 / pi;
    // Along z the cross product of z and v vanishes and cannot be normalised. Any perpendicular
    // axis serves there, and a half turn about x does carry +z to -z. Otherwise v = (0, 2, 0)
    // gives 90 degrees about (-1, 0, 0).
    if (angle < 1e-6 || std::abs(angle - 180.0) < 1e-6)
        axis = Eigen::Vector3d::UnitX();
    else
        axis = Eigen::Vector3d(-v.y(), v.x(), 0).normalized();
}

GLBond::GLBond(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& axisVector,
               double radius, const Eigen::Vector4d& colour1, const Eigen::Vector4d& colour2, bool split,
               int resolution, SceneLayer layer)
    : GLObject(name, centre, 100), radius(radius), axisVector(axisVector), color2(scenecolor::fromRgba(colour2))
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour1);
    setTextColor(color[0], color[1], color[2], 1.0);
    const double L = axisVector.norm();
    // Written as !(L > 0) so that a NaN length is rejected along with zero.
    if (!scene || !(L > 0) || !scenewriter::drawable(axisVector) || !scenewriter::drawable(centre) ||
        !scenewriter::drawable(radius))
        return;
    alignZ(axisVector, angle, rotationAxis);
    const int n = clampResolution(resolution);
    // A negative radius draws like its positive value; the radius field keeps the sign it was
    // given.
    const double r = std::abs(radius);
    const Eigen::Matrix3d M = Random(rotationAxis, angle);
    const GLScene::Group g = meshFor(layer, color[3]);
    if (g != GLScene::Opaque) {
        // Room is checked before anything is recorded, so a full group leaves neither vertices nor
        // offsets behind.
        if (!scene->hasRoom(g, size_t(4 * n))) return;
        GLScene::Mesh m = scene->mesh(g);
        meshGroup = g;
        // The offsets must be read before bondMesh appends. Two tubes of n sectors with two
        // triangles each make 12n indices, and each vertex takes 11 floats: n = 20 gives 240
        // indices and 80 vertices, or 880 floats.
        indexStart = int(m.indices.size());
        indexCount = 12 * n;
        vertexStart = int(m.vertices.size());
        vertexLength = 4 * n * 11;
        bondMesh(m.vertices, m.indices, uint32_t(m.vertexCount), n, centre, M, r, L, color, color2, split);
        m.vertexCount += 4 * n;
        return;
    }
    // Stretches the unit cylinder, radius 1 and z from -0.5 to 0.5, to the bond's size. The
    // normals get M alone: they have no z part and x and y scale equally, so the stretch does not
    // tilt them.
    const Eigen::Matrix3d S = Eigen::Vector3d(r, r, L).asDiagonal();
    instanceIndex = scenewriter::putInstance(*scene, GLScene::Cylinders, scenewriter::affine(centre, M * S),
                                             scenewriter::affine(Eigen::Vector3d::Zero(), M), color, color2,
                                             split ? scenewriter::CylinderSplit : scenewriter::CylinderBlend);
    // The bond that finds the group empty sets the sector count for the instanced bonds after it,
    // whatever resolution they ask for.
    if (scene->groupVertices[GLScene::Cylinders].empty())
        bondMesh(scene->groupVertices[GLScene::Cylinders], scene->groupIndices[GLScene::Cylinders], 0, n,
                 Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 1.0, 1.0, color, color2, split);
}

void GLBond::setSelected(bool flag)
{
    selected = flag;
    if (!scene) return;
    // A bond lives either in the instance array or in a mesh, so only one of the two places is
    // marked.
    if (instanceIndex >= 0)
        scenewriter::markInstance(scene->instances[GLScene::Cylinders], instanceIndex, flag);
    else if (meshGroup >= 0)
        scenewriter::markVertices(scene->mesh(GLScene::Group(meshGroup)).vertices, vertexStart, vertexLength, flag);
}

void GLBond::deleteObjectData()
{
    if (!scene || instanceIndex < 0) return;
    std::vector<float>& a = scene->instances[GLScene::Cylinders];
    // The record is 42 floats starting at instanceIndex. If the array no longer reaches that far,
    // nothing is erased and the count stays as it is.
    if (size_t(instanceIndex) + 42 > a.size()) return;
    // Erasing shifts every later record down by 42 while its owner keeps the old index: with
    // records at 0, 42 and 84, removing the middle one moves the last to 42. That is why removal
    // has to go newest first.
    a.erase(a.begin() + instanceIndex, a.begin() + instanceIndex + 42);
    --scene->instanceCount[GLScene::Cylinders];
    instanceIndex = -1; // a second call must not remove another bond's record
}

GLCone::GLCone(const QString& name, GLScene* scene, const Eigen::Vector3d& baseCentre,
               const Eigen::Vector3d& direction, double radius, double length, const Eigen::Vector4d& colour,
               int resolution, const Eigen::Vector3d& frameU, const Eigen::Vector3d& frameV, SceneLayer layer)
    : GLObject(name, baseCentre, 100), length(length), direction(direction)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    setTextColor(color[0], color[1], color[2], 1.0);
    if (!scene || !scenewriter::drawable(baseCentre) || !scenewriter::drawable(radius) || !scenewriter::drawable(length) ||
        !scenewriter::drawable(direction) || !scenewriter::drawable(frameU) || !scenewriter::drawable(frameV))
        return;
    Eigen::Matrix3d F;
    double a1 = radius, a2 = radius;
    // With two frame vectors the radius argument is ignored, and angle and rotationAxis keep their
    // defaults.
    if (frameU.norm() > 0 && frameV.norm() > 0) {
        const Eigen::Vector3d u = frameU.normalized();
        Eigen::Vector3d v = frameV.normalized(), w = u.cross(v);
        // Puts w on the direction's side while keeping the frame right-handed. With u = x, v = y
        // and direction -z, w starts as +z; v becomes -y and w becomes -z.
        if (w.dot(direction) < 0) {
            v = -v;
            w = u.cross(v);
        }
        // Unit height along w also for frame vectors that are not perpendicular.
        F << u, v, w.normalized();
        a1 = frameU.norm() / 2;
        a2 = frameV.norm() / 2;
    } else {
        if (!(direction.norm() > 0)) return;
        GLBond::alignZ(direction, angle, rotationAxis);
        F = Random(rotationAxis, angle);
    }
    const Eigen::Matrix3d Lin = F * Eigen::Vector3d(a1, a2, length).asDiagonal();
    // A zero radius or length, or a frame without a usable w, makes Lin singular, and coneMesh
    // needs its inverse. Testing the inverse too catches values so small that inverting them
    // overflows.
    if (!scenewriter::finite(Lin) || !(std::abs(Lin.determinant()) > 0) ||
        !scenewriter::finite(Eigen::Matrix3d(Lin.inverse())))
        return;
    const int n = clampResolution(resolution);
    const GLScene::Group g = meshFor(layer, color[3]);
    if (g != GLScene::Opaque) {
        // n rim vertices and n apex copies.
        if (!scene->hasRoom(g, size_t(2 * n))) return;
        GLScene::Mesh m = scene->mesh(g);
        meshGroup = g;
        indexStart = int(m.indices.size());
        indexCount = 6 * n;
        vertexStart = int(m.vertices.size());
        vertexLength = 2 * n * 11;
        coneMesh(m.vertices, m.indices, uint32_t(m.vertexCount), n, baseCentre, Lin, color);
        m.vertexCount += 2 * n;
        return;
    }
    instanceIndex = scenewriter::putInstance(*scene, GLScene::Cones, scenewriter::affine(baseCentre, Lin),
                                             scenewriter::normalMatrix(Lin), color, color, scenewriter::ConeType);
    if (scene->groupVertices[GLScene::Cones].empty())
        coneMesh(scene->groupVertices[GLScene::Cones], scene->groupIndices[GLScene::Cones], 0, n,
                 Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), color);
}

void GLCone::setSelected(bool flag)
{
    selected = flag;
    if (!scene) return;
    // The parts of an arrow sit in three different instance groups, so each index is meaningful
    // only with the array of its own group.
    scenewriter::markInstance(scene->instances[GLScene::Cones], instanceIndex, flag);
    scenewriter::markInstance(scene->instances[GLScene::Cylinders], shaftInstance, flag);
    scenewriter::markInstance(scene->instances[GLScene::Disks], tailCapInstance, flag);
    scenewriter::markInstance(scene->instances[GLScene::Disks], headCapInstance, flag);
}

GLDisk::GLDisk(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& orientation,
               const Eigen::Vector4d& colour, double radius, int resolution, SceneLayer layer)
    : GLObject(name, centre, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    const double len = orientation.norm();
    if (!scene || !(len > 0) || !scenewriter::drawable(orientation) || !scenewriter::drawable(centre) ||
        !scenewriter::drawable(radius))
        return;
    // The rotation that turns -z into the orientation.
    angle = std::acos(std::max(-1.0, std::min(1.0, -orientation.z() / len))) * 180.0 / pi;
    // An orientation along z leaves no cross product to normalise, so x is used. For orientation
    // +z the angle is 180, and the half turn about x carries -z there. Orientation (1, 0, 0) gives
    // 90 degrees about (0, -1, 0).
    if (angle < 1e-6 || std::abs(angle - 180.0) < 1e-6)
        rotationAxis = Eigen::Vector3d::UnitX();
    else
        rotationAxis = Eigen::Vector3d(orientation.y(), -orientation.x(), 0).normalized();
    const Eigen::Matrix3d R = Random(rotationAxis, angle);
    const int n = clampResolution(resolution);
    const double r = std::abs(radius);
    const GLScene::Group g = meshFor(layer, color[3]);
    if (g != GLScene::Opaque) {
        // One centre vertex plus n on the rim.
        if (!scene->hasRoom(g, size_t(n + 1))) return;
        GLScene::Mesh m = scene->mesh(g);
        meshGroup = g;
        indexStart = int(m.indices.size());
        indexCount = 3 * n;
        vertexStart = int(m.vertices.size());
        vertexLength = (n + 1) * 11;
        diskMesh(m.vertices, m.indices, uint32_t(m.vertexCount), n, centre, R, r, color);
        m.vertexCount += n + 1;
        return;
    }
    instanceIndex = scenewriter::putInstance(*scene, GLScene::Disks,
                                             scenewriter::affine(centre, R * Eigen::Vector3d(r, r, 1).asDiagonal()),
                                             scenewriter::affine(Eigen::Vector3d::Zero(), R), color, color,
                                             scenewriter::DiskType);
    // The shared disk has radius 1 and lies in the plane z = 0; the instance matrix scales it by r
    // in x and y only.
    if (scene->groupVertices[GLScene::Disks].empty())
        diskMesh(scene->groupVertices[GLScene::Disks], scene->groupIndices[GLScene::Disks], 0, n,
                 Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(), 1.0, color);
}
