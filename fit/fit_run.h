#pragma once

// One refinement of the fit window without widgets: which kinds of data take part (the data mode), the
// refusals that must come before anything changes, the observations made from the measured records, and
// the run itself on private copies of the phases and patterns (the refinement writes every evaluated
// vector into what it is given, so the working model is written only from a good result).
//
// Calling order: fill an Input; prepare() (refuses with a message, nothing changed); for a fit a person
// asked for, nothingToFit() (refuses likewise); execute() with a monitor; if the result is good
// (goodResult) writeBack() into the working model. The Prepared record owns the copies and the run's
// history entry, so nothing the window may free during the run is used.

#include "fit/datasets/rawdata.h"
#include "fit/parameters/constraint_rows.h"
#include "model/fitresults.h"
#include "model/hkl.h"
#include "model/instrument.h"
#include "model/parameterstate.h"

#include <Eigen/Dense>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class FitMonitor;
class MagMode;
class PowderPattern;

namespace fitrun {

// A data kind takes part when its weight is at least this (not a number: it does not).
constexpr double kMinimumWeight = 0.001;
bool takesPart(double weight);

struct Weights
{
    double polar = 0, ints = 0, patterns = 0;
};

struct DataMode
{
    QString mode;    // "fli", "FRs", "int", "both", "powder", "fliAndPowder", "intAndPowder",
                     // "fliAndIntAndPowder" or empty
    QString refusal; // why the kinds cannot be refined together (then nothing runs)
    bool polar = false, ints = false, patterns = false;
};
DataMode chooseDataMode(const Weights& w, bool flippingRatios);

// What a run assumes when it is given no instrument: normal beam, axes +x +y +z, every sense +1.
Instrument normalBeamInstrument();

struct Input
{
    std::vector<MagMode*> phases;         // the working phases (never changed by prepare or execute)
    std::vector<PowderPattern*> patterns; // the working patterns, pointing at `phases`
    std::vector<Dataset> polSets, intSets;
    bool flippingRatios = false;
    bool fromListFiles = true;
    Weights weights;
    bool refineNuclear = false;
    bool formFactors = false;
    bool firstPhaseOnly = true;    // single-crystal reflections of the first phase only
    double beamPolarisation = 1.0; // p0 of records that carry none
    Eigen::Vector3d verticalAxis = Eigen::Vector3d(0, 0, 1); // the main window's vertical sample axis
    Instrument instrument = normalBeamInstrument();                 // a copy of the main window's
    Eigen::Matrix3d orientationMatrix = Eigen::Matrix3d::Zero();    // the main window's (all zero: none)
    int currentPhase = 0; // the main window's current phase: its cell gives the direct vertical axis
    std::vector<std::vector<fitparams::ConstraintRow>> constraints; // per phase
    int maxIterations = 50;
    double convergence = 0.01;
    bool constrainLattice = true, constrainPropagationVector = false;
    bool absorptionPaths = false; // intensity observations take their records' mean beam paths
    bool applyAbsorption = false; // and their calculated intensities are the transmitted ones
};

// Observations made from the records against `phases`: polarisation rows first, then intensity rows.
struct Observations
{
    std::vector<hkl> list;
    Eigen::VectorXd observed, sigma;
    Eigen::Vector2i counts = Eigen::Vector2i::Zero();
};
bool buildObservations(const std::vector<MagMode*>& phases, const Input& in, const DataMode& mode,
                       Observations& out, QString* why);

// The vertical (field) direction of polarisation records, in index coordinates (fit_run_vertical.cpp).
// labVertical: the unit vector along M^-1 (0, 0, 1), the lab vertical of a crystal whose index vectors M
// takes to the lab frame; false when M cannot be inverted.
bool labVertical(const Eigen::Matrix3d& M, Eigen::Vector3d& v);
// The lab vertical carried back through the setting's chi and phi (lower and upper tilt in "minimum tilt"),
// turned as the instrument turns them, and (T UB)^-1, normalised; omega turns about the vertical itself.
bool verticalFromSetting(const Eigen::Matrix3d& TUB, const Instrument& instrument, double chi, double phi,
                         Eigen::Vector3d* v, QString* why);
// A record's vertical: without orientation matrix its own axis, else `fallback` (the main window's vertical
// sample axis), in every geometry; with one, in normal beam (T UB)^-1 z, in the other geometries the lab
// vertical at the chi and phi of the setting that measures its observed indices. False with the reason
// (a phrase to follow the record's name) when it cannot be computed.
bool recordVertical(const Rawdata& r, const Instrument& instrument, const Eigen::Vector3d& fallback,
                    Eigen::Vector3d& v, QString* why);
// The vertical sample axis as a unit vector in direct-lattice components of a cell (A the direct basis,
// B the reciprocal basis, both Cartesian columns): with UB unset A^-1 B v of the reciprocal components
// `vertical`, else (T UB)^T z. A zero direction is refused. The second form takes the phase's bases and
// gives zero when refused.
bool directVerticalAxis(const Eigen::Matrix3d& UB, const Eigen::Matrix3d& T, const Eigen::Vector3d& vertical,
                        const Eigen::Matrix3d& direct, const Eigen::Matrix3d& reciprocal, Eigen::Vector3d* d,
                        QString* why);
Eigen::Vector3d directVerticalAxis(const Eigen::Matrix3d& UB, const Eigen::Matrix3d& T,
                                   const Eigen::Vector3d& vertical, const MagMode* phase);
// The beam of a flipping-ratio record. With its own orientation matrix UB: vertical (T UB)^-1 z whatever
// the geometry, its own polarisation p, Pin = p x the direct vertical axis of UB. Without: the vertical of
// recordVertical, the main window's p0, Pin = p0 x the direct vertical axis of the main window's matrix
// (or, without one, of its vertical sample axis in the current phase's cell).
struct FlippingRatioBeam
{
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d Pin = Eigen::Vector3d::Zero();
    double polarisation = 0;
};
bool flippingRatioBeam(const Rawdata& r, const Input& in, const std::vector<MagMode*>& phases,
                       FlippingRatioBeam& out, QString* why);

// The pattern section of the parameter vector (45 slots per phase, 5 pattern values and the background),
// values and flags, in the order the refinement reads it; and its inverse.
void appendPatternBlocks(const std::vector<PowderPattern*>& patterns, std::vector<double>& values,
                         std::vector<int>& flags);
void writePatternBlocks(const std::vector<PowderPattern*>& patterns, const Eigen::VectorXd& full, int start);

struct Prepared
{
    DataMode mode;
    Weights weights;
    int maxIterations = 50;
    double convergence = 0.01;
    fitparams::LayoutOptions layout;
    int dataSets = 1;
    // Private copies the refinement works on; the observations and patterns point at them.
    std::vector<std::unique_ptr<MagMode>> phases;
    std::vector<std::unique_ptr<PowderPattern>> patterns;
    Observations observations;
    Eigen::VectorXd start, fixed;
    Eigen::VectorXi flags;
    Eigen::MatrixXd constraints = Eigen::MatrixXd(0, 5);
    int phaseParameters = 0;                 // where the pattern section starts
    QStringList names;                       // of every position of the full vector, for the report
    std::unique_ptr<ParameterState> history; // the run's entry, taken before the run
    // The records the entry points at: copies that go wherever the entry goes.
    std::shared_ptr<std::vector<Dataset>> polRecords, intRecords;
    // Ticked positions the data of the run cannot determine (a single-crystal scale without intensity
    // data: it cancels in polarisation ratios); the run holds them at their values and says so.
    std::vector<int> heldOut;
    QStringList notes; // warning lines of the run's output, written before its first step
    std::vector<PowderPattern*> patternList() const;
    std::vector<MagMode*> phaseList() const;
};

// The ticked single-crystal scales of a phase layout, by position: only intensity data determine them (the
// scale cancels in polarisation ratios, and a powder pattern has its own).
std::vector<int> tickedScales(const fitparams::ParameterVector& v);
// The run's warning line for such a scale held at `value`: the reason is the powder patterns' own scales
// where they are the only data (`powderOnly`), else the polarisation ratios.
QString heldScaleNote(const QString& name, double value, bool powderOnly);

// Data mode, observations, layout, constraint check and matrix, copies and the history entry. Null
// with the reason when the run cannot start; nothing of the input is changed.
std::unique_ptr<Prepared> prepare(const Input& in, QString* why);

// Why a prepared run has nothing to fit, empty when it has something: no free parameter (and where
// parameters are ticked), a pattern without its wavelength, without a point outside its excluded regions
// or without a reflection in its range (unless only its background is free), or fewer observations than
// free parameters. A fit a person asks for is refused on it; a
// run without free parameters still evaluates the model at its start values.
QString nothingToFit(const Prepared& run);
// The same of a run's parts: `free` free parameters, `observations` single-crystal observations, the
// patterns (named by their place in the run's list, the first at `firstIndex`), and the run's `notes`
// after the text of no free parameter.
QString nothingToFit(Eigen::Index free, long observations, const std::vector<const PowderPattern*>& patterns,
                     std::size_t firstIndex = 0, const QStringList& notes = {});

// Why one of `patterns` (named by its place, the first at `firstIndex`) cannot be calculated: a
// constant-wavelength pattern without a positive wavelength (its λ1 box), or without a positive second
// one where the second has a share of the intensity (λ2). Empty when every one has its wavelengths.
QString missingWavelength(const std::vector<const PowderPattern*>& patterns, std::size_t firstIndex = 0);

// The refinement on the copies.
fitresults execute(Prepared& run, FitMonitor* monitor);

// A result that may be written back: not refused, not failed, every value and uncertainty a number.
bool goodResult(const fitresults& r);

// The refined vector into the working phases and patterns (same layout as at prepare). False with the
// reason, nothing changed, when it does not fit.
bool writeBack(const Prepared& run, const fitresults& r, const std::vector<MagMode*>& phases,
               const std::vector<PowderPattern*>& patterns, QString* why);

// The run's observations calculated at the result r (its full vector) on the run's copies: each a copy
// of the observation with its calculated parts, polarisation rows first, then intensity rows. They point
// at `phases` (the working phases, in the run's order) rather than at the copies, which go with the run.
// Empty when r is no good result or does not match the run's layout. The calculation writes r into the
// copies.
std::vector<hkl> calculatedReflections(Prepared& run, const fitresults& r,
                                       const std::vector<MagMode*>& phases);

// Beam paths for the absorption correction of intensities. needsBeamPaths: a record has none yet.
// computeBeamPaths stores each record's mean path through the first phase's crystal (its faces), set by
// set; `progress(set, done, total)` returning false cancels. False when cancelled, or with the reason in
// *why when the crystal gives no integration grid or a record no path: the caller should work on copies,
// so that no set is left part-corrected.
using BeamPathProgress = std::function<bool(int set, int done, int total)>;
bool needsBeamPaths(const std::vector<Dataset>& intSets);
bool computeBeamPaths(MagMode& first, std::vector<Dataset>& intSets, const BeamPathProgress& progress,
                      QString* why = nullptr);

} // namespace fitrun
