#pragma once

#include <Eigen/Dense>

// What the single-reflection calculator asks of the orientation window: show the crystal turning to a
// reflection's setting angles (omega, chi, phi the second to fourth) and its beams, `kf` the unit scattered
// beam in the laboratory frame. A window without a sample view ignores it.
class ReflectionAnimator
{
public:
    virtual ~ReflectionAnimator() = default;
    virtual void animateReflection(const Eigen::Vector4d& angles, const Eigen::Vector3d& kf) = 0;
};
