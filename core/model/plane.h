#pragma once

#include <Eigen/Dense>
#include <QMap>
#include <vector>

// One flat face: a crystal face, a polyhedron or box face, a face drawn over a camera photograph or a plane
// guide. The equation is normal . x + constant = 0. Clients fill `points` (typically with intersection
// points of neighbouring planes), call orderVertices(), then use vertices, calculateArea() and
// liesWithinVertices().
class Plane
{
public:
    // The plane normal . x = distance; the normal is normalised.
    Plane(Eigen::Vector3d normal, double distance);
    // The plane through the point; the normal is normalised but never flipped, constant = -n . point.
    Plane(Eigen::Vector3d normal, Eigen::Vector3d point);
    // The plane through the edge point1-point2 of a photograph that contains the beam axis turned by the
    // frame angle (degrees) with the rotation sense (+1 or -1); the origin lies on its negative side.
    Plane(Eigen::Vector3d point1, Eigen::Vector3d point2, int frameAngle, int sense);

    bool planesAreParallel(const Plane& other) const;
    double calculateArea() const;
    // Common point of the three planes, or (0, 0, 0) when two of them are parallel.
    Eigen::Vector3d triplePoint(const Plane& second, const Plane& third) const;
    // Inside or on the boundary of the (convex) vertices polygon; the point is assumed to lie on the plane.
    bool liesWithinVertices(Eigen::Vector3d point) const;
    void orderVertices();
    // Turns the plane about the coordinate origin so that its normal becomes newNormal.
    void rotatePlane(Eigen::Vector3d newNormal);

    Eigen::Vector3d point1 = Eigen::Vector3d::Zero();
    Eigen::Vector3d point2 = Eigen::Vector3d::Zero();
    Eigen::Vector3d point3 = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    Eigen::Vector3d axis = Eigen::Vector3d::Zero();
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    Eigen::Vector3d hkl = Eigen::Vector3d::Zero();
    int frameAngle = 0;
    double constant = 0.0;
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector3d> vertices;
    QMap<int, int> successor;
    int index = 0;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
};
