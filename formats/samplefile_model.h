#pragma once

// Everything a sample file holds, as one plain record: the phases, powder patterns and fit results are
// core records; the rest (values the main window keeps beside them) is gathered here under the names the
// main window gives them, so that the window copies them in and out field by field. No widget code.

#include "fit/parameters/parameter_vector.h"
#include "model/errorpos.h"
#include "model/instrument.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "tables/elementtables.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One stored data set of the fit setup (the fields of a reduced data set the sample file carries).
struct SampleDataSet
{
    QString path;
    QString source; // radiation
    double wavelength = 0.0;
    double weight = 1.0;
    double polarization = 0.0;
    double cellEfficiency = 1.0;
    Eigen::Matrix3d UBmatrix = Eigen::Matrix3d::Zero();
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    bool purelyMagnetic = false;
};

// The preferences the sample file replaces when it is opened; names and defaults as in App_settings.
struct SampleSettings
{
    QString cstype = QStringLiteral("neutron");
    double p0 = 1.0;
    double celleff = 1.0;
    int maxiter = 50;
    double convcrit = 0.01;
    bool ignoreSCphases = true;
    bool useMultipolesWithInts = false;
    int profileRange = 6;
    bool calcPatternExcl = false;
    bool constrainLattice = true;
    bool constrainKvec = false;
    Instrument instrument;
    // 3-D view: coordinate axes, their a/b/c labels, legend and legend labels.
    double axesScale = 1.0;
    double axesDx = 0, axesDy = 0;
    int axesFontSize = 17;
    double aDx = 0, aDy = 0, bDx = 0, bDy = 0, cDx = 0, cDy = 0;
    double legendScale = 1.0;
    double legendDx = 0, legendDy = 0;
    int legendFontSize = 17;
    double legendLabelDx = 0, legendLabelDy = 0;
};

// What the 3-D view shows: drawn cell range, rotation and visible box (left, right, bottom, top).
struct SampleViewState
{
    std::array<double, 6> cellBoundaries{{0.0, 1.0, 0.0, 1.0, 0.0, 1.0}}; // aMin aMax bMin bMax cMin cMax
    Eigen::Matrix3d rotationMatrix = Eigen::Matrix3d::Identity();
    std::array<double, 4> visibleBox{{-1.0, 1.0, -1.0, 1.0}};
};

namespace samplefile {

// What a phase's symmetry block holds beyond the symbol that the space-group entry reads: the nuclear
// operations as the phase lists them (a group that is no table entry, or the operations kept beside a
// magnetic group) and what the phase knows of its magnetic group (BNS number and symbol, parent group).
// The entry rebuilds a phase from its symbol alone; these are laid onto it afterwards.
struct ListedSymmetry
{
    bool hasOperations = false;
    std::vector<Symmetry_operator> operations;
    bool hasMagneticGroup = false;
    QString bnsNumber;
    QString bnsSymbol;
    QString parentLabel;
    int parentNumber = 0;
    QString parentSetting;
    QString childSetting;
    Eigen::Vector3d propagationVector = Eigen::Vector3d::Zero();
};

// Lays what was stored onto the phase: the listed operations replace the phase's, and the magnetic
// group record gets its parent (and its BNS number and symbol, unless the phase is generated with the
// group and the table's look-up gave them already). A nuclear phase stored as "P1" beside more
// operations (as older files store a group of listed operations) takes the name of its operations.
void restoreListedSymmetry(MagMode& phase, const ListedSymmetry& stored);

} // namespace samplefile

class SampleFile
{
public:
    SampleFile() = default;
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;
    SampleFile(SampleFile&&) = default;
    SampleFile& operator=(SampleFile&&) = default;
    ~SampleFile() = default;

    std::vector<std::unique_ptr<MagMode>> phases;
    std::vector<std::unique_ptr<PowderPattern>> powderPatterns;
    std::map<std::string, Element> userDefinedElements;
    SampleSettings settings;
    SampleViewState view;

    double wavelength = 0.0;
    Eigen::Matrix3d orientationMatrix = Eigen::Matrix3d::Zero(); // all zero: not set
    Eigen::Vector3d verticalSampleAxis = Eigen::Vector3d(0.0, 0.0, 1.0);

    // Fit setup.
    double fitWeight = 50.0;
    bool refineNuclear = false;
    bool purelyMagnetic = false;
    bool refineFlippingRatios = false;
    bool useMultipoles = false;
    QString fliFile;
    QString intFile;
    std::vector<SampleDataSet> fliFiles;
    std::vector<SampleDataSet> intFiles;
    std::vector<std::vector<QStringList>> fitConstraints; // per phase: constraints of tokens
    ErrorPos fitResults;
    // The phases' blocks of the layout fitResults was made with (as a run hands them back); where they do
    // not fit the phases (one block per phase, as long as its layout), the phases' present layout
    // indexes the result.
    std::vector<fitparams::PhaseBlock> fitLayout;
    std::vector<ErrorPos> batchFitResults; // xLabel holds the quantity the batch is ordered by
    // Filled by the reader, one per phase in phase order; not written (the phases carry it).
    std::vector<samplefile::ListedSymmetry> listedSymmetry;

    std::vector<MagMode*> phasePointers() const;
    // Form-factor parameters take part in the fit-parameter vector.
    bool formFactorsTakePart() const;
    // Lays out the fit parameters of all phases in order (first index and counts of every phase).
    void renumberFitParameters();
    // Points every pattern at the phases of this record.
    void linkPatterns();
};

namespace samplefile {

// Indices of the sites whose element has a <j0> form factor (the magnetic sites), ascending.
std::vector<int> magneticSiteIndices(const MagMode& phase);
// The atom kinds of bond rules: the distinct non-empty element names of the sites, in site order.
std::vector<std::string> atomKinds(const MagMode& phase);
// Number of form-factor parameters of one site's model (0 for "spherical j0" or an unknown model).
int formFactorParameterCount(const Multipoles& model);
// The rotation closest to R (polar decomposition); the identity when R is singular, not finite or an
// improper rotation cannot be made proper.
Eigen::Matrix3d orthonormalRotation(const Eigen::Matrix3d& R);
// The stored visible box widened in one direction until it has the aspect of a view of width x height
// pixels (as left, right, bottom, top). A degenerate box or view gives the box unchanged.
std::array<double, 4> fitBoxToView(const std::array<double, 4>& box, int width, int height);

} // namespace samplefile
