#pragma once

#include "globject.h"

#include <Eigen/Core>

// The three primitives that bonds, cell edges, polyhedron edges and arrows are made of. Each writes itself
// once, in its constructor: into its instanced group (1 bonds, 2 cones, 3 disks) when opaque, into the
// transparent mesh when its alpha is not above 0.999999, into the axes mesh when built for the axes inset.
// A zero axis, direction or orientation has no direction: such an object writes nothing.

// An open cylinder centred on a point, its colour running from colour 2 at the -axis end to colour 1 at the
// +axis end, split sharply or blended towards the middle.
class GLBond : public GLObject
{
public:
    GLBond(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& axisVector,
           double radius, const Eigen::Vector4d& colour1, const Eigen::Vector4d& colour2, bool split,
           int resolution, SceneLayer layer = SceneLayer::Main);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override;
    // An instanced bond removes its record (only the newest records are ever removed, newest first).
    void deleteObjectData() override;
    void GLCode() override {}

    double radius;
    double angle = 0.0;
    Eigen::Vector3d axisVector;
    Eigen::Vector3d rotationAxis = Eigen::Vector3d::UnitX();
    SceneColor color2;

    // The rotation axis and angle (degrees) that turn +z into v; (1, 0, 0) when v is along z.
    static void alignZ(const Eigen::Vector3d& v, double& angle, Eigen::Vector3d& axis);
};

// An open cone, the head of an arrow: the base centred on its position, the apex at distance `length`
// opposite to the direction argument. Two non-zero frame vectors u, v give an elliptical base with
// semi-axes |u|/2 and |v|/2; zero ones a circular base of the given radius.
class GLCone : public GLObject
{
public:
    GLCone(const QString& name, GLScene* scene, const Eigen::Vector3d& baseCentre, const Eigen::Vector3d& direction,
           double radius, double length, const Eigen::Vector4d& colour, int resolution,
           const Eigen::Vector3d& frameU, const Eigen::Vector3d& frameV, SceneLayer layer = SceneLayer::Main);

    int pickableElements() override { return 1; }
    // Also marks the arrow's shaft and caps (the links set by the arrow builder).
    void setSelected(bool flag) override;
    void deleteObjectData() override {}
    void GLCode() override {}

    double angle = 0.0;
    double length;
    Eigen::Vector3d direction;
    Eigen::Vector3d rotationAxis = Eigen::Vector3d::UnitX();
    int shaftInstance = -1;
    int tailCapInstance = -1;
    int headCapInstance = -1;
    QString description;
};

// A flat disk whose stored normal is the orientation's direction: its face shows from the other side.
class GLDisk : public GLObject
{
public:
    GLDisk(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& orientation,
           const Eigen::Vector4d& colour, double radius, int resolution, SceneLayer layer = SceneLayer::Main);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}

    double angle = 0.0;
    Eigen::Vector3d rotationAxis = Eigen::Vector3d::UnitX();
};
