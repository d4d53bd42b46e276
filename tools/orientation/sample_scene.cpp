/*
 * Turns face outlines, lattice bases and the angles of a reflection into plain drawing records.
 * crystalFromPlanes first takes the outlines into the crystal Cartesian frame, so that draw can
 * place them with one matrix G for whatever setting is shown. reflectionFrames lists pairs of a
 * rotation and its beams, which are the R and beams arguments of draw for successive pictures. No
 * state is kept between calls, and lengths scale with the crystal size, so the proportions stay
 * the same for small and large crystals.
 */
#include "sample_scene.h"

#include "ub_calc.h"

#include "model/hklobs.h"

#include "symmetry/rotmats.h"

#include <cmath>

namespace samplescene {

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Eigen::Vector4d;

bool refuse(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

// The determinant grows with the cube of the matrix size, so it is compared with the cubed norm
// and the units do not matter. For 0.01 times the identity the determinant is 1e-6 and the limit
// about 5e-18, so it passes.
bool invertible(const Matrix3d& M)
{
    if (!M.allFinite()) return false;
    const double scale = M.norm();
    return scale > 0.0 && std::abs(M.determinant()) > 1e-12 * scale * scale * scale;
}

const Vector4d kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1), kOrange(1, 0.5, 0, 1);

// Lattice axes scaled to length L; the middle one ("b") has the longer head.
void latticeAxes(Drawing& d, const Matrix3d& basis, const Matrix3d& G, const char* const names[3], double L,
                 const Vector4d& colour)
{
    for (int i = 0; i < 3; ++i) {
        const Vector3d v = G * basis.col(i);
        // A zero column has no direction to normalise, and the negated comparison rejects NaN too.
        // Arrows that remain get the same length L, so they show directions and not cell edges.
        if (!(v.norm() > 0.0) || !v.allFinite()) continue;
        d.arrows.push_back({QString::fromLatin1(names[i]), L * v.normalized(), 0.033 * L, 0.08 * L,
                            (i == 1 ? 0.28 : 0.24) * L, colour});
    }
}

// sign(x) n for n = 0, 1, ... while n <= |x|.
std::vector<double> steps(double x)
{
    // For x = -2.5 the list is 0, -1, -2. The fractional end is left out, which is why the caller
    // adds a frame at the exact angle after its loop.
    std::vector<double> out;
    const double s = x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
    for (int n = 0; n <= std::abs(x); ++n)
        out.push_back(s * n);
    return out;
}

} // namespace

double crystalSize(const std::vector<Plane>& planes)
{
    double size = 0.0;
    for (const Plane& p : planes)
        if (std::isfinite(p.constant)) size = std::max(size, std::abs(p.constant));
    return size;
}

bool crystalFromPlanes(const std::vector<Plane>& planes, const Matrix3d& view, const Matrix3d& trans,
                       const Matrix3d& UB, const Matrix3d& B, Crystal& out, QString* why)
{
    out.faces.clear();
    out.size = crystalSize(planes);
    if (!invertible(trans * UB))
        return refuse(why, QStringLiteral("The crystal's faces need an orientation matrix that can be inverted."));
    if (!invertible(B)) return refuse(why, QStringLiteral("The cell has no volume."));
    if (!invertible(view)) return refuse(why, QStringLiteral("The faces' view matrix cannot be inverted."));
    const Matrix3d U = UB * B.inverse();
    const Matrix3d M = (trans * U).inverse() * view;
    for (const Plane& p : planes) {
        Face f;
        for (const Vector3d& v : p.vertices) {
            f.vertices.push_back(M * v);
            f.centre += f.vertices.back();
        }
        // An outline without vertices skips the division and keeps a zero centre. It is still
        // appended, so faces keep the numbering of the planes; draw passes over it.
        if (!f.vertices.empty()) f.centre /= double(f.vertices.size());
        out.faces.push_back(std::move(f));
    }
    return true;
}

double drawingSize(const Crystal& crystal) { return crystal.size > 0.0 ? crystal.size : 1.0; }

Drawing draw(const Crystal& crystal, const Matrix3d& direct, const Matrix3d& reciprocal, const Matrix3d& G,
             const Matrix3d& R, const Show& show, const Beams& beams)
{
    // For a crystal of size 2 the lattice arrows are 1 long, the laboratory axes 3 and the box
    // edge 5.
    const double s = drawingSize(crystal), L = 0.5 * s, axis = 1.5 * s;
    Drawing d;
    d.cellEdge = 2.5 * s;
    if (show.frame) {
        const char* names[] = {"x", "y", "z"};
        const Vector4d colours[] = {kRed, kGreen, kBlue};
        for (int i = 0; i < 3; ++i)
            d.arrows.push_back({QString::fromLatin1(names[i]), axis * Vector3d::Unit(i), 0.01 * axis, 0.04 * axis,
                                0.12 * axis, colours[i]});
    }
    if (show.direct) {
        const char* const names[] = {"a ", "b ", "c "};
        latticeAxes(d, direct, G, names, L, Vector4d(0.5, 0.5, 0.5, 1));
    }
    if (show.reciprocal) {
        const char* const names[] = {"a* ", "b* ", "c* "};
        latticeAxes(d, reciprocal, G, names, L, Vector4d(0.2, 0.2, 0.2, 1));
    }
    // An unset orientation places no crystal: only the laboratory frame and the beams.
    const bool placed = G.allFinite() && G.norm() > 0.0;
    for (const Face& f : crystal.faces) {
        const size_t n = f.vertices.size();
        if (!placed || n == 0) continue;
        std::vector<Vector3d> p;
        p.reserve(n);
        for (const Vector3d& v : f.vertices)
            p.push_back(G * v);
        const Vector3d m = G * f.centre;
        if (show.edges)
            for (size_t i = 0; i < n; ++i) {
                const Vector3d& a = p[i];
                // The modulo closes the outline: with four corners the last rod runs from corner 3
                // back to corner 0.
                const Vector3d& b = p[(i + 1) % n];
                d.rods.push_back({0.5 * (a + b), b - a, 0.0075 * L, kBlue, 24});
            }
        if (show.faces && n >= 3) {
            Polygon poly{m, {}, Vector4d(0, 1, 1, 0.5)};
            for (const Vector3d& v : p)
                poly.corners.push_back(v - m);
            d.polygons.push_back(std::move(poly));
        }
    }
    if (beams.k1.norm() > 1e-6) d.rods.push_back({beams.c1, beams.k1, 0.006 * s, kOrange, 48});
    if (beams.k2.norm() > 1e-6) d.rods.push_back({beams.c2, beams.k2, 0.006 * s, kOrange, 48});
    // Q is stored for all angles at zero, so R carries it to the current setting, whereas the
    // beams are already laboratory vectors. A unit Q gives an arrow a quarter of the drawing size
    // long.
    if (beams.Q.norm() > 1e-6) d.arrows.push_back({QStringLiteral("Q"), 0.25 * s * R * beams.Q, 0.033 * L, 0.08 * L, 0.24 * L, kOrange});
    return d;
}

bool reflectionFrames(const Instrument& in, const Vector4d& angles, const Vector3d& kf, double size, bool animate,
                      std::vector<Frame>& frames, QString* why)
{
    frames.clear();
    const Vector3d ki(0, 1, 0);
    // The limit of 720 also bounds the animation, because steps yields one frame per degree.
    if (!angles.allFinite() || !kf.allFinite() || angles.cwiseAbs().maxCoeff() > 720.0)
        return refuse(why, QStringLiteral("The setting angles are not angles of a setting."));
    // A beam equal to the incident one would leave a zero difference, from which no direction for
    // Q could be normalised below.
    if (std::abs(kf.norm() - 1.0) > 1e-6 || (kf - ki).norm() < 1e-9)
        return refuse(why, QStringLiteral("The reflection has no scattered beam to show."));
    const double om = angles(1), ph = angles(3);
    const bool normalBeam = in.scattGeom == QLatin1String("normal beam");
    // the lower tilt of the tilt cradle is at rest at 90: it turns by gl - 90
    const double zero = in.scattGeom == QLatin1String("minimum tilt") ? 90.0 : 0.0;
    // With a rest position of 90 and a target of 75, ch is -15 and the chi loop runs 90, 89, ...
    // 75.
    const double ch = angles(2) - zero;
    const Matrix3d R = settingRotation(in, om, angles(2), ph);
    // The scattering direction is known in the laboratory at the final setting. Turned back to
    // zero angles, it can be carried along by the R of whichever frame is drawn.
    const Vector3d Q = R.transpose() * (kf - ki).normalized(); // R is a rotation: R^-1 = R^T

    Beams turning;
    turning.Q = Q;
    if (animate) {
        if (normalBeam) {
            for (double x : steps(om))
                frames.push_back({settingRotation(in, x, 0.0, 0.0), turning});
        } else {
            // Each loop holds the angles already reached and leaves the later ones at rest, so one
            // axis moves at a time. For phi = 30.4 the loop stops at 30 and the line after it adds
            // the exact angle.
            for (double x : steps(ph))
                frames.push_back({settingRotation(in, 0.0, zero, x), turning});
            frames.push_back({settingRotation(in, 0.0, zero, ph), turning});
            for (double x : steps(ch))
                frames.push_back({settingRotation(in, 0.0, zero + x, ph), turning});
            frames.push_back({settingRotation(in, 0.0, angles(2), ph), turning});
            for (double x : steps(om))
                frames.push_back({settingRotation(in, x, angles(2), ph), turning});
        }
    }
    // The exact setting: it completes the omega loop of both geometries, and without animation it
    // is the first frame.
    frames.push_back({R, turning});
    const double s = size;
    if (animate) {
        for (int i = 0; i <= 10; ++i) {
            Beams b = turning;
            // Centre and length grow together so that the rear end stays at -2s. The front end is
            // at -2s + 0.2 s i and reaches the crystal at i = 10.
            b.c1 = Vector3d(0, -2.0 * s + 0.1 * s * i, 0);
            b.k1 = Vector3d(0, 0.2 * s * i, 0);
            frames.push_back({R, b});
        }
        for (int j = 0; j <= 10; ++j) {
            Beams b = turning;
            b.c1 = Vector3d(0, -s, 0);
            b.k1 = Vector3d(0, 2.0 * s, 0);
            // Here the near end stays at the origin and the far end moves out to 2s. At j = 0 the
            // axis is zero, so draw leaves the rod out.
            b.c2 = 0.1 * s * j * kf;
            b.k2 = 0.2 * s * j * kf;
            frames.push_back({R, b});
        }
    } else {
        // The same beams as in the last animated frame, so both modes end with the same picture.
        Beams b = turning;
        b.c1 = Vector3d(0, -s, 0);
        b.k1 = Vector3d(0, 2.0 * s, 0);
        b.c2 = s * kf;
        b.k2 = 2.0 * s * kf;
        frames.push_back({R, b});
    }
    return true;
}

} // namespace samplescene
