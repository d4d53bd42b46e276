/*
 * Samples a form-factor value over a grid of directions and writes the closed surface into the
 * scene's opaque mesh during construction. angularValue() picks the formula from the model's
 * displayMode; the constructor scales the value, turns it by the site's orientation and takes
 * normals from small steps in both angles. Sums and signs use a second copy of the model, whose
 * mode must be set to "amplitude" before the first sample. Unusable input or a full mesh ends
 * construction before any vertex is written.
 */
#include "glsphs.h"

#include "glscene.h"
#include "gllocalref.h"
#include "scenewriter.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <cmath>
#include <complex>

namespace {

constexpr double pi = 3.14159265358979323846;

// Alpha takes part in the match: green at alpha 0.5 is not in the table and comes back unchanged,
// so lobes of both signs then share one colour.
Eigen::Vector4d lighter(const Eigen::Vector4d& c)
{
    const Eigen::Vector4d table[4][2] = {{{0, 1, 0, 1}, {0.8, 1, 0.8, 1}},
                                         {{0, 0, 1, 1}, {0.8, 0.8, 1, 1}},
                                         {{1, 0, 1, 1}, {1, 0.8, 1, 1}},
                                         {{0, 1, 1, 1}, {0.8, 1, 1, 1}}};
    for (const auto& row : table)
        if ((row[0] - c).norm() < 1e-6) return row[1];
    return c;
}

int orbitalOrder(const QString& orbital)
{
    if (orbital == QLatin1String("3d")) return 2;
    if (orbital == QLatin1String("4f")) return 3;
    return 1; // "2p", "sp" and anything else
}

} // namespace

// With p1 a step in theta and p2 a step in phi, the result points outward for a positive value in
// a right-handed frame. Coincident points give a zero vector, not a unit one.
Eigen::Vector3d GLSphs::calcNormal(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2)
{
    return (p1 - p0).cross(p2 - p0).normalized();
}

double GLSphs::signedValue(double theta, double phi) const { return signedModel_.sphs(theta, phi, l, m, true); }

double GLSphs::angularValue(double theta, double phi)
{
    const QString& mode = model.displayMode;
    if (mode == QLatin1String("square")) {
        const double y = signedValue(theta, phi);
        return y * y;
    }
    if (mode == QLatin1String("wsum")) {
        const Multipoles& y = signedModel_;
        double sum = 0;
        for (int L = 0; L <= 4; ++L) {
            // Column L holds its weights in rows 0 to 2L: L = 2, M = -1 reads Cs(1, 2). The
            // negated test also skips a column whose norm is NaN.
            if (!(model.Cs.col(L).norm() >= 0.001)) continue;
            for (int M = -L; M <= L; ++M)
                sum += model.Cs(L + M, L) * y.sphs(theta, phi, L, M, true);
        }
        // The loop reads only row 0 of column 0; row 1 is a further weight on the same L = 0
        // harmonic, with its own threshold.
        if (std::abs(model.Cs(1, 0)) > 1e-5) sum += model.Cs(1, 0) * y.sphs(theta, phi, 0, 0, true);
        return sum;
    }
    if (mode == QLatin1String("orbitalwsum")) {
        const Multipoles& y = signedModel_;
        const int L = orbitalOrder(model.orbitalType);
        auto term = [&](int entry, int order, int index) {
            const double phase = model.orbitalPhases[entry] * pi / 180;
            return model.orbitalCoefficients[entry] * std::complex<double>(std::cos(phase), std::sin(phase)) *
                   y.sphs(theta, phi, order, index, false);
        };
        std::complex<double> sum = 0;
        if (model.orbitalCoefficients.head(2 * L + 1).norm() >= 0.001)
            for (int M = -L; M <= L; ++M)
                sum += term(M + L, L, M);
        // The order 0 term sits behind the three order 1 entries and joins before squaring, so the
        // two interfere.
        if (model.orbitalType == QLatin1String("sp")) sum += term(3, 0, 0);
        // std::norm is the squared modulus: 3 + 4i gives 25.
        return std::norm(sum);
    }
    return model.sphs(theta, phi, l, m, true);
}

GLSphs::GLSphs(const QString& name, GLScene* scene, const Eigen::Vector3d& position, const Multipoles& model,
               const Eigen::Matrix3d& cell, int l, int m, const Eigen::Vector4d& colour, int resolution)
    : GLObject(name, position, 100), model(model), l(l), m(m), negativeColor(lighter(colour)), signedModel_(model)
{
    signedModel_.displayMode = QStringLiteral("amplitude");
    this->scene = scene;
    color = scenecolor::fromRgba(colour);
    // The factor is about 70.9 for l = 0 and 20 otherwise, ten times that for "wsum". It follows
    // the argument l, not the member that an orbital expansion replaces below.
    double s = l == 0 ? 20 * std::sqrt(4 * pi) : 20.0;
    if (model.displayMode == QLatin1String("wsum")) s *= 10;
    if (model.expansionType == QLatin1String("orbital expansion")) this->l = orbitalOrder(model.orbitalType);
    Eigen::Matrix3d F;
    if (!scene || !scenewriter::drawable(position) || !localframe::frame(cell, model.rotation, F)) return;
    const Eigen::Matrix3d T = localframe::orientation(F, model.theta, model.phi, model.chi);
    if (!T.allFinite()) return; // reference angles that are not numbers
    // A mirrored frame reverses the cross product; this sign turns it back.
    const double handed = F.determinant() < 0 ? -1.0 : 1.0;
    const int n = clampResolution(resolution);
    const size_t count = size_t(n + 1) * size_t(n + 1);
    if (!scene->hasRoom(GLScene::Opaque, count)) return;
    const SceneColor negative = scenecolor::fromRgba(negativeColor);
    const bool square = model.displayMode == QLatin1String("square");
    GLScene::Mesh mesh = scene->mesh(GLScene::Opaque);
    const uint32_t V0 = uint32_t(mesh.vertexCount);
    auto point = [&](double theta, double phi, double f) {
        return Eigen::Vector3d(T * (s * f * Eigen::Vector3d(std::sin(theta) * std::cos(phi),
                                                              std::sin(theta) * std::sin(phi), std::cos(theta))));
    };
    scenewriter::reserveMore(mesh.vertices, count * 11);
    for (int j = 0; j <= n; ++j) {
        const float theta = float(pi) - float(j) * float(pi) / float(n);
        for (int k = 0; k <= n; ++k) {
            const float phi = float(k) * 2 * float(pi) / float(n);
            double f = angularValue(theta, phi);
            // A value beyond what the arrays hold (coefficients out of all proportion) draws as zero.
            if (!scenewriter::drawable(s * f)) f = 0;
            const Eigen::Vector3d p0 = point(theta, phi, f);
            // The neighbours are not zeroed as f is, so they may be non-finite; the negated norm
            // test below then rejects the normal.
            const Eigen::Vector3d p1 = point(theta + pi / 1000, phi, angularValue(theta + pi / 1000, phi));
            const Eigen::Vector3d p2 = point(theta, phi + 2 * pi / 1000, angularValue(theta, phi + 2 * pi / 1000));
            // The mapped sphere's normal points out of a positive lobe and into a negative one.
            Eigen::Vector3d normal = -handed * (f < 0 ? -1.0 : 1.0) * calcNormal(p0, p1, p2);
            // At the poles the step in phi does not move the point (and float pi lies just past the pole); where the
            // surface collapses there is no cross product at all.
            if (!(normal.norm() > 0.5) || !(std::abs(std::sin(double(theta))) > 1e-6)) {
                // Where the surface meets the site (or pinches at a pole) the radial direction serves.
                const Eigen::Vector3d radial = p0.norm() > 0 ? p0 : point(theta, phi, 1.0);
                normal = -radial.normalized();
            }
            const bool negativeLobe = square && signedValue(theta, phi) < 0;
            scenewriter::putVertex(mesh.vertices, position + p0, normal, negativeLobe ? negative : color);
        }
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
            const uint32_t p = V0 + uint32_t(j * (n + 1) + k), q = p + uint32_t(n + 1);
            // Rings 0 and n each shrink to one point, so triangles with two corners there are left
            // out: 2n(n - 1) remain, 24 for n = 4.
            if (j > 0) scenewriter::putTriangle(mesh.indices, p, q, p + 1);
            if (j < n - 1) scenewriter::putTriangle(mesh.indices, p + 1, q, q + 1);
        }
    mesh.vertexCount += int(count);
}
