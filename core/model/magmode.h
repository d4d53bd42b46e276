#pragma once

#include <Eigen/Dense>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <vector>

#include "absorptioncorrection.h"
#include "atominfo.h"
#include "domain.h"
#include "irreps.h"
#include "magneticspacegroups.h"
#include "magneticsuperspacegroups.h"
#include "plotcontrols.h"
#include "symmetry_operator.h"

// One crystal phase: cell, space group and setting, magnetic symmetry, propagation vector and star,
// asymmetric-unit sites with the generated nuclear and magnetic cells, extinction and scale data,
// domains and twins, 3-D view options and absorption. The phase owns every AtomInfo reachable through
// sites, cellAtoms and magneticCellAtoms; everything else is held by value.
class MagMode
{
public:
    MagMode();
    MagMode(const MagMode& other);
    MagMode& operator=(const MagMode&) = delete;
    ~MagMode();

    // Nuclear cell, centring and absences.
    void gencell();
    bool isForbidden(int h, int k, int l) const;
    bool isForbiddenDueCentering(int h, int k, int l) const;
    void setCenteringLabel();
    Eigen::MatrixXd getEquivalentAtoms(Eigen::Vector3d r) const;
    bool equivalentAtoms(const Eigen::Vector3d& r1, const Eigen::Vector3d& r2) const;

    // Lattice metrics, absorption and moment angles.
    void calcV();
    void latstar();
    double calcQangle(const Eigen::Vector3d& h1, const Eigen::Vector3d& h2) const;
    void calcMu(double lambda);
    Eigen::Vector3d xyz2sph(const Eigen::Vector3d& m) const;
    Eigen::Vector3d sph2xyz(const Eigen::Vector3d& s) const;

    // Reduction of a fractional vector into [0, 1), keeping account of the removed lattice translation.
    Eigen::Vector3d bringToFirst(Eigen::Vector3d v, Eigen::Vector3d& shift) const;

    // Chemical formula of the nuclear cell and element-numbered site labels.
    QMap<int, QString> getStoichiometry(const QString& kind, QString& formula, const QString& format) const;

    // Site symmetry and special positions.
    bool leavesAtomUnchanged(const Eigen::Matrix3d& R, Eigen::Vector3d& t, Eigen::Vector3d pos, double& dist,
                             double tol) const;
    double getSpecialPositionOperator(Eigen::Matrix3d& P, Eigen::Vector3d& T, const Eigen::Vector3d& pos,
                                      double tol) const;
    int getBetaConstraint(const Eigen::Vector3d& pos) const;
    QStringList getWyckoffString(const Eigen::Matrix3d& P, const Eigen::Vector3d& T,
                                 QVector<MagneticSpaceGroups::WyckoffPosition> positions,
                                 Eigen::Vector3i& index) const;

    // The operation list in force: magnetic group, superspace basic group or space group, in that order.
    std::vector<const Symmetry_operator*> activeOperators() const;

    QString spaceGroup;
    QString crystalSystem;
    QString propagationVectorSystem;
    QString centringLetter;
    std::vector<Eigen::Matrix3d> operatorRotations;
    std::vector<Eigen::Matrix3d> operatorMomentMatrices;
    std::vector<Eigen::Vector3d> operatorTranslations;
    std::vector<Symmetry_operator> operators;
    Symmetry_operator sgTransformation;
    std::vector<double> operatorPhases; // turns
    double volumeFraction = 0.0;
    double twinTolerance = 0.0;
    double overallB = 0.0;
    double linearAbsorption = 0.0; // barn per cell
    Eigen::Vector3d propagationVector = Eigen::Vector3d::Zero();
    Eigen::Vector3d appliedField = Eigen::Vector3d::Zero();
    std::vector<Eigen::Vector3d> propagationVectorStar;
    std::vector<Domain> magneticDomains;
    std::vector<Domain> twins;
    int numberOfIrreps = 0;
    int numberOfOperators = 0;
    int volumeFractionRefine = 0;
    int appliedFieldRefine = 0;
    Eigen::MatrixXi irrepOfComponent;
    bool inBrillouinZone = false;
    bool useBasisVectors = false;
    bool useIrrepsBasisVectors = false;
    bool useMSG = false;
    bool useMSSG = false;
    std::vector<AtomInfo*> sites;
    std::vector<AtomInfo*> cellAtoms;
    std::vector<std::vector<AtomInfo*>> magneticCellAtoms;
    std::vector<int> magneticSites;
    std::vector<Eigen::MatrixXd> basisVectors;
    std::vector<Eigen::MatrixXd> msgBasisVectors;
    std::vector<double> scale;
    std::vector<double> lambdaHalf;
    std::vector<int> scaleRefine;
    std::vector<int> lambdaHalfRefine;
    bool useBeckerCoppens = false;
    QString distribution;
    QString shelXtype;
    double extinctionX = 0.0;
    int extinctionXRefine = 0;
    Eigen::Matrix<double, 1, 6> extinctionTensor =
        Eigen::Matrix<double, 1, 6>::Zero(); // x11 x22 x33 x12 x23 x13
    Eigen::Matrix<int, 1, 6> extinctionTensorRefine = Eigen::Matrix<int, 1, 6>::Zero();
    double domainRadius = 0.0;
    double mosaicSpread = 0.0;
    int domainRadiusRefine = 0;
    int mosaicSpreadRefine = 0;
    bool rebuildCell = false;
    bool sphericalCoordinates = false;
    bool localSusceptibility = false;
    int totalParameterCount = 0;
    int nuclearParameterCount = 0;
    int formFactorParameterCount = 0;
    int structureParameterCount = 0;
    int magneticParameterCount = 0;
    int firstParameterIndex = 0;
    QMap<int, QString> parameterNames;
    Irreps irreps;
    MagneticSpaceGroups::MagneticSpaceGroup magneticSpaceGroup;
    Symmetry_operator msgTransformation;
    MagneticSuperSpaceGroups::MagneticSuperSpaceGroup magneticSuperSpaceGroup;
    Symmetry_operator mssgTransformation;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double alpha = 0.0;
    double beta = 0.0;
    double gamma = 0.0;
    double volume = 0.0;
    double aStar = 0.0;
    double bStar = 0.0;
    double cStar = 0.0;
    double alphaStar = 0.0;
    double betaStar = 0.0;
    double gammaStar = 0.0;
    double volumeStar = 0.0;
    std::array<Eigen::Vector3d, 3> realBasisVectors{
        {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()}};
    std::array<Eigen::Vector3d, 3> reciprocalBasisVectors{
        {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero()}};
    ::plotControls plotControls;
    QMap<QString, QPair<int, int>> constraintLinks;
    QMap<int, Eigen::MatrixXd> positionConstraints;
    QMap<int, Eigen::MatrixXd> siteConstraints;
    AbsorptionCorrection absorption;

private:
    void deleteOwnedAtoms();
};

// Same atom: fractional positions closer than factor / 10^precision (no wrap at the cell edge) and
// byte-equal labels.
bool atomsAreEqual(AtomInfo a, AtomInfo b, int precision, int factor);

// The cell atoms generated from the given sites with the phase's operations and propagation vector.
// Writes cellAtomEnd into the given sites; the phase is not changed.
std::vector<AtomInfo> gencell2(std::vector<AtomInfo*> sites, MagMode* phase);
