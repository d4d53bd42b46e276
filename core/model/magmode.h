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
#include "errorpos.h"
#include "irreps.h"
#include "phase_view.h"
#include "plotcontrols.h"
#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "tensorrestriction.h"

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

    // The phase's identity, never given to another phase in this run: a copy is another phase and gets
    // its own. Dialogs and stale checks compare it instead of addresses, which a later phase may reuse.
    const unsigned long long id = nextId();
    static unsigned long long nextId();

    // Nuclear cell, centring and absences.
    void gencell();
    bool isForbidden(int h, int k, int l) const;
    bool isForbiddenDueCentering(int h, int k, int l) const;
    // The letter from the pure translations of the operations in force (centringOfOperations), on every
    // change of group; from the symbol only while there are no operations yet.
    void setCenteringLabel();
    // Whether the space group is the phase's own list of operations, which its symbol in its setting does
    // not give (a file's group in a setting the tables do not hold); never for a magnetic or superspace group.
    bool holdsListedOperations() const;
    Eigen::MatrixXd getEquivalentAtoms(Eigen::Vector3d r) const;
    bool equivalentAtoms(const Eigen::Vector3d& r1, const Eigen::Vector3d& r2) const;

    // Lattice metrics, absorption and moment angles.
    // Sets the cell (lengths in Angstrom, angles in degrees) and everything derived from it: volume,
    // reciprocal cell and the Cartesian direct and reciprocal basis vectors. A cell with no real volume
    // (a length or an angle out of range, angles that close no cell, a value not a number) is stored as
    // given with every derived value not a number, so nothing derived is left from the previous cell.
    void setCell(double a, double b, double c, double alpha, double beta, double gamma);
    // Lengths then angles, as setCell takes them.
    std::array<double, 6> cell() const { return {a, b, c, alpha, beta, gamma}; }
    // Metric tensors G (a_i . a_j, Angstrom^2) and G* (a*_i . a*_j) from the basis vectors.
    Eigen::Matrix3d metric() const;
    Eigen::Matrix3d reciprocalMetric() const;
    void calcV();
    // Volume (Angstrom^3) of a cell, angles in degrees, as calcV computes it; NaN for angles that close no cell.
    static double volumeOf(double a, double b, double c, double alpha, double beta, double gamma);
    // Recomputes the derived cell values from a .. gamma as they stand; setCell is the way to change the cell.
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
    // Rotations of the operations that leave the position unchanged, by the cell generation's test
    // (sitesymmetry::siteRotations: an image within 0.01 Å is the site).
    std::vector<Eigen::Matrix3d> siteRotations(const Eigen::Vector3d& pos) const;
    // Restriction of the displacement tensor (beta, along the crystal axes) at the position; its code() is
    // getBetaConstraint.
    TensorRestriction betaRestriction(const Eigen::Vector3d& pos) const;
    QStringList getWyckoffString(const Eigen::Matrix3d& P, const Eigen::Vector3d& T,
                                 QVector<MagneticSpaceGroups::WyckoffPosition> positions,
                                 Eigen::Vector3i& index) const;

    // The operation list in force: magnetic group, superspace basic group or space group, in that order.
    std::vector<const Symmetry_operator*> activeOperators() const;

    // Magnetic cell: one list of magnetic atoms per magnetic domain, from the representation analysis, the
    // magnetic space group, the superspace group or the magnetic operator table; every domain after the
    // first is the image of the whole first domain. Images of a site closer than 0.01 Å are one atom, at
    // their mean (the special position of a site typed to a few decimals). Returns false when the
    // cell is not complete (an orbit closure reached its atom bound, a domain names an arm outside the
    // star, or the input is inconsistent); the atoms found are stored all the same.
    bool genmagcell();

    // Moments of the magnetic site with the given ordinal in magneticSites.
    void calcMoment(int row);
    void calcMomentError(int row, int col, ErrorPos fit, QString& text) const;
    QStringList getMomentToolTips(int row) const;

    // Propagation vectors, parameter counts and equivalent reflections.
    bool isKequivalent(const Eigen::Vector3d& k) const;
    void getKvecPmk(double& h, double& k, double& l, int& arm, int& sign, bool centringTest) const;
    void countModeFitParams(bool nuclear, bool formFactors, int dataSets);
    Eigen::MatrixXd getEquivalentReflections(double h, double k, double l, bool satellite,
                                             const Eigen::Vector3d& kVector) const;
    bool equivalentReflections(const Eigen::Vector3d& hkl, const std::vector<Eigen::MatrixXd>& sets) const;
    bool equivalentReflections(const Eigen::Vector3d& hkl, const Eigen::Vector3d& reference, bool satellite,
                               const Eigen::Vector3d& kVector) const;

    // Susceptibility tensors in the local frame (x along a*, z along c) and their ellipsoid form.
    Eigen::Matrix3d calcBulkChi() const;
    Eigen::Matrix3d localChi2ADP(const Eigen::Matrix3d& chi) const;
    Eigen::Matrix3d ADP2localChi(const Eigen::Matrix3d& beta) const;
    // Restriction of a local susceptibility tensor (local frame) at a position, from its site operations;
    // of a site by its restriction code (codes 1..18 carried into the local frame of this cell, the unnamed
    // code from the site's position, anything else unrestricted).
    TensorRestriction localChiRestriction(const Eigen::Vector3d& pos) const;
    TensorRestriction localChiRestriction(const AtomInfo& site) const;

    // Bonds of one bond rule inside the displayed box (fractional limits): the centres (x, y, z, site) in
    // the box, the neighbour rows of each centre, the neighbours outside the box the rule adds, and the
    // centres with a neighbour left outside.
    struct BondSearch
    {
        std::vector<Eigen::Vector4d> centres;
        std::vector<::plotControls::PositionList> neighbours;
        ::plotControls::PositionList outside = ::plotControls::PositionList(0, 4);
        QList<int> open;
    };
    BondSearch findBonds(int row, double xmin, double xmax, double ymin, double ymax, double zmin,
                         double zmax) const;
    // findBonds with the results stored in plotControls (bondCenters, bondNeighbours, extraAtoms, openCenters).
    void genBonds(int row, double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);

    // New site list after lowering the symmetry from ops to the phase's active operations.
    std::vector<AtomInfo> createSplitSites(std::vector<Symmetry_operator> ops, bool recomputeCell,
                                           bool transformPositions, int maxSites);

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

// What follows from a .. gamma: volume, reciprocal cell and the Cartesian cell vectors (a along x, b in
// the x-y plane, right-handed), with the reciprocal vectors as the rows of the inverse of the real ones.
struct CellGeometry {
    double volume = 0.0, volumeStar = 0.0;
    double aStar = 0.0, bStar = 0.0, cStar = 0.0;
    double alphaStar = 0.0, betaStar = 0.0, gammaStar = 0.0;
    std::array<Eigen::Vector3d, 3> real{}, reciprocal{};
};
CellGeometry cellGeometry(double a, double b, double c, double alpha, double beta, double gamma);

// Lengths positive, angles strictly between 0 and 180 degrees and a positive, finite volume.
bool cellIsReal(double a, double b, double c, double alpha, double beta, double gamma);

// Same atom: fractional positions closer than factor / 10^precision (no wrap at the cell edge) and
// byte-equal labels.
bool atomsAreEqual(AtomInfo a, AtomInfo b, int precision, int factor);

// The cell atoms generated from the given sites with the phase's operations and propagation vector.
// Writes cellAtomEnd into the given sites; the phase is not changed. As in MagMode::gencell, images closer
// than 0.01 Å to an atom of the same label are that atom, and the near images of one site gather at their
// mean; without usable cell constants the limit is 1e-5 in fractional coordinates.
std::vector<AtomInfo> gencell2(std::vector<AtomInfo*> sites, MagMode* phase);

// The magnetic atoms that the chosen atoms produce in one domain under the phase's magnetic operator table
// (the phase is only read): the chosen atoms are expanded, then the domain carries the whole list. Images
// closer than 0.01 Å (1e-6 in fractions without cell constants) are one atom, whatever their labels.
// *complete, when given, is set to false when the closure reached its atom bound or the domain index is not
// valid (the result is then partial or empty).
std::vector<AtomInfo> genmagcell(std::vector<AtomInfo*> atoms, std::vector<int> indices, int domain,
                                 MagMode* phase, bool* complete = nullptr);

// A short list of the operations (identity first) that generates the same magnetic atoms of the phase as
// the whole list. *complete, when given, is set to false when a trial cell was partial, so that the
// choice may be incomplete.
std::vector<Symmetry_operator> getGenerators(std::vector<Symmetry_operator> ops, MagMode* phase,
                                             bool* complete = nullptr);

// Display name of fit parameter n, searched in the phases' tables and then, pattern by pattern, in the
// pattern's own table and its per-phase tables; the empty text when no table holds n.
struct ParameterNameTables
{
    QMap<int, QString> patternNames;            // the pattern's own parameters
    std::vector<QMap<int, QString>> phaseNames; // one table per phase, in phase-list order
};
QString getParameterName(PhaseView phases, const std::vector<ParameterNameTables>& patterns, int n,
                         bool qualify);
// The same for pattern records (members parameterNames and phaseParameterNames; the maps are shared copies).
template <class Pattern>
QString getParameterName(PhaseView phases, const std::vector<Pattern*>& patterns, int n, bool qualify)
{
    std::vector<ParameterNameTables> tables;
    tables.reserve(patterns.size());
    for (const Pattern* p : patterns) {
        ParameterNameTables t;
        if (p) {
            t.patternNames = p->parameterNames;
            for (const auto& names : p->phaseParameterNames)
                t.phaseNames.push_back(names);
        }
        tables.push_back(std::move(t));
    }
    return getParameterName(phases, tables, n, qualify);
}
