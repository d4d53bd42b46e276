/*
 * Turns flat polygons, and convex bodies bounded by planes, into scene geometry. GLPlane works in
 * its constructor: it settles a unit normal, appends vertices and a triangle fan to the opaque or
 * transparent mesh and records the slice it wrote. GLPolyhedron first reduces its planes to
 * outlined faces and distinct edges; createObjects then builds a GLPlane per face and a GLBond per
 * edge and hands them to the scene, which owns them.
 */
#include "glplane.h"

#include "glbond.h"
#include "glscene.h"
#include "model/absorptioncorrection.h"
#include "scenewriter.h"

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

namespace {

// Newell's normal of a polygon: the sum of the edges' contributions, right-handed with the winding.
Eigen::Vector3d newellNormal(const std::vector<Eigen::Vector3d>& q)
{
    // The length is twice the polygon's area, so collinear corners sum to zero. The unit square in
    // the xy plane, counter-clockwise from the origin, gives (0, 0, 2).
    Eigen::Vector3d n = Eigen::Vector3d::Zero();
    for (size_t i = 0; i < q.size(); ++i) {
        const Eigen::Vector3d& a = q[i];
        const Eigen::Vector3d& b = q[(i + 1) % q.size()];
        n += Eigen::Vector3d((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                             (a.x() - b.x()) * (a.y() + b.y()));
    }
    return n;
}

} // namespace

GLPlane::GLPlane(const QString& name, GLScene* scene, bool oriented, const Eigen::Vector3d& position,
                 const std::vector<Eigen::Vector3d>& points, const Eigen::Vector3d& reference,
                 const Eigen::Vector4d& color, int)
    : GLObject(name, position, 100)
{
    this->scene = scene;
    // Set before the checks below, because addActor files even an undrawn plane by this alpha.
    this->color = scenecolor::fromRgba(color);
    const size_t n = points.size();
    if (!scene || n < 3 || !scenewriter::drawable(position) || !scenewriter::drawable(reference)) return;
    for (const Eigen::Vector3d& q : points)
        if (!scenewriter::drawable(q)) return;
    Eigen::Vector3d N = (points[1] - points[0]).cross(points[2] - points[0]);
    // Cross product over both lengths is the sine of the angle at the first corner, so the limit
    // does not depend on the polygon's size. Coincident corners compare 0 > 0 and take this path
    // too.
    if (!(N.norm() > 1e-9 * (points[1] - points[0]).norm() * (points[2] - points[0]).norm()))
        N = newellNormal(points);
    if (!(N.norm() > 0) || !N.allFinite()) return;
    N.normalize();

    const bool opaque = scenecolor::isOpaque(this->color[3]);
    const GLScene::Group g = opaque ? GLScene::Opaque : GLScene::Transparent;
    if (!scene->hasRoom(g, 2 * n)) return;
    GLScene::Mesh m = scene->mesh(g);
    meshGroup = g;
    indexStart = int(m.indices.size());
    // reorderTransparent copies exactly this slice, so the count must match what the fans append.
    // A quad is two triangles: 6 indices when oriented and opaque, 12 with both windings or two
    // layers.
    indexCount = int(oriented && opaque ? 3 * (n - 2) : 6 * (n - 2));
    vertexStart = int(m.vertices.size());
    vertexLength = int((oriented ? n : 2 * n) * 11);
    auto fan = [&](uint32_t b, bool twoSided) {
        for (uint32_t k = 2; k < n; ++k) {
            scenewriter::putTriangle(m.indices, b, b + k - 1, b + k);
            if (twoSided) scenewriter::putTriangle(m.indices, b, b + k, b + k - 1);
        }
    };
    if (oriented) {
        std::vector<Eigen::Vector3d> q = points;
        // A counter-clockwise square at (0, 0, 1) with the origin as reference has N = (0, 0, 1)
        // and a product of -1: the winding already faces away, so the normal alone flips.
        // Otherwise N already points to the reference and the winding is reversed instead.
        if ((reference - position).dot(N) < 0)
            N = -N;
        else
            std::reverse(q.begin(), q.end());
        const uint32_t b = uint32_t(m.vertexCount);
        for (const Eigen::Vector3d& p : q)
            scenewriter::putVertex(m.vertices, position + p, N, this->color);
        fan(b, !opaque);
        m.vertexCount += int(n);
        return;
    }
    const uint32_t b = uint32_t(m.vertexCount);
    for (const Eigen::Vector3d& p : points)
        scenewriter::putVertex(m.vertices, position + p + N / 1000, -N, this->color);
    fan(b, false);
    for (auto it = points.rbegin(); it != points.rend(); ++it)
        scenewriter::putVertex(m.vertices, position + *it - N / 1000, N, this->color);
    fan(b + uint32_t(n), false);
    m.vertexCount += int(2 * n);
}

GLPolyhedron::GLPolyhedron(GLScene* scene, const Eigen::Vector3d& center, const Eigen::Vector3d& offset,
                           std::vector<Plane> planes, const RgbaColor& faceColor, double faceAlpha, double,
                           const RgbaColor& edgeColor, double edgeAlpha, double edgeRadius, int resolution)
    : scene(scene), center(center), offset(offset), planes(std::move(planes)), faceColor(faceColor),
      edgeColor(edgeColor), faceAlpha(faceAlpha), edgeAlpha(edgeAlpha), edgeRadius(edgeRadius),
      resolution(resolution)
{
    // Must come first: createObjects draws the faces, centres and edges computed here.
    calcIntersections();
    createObjects();
}

GLPolyhedron::GLPolyhedron(std::vector<Plane> planes) : planes(std::move(planes)) { calcIntersections(); }

void GLPolyhedron::calcIntersections()
{
    edges.clear();
    std::vector<Plane> distinct;
    for (Plane& p : planes) {
        if (!p.normal.allFinite() || !p.point1.allFinite()) continue;
        const double d = p.normal.dot(p.point1);
        const bool seen = std::any_of(distinct.begin(), distinct.end(), [&](const Plane& q) {
            return (q.normal - p.normal).norm() < 1e-5 && std::abs(q.normal.dot(q.point1) - d) < 1e-5;
        });
        if (!seen) distinct.push_back(std::move(p));
    }
    planes = AbsorptionCorrection::boundingPlanes(std::move(distinct));
    auto near = [](const Eigen::Vector3d& x, const Eigen::Vector3d& y) { return (x - y).norm() < 1e-5; };
    for (Plane& face : planes) {
        for (auto it = face.successor.constBegin(); it != face.successor.constEnd(); ++it) {
            const Eigen::Vector3d& p1 = face.points[size_t(it.key())];
            const Eigen::Vector3d& p2 = face.points[size_t(it.value())];
            // Neighbouring faces both list their shared edge, often in opposite directions, so
            // both orders are compared. The first face to list it gives the edge its plane index.
            const bool known = std::any_of(edges.begin(), edges.end(), [&](const Line& l) {
                return (near(l.start, p1) && near(l.end, p2)) || (near(l.start, p2) && near(l.end, p1));
            });
            if (known) continue;
            edges.emplace_back(p1, p2);
            edges.back().plane = face.index;
        }
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& v : face.vertices)
            sum += v;
        face.centre = sum / double(face.vertices.size()) + center - offset;
    }
}

void GLPolyhedron::createObjects()
{
    if (!scene) return;
    const Eigen::Vector4d fc(faceColor.red / 255.0, faceColor.green / 255.0, faceColor.blue / 255.0, faceAlpha / 255.0);
    for (const Plane& face : planes) {
        // Undoes the shift stored in face.centre, leaving the plain mean of the outline relative
        // to center. The offset therefore does not move the drawn face.
        const Eigen::Vector3d m = face.centre - center + offset;
        std::vector<Eigen::Vector3d> q;
        q.reserve(face.vertices.size());
        for (const Eigen::Vector3d& v : face.vertices)
            q.push_back(v - m);
        scene->addActor(new GLPlane(QString(), scene, true, m + center, q, center, fc, 100));
    }
    if (!(edgeRadius > 1e-6)) return;
    const Eigen::Vector4d ec(edgeColor.red / 255.0, edgeColor.green / 255.0, edgeColor.blue / 255.0, edgeAlpha / 255.0);
    for (const Line& l : edges)
        scene->addActor(new GLBond(QString(), scene, center + (l.start + l.end) / 2, l.start - l.end, edgeRadius, ec,
                                   ec, false, resolution));
}
