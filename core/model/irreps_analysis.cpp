// The whole representation analysis of one phase for one propagation vector.

#include <cmath>

#include "irreps.h"

namespace {
// Propagation-vector components typed with three decimals stand for thirds.
double snapThird(double x)
{
    // Only three-decimal input is caught: 0.3333 lies 3e-4 away and stays as typed.
    if (std::fabs(x - 0.333) < 1e-6) return 1.0 / 3.0;
    if (std::fabs(x + 0.333) < 1e-6) return -1.0 / 3.0;
    if (std::fabs(x - 0.667) < 1e-6) return 2.0 / 3.0;
    if (std::fabs(x + 0.667) < 1e-6) return -2.0 / 3.0;
    return x;
}

bool isIdentity(const Symmetry_operator& op)
{
    // The rotation must match exactly, and a translation by a whole cell does not count as the
    // identity.
    return op.rotation == Eigen::Matrix3d::Identity() && op.translation.norm() < 1e-6;
}
} // namespace

Irreps::Irreps(QString spaceGroup, QString centringLetter, std::vector<Symmetry_operator> operations,
               Eigen::Vector3d k, std::vector<AtomInfo*> sites, std::vector<AtomInfo*> cellAtoms,
               std::vector<int> magneticSites, Eigen::Vector3d cellLengths)
{
    this->cellLengths = cellLengths;
    this->spaceGroup = spaceGroup;
    this->centringLetter = centringLetter;
    operators = operations;
    for (int i = 0; i < 3; ++i)
        k(i) = snapThird(k(i));
    // Set before the group stages, because the phases of the orbit stage are computed from this
    // snapped vector.
    propagationVector = k;
    this->sites = sites;
    this->cellAtoms = cellAtoms;
    this->magneticSites = magneticSites;

    if (operators.empty() || !isIdentity(operators[0])) {
        analysisErrors << "The operation list is empty or does not begin with the identity; no analysis was "
                          "made.";
        return;
    }
    createReducedGroup();
    createLittleGroup();
    // Later stages take element 0 as the identity, for instance as the first operator of each
    // orbit.
    if (littleGroup.empty() || !isIdentity(littleGroup[0])) {
        analysisErrors << "The little group does not begin with the identity; no analysis was made.";
        return;
    }
    // Needs the little group and the reduced operators from the two calls above.
    createReducedAtoms();
    createClasses();
    // Reads the number of classes, so it must follow createClasses.
    calcDimensions();
    createMultTable();
    // A product outside the group ends the analysis here: orbits, classes and dimensions stay
    // filled, but there are no irreducible representations or basis vectors.
    if (multiplicationTable.size() > 0 && multiplicationTable.minCoeff() < 0) return;
    createIrrepsNeto();
    calculateBasisVectors();
}
