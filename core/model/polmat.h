#pragma once

// The model of the main refinement: turns a vector of free parameter values into one weighted residual
// per single-crystal observation and per powder-pattern point. It writes every parameter into the
// phases, their atoms and the patterns it is given (they belong to the caller), so after any evaluation
// those describe the last evaluated vector.

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <QVector>
#include <utility>
#include <vector>

#include "hkl.h"
#include "magmode.h"
#include "powderpattern.h"
#include "setting_ranges.h"

template <typename Scalar_> class polmat
{
public:
    typedef Scalar_ Scalar;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    typedef Eigen::Matrix<Scalar, Eigen::Dynamic, 1> InputType;
    typedef Eigen::Matrix<Scalar, Eigen::Dynamic, 1> ValueType;
    typedef Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic> JacobianType;

    polmat(std::vector<hkl> reflections, Eigen::VectorXd observed, Eigen::VectorXd sigma,
           std::vector<PowderPattern*> patterns, Eigen::VectorXd freeParams,
           Eigen::VectorXd* fixedParamsSource, Eigen::VectorXi fitFlags, Eigen::MatrixXd constraints,
           int numDatasets, bool refineNuclear, bool refineFlippingRatios, bool useMultipoles,
           Eigen::Vector2i numObservations, Eigen::Vector3d weights);

    int m_inputs = -1;
    int m_values = -1;

    Eigen::VectorXd freeParams;
    Eigen::VectorXd stepParams; // where the minimiser's step began (not a number before the first)
    Eigen::VectorXd* fixedParamsSource = nullptr; // not owned
    Eigen::VectorXd fixedParams;
    Eigen::VectorXi fitFlags;
    std::vector<hkl> reflections;
    Eigen::VectorXd observed;
    Eigen::VectorXd sigma;
    std::vector<PowderPattern*> patterns; // not owned
    Eigen::MatrixXd constraints;
    int numDatasets = 0;
    bool refineNuclear = false;
    bool refineFlippingRatios = false;
    bool useMultipoles = false;
    Eigen::Vector2i numObservations = Eigen::Vector2i::Zero();
    Eigen::Vector3d weights = Eigen::Vector3d::Zero();
    QMap<int, int> fixedIndex;
    QMap<int, int> freeIndex;
    QMap<int, QVector<int>> phasesOfParam;
    QMap<int, QVector<int>> patternsOfParam;
    // Constraint rows the last expansion had to skip: row -> reason.
    enum SkipReason { ZeroModulus = 1, UnusableRow = 2 };
    mutable QMap<int, int> skippedConstraintRows;
    // Phases (model phase indices, in order of discovery) whose magnetic cell could not be generated
    // completely in some evaluation; the residual function then reports failure (returns -1).
    mutable QVector<int> partialMagneticCells;
    // Polarisation-matrix observations (indices) whose reflection scattered nothing in the last pass, whose
    // calculated value is then NaN (see hkl::noScatteringBelow), and those of the first residual evaluation
    // that had any; the residual function then reports failure (returns -1) with their residuals 0.
    mutable QVector<int> zeroIntensityObservations, scatteredNothing;

    // Why the last residual evaluation found the model undefined, empty when it was defined: a value beyond
    // the values it can have (a negative scale, a fraction above 1, ...), a peak whose squared width is 0 or
    // below, or a calculated value that is no number. The residuals of such a point are all huge, so the
    // minimiser takes it as a step that raised chi-squared and steps back.
    mutable QString undefinedWhy;
    // The typical size of each free parameter, from which its derivative step is taken: its start value,
    // at least 1 (a parameter started at 0 is stepped like one of size 1).
    Eigen::VectorXd derivativeScales() const;
    // Free values beyond a physical bound (a negative scale, a fraction above 1) brought to it: a step
    // of the minimiser goes up to the bound, not beyond.
    void clampToBounds(Eigen::VectorXd& x) const;

    int values() const;
    // Weighted residuals at x; -1 once a magnetic cell came out partial, which stops the minimiser.
    int operator()(Eigen::VectorXd& x, Eigen::VectorXd& fvec) const;
    double ycal(Eigen::VectorXd x, hkl r) const;
    // Calculated value of every single-crystal observation at x, with one write of the parameters into
    // the phases (the kind of an observation by its index, as in the residuals).
    Eigen::VectorXd calculatedValues(const Eigen::VectorXd& x) const;
    // The calculated values of the last residual evaluation, when it was at x with the present fixed
    // values (x as the evaluation left it); false otherwise.
    bool lastCalculatedValues(const Eigen::VectorXd& x, Eigen::VectorXd& values) const;
    // The single-crystal observations at x as calculated by calculatedValues: copies of the reflections
    // holding their calculated parts (structure factors, nuclear and magnetic intensities, lambda/2
    // parts, absorption and extinction inputs), which the residuals themselves discard.
    std::vector<hkl> calculatedReflections(const Eigen::VectorXd& x) const;

    void createMaps();
    void apply_constraints(Eigen::VectorXd& x, Eigen::VectorXd& full) const;
    Eigen::Vector3d calcOrtho(Eigen::Vector3d v, int phase) const;
    void setPatternParameters(Eigen::VectorXd full, int start, int& count);
    void applyPatternConstraints(Eigen::VectorXd& full, int start) const;
    // Copies of a value that the model reads once (scale, lambda/2 and extinction of the phases after
    // the first, the applied field of the sites after the first) take the first copy's value, stored
    // like a constraint (into x when refined, else into the fixed values). The list is built by
    // createMaps.
    void tieCopies(Eigen::VectorXd& x, Eigen::VectorXd& full) const;

    // The model's phase list: the phases of the first reflection, else of the first pattern.
    std::vector<MagMode*> modelPhases() const;
    // Full-vector position of the first pattern parameter (0 without patterns).
    int patternParameterStart() const;
    // Full vector from free values x and the fixed values.
    Eigen::VectorXd fullVector(const Eigen::VectorXd& x) const;

private:
    std::vector<std::pair<int, int>> copyTies; // (copy, first copy), from createMaps
    std::vector<std::pair<int, settingranges::Range>> allowed; // physicalRanges, from createMaps
    Eigen::VectorXd startFull;                                  // the full vector at the start
    // The reason the full vector p (after constraints and derived values) lies outside the model's values.
    QString outsideReason(const Eigen::VectorXd& p) const;
    QString positionName(int position) const;
    // Runs of consecutive polarisation-matrix elements that share one structure-factor pass: end
    // (exclusive) of the run that starts at each observation, 0 inside a run.
    std::vector<size_t> passEnd;
    // The last residual evaluation: x and the fixed values as it left them, and its calculated values.
    mutable Eigen::VectorXd lastX, lastFixed, lastCalculated;
    mutable bool lastValid = false;

    void storeFree(Eigen::VectorXd& x, int position, double value) const;
    void storeFixed(int position, double value) const;
    void store(Eigen::VectorXd& x, Eigen::VectorXd& full, int position, double value) const;
    struct Collected
    {
        std::vector<double> scale, lambdaHalf;
        Eigen::VectorXd extinction;
    };
    // Writes the phase sections of full into the phases; writeBack: derived values also go to x and
    // the fixed values (the residual function), else they change full only (ycal).
    // The scale, lambda/2 and extinction of the first phase are collected.
    void writePhases(const std::vector<MagMode*>& phases, Eigen::VectorXd& x, Eigen::VectorXd& full,
                     bool writeBack, bool currentFractions, Collected& collected) const;
    double calculate(hkl& c, bool polarised, const Collected& collected) const;
    // The structure-factor pass of calculate (scale, extinction, half wavelength, nuclear and magnetic
    // parts), without the final value.
    void structureFactors(hkl& c, bool polarised, const Collected& collected) const;
    // Calculated value of every observation from the phases as written, the kind by index; `kept`
    // (may be null) receives the calculated reflection of every observation.
    void calculateAll(const Collected& collected, Eigen::VectorXd& calculated,
                      std::vector<hkl>* kept = nullptr) const;
    // One write of the parameters at x into the phases (derived values into the full vector only), then
    // calculateAll.
    void calculateAt(const Eigen::VectorXd& x, Eigen::VectorXd& calculated, std::vector<hkl>* kept) const;
};

namespace polmat_detail {
// A position coordinate above 1 loses 1, below -1 gains 1 (once).
double foldCoordinate(double x);
// The components of a refined moment part (r, theta, phi) in spherical coordinates: a negative modulus, where
// a step or the restart from the moment reversed takes it, is the moment reversed.
Eigen::Vector3d refinedSpherical(const MagMode& phase, const Eigen::Vector3d& s);
// An orbital phase angle folded into [-180, 180].
double foldOrbitalAngle(double a);
// Local-susceptibility restriction code applied to chi11 chi22 chi33 chi12 chi13 chi23.
void tieSusceptibility(int code, Eigen::Matrix<double, 6, 1>& chi);
// Vector along the cell axes of a cell to Cartesian components.
Eigen::Vector3d cellToCartesian(const Eigen::Vector3d& v, double a, double b, double c, double alpha,
                                double beta, double gamma);
// Complex moment of a magnetic site from its parameters P0..P5 in the phase's moment form.
Eigen::Vector3cd siteMoment(const MagMode& phase, int site, const Eigen::Matrix<double, 6, 1>& P);
// Positions of the full vector whose values the model does not read, each with the position whose value
// it takes: the scale factors, lambda/2 ratios and extinction of every phase after the first (read from
// the first phase; extinction of another model than the first phase's is unused, source -1), the
// applied field of every magnetic site after the first of a local-susceptibility phase (read from the
// first site), and the values the model derives (source -1): the populations of the first twin and
// magnetic domain and those tied to them, and the volume fraction of the first of several phases.
// Without single-crystal observations the scale, lambda/2, extinction and form-factor entries of every
// phase are unused (source -1).
std::vector<std::pair<int, int>> dependentPositions(PhaseView phases, bool refineNuclear, int numDatasets,
                                                    bool singleCrystal = true);
// Whether two observations need the same structure-factor pass: equal in everything except the
// polarisation analysis (incident and analysed direction, analyser efficiency), the weight and the
// observed values.
bool sameStructureFactorPass(const hkl& a, const hkl& b);

// A position of the full vector whose value the model keeps within a range: the site and spin tables',
// the beta and extinction windows' and the powder panel's, which the sample-file reader holds a file to. A
// periodic one (a fractional coordinate) is brought into it by whole cells.
struct RangedPosition
{
    int position;
    settingranges::Range range;
    bool periodic = false;
};
// The patterns' section follows the phases' (in the order of `patterns`).
std::vector<RangedPosition> rangedPositions(PhaseView phases, bool refineNuclear, int numDatasets,
                                            const std::vector<PowderPattern*>& patterns = {});
// The positions whose values have a physical bound the model cannot go beyond, with their ranges: the
// scales and lambda/2 ratios, Becker-Coppens radius and mosaic spread and volume fractions
// (0 to 1) of the phases, and each pattern's scale, cell lengths and angles and (constant wavelength) its
// wavelength. A refinement does not take a step beyond them.
std::vector<std::pair<int, settingranges::Range>> physicalRanges(PhaseView phases, bool refineNuclear,
                                                                 int numDatasets,
                                                                 const std::vector<PowderPattern*>& patterns);
// A value of the full vector held to its range, and the value it had.
struct HeldValue
{
    int position;
    double refined, held;
};
// Brings every finite value of `values` at a ranged position into its range, periodic ones by whole
// cells (the same structure), the others to the nearer end; returns the others that moved.
std::vector<HeldValue> holdToRanges(Eigen::VectorXd& values, const std::vector<RangedPosition>& ranged);
} // namespace polmat_detail
