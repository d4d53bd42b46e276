#pragma once

#include "atominfo.h"
#include "symmetry/symmetry_operator.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <QStringList>
#include <complex>
#include <vector>

// One representation analysis: the magnetic representation of a phase for one propagation vector,
// decomposed into the irreducible representations of the little group G, with the basis vectors of every
// irreducible representation on every orbit of the magnetic sites. A plain value record: every stage of the
// analysis fills its own members; nothing is computed on demand. The atom pointers are borrowed from the
// phase and never freed or changed here.
class Irreps
{
public:
    template <typename T> using Nested4 = std::vector<std::vector<std::vector<std::vector<T>>>>;
    // One matrix per little-group element, in littleGroup order; a list of such representations.
    using Rep = std::vector<Eigen::MatrixXcd>;
    using RepList = std::vector<Rep>;

    // The record a new phase holds: everything empty.
    Irreps() = default;

    // Fills irrepDimensions from the number of classes and the order of the little group: the first
    // solution of l + k + j = classes, l + 4k + 9j = order (one-, two-, three-dimensional representations);
    // all zero when none exists.
    void calcDimensions();

    // The whole analysis of one phase for one propagation vector (every argument copied; the atoms are
    // borrowed and only read while the orbits are built). The cell lengths a, b, c express the basis
    // vectors, as the moments, in components along the unit cell axes; a phase's analysis passes them
    // (equal lengths, the default, matter only to an analysis of the groups alone).
    Irreps(QString spaceGroup, QString centringLetter, std::vector<Symmetry_operator> operations,
           Eigen::Vector3d k, std::vector<AtomInfo*> sites, std::vector<AtomInfo*> cellAtoms,
           std::vector<int> magneticSites, Eigen::Vector3d cellLengths = Eigen::Vector3d::Ones());

    // Groups.
    void createReducedGroup();
    void createLittleGroup();
    static QString getSystem(QString symbol);
    static bool isTetrahedralGroup(std::vector<Symmetry_operator> operations);
    void createMultTable();
    void createClasses();
    QMap<int, int> isCyclicSubgroup(std::vector<Symmetry_operator> group);
    bool isNormalSubgroup(std::vector<Symmetry_operator> subgroup, std::vector<Symmetry_operator> group);
    Eigen::Matrix<double, 3, 4> getCenteredAtoms(Eigen::Vector3d r, int sign) const;
    std::complex<double> getPhase(int a, int b, int c) const;

    // Representation tests.
    static bool isDiagonal(Eigen::MatrixXcd m);
    static bool isBlockDiagonal(Eigen::MatrixXcd m);
    static bool isEquivalent(Rep rep, RepList list);
    bool isHomomorphic(Rep rep);
    RepList isReducible(Rep rep);

    // Irreducible representations.
    static Eigen::VectorXcd getNthRoots(int n);
    void createIrrepsNeto();

    // Orbits, characters and basis vectors.
    void calcCharacters(int orbit);
    std::vector<std::vector<AtomInfo>> splitOrbits(std::vector<AtomInfo> atoms);
    void createReducedAtoms();
    std::vector<Eigen::Vector3cd> projOp(int n, int t);
    void calculateBasisVectors();

    QString spaceGroup;
    QString centringLetter;
    std::vector<Symmetry_operator> operators;
    std::vector<Symmetry_operator> reducedGroup;
    std::vector<Symmetry_operator> fullGroup;
    std::vector<Symmetry_operator> reducedOperators;
    std::vector<Symmetry_operator> littleGroup; // element 0 the identity
    Eigen::Vector3d propagationVector = Eigen::Vector3d::Zero();
    Eigen::Vector3d cellLengths = Eigen::Vector3d::Ones(); // a, b, c
    Eigen::MatrixXi axialCharacters;     // 1 x |G|
    Eigen::MatrixXi irrepDimensions;     // 1 x number of classes
    Eigen::MatrixXi irrepMultiplicities; // irreps x orbits
    Eigen::MatrixXi multiplicationTable; // |G| x |G|; -1 marks a product that matches no element
    Eigen::MatrixXcd permutationCharacters;
    std::vector<AtomInfo*> sites;     // borrowed
    std::vector<AtomInfo*> cellAtoms; // borrowed
    std::vector<std::vector<AtomInfo>> orbits;
    std::vector<std::vector<Symmetry_operator>> orbitOperators;
    std::vector<std::vector<int>> classes;
    std::vector<std::vector<Eigen::MatrixXcd>> irrepMatrices;
    std::vector<Eigen::MatrixXcd> permutationMatrices;
    Nested4<Eigen::Vector3cd> basisVectors; // [irrep][orbit][atom][vector]
    QMap<int, bool> selectedIrreps;
    Nested4<bool> basisVectorFlags;
    Nested4<std::complex<double>> basisVectorPhases;
    std::vector<int> magneticSites;
    QMap<int, int> containedSites;
    std::vector<QMap<int, Eigen::MatrixXd>> cellAtomMap;

    // Problems that make the analysis unusable or incomplete (for example a product of two little-group
    // elements that matches no element); empty when every stage ran on consistent input.
    QStringList analysisErrors;
};
