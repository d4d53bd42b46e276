#include "glellipsoid.h"

#include "glscene.h"
#include "glsphere.h"
#include "scenewriter.h"

#include <Eigen/Eigenvalues>
#include <cmath>

namespace {

// M with M M^T = U for a positive-definite U, and N proportional to M^-T (the normals' map, scaled to
// entries near 1 whatever the size of U); false for a tensor that gives no ellipsoid.
bool squareRoot(const Eigen::Matrix3d& U, Eigen::Matrix3d& M, Eigen::Matrix3d& N)
{
    if (!U.allFinite()) return false;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(U);
    if (eigen.info() != Eigen::Success) return false;
    const Eigen::Vector3d l = eigen.eigenvalues(); // ascending
    if (!(l[2] > 0) || !(l[0] > 1e-8 * l[2])) return false;
    const Eigen::Matrix3d& Q = eigen.eigenvectors();
    M = Q * l.cwiseSqrt().asDiagonal() * Q.transpose();
    N = Q * (l[2] * l.cwiseInverse()).cwiseSqrt().asDiagonal() * Q.transpose();
    return M.allFinite() && N.allFinite();
}

} // namespace

GLEllipsoid::GLEllipsoid(const QString& name, GLScene* scene, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                         const Eigen::Vector3d& c, const Eigen::Vector3d& centre, const Eigen::Matrix3d& T, double s,
                         const Eigen::Matrix3d& R, const Eigen::Vector4d& colour, int resolution)
    : GLObject(name, centre, 100)
{
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    setTextColor(color[0], color[1], color[2], 1.0);
    if (!scene || !scenewriter::drawable(centre)) return;
    Eigen::Matrix3d A;
    A << a, b, c;
    const Eigen::Matrix3d Tr = R * T.transpose() * R.transpose();
    // Symmetrised: the tensor's antisymmetric part (rounding) has no ellipsoid.
    const Eigen::Matrix3d U = A * (0.5 * (Tr + Tr.transpose())) * A.transpose();
    Eigen::Matrix3d M, cof;
    if (!std::isfinite(s) || !(s != 0) || !squareRoot(U, M, cof)) {
        // The cube stays visible: a transparent one is registered, or the depth ordering would drop it.
        auto* cube = new GLCube(QString(), scene, centre, 0.5, colour, 100);
        if (cube->meshGroup == GLScene::Transparent)
            scene->addActor(cube);
        else
            delete cube;
        return;
    }
    if (!scenewriter::drawable(Eigen::Matrix3d(std::abs(s) * M))) return;
    size = 2 * M.diagonal().maxCoeff();
    map = std::abs(s) * M;
    const int n = clampResolution(resolution);
    const size_t count = size_t(n + 1) * size_t(n + 1);
    if (!scene->hasRoom(GLScene::Opaque, count)) return;
    GLScene::Mesh mesh = scene->mesh(GLScene::Opaque);
    const uint32_t V0 = uint32_t(mesh.vertexCount);
    // The normal of the mapped sphere is the cofactor matrix applied to u, proportional to M^-T u.
    const float pi = 3.14159265358979f;
    scenewriter::reserveMore(mesh.vertices, count * 11);
    for (int j = 0; j <= n; ++j) {
        const float phi = pi / 2 - float(j) * pi / float(n);
        for (int k = 0; k <= n; ++k) {
            const float theta = float(k) * 2 * pi / float(n);
            const Eigen::Vector3d u(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi));
            scenewriter::putVertex(mesh.vertices, centre + map * u, -(cof * u).normalized(), color);
        }
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const uint32_t p = V0 + uint32_t(j * (n + 1) + k), q = p + uint32_t(n + 1);
            if (j > 0) scenewriter::putTriangle(mesh.indices, p, q, p + 1);
            if (j < n - 1) scenewriter::putTriangle(mesh.indices, p + 1, q, q + 1);
        }
    mesh.vertexCount += int(count);
}
