#pragma once

#include "globject.h"
#include "model/plane.h"
#include "model/rgbacolor.h"

#include <Eigen/Core>
#include <vector>

// A flat convex polygon from its corners (relative to the position). Oriented: one layer whose front faces
// away from the reference point and whose normal points towards it (transparent: both windings). Not
// oriented: two layers 0.002 apart facing opposite ways. Fewer than three corners, corners that span no
// plane or are not numbers draw nothing; collinear first corners take the polygon's Newell normal.
class GLPlane : public GLObject
{
public:
    GLPlane(const QString& name, GLScene* scene, bool oriented, const Eigen::Vector3d& position,
            const std::vector<Eigen::Vector3d>& points, const Eigen::Vector3d& reference, const Eigen::Vector4d& color,
            int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool) override {}
    void deleteObjectData() override {}
    void GLCode() override {}
};

// A convex polyhedron from its bounding planes (given relative to `center`): the corners where three planes
// meet inside all others, each face's outline and the distinct edges. The scene form draws one registered
// GLPlane per face and one registered GLBond per edge (when edgeRadius > 1e-6); the plane-only form computes.
// Planes equal to an earlier one (normal and distance within 1e-5) are dropped first, so a face given once
// per triple of its corners is drawn once.
class GLPolyhedron
{
public:
    struct Line {
        Line(const Eigen::Vector3d& start, const Eigen::Vector3d& end) : start(start), end(end) {}
        Eigen::Vector3d start, end;
        int plane = -1;
    };

    GLPolyhedron(GLScene* scene, const Eigen::Vector3d& center, const Eigen::Vector3d& offset,
                 std::vector<Plane> planes, const RgbaColor& faceColor, double faceAlpha, double unused,
                 const RgbaColor& edgeColor, double edgeAlpha, double edgeRadius, int resolution);
    explicit GLPolyhedron(std::vector<Plane> planes);

    // Faces (with their ordered vertices, successor map and centre = outline mean + center - offset) and edges.
    void calcIntersections();
    void createObjects();

    GLScene* scene = nullptr;
    Eigen::Vector3d center = Eigen::Vector3d::Zero();
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    std::vector<Line> edges;
    std::vector<Plane> planes;
    RgbaColor faceColor;
    RgbaColor edgeColor;
    double faceAlpha = 0;
    double edgeAlpha = 0;
    double edgeRadius = 0;
    int resolution = 0;
};
