/*
 * Turns the fractional coordinates of plane and box guides into Cartesian polygons. The cell
 * vectors must be set first, normally by calcVectors: while they are zero, every point falls on
 * the origin and the plane check rejects the set. A box sends each face through that same check on
 * a copy of the guide.
 */
#include "guidetotheeye.h"

#include "symmetry/rotmats.h"

#include <cmath>
#include <utility>

GuideToTheEye::GuideToTheEye(QString type) : type(std::move(type)) {}

void GuideToTheEye::calcVectors(double a, double b, double c, double alpha, double beta, double gamma)
{
    constexpr double d2r = 3.14159265358979323846 / 180.0;
    cellVectorA = Eigen::Vector3d(a, 0.0, 0.0);
    cellVectorB = Eigen::Vector3d(b * std::cos(gamma * d2r), b * std::sin(gamma * d2r), 0.0);
    // Sine of the tilt about x that brings the angle between b and c to alpha; with three right
    // angles it is 0 and no tilt is applied.
    double s = (std::cos(beta * d2r) * std::cos(gamma * d2r) - std::cos(alpha * d2r)) /
               (std::sin(beta * d2r) * std::sin(gamma * d2r));
    // rounding can push a right-angled cell just past 1
    s = std::max(-1.0, std::min(1.0, s));
    const double phi = std::asin(s) / d2r;
    cellVectorC = c * RotX(phi) * RotY(-beta) * Eigen::Vector3d(1.0, 0.0, 0.0);
}

bool GuideToTheEye::checkAndReorderPoints(std::vector<int>* offPlane)
{
    if (offPlane) offPlane->clear();
    if (points.size() < 3) return false;
    std::vector<Eigen::Vector3d> P;
    P.reserve(points.size());
    for (const Eigen::Vector3d& p : points)
        P.push_back(p.x() * cellVectorA + p.y() * cellVectorB + p.z() * cellVectorC);
    const Eigen::Vector3d m = (P[1] - P[0]).cross(P[2] - P[0]);
    // The negated comparison also rejects NaN coordinates, here and in the distance test below.
    if (!(m.norm() >= 1e-5)) return false;
    Eigen::Vector3d n = m / m.norm();
    if (n.dot(P[0]) < 0.0) n = -n; // away from the origin's side
    bool flat = true;
    for (size_t i = 3; i < P.size(); ++i)
        if (!(std::abs(n.dot(P[i] - P[0])) <= 0.001)) {
            flat = false;
            // Without a list the first stray point settles the answer; with one, the loop goes on
            // to collect them all, index 3 being reported as 4.
            if (!offPlane) return false;
            offPlane->push_back(int(i) + 1);
        }
    if (!flat) return false;

    Plane plane(n, P[0]);
    plane.points = P;
    plane.orderVertices();

    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : points)
        mean += p;
    position = mean / double(points.size());
    planes.clear();
    planes.push_back(std::move(plane));
    return true;
}

void GuideToTheEye::createBox()
{
    const Eigen::Vector3d c = position, h = vector1 / 2.0;
    // the fixed axis of each face, low side first: z, y, x
    for (int axis : {2, 1, 0}) {
        for (int s : {-1, 1}) {
            GuideToTheEye face(*this);
            face.points.clear();
            face.planes.clear();
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            for (int su : {-1, 1})
                for (int sv : {-1, 1}) {
                    // With centre 0.5 and edge 1 on each axis, the first face has z = 0 and x, y
                    // at 0 or 1. The corners come in zigzag order, which orderVertices has to sort
                    // out.
                    Eigen::Vector3d p = c;
                    p(axis) += s * h(axis);
                    p(u) += su * h(u);
                    p(v) += sv * h(v);
                    face.points.push_back(p);
                }
            // A face with a zero edge has collinear corners and is left out.
            if (face.checkAndReorderPoints()) planes.push_back(face.planes.front());
        }
    }
}
