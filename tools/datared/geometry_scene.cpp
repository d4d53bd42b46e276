/*
 * Rebuilds the 3D picture of a crystal: the laboratory axes, the edges of its faces turned by M,
 * and the beam paths through it. Each call to build() clears the scene and draws it anew, with
 * sizes scaled from `extent`. The grid points and the beams appear only when M equals the
 * orientation held in the geometry, as the paths were worked out for that one.
 */
#include "geometry_scene.h"

#include "view3d/glbond.h"
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/glspin.h"

namespace geometryscene {

namespace {

const Eigen::Vector4d kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1), kCyan(0, 1, 1, 1),
    kOrange(1, 0.65, 0, 1), kMagenta(1, 0, 1, 1);

// A labelled cylinder from the origin to `to`; the view writes its name at `label`.
void beam(GLScene& scene, const QString& name, const Eigen::Vector3d& to, double radius, const Eigen::Vector4d& c,
          const Eigen::Vector3d& label, bool dark)
{
    // The cylinder is centred on to / 2, and the label offset counts from that centre: for ki with
    // its end at -2 S and its label at -1.1 S the offset is -0.1 S.
    auto* b = new GLBond(name, &scene, to / 2, to, radius, c, c, false, 24);
    b->labelOffset = label - to / 2;
    b->setTextColor(dark ? 1 : 0, dark ? 1 : 0, dark ? 1 : 0, 1);
    GLScene::insertNext(scene.labelActors, b);
}

} // namespace

bool isFinal(const Eigen::Matrix3d& R, const Eigen::Matrix3d& M)
{
    // The tolerance absorbs rounding, so a matrix arrived at by another calculation still counts
    // as equal.
    return (R - M).norm() < 1e-6;
}

void build(GLScene& scene, const datared::ReflectionGeometry& g, const std::vector<Plane>& planes,
           const std::vector<Eigen::Vector3d>& points, double extent, const Eigen::Matrix3d& M, bool showGrid,
           bool dark)
{
    const bool final = isFinal(g.R, M);
    const double S = extent, L = 1.5 * S;
    scene.deleteAllActors();

    const QString names[] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    const Eigen::Vector4d colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
        const Eigen::Vector3d axis = L * Eigen::Vector3d::Unit(i);
        GLSpin(names[i], &scene, axis / 2, axis, 0.01 * L, 0.04 * L, 0.12 * L, colours[i], true, QString(), dark, 48,
               ArrowRole::CartesianAxis);
    }
    if (final && showGrid) {
        // The points are in the planes' frame, as the edges: M takes both into the laboratory.
        for (const Eigen::Vector3d& p : points)
            GLSphere(QString(), &scene, M * p, S / 100, kMagenta, false, 24);
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
        // An edge shared by two faces is drawn once for each. The slightly larger radius of a
        // crossed face lets its orange cover the blue of the neighbour.
        const bool crossed = int(i) == g.faceIn || int(i) == g.faceOut;
        const std::vector<Eigen::Vector3d>& v = planes[i].vertices;
        for (std::size_t j = 0; j < v.size(); ++j) {
            // The modulo joins the last vertex to the first and closes the outline.
            const Eigen::Vector3d a = M * v[j], b = M * v[(j + 1) % v.size()];
            GLBond(QString(), &scene, (a + b) / 2, b - a, (crossed ? 0.0051 : 0.005) * L, crossed ? kOrange : kBlue,
                   crossed ? kOrange : kBlue, false, 24);
        }
    }
    if (!final) return;
    beam(scene, QStringLiteral("ki"), Eigen::Vector3d(0, -2 * S, 0), 0.01 * S, kCyan, Eigen::Vector3d(0, -1.1 * S, 0),
         dark);
    beam(scene, QStringLiteral("kf"), 2 * S * g.kf, 0.01 * S, kCyan, 1.1 * S * g.kf, dark);
    // r1 and r2 are a little thicker than ki and kf, so they stay visible where they overlap.
    beam(scene, QStringLiteral("r1"), g.entry, 0.0102 * S, kOrange, 0.6 * g.entry, dark);
    beam(scene, QStringLiteral("r2"), g.exit, 0.0102 * S, kOrange, 0.6 * g.exit, dark);
}

} // namespace geometryscene
