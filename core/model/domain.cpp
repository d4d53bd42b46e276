/*
 * Keeps the rotation and translation as given, without checking that the rotation is invertible.
 */
#include "domain.h"

Domain::Domain(Eigen::Matrix3d R, Eigen::Vector3d t) : R(R), t(t) {}
