#pragma once

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <complex>
#include <vector>

#include "atominfo.h"
#include "symmetry_operator.h"

// Representation analysis of one phase for one propagation vector: the little group, its classes and
// small irreducible representations, the orbits of the magnetic sites and the basis vectors of every
// irreducible representation on every orbit. A plain value record, built in one go by the full
// constructor; the atom pointers are borrowed from the phase and not followed after the orbit stage.
class Irreps
{
public:
    using Rep = std::vector<Eigen::MatrixXcd>;
    using RepList = std::vector<Rep>;

    Irreps();
    Irreps(QString spaceGroup, QString centringLetter, std::vector<Symmetry_operator> operations,
           Eigen::Vector3d k, std::vector<AtomInfo*> sites, std::vector<AtomInfo*> cellAtoms,
           std::vector<int> magneticSites);
    Irreps(const Irreps&) = default;
    Irreps& operator=(const Irreps&) = default;
    ~Irreps() = default;

    void calcDimensions();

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
    std::vector<Symmetry_operator> littleGroup;
    Eigen::Vector3d propagationVector;
    Eigen::MatrixXi axialCharacters;
    Eigen::MatrixXi irrepDimensions;
    Eigen::MatrixXi irrepMultiplicities;
    // Entry -1 marks a product that matches no element of the little group (see analysisErrors).
    Eigen::MatrixXi multiplicationTable;
    Eigen::MatrixXcd permutationCharacters;
    std::vector<AtomInfo*> sites;
    std::vector<AtomInfo*> cellAtoms;
    std::vector<std::vector<AtomInfo>> orbits;
    std::vector<std::vector<Symmetry_operator>> orbitOperators;
    std::vector<std::vector<int>> classes;
    RepList irrepMatrices;
    std::vector<Eigen::MatrixXcd> permutationMatrices;
    std::vector<std::vector<std::vector<std::vector<Eigen::Vector3cd>>>> basisVectors;
    QMap<int, bool> selectedIrreps;
    std::vector<std::vector<std::vector<std::vector<bool>>>> basisVectorFlags;
    std::vector<std::vector<std::vector<std::vector<std::complex<double>>>>> basisVectorPhases;
    std::vector<int> magneticSites;
    QMap<int, int> containedSites;
    std::vector<QMap<int, Eigen::MatrixXd>> cellAtomMap;

    // Problems that make the analysis unusable or incomplete (for example a product of two little-group
    // elements that matches no element); empty when every stage ran on consistent input.
    QStringList analysisErrors;
};
