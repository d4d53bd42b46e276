#include "plane.h"

#include "symmetry/rotmats.h"

#include <Eigen/Geometry>
#include <cmath>

namespace {

constexpr double pi = 3.141592653589793;

// The coordinate axis most nearly perpendicular to the unit normal, lowest index winning ties.
Eigen::Vector3d leastAlignedAxis(const Eigen::Vector3d& n)
{
    int choice = 0;
    double best = 1.0;
    for (int i = 0; i < 3; ++i) {
        const double v = std::abs(n[i]);
        if (v < best) {
            best = v;
            choice = i;
        }
    }
    return Eigen::Vector3d::Unit(choice);
}

// The coordinate in which the normal is largest, lowest index winning ties.
int dominantAxis(const Eigen::Vector3d& n)
{
    int choice = 0;
    double best = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(n[i]) > best) {
            best = std::abs(n[i]);
            choice = i;
        }
    }
    return choice;
}

Eigen::Vector2d project(const Eigen::Vector3d& p, int dropped)
{
    switch (dropped) {
    case 0:
        return Eigen::Vector2d(p.y(), p.z());
    case 1:
        return Eigen::Vector2d(p.x(), p.z());
    default:
        return Eigen::Vector2d(p.x(), p.y());
    }
}

double cross2(const Eigen::Vector2d& a, const Eigen::Vector2d& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

} // namespace

Plane::Plane(Eigen::Vector3d normal, double distance)
{
    const Eigen::Vector3d n = normal / normal.norm();
    this->normal = n;
    constant = -distance;
    point1 = origin = distance * n;
    point2 = point1 + n.cross(leastAlignedAxis(n));
}

Plane::Plane(Eigen::Vector3d normal, Eigen::Vector3d point)
{
    const Eigen::Vector3d n = normal / normal.norm();
    this->normal = n;
    // The plane contains the point whichever side of the origin it lies on: n . point + constant = 0.
    constant = -n.dot(point);
    point1 = origin = point;
    point2 = point + n.cross(leastAlignedAxis(n));
}

Plane::Plane(Eigen::Vector3d point1, Eigen::Vector3d point2, int frameAngle, int sense)
{
    this->frameAngle = frameAngle;
    this->point1 = origin = point1;
    this->point2 = point2;
    direction = (point2 - point1) / (point2 - point1).norm();
    axis = RotX(-double(frameAngle) * sense) * Eigen::Vector3d(0, 0, 1);
    const Eigen::Vector3d n = direction.cross(axis);
    const double s = n.dot(point1);
    if (s < 0) {
        normal = -n;
        constant = s;
    } else {
        normal = n;
        constant = -s;
    }
}

bool Plane::planesAreParallel(const Plane& other) const
{
    const Eigen::Vector3d& a = normal;
    const Eigen::Vector3d& b = other.normal;
    // Scale the other normal to this one's x component and compare the rest. When the other normal has
    // (almost) no x component that ratio is meaningless, so the largest component serves as the pivot.
    Eigen::Index pivot = 0;
    if (!(std::abs(b.x()) > 1e-9 * b.norm())) b.cwiseAbs().maxCoeff(&pivot);
    const double r = a[pivot] / b[pivot];
    const Eigen::Index q1 = (pivot + 1) % 3, q2 = (pivot + 2) % 3;
    return std::abs(b[q1] * r - a[q1]) < 0.001 && std::abs(b[q2] * r - a[q2]) < 0.001;
}

double Plane::calculateArea() const
{
    if (vertices.size() < 3) return 0.0;
    const Eigen::Vector3d& w = vertices[0];
    double area = 0.0;
    for (size_t k = 2; k < vertices.size(); ++k)
        area += 0.5 * (w - vertices[k - 1]).cross(w - vertices[k]).norm();
    return area;
}

Eigen::Vector3d Plane::triplePoint(const Plane& second, const Plane& third) const
{
    if (planesAreParallel(second) || planesAreParallel(third) || second.planesAreParallel(third))
        return Eigen::Vector3d::Zero();
    const Eigen::Vector3d& a = normal;
    const Eigen::Vector3d& b = second.normal;
    const double Da = constant, Db = second.constant;
    const Eigen::Vector3d u = a.cross(b).normalized();
    const double S = a.dot(b);
    const double ca = -(Da - Db * S) / (1.0 - S * S);
    const double cb = -(Db - Da * S) / (1.0 - S * S);
    const Eigen::Vector3d X0 = ca * a + cb * b;
    const Eigen::Vector3d& c = third.normal;
    const double t = (third.origin - X0).dot(c) / c.dot(u);
    return X0 + t * u;
}

bool Plane::liesWithinVertices(Eigen::Vector3d point) const
{
    if (vertices.empty()) return false;
    const int dropped = dominantAxis(normal);
    const Eigen::Vector2d p = project(point, dropped);
    std::vector<Eigen::Vector2d> v;
    v.reserve(vertices.size());
    for (const Eigen::Vector3d& x : vertices)
        v.push_back(project(x, dropped));
    for (const Eigen::Vector2d& x : v)
        if ((p - x).norm() < 1e-6) return true;
    // A convex outline contains the point (boundary included) when the point lies on the same side of
    // every edge, within 1e-6 of the edge line. Outlines of fewer than three vertices contain only the
    // points of their segment.
    const size_t n = v.size();
    if (n < 3) {
        if (n < 2) return false;
        const Eigen::Vector2d e = v[1] - v[0], u = p - v[0];
        const double len = e.norm();
        return len > 0 && std::abs(cross2(e, u)) / len < 1e-6 && u.dot(e) > 0 && u.norm() < len;
    }
    bool anyLeft = false, anyRight = false;
    for (size_t k = 0; k < n; ++k) {
        const Eigen::Vector2d e = v[(k + 1) % n] - v[k];
        const double len = e.norm();
        if (!(len > 0)) continue;
        const double side = cross2(e, p - v[k]) / len;
        if (!std::isfinite(side)) return false;
        if (side > 1e-6)
            anyLeft = true;
        else if (side < -1e-6)
            anyRight = true;
    }
    return !(anyLeft && anyRight);
}

void Plane::orderVertices()
{
    const int dropped = dominantAxis(normal);
    const int n = int(points.size());
    std::vector<double> X(n), Y(n);
    for (int j = 0; j < n; ++j) {
        const Eigen::Vector2d q = project(points[j], dropped);
        X[j] = q.x();
        Y[j] = q.y();
    }
    if (n == 0) {
        vertices.clear();
        successor.clear();
        centre.setZero(); // no outline, no centre; zero rather than 0/0
        return;
    }
    int h = 0;
    if (n >= 2) {
        // Points with the same first coordinate would give infinite slopes.
        for (int j = 1; j < n; ++j)
            for (int k = 0; k < n; ++k)
                if (k != j && std::abs(X[j] - X[k]) < 1e-5) X[j] += 1e-5;
        for (int j = 1; j < n; ++j)
            if (X[j] < X[h]) h = j;
    }
    // Gift wrapping: from the leftmost point, repeatedly take the steepest edge, then turn everything so
    // that this edge points straight up.
    QMap<int, int> next;
    std::vector<Eigen::Vector3d> outline;
    outline.reserve(n);
    int o = h;
    for (int step = 0; step < n; ++step) {
        double best = -1e9;
        for (int j = 0; j < n; ++j) {
            if (j == h || (next.contains(j) && next.value(j) == h)) continue;
            const double slope = (Y[j] - Y[h]) / (X[j] - X[h]);
            if (slope > best) {
                best = slope;
                o = j;
            }
        }
        next[h] = o;
        outline.push_back(points[h]);
        const double theta = pi / 2 - std::atan(best);
        const double c = std::cos(theta), s = std::sin(theta);
        for (int j = 0; j < n; ++j) {
            const double x = X[j], y = Y[j];
            X[j] = x * c - y * s;
            Y[j] = x * s + y * c;
        }
        h = o;
    }
    successor = next;
    vertices = outline;
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& x : vertices)
        sum += x;
    centre = sum / double(vertices.size());
}

void Plane::rotatePlane(Eigen::Vector3d newNormal)
{
    const Eigen::Matrix3d R = Eigen::Quaterniond().setFromTwoVectors(normal, newNormal).toRotationMatrix();
    origin = R * origin;
    point1 = R * point1;
    point2 = R * point2;
    normal = newNormal;
    constant = -newNormal.dot(point1);
}
