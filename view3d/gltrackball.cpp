/*
 * Projects pixels onto a unit ball and accumulates the turn between two such points in a
 * quaternion. step() serves scene and light alike and rebuilds the matrix from the quaternion each
 * time; it leaves the start point alone, so the caller must move that on.
 */
#include "gltrackball.h"

#include <cmath>

GLTrackball::GLTrackball(int width, int height) : viewportWidth(width), viewportHeight(height) {}

void GLTrackball::setViewport(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
}

void GLTrackball::setRotationSpeed(double speed)
{
    if (speed > 0) rotationSpeed = speed;
}

Eigen::Vector3d GLTrackball::project(int x, int y) const
{
    const double W = viewportWidth, H = viewportHeight;
    // An empty viewport (before the first resize) maps everything to the ball's top.
    if (!(W > 0) || !(H > 0)) return Eigen::Vector3d::UnitZ();
    // In an 800 x 600 viewport pixel (600, 300) gives (0.5, 0, 0.866).
    double px = (2.0 * x - W) / W, py = (H - 2.0 * y) / H;
    const double d = px * px + py * py;
    if (d > 1.0) {
        const double r = std::sqrt(d);
        return Eigen::Vector3d(px / r, py / r, 0.0);
    }
    return Eigen::Vector3d(px, py, std::sqrt(1.0 - d));
}

void GLTrackball::initRotationFrom(int x, int y) { lastPoint = project(x, y); }

void GLTrackball::initLightRotationFrom(int x, int y) { lastLightPoint = project(x, y); }

void GLTrackball::step(const Eigen::Vector3d& from, int x, int y, Eigen::Quaterniond& q, Eigen::Affine3d& m) const
{
    const Eigen::Vector3d p = project(x, y);
    // At the default speed of 0.2 the target covers 0.004 of the chord.
    const Eigen::Vector3d target = from + (p - from) * rotationSpeed / 50.0;
    // Multiplying on the left applies the new turn after the stored one, about fixed axes.
    q = Eigen::Quaterniond().setFromTwoVectors(from, target) * q;
    // A translation or scaling taken over by setRotationMatrix() is dropped at the first drag
    // step.
    m = Eigen::Affine3d::Identity();
    m.linear() = q.toRotationMatrix();
}

void GLTrackball::generateRotationTo(int x, int y) { step(lastPoint, x, y, sceneQuaternion, rotationMatrix); }

void GLTrackball::generateLightRotationTo(int x, int y)
{
    step(lastLightPoint, x, y, lightQuaternion, lightRotationMatrix);
}

void GLTrackball::fromTransform(const Eigen::Affine3d& t, Eigen::Quaterniond& q)
{
    Eigen::Matrix3d rotation, scaling;
    t.computeRotationScaling(&rotation, &scaling);
    q = Eigen::Quaterniond(rotation);
}

void GLTrackball::setRotationMatrix(const Eigen::Affine3d& transform)
{
    rotationMatrix = transform;
    fromTransform(transform, sceneQuaternion);
}

void GLTrackball::setLightRotationMatrix(const Eigen::Affine3d& transform)
{
    lightRotationMatrix = transform;
    fromTransform(transform, lightQuaternion);
}
