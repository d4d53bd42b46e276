#pragma once

#include "domain.h"

#include <Eigen/Dense>
#include <QString>
#include <vector>

// Which arm of the propagation-vector star a magnetic domain's image of the first domain stands on. A
// domain x -> R x + t turns the first domain's structure of k (reciprocal-lattice components) into one of
// R^-T k; its moments are held on the arm the domain names, conjugated where R^-T k is minus that arm.
namespace domainarms {

struct Image
{
    bool onArm = false;      // R^-T k is the named arm or minus it, to within a lattice vector
    bool conjugated = false; // minus it: the moments are conjugated
};

// The image of k under d on `arm`. Equal vectors win over equal ones to within a lattice vector, and +arm
// over -arm, so that a domain that keeps k exactly is never conjugated.
Image imageOn(const Domain& d, const Eigen::Vector3d& k, const Eigen::Vector3d& arm);

// Empty when every domain after the first carries the first domain's arm onto the arm it names or minus
// it; otherwise the words naming the first domain that does not, what its operation gives and the arm of
// the star it gives (or that the star holds none). An empty star stands for the one arm `k`.
QString problem(const std::vector<Domain>& domains, const std::vector<Eigen::Vector3d>& star,
                const Eigen::Vector3d& k);

} // namespace domainarms
