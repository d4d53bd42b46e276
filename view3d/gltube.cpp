#include "gltube.h"

#include "glscene.h"
#include "scenewriter.h"
#include "symmetry/rotmats.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// Angle k * 360 / resolution in degrees, rounded to single precision, in radians.
double stepAngle(int k, int resolution) { return double(float(k * 360.0 / resolution)) * pi / 180.0; }

// b/|b|, c/|c| and their cross product (not normalised: a skewed frame keeps its skew). False when the
// vectors give no plane.
bool planeFrame(const Eigen::Vector3d& b, const Eigen::Vector3d& c, Eigen::Matrix3d& F)
{
    if (!scenewriter::drawable(b) || !scenewriter::drawable(c) || !(b.norm() > 0) || !(c.norm() > 0)) return false;
    const Eigen::Vector3d bh = b.normalized(), ch = c.normalized(), w = bh.cross(ch);
    if (!(w.norm() > 1e-12)) return false;
    F << bh, ch, w;
    return true;
}

// The centre line of a tube at step j: its point and its tangent, both in world coordinates, and the
// direction the cross-section circle starts from (perpendicular to the tangent).
struct LinePoint {
    Eigen::Vector3d point, tangent, start;
};

// (resolution + 1) rings around the tube times (m + 1) steps along it; vertex (i, j) at V0 + i (m + 1) + j.
template <class Line>
void appendTube(GLScene& scene, int resolution, int m, double divisor, double r, const SceneColor& c1,
                const SceneColor& c2, Line line)
{
    GLScene::Mesh mesh = scene.mesh(GLScene::Opaque);
    const int N = m + 1;
    const size_t count = size_t(resolution + 1) * size_t(N);
    if (!scene.hasRoom(GLScene::Opaque, count)) return;
    const uint32_t V0 = uint32_t(mesh.vertexCount);
    std::vector<LinePoint> points(static_cast<size_t>(N));
    for (int j = 0; j < N; ++j)
        points[size_t(j)] = line(j);
    scenewriter::reserveMore(mesh.vertices, count * 11);
    for (int i = 0; i <= resolution; ++i) {
        const double theta = stepAngle(i, resolution);
        const float ct = std::cos(float(theta)), st = std::sin(float(theta));
        for (int j = 0; j < N; ++j) {
            const LinePoint& p = points[size_t(j)];
            const Eigen::Vector3d dir = ct * p.start + st * p.start.cross(p.tangent);
            const double t = divisor > 0 ? j / divisor : 0.0;
            SceneColor c = c1;
            for (int k = 0; k < 3; ++k)
                c[size_t(k)] = float(std::max(0.0, std::min(1.0, c1[size_t(k)] + t * (c2[size_t(k)] - c1[size_t(k)]))));
            scenewriter::putVertex(mesh.vertices, p.point + r * dir, r < 0 ? dir : Eigen::Vector3d(-dir), c);
        }
    }
    for (int i = 0; i < resolution; ++i)
        for (int j = 0; j < m; ++j) {
            const uint32_t a = V0 + uint32_t((i + 1) * N + j), b = V0 + uint32_t(i * N + j);
            scenewriter::putTriangle(mesh.indices, a, b, a + 1);
            scenewriter::putTriangle(mesh.indices, a + 1, b, b + 1);
        }
    mesh.vertexCount += int(count);
}

// Segments along a tube of `turns` cycles or windings, and the colour divisor that reaches colour 2 at the
// end of the capped tube.
int segments(double turns, int resolution, int cap, double& divisor)
{
    const double want = std::abs(turns) * resolution;
    if (!(want < cap)) {
        divisor = cap;
        return cap;
    }
    divisor = want;
    return int(want);
}

// Thin elliptical disc of linear map Lin (columns: semi-axis vectors and the unit normal): lower face, upper
// face and rim band; 4n + 2 vertices, 12n indices.
void envelopeMesh(std::vector<float>& v, std::vector<uint32_t>& idx, uint32_t base, int n, const Eigen::Vector3d& c,
                  const Eigen::Matrix3d& Lin, const SceneColor& col)
{
    const Eigen::Matrix3d N = Lin.inverse().transpose();
    const Eigen::Vector3d up = (N * Eigen::Vector3d::UnitZ()).normalized(), h = 0.001 * Lin.col(2);
    auto rim = [&](double beta) { return Eigen::Vector3d(Lin * Eigen::Vector3d(std::cos(beta), std::sin(beta), 0)); };
    auto beta = [n](int k) { return 2 * pi * k / n; };
    // Lower face, rim with decreasing angle: its front looks down.
    scenewriter::putVertex(v, c - h, up, col);
    for (int k = n; k >= 1; --k)
        scenewriter::putVertex(v, c + rim(beta(k)) - h, up, col);
    for (int k = 1; k < n; ++k)
        scenewriter::putTriangle(idx, base, base + uint32_t(k), base + uint32_t(k + 1));
    scenewriter::putTriangle(idx, base, base + uint32_t(n), base + 1);
    const uint32_t upper = base + uint32_t(n + 1);
    scenewriter::putVertex(v, c + h, -up, col);
    for (int k = 0; k < n; ++k)
        scenewriter::putVertex(v, c + rim(beta(k)) + h, -up, col);
    for (int k = 1; k < n; ++k)
        scenewriter::putTriangle(idx, upper, upper + uint32_t(k), upper + uint32_t(k + 1));
    scenewriter::putTriangle(idx, upper, upper + uint32_t(n), upper + 1);
    // Rim band: lower and upper rim points with the inward normal of the ellipse.
    const uint32_t band = upper + uint32_t(n + 1);
    auto put = [&](int k, const Eigen::Vector3d& shift) {
        const double b = beta(k);
        const Eigen::Vector3d normal = -(N * Eigen::Vector3d(std::cos(b), std::sin(b), 0)).normalized();
        scenewriter::putVertex(v, c + rim(b) + shift, normal, col);
    };
    put(0, -h);
    put(1, -h);
    put(0, h);
    put(1, h);
    for (int k = 2; k < n; ++k) {
        put(k, -h);
        put(k, h);
    }
    auto lower = [band](int k) { return band + uint32_t(k < 2 ? k : 4 + 2 * (k - 2)); };
    auto top = [band](int k) { return band + uint32_t(k < 2 ? 2 + k : 5 + 2 * (k - 2)); };
    for (int k = 0; k < n; ++k) {
        const int kn = (k + 1) % n;
        scenewriter::putTriangle(idx, lower(k), lower(kn), top(k));
        scenewriter::putTriangle(idx, lower(kn), top(kn), top(k));
    }
}

// The ring's linear map: semi-axis vectors sa u/|u|, sb v/|v| and the unit normal times sw. False when the
// vectors give no plane or the map is singular.
bool ringMap(const Eigen::Vector3d& u, const Eigen::Vector3d& v, double sa, double sb, double sw, Eigen::Matrix3d& Lin)
{
    Eigen::Matrix3d F;
    if (!planeFrame(u, v, F)) return false;
    Lin << sa * F.col(0), sb * F.col(1), sw * F.col(2).normalized();
    return Lin.allFinite() && std::abs(Lin.determinant()) > 0 && Eigen::Matrix3d(Lin.inverse()).allFinite();
}

} // namespace

GLSine::GLSine(const QString& name, GLScene* scene, const Eigen::Vector3d& origin, const Eigen::Vector3d& b,
               const Eigen::Vector3d& c, double r, double n, double p, const Eigen::Vector4d& colour1,
               const Eigen::Vector4d& colour2, int resolution)
    : GLObject(name, origin, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour1);
    Eigen::Matrix3d F;
    if (!scene || !scenewriter::drawable(origin) || !scenewriter::drawable(r) || std::isnan(n) || !std::isfinite(p) ||
        !planeFrame(b, c, F))
        return;
    const int res = clampResolution(resolution);
    double divisor;
    const int m = segments(n, res, maxSegments, divisor);
    const double B = b.norm(), Cn = c.norm();
    const Eigen::Vector3d planeNormal = F.col(2).normalized();
    appendTube(*scene, res, m, divisor, r, color, scenecolor::fromRgba(colour2), [&](int j) {
        const double t = stepAngle(j, res);
        const double phase = t + 2 * pi * p;
        LinePoint lp;
        lp.point = origin + F * Eigen::Vector3d(B * t, Cn * std::cos(phase), 0);
        // The true tangent: the cross-section stays normal to the curve whatever |b|.
        lp.tangent = (F * Eigen::Vector3d(B, -Cn * std::sin(phase), 0)).normalized();
        lp.start = planeNormal.cross(lp.tangent).normalized();
        return lp;
    });
}

GLSpiral::GLSpiral(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& b,
                   const Eigen::Vector3d& c, double r, double h, double w, double p, const Eigen::Vector4d& colour1,
                   const Eigen::Vector4d& colour2, int resolution)
    : GLObject(name, centre, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour1);
    Eigen::Matrix3d F;
    if (!scene || !scenewriter::drawable(centre) || !scenewriter::drawable(r) || !scenewriter::drawable(h) ||
        std::isnan(w) || !std::isfinite(p) || !planeFrame(b, c, F))
        return;
    const int res = clampResolution(resolution);
    double divisor;
    const int m = segments(w, res, maxSegments, divisor);
    const double B = b.norm(), Cn = c.norm();
    // No windings: a single ring without rise.
    const double sense = w < 0 ? -1.0 : 1.0, rise = w != 0 ? h / (2 * pi * std::abs(w)) : 0.0;
    appendTube(*scene, res, m, divisor, r, color, scenecolor::fromRgba(colour2), [&](int j) {
        const double t = stepAngle(j, res);
        const double phi = sense * t + 2 * pi * p;
        LinePoint lp;
        lp.point = centre + F * Eigen::Vector3d(B * std::cos(phi), Cn * std::sin(phi), rise * t);
        lp.tangent = (F * Eigen::Vector3d(-sense * B * std::sin(phi), sense * Cn * std::cos(phi), rise)).normalized();
        const Eigen::Vector3d radial = F * Eigen::Vector3d(B * std::cos(phi), Cn * std::sin(phi), 0);
        lp.start = (radial - radial.dot(lp.tangent) * lp.tangent).normalized();
        return lp;
    });
}

GLTorus::GLTorus(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& A,
                 const Eigen::Vector3d& B, const Eigen::Vector3d& u, const Eigen::Vector3d& v,
                 const Eigen::Vector4d& colour, int resolution)
    : GLObject(name, centre, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    Eigen::Matrix3d Lin;
    if (!scene || !scenewriter::drawable(centre) || !scenewriter::drawable(A) || !scenewriter::drawable(B) ||
        !ringMap(u, v, A.norm() / 2, B.norm() / 2, (A.norm() + B.norm()) / 4, Lin))
        return;
    instanceIndex = scenewriter::putInstance(*scene, GLScene::Tori, scenewriter::affine(centre, Lin),
                                             scenewriter::normalMatrix(Lin), color, color, scenewriter::TorusType);
    std::vector<float>& tv = scene->groupVertices[GLScene::Tori];
    if (!tv.empty()) return;
    // Template: major radius 1, minor radius 0.025 about z, drawn as one triangle strip.
    const int n = clampResolution(resolution), N = n + 1;
    for (int i = 0; i <= n; ++i) {
        const double theta = stepAngle(i, n);
        for (int j = 0; j <= n; ++j) {
            const double phi = stepAngle(j, n);
            const double ring = 1 + 0.025 * std::cos(theta);
            const Eigen::Vector3d p(ring * std::cos(phi), ring * std::sin(phi), 0.025 * std::sin(theta));
            const Eigen::Vector3d axis(std::cos(phi), std::sin(phi), 0);
            scenewriter::putVertex(tv, p, -(p - axis).normalized(), color);
        }
    }
    std::vector<uint32_t>& ti = scene->groupIndices[GLScene::Tori];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= n; ++j)
            ti.insert(ti.end(), {uint32_t(N * (i + 1) + j), uint32_t(N * i + j)});
        ti.insert(ti.end(), {uint32_t(N * (i + 1) + n), uint32_t(N * (i + 1) + n)});
    }
}

GLEnvelope::GLEnvelope(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& A,
                       const Eigen::Vector3d& B, const Eigen::Vector3d& u, const Eigen::Vector3d& v,
                       const Eigen::Vector4d& colour, int resolution)
    : GLObject(name, centre, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    if (!scene || !scenewriter::drawable(centre) || !scenewriter::drawable(A) || !scenewriter::drawable(B)) return;
    const int n = clampResolution(resolution);
    Eigen::Matrix3d Lin;
    if (!scenecolor::isOpaque(color[3])) {
        if (!ringMap(u, v, A.norm() / 2, B.norm() / 2, 1.0, Lin) || !scene->hasRoom(GLScene::Transparent, size_t(4 * n + 2)))
            return;
        GLScene::Mesh m = scene->mesh(GLScene::Transparent);
        meshGroup = GLScene::Transparent;
        indexStart = int(m.indices.size());
        indexCount = 12 * n;
        vertexStart = int(m.vertices.size());
        vertexLength = (4 * n + 2) * 11;
        envelopeMesh(m.vertices, m.indices, uint32_t(m.vertexCount), n, centre, Lin, color);
        m.vertexCount += 4 * n + 2;
        return;
    }
    // The template's rim has radius 0.5: scaling by |A| and |B| gives the same disc as the transparent path.
    if (!ringMap(u, v, A.norm(), B.norm(), 1.0, Lin)) return;
    instanceIndex = scenewriter::putInstance(*scene, GLScene::Envelopes, scenewriter::affine(centre, Lin),
                                             scenewriter::normalMatrix(Lin), color, color, scenewriter::EnvelopeType);
    if (scene->groupVertices[GLScene::Envelopes].empty())
        envelopeMesh(scene->groupVertices[GLScene::Envelopes], scene->groupIndices[GLScene::Envelopes], 0, n,
                     Eigen::Vector3d::Zero(), Eigen::Vector3d(0.5, 0.5, 1).asDiagonal(), color);
}
