#pragma once

#include <Eigen/Geometry>

// A virtual trackball: mouse positions are projected onto a unit sphere spanning the viewport, and the
// damped rotation between the previous and the current point is composed onto the stored rotation. Two
// independent rotations: the scene's and the light's. A drag is initRotationFrom on press, then on every
// move generateRotationTo followed by initRotationFrom with the same position.
class GLTrackball
{
public:
    GLTrackball(int width, int height);

    void setViewport(int width, int height);
    // Speeds of 0 or below are ignored.
    void setRotationSpeed(double speed);
    void initRotationFrom(int x, int y);
    void initLightRotationFrom(int x, int y);
    void generateRotationTo(int x, int y);
    void generateLightRotationTo(int x, int y);
    Eigen::Affine3d getRotationMatrix() const { return rotationMatrix; }
    Eigen::Affine3d getLightRotationMatrix() const { return lightRotationMatrix; }
    // Stores the transform as given; the quaternion becomes its rotation part.
    void setRotationMatrix(const Eigen::Affine3d& transform);
    void setLightRotationMatrix(const Eigen::Affine3d& transform);

    // Pixel (x, y), y down, onto the unit sphere; points outside the ball go to the rim.
    Eigen::Vector3d project(int x, int y) const;

    Eigen::Vector3d lastPoint = Eigen::Vector3d::UnitZ();
    Eigen::Vector3d lastLightPoint = Eigen::Vector3d::UnitZ();
    Eigen::Quaterniond sceneQuaternion = Eigen::Quaterniond::Identity();
    Eigen::Quaterniond lightQuaternion = Eigen::Quaterniond::Identity();
    Eigen::Affine3d rotationMatrix = Eigen::Affine3d::Identity();
    Eigen::Affine3d lightRotationMatrix = Eigen::Affine3d::Identity();
    double rotationSpeed = 0.2;
    double viewportWidth;
    double viewportHeight;

private:
    void step(const Eigen::Vector3d& from, int x, int y, Eigen::Quaterniond& q, Eigen::Affine3d& m) const;
    static void fromTransform(const Eigen::Affine3d& t, Eigen::Quaterniond& q);
};
