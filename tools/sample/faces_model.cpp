/*
 * Geometry of a crystal bounded by flat faces: planes are built from a mouse drag or from indices
 * and a distance, then cut against each other into polygons. calcIntersections stores the corners
 * and their order in the planes themselves, and pickFace relies on them, so it has to run again
 * after a face is added, turned or moved. Functions that return false leave their output argument
 * as it was.
 */
#include "faces_model.h"

#include "model/instrument.h"
#include "symmetry/rotmats.h"

#include <cmath>
#include <limits>

namespace facesmodel {

namespace {

bool invertible(const Eigen::Matrix3d& m)
{
    const double d = m.determinant();
    return std::isfinite(d) && std::abs(d) > 1e-12;
}

} // namespace

double r2(double x)
{
    return double(std::llround(100.0 * x)) / 100.0;
}

// The window centre maps to the origin, x runs from -aspect to aspect and y from -1 to 1, growing
// downwards. With 800 by 400 pixels and aspect 2, pixel (600, 100) gives (1, -0.5, 0).
Eigen::Vector3d sceneOf(const QPoint& pixel, int w, int h, double aspect)
{
    if (w <= 0 || h <= 0) return Eigen::Vector3d::Zero();
    return Eigen::Vector3d(2.0 * (pixel.x() - w / 2.0) / w * aspect, 2.0 * (pixel.y() - h / 2.0) / h, 0.0);
}

bool normalOf(const Eigen::Vector3d& hkl, const Eigen::Matrix3d& labUB, const Eigen::Matrix3d& viewMatrix,
              Eigen::Vector3d& normal)
{
    if (!invertible(viewMatrix) || !invertible(labUB)) return false;
    const Eigen::Vector3d n = viewMatrix.inverse() * labUB * hkl;
    const double len = n.norm();
    // Indices 0 0 0 have no direction and end here; the negated comparison also catches NaN.
    if (!(len > 1e-12) || !std::isfinite(len)) return false;
    normal = n / len;
    return true;
}

bool faceFromDrag(const Eigen::Vector3d& p, const Eigen::Vector3d& q, int currentAngle, int rotationSense,
                  const Eigen::Matrix3d& labUB, const Eigen::Matrix3d& viewMatrix, Plane& face)
{
    if (!((q - p).norm() > 1e-5) || !invertible(labUB) || !invertible(viewMatrix)) return false;
    Plane f(p, q, currentAngle, rotationSense);
    // Reverses the mapping in normalOf. Only the direction is known from a drag, so the indices
    // are stored at unit length, not as whole numbers.
    const Eigen::Vector3d h = labUB.inverse() * viewMatrix * f.normal;
    if (!(h.norm() > 1e-12) || !f.normal.allFinite()) return false;
    f.hkl = h.normalized();
    face = f;
    return true;
}

bool faceFromRow(const Eigen::Vector3d& hkl, double distance, int frameAngle, double modelScale,
                 const Eigen::Matrix3d& labUB, const Eigen::Matrix3d& viewMatrix, Plane& face)
{
    Eigen::Vector3d u;
    if (!normalOf(hkl, labUB, viewMatrix, u) || !std::isfinite(distance)) return false;
    Plane f(u, distance * modelScale);
    f.hkl = hkl;
    f.frameAngle = frameAngle;
    face = f;
    return true;
}

bool turnFace(Plane& face, const Eigen::Vector3d& hkl, const Eigen::Matrix3d& labUB,
              const Eigen::Matrix3d& viewMatrix)
{
    Eigen::Vector3d n;
    if (!normalOf(hkl, labUB, viewMatrix, n)) return false;
    face.hkl = hkl;
    face.rotatePlane(n);
    return true;
}

void moveFace(Plane& face, double distance)
{
    // The plane's constant is minus its distance. Going from constant -1 to distance 1.5 gives
    // delta -0.5, so the points shift 0.5 along the normal, in step with the constant.
    const double delta = -distance - face.constant;
    face.point1 -= delta * face.normal;
    face.point2 -= delta * face.normal;
    face.origin -= delta * face.normal;
    face.constant = -distance;
}

Intersections calcIntersections(std::vector<Plane>& faces)
{
    Intersections out;
    const std::size_t n = faces.size();
    out.closed.assign(n, false);
    std::size_t orientations = n;
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (faces[i].planesAreParallel(faces[j])) {
                // A face with a later parallel one is discounted once, hence the break: six faces
                // in three parallel pairs leave 3 orientations.
                --orientations;
                break;
            }
    // Cleared before the early return below, so no polygon of an earlier call survives when the
    // faces no longer enclose anything.
    for (std::size_t i = 0; i < n; ++i) {
        Plane& f = faces[i];
        f.index = int(i);
        f.points.clear();
        f.vertices.clear();
        f.successor.clear();
    }
    if (n <= 2 || orientations <= 2) return out;

    for (std::size_t i = 0; i < n; ++i) {
        Plane& f = faces[i];
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            for (std::size_t k = 0; k < n; ++k) {
                if (k == i || k == j) continue;
                const Eigen::Vector3d x = f.triplePoint(faces[j], faces[k]);
                if (x.isZero(0.0) || !x.allFinite()) continue;
                bool keep = true;
                // A corner counts only if it lies on the inner side of every face. The tolerance
                // lets it pass the three planes it lies on despite rounding.
                for (const Plane& m : faces)
                    if ((x - m.point1).dot(m.normal) > 0.001) {
                        keep = false;
                        break;
                    }
                // Each corner turns up at least twice, as (j, k) and (k, j), and more often where
                // over three faces meet.
                for (const Eigen::Vector3d& p : f.points)
                    if (keep && (x - p).norm() < 0.001) keep = false;
                if (keep) f.points.push_back(x);
            }
        }
        if (f.points.size() > 2) f.orderVertices();
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Plane& f = faces[i];
        if (f.points.size() <= 2) continue;
        // The successor map leads from each corner to the next around the polygon, so an edge
        // shared by two faces is listed once for each.
        for (auto it = f.successor.constBegin(); it != f.successor.constEnd(); ++it) {
            Line l;
            l.start = f.points[std::size_t(it.key())];
            l.end = f.points[std::size_t(it.value())];
            l.planeIndex = int(i);
            out.edges.push_back(l);
        }
        out.closed[i] = true;
    }
    return out;
}

int pickFace(const std::vector<Plane>& faces, const Eigen::Vector3d& press, const Eigen::Vector3d& release,
             int angleX)
{
    // The faces are stored unturned, so the line of sight is turned back by angleX instead of
    // turning every face.
    const Eigen::Matrix3d back = RotX(-angleX);
    const Eigen::Vector3d S = back * Eigen::Vector3d(press.x(), press.y(), 0.5);
    const Eigen::Vector3d E = back * Eigen::Vector3d(release.x(), release.y(), -0.5);
    const Eigen::Vector3d D = (E - S).normalized();
    int best = -1;
    double bestDepth = 1e6;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Plane& f = faces[i];
        if (f.points.size() <= 2 || f.vertices.size() < 3) continue;
        // A face parallel to the line of sight divides by zero; the non-finite X is dropped below.
        const double t = (f.origin - S).dot(f.normal) / f.normal.dot(D);
        const Eigen::Vector3d X = S + t * D;
        if (!X.allFinite() || !f.liesWithinVertices(X)) continue;
        // Depth is compared in the turned view, where the smallest z wins.
        const double depth = (RotX(angleX) * X).z();
        if (depth < bestDepth) {
            best = int(i);
            bestDepth = depth;
        }
    }
    return best;
}

double sliderValue(int column, double selected, double modelScale, int v)
{
    // Index columns shift by hundredths: v = 25 on 1 gives 1.25. A distance changes in proportion
    // to itself: v = 25 on 0.4 gives 0.6, and v = -50 gives 0.
    if (column >= 0 && column <= 2) return r2(v / 100.0 + selected);
    // the distance in the table's unit, two decimals, then in scene units
    return r2(v / 100.0 * 2.0 * selected + selected) * modelScale;
}

double rescaledDistance(double d, double oldScale, double newScale)
{
    // Keeps distance times scale constant: 0.3 at scale 2 becomes 0.15 at scale 4. A new scale
    // that is not positive leaves d alone.
    return newScale > 0.0 ? d * oldScale / newScale : d;
}

bool viewMatrixFor(const QString& right, const QString& up, int chi, int chiSense, Eigen::Matrix3d& view)
{
    Eigen::Vector3d r, u;
    if (!Instrument::axisVector(right, r) || !Instrument::axisVector(up, u)) return false;
    u = -u; // scene y points down
    const Eigen::Vector3d w = r.cross(u);
    // The same or opposite axis for right and up gives a zero cross product and no usable view.
    if (w.norm() < 0.5) return false;
    Eigen::Matrix3d V;
    V.row(0) = r.transpose();
    V.row(1) = u.transpose();
    V.row(2) = w.transpose();
    view = RotY(-chi * chiSense).inverse() * V;
    return true;
}

int rotationSenseFor(const Eigen::Matrix3d& axisTransformation, const Eigen::Matrix3d& view, int phiSense)
{
    const Eigen::Vector3d b = axisTransformation * Eigen::Vector3d(0, 0, -1);
    // The sign s makes the result the same whether the axis b points one way or the opposite one;
    // a zero or NaN z counts as positive s.
    const double s = (b.z() <= 0.0 || std::isnan(b.z())) ? 1.0 : -1.0;
    if (!invertible(view)) return 1;
    const Eigen::Vector3d q = view.inverse() * b;
    return q.x() * s * phiSense > 0.0 ? 1 : -1;
}

int playbackPeriod(int speedIndex)
{
    static const int periods[] = {400, 200, 100, 50, 25};
    // An index outside 0 to 4 falls back to 100, the middle entry.
    return speedIndex >= 0 && speedIndex < 5 ? periods[speedIndex] : 100;
}

} // namespace facesmodel
