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

// The arm of `star` that d carries k onto, or minus it, to within a lattice vector (-1: none). Where several
// do, the order of imageOn decides (equal before equal to within a lattice vector, +arm before -arm), then
// the lower index.
int imageArm(const Domain& d, const Eigen::Vector3d& k, const std::vector<Eigen::Vector3d>& star);

// A domain moved onto the arm its operation gives: its index in the list, the arm it named and the one it
// stands on now (0-based), and the words that say so.
struct Move
{
    size_t domain = 0;
    int from = 0;
    int to = 0;
    QString words;
};

// Every domain after the first that names an arm its operation does not carry the first domain's arm onto
// (nor minus it), where another arm of the star is that image: the domain is set to that arm, the
// structure its operation describes (the arm number only says where that structure is held). A domain
// whose image is on no arm of the star is left as it is (problem() names it). The moves, in domain order.
std::vector<Move> moveOntoImageArms(std::vector<Domain>& domains, const std::vector<Eigen::Vector3d>& star);

// Empty when every domain after the first carries the first domain's arm onto the arm it names or minus
// it; otherwise the words naming the first domain that does not, what its operation gives and the arm of
// the star it gives (or that the star holds none). An empty star stands for the one arm `k`.
QString problem(const std::vector<Domain>& domains, const std::vector<Eigen::Vector3d>& star,
                const Eigen::Vector3d& k);

} // namespace domainarms
