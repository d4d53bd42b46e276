#pragma once

#include "globject.h"

#include <Eigen/Core>

// Curves drawn as solid tubes into the opaque mesh, and rings drawn as thin bands. The constructors do all
// the work; sine and spiral tubes and tori are temporaries, envelopes are registered by their callers.
// Vectors that give no frame (zero, parallel or not numbers) draw nothing.

// A tube of radius r along a sine wave: n cycles of wavelength |b| along b, amplitude |c| along c, phase p
// in cycles; colour 1 at the start, colour 2 at the end.
class GLSine : public GLObject
{
public:
    static constexpr int maxSegments = 10000;

    GLSine(const QString& name, GLScene* scene, const Eigen::Vector3d& origin, const Eigen::Vector3d& b,
           const Eigen::Vector3d& c, double r, double n, double p, const Eigen::Vector4d& colour1,
           const Eigen::Vector4d& colour2, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}
};

// A tube of radius r along an elliptical helix: semi-axes |b| along b and |c| along c, rising by h along
// b x c over w windings (the sign of w the sense), phase p in turns. h = 0, w = 1 closes a ring.
class GLSpiral : public GLObject
{
public:
    static constexpr int maxSegments = 10000;

    GLSpiral(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& b,
             const Eigen::Vector3d& c, double r, double h, double w, double p, const Eigen::Vector4d& colour1,
             const Eigen::Vector4d& colour2, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}
};

// A thin elliptical ring of semi-axes |A|/2 along u and |B|/2 along v: one instance of the scene's torus.
class GLTorus : public GLObject
{
public:
    GLTorus(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& A,
            const Eigen::Vector3d& B, const Eigen::Vector3d& u, const Eigen::Vector3d& v, const Eigen::Vector4d& colour,
            int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}
};

// A thin elliptical disc (0.002 thick, semi-axes |A|/2 along u and |B|/2 along v) with two faces and a rim:
// written whole into the transparent mesh, or one instance of the scene's envelope when opaque.
class GLEnvelope : public GLObject
{
public:
    GLEnvelope(const QString& name, GLScene* scene, const Eigen::Vector3d& centre, const Eigen::Vector3d& A,
               const Eigen::Vector3d& B, const Eigen::Vector3d& u, const Eigen::Vector3d& v,
               const Eigen::Vector4d& colour, int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}
};
