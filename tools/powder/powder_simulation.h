#pragma once

#include "model/atominfo.h"
#include "model/phase_view.h"
#include "model/powderpattern.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <memory>
#include <vector>

class MagMode;

// What the powder simulator computes, without widgets: the simulation pattern's parameters from the
// instrument fields and the presets, its grid, the curves scaled to a global maximum of 100, the shown
// abscissae, the column file, and the cell restrictions of the crystal systems.
//
// Calling order: setPhases (and initiate once) on a fresh pattern; then for every change applyFields,
// computeReflections when peak positions move, scaledCurves for new profiles.
namespace powdersim {

// The instrument fields as the boxes hold them (read back at their decimals). For time of flight lambda1
// and lambda2 hold D1 and D2, u, v, w and beta1 the rise and decay α0, α1, β0, β1.
struct Fields
{
    QString source = QStringLiteral("neutron"); // "neutron" or "xray"
    QString instrument, configuration;
    double lambda1 = 2.524575, lambda2 = 1.262287, ratio = 0.00074;
    double u = 1.507859, v = -0.28316, w = 0.090938, beta1 = 0;
    int xrayLine = -1; // the chosen X-ray line, -1 none
};

// Pattern-level options taken from the preferences.
struct Options
{
    bool constrainLattice = false, constrainPropagationVector = false;
    int calcPatternExcluded = 0;
};

// The per-phase width increments of the nuclear and magnetic peaks.
struct Increments
{
    double nuclear = 0, magnetic = 0;
};

// Gives a fresh pattern its pattern-level start values.
void initiate(PowderPattern& p, const Fields& f, double mainWavelength, const Options& o);
// Replaces every per-phase entry of the pattern by a fresh one for each of `phases`, in order, and makes
// them the pattern's phase list (borrowed).
void setPhases(PowderPattern& p, const std::vector<MagMode*>& phases, const Fields& f);
// Writes the instrument and profile parameters of the fields (and, for neutrons, of the preset of the
// instrument and configuration) into the pattern, and into every phase entry the phase's own cell and
// propagation vector and the profile with that phase's increments (increments[j] for phase j, 0 when
// missing). Computes nothing.
void applyFields(PowderPattern& p, const Fields& f, const std::vector<Increments>& increments);

// The simulation grid of an instrument kind: minimum, maximum, the largest upper bound a user may ask for,
// and the step, on the measured axis.
struct Grid
{
    double minimum = 0, maximum = 0, upperLimit = 0, step = 0.05;
};
Grid gridFor(bool constantWavelength, const QString& instrument, const QString& configuration);
// The pattern takes over the grid [minimum, maximum] in steps of `step` (x, counts, segments, ranges);
// its phases and per-phase settings stay. False (pattern unchanged, reason in *why) for a grid that cannot
// be built.
bool setGrid(PowderPattern& p, double minimum, double maximum, double step, bool constantWavelength,
             QString* why = nullptr);

// Reflection lists, structure factors and absorption of every phase.
void computeReflections(PowderPattern& p);
// For an X-ray pattern: the elements of its phases' sites that have no X-ray form-factor coefficients (a
// user-defined element) and so scatter nothing, each once in site order; empty for neutrons.
QStringList elementsWithoutXrayCoefficients(const PowderPattern& p);
// The warning that names them; empty when there are none.
QString missingXrayCoefficientsText(const QStringList& elements);

// The calculated curves, every one on the scale on which the global curve peaks at 100. With no
// intensity anywhere (no reflection in range) every curve stays 0 and maxIntensity is 0.
struct Curves
{
    QVector<double> xGlobal, yGlobal;
    std::vector<QVector<double>> xPhase, yPhase, xNuclear, yNuclear, xMagnetic, yMagnetic;
    double maxIntensity = 0;
};
Curves scaledCurves(PowderPattern& p);

// A curve on the displayed axis: points whose converted abscissa is not finite (d at 2θ = 0) are skipped.
void displayed(const PowderPattern& p, const QVector<double>& x, const QVector<double>& y, QVector<double>* outX,
               QVector<double>* outY);
// The grid's span on the displayed axis, from its finite converted points.
PowderPattern::Range displayedSpan(const PowderPattern& p);

// A plotted range typed on the displayed axis, turned into measured bounds (ordered). `rebuild` is true
// when they reach beyond the grid, which must then be built over [measuredLower, measuredUpper]. False for
// bounds that name no measured value (a Q beyond 4π/λ, d or TOF not positive).
struct RangeRequest
{
    double measuredLower = 0, measuredUpper = 0;
    bool rebuild = false;
};
bool rangeRequest(const PowderPattern& p, double shownLower, double shownUpper, RangeRequest* out,
                  QString* why = nullptr);

// The column file of the shown curves: the measured x ("2theta" or "TOF"), then the global curve (more
// than one phase and shown), then per phase its curve, nuclear and magnetic parts as shown (parts for
// neutrons only).
struct Columns
{
    bool global = false, neutron = true, timeOfFlight = false;
    std::vector<bool> phase, nuclear, magnetic;
};
QString asciiText(const Curves& c, const Columns& shown);

// Cell restrictions of a crystal system: for each of a, b, c, α, β, γ whether it is fixed (value given),
// copied from another (index) or free.
struct CellRule
{
    std::array<bool, 6> editable{{true, true, true, true, true, true}};
    std::array<double, 6> fixedValue{{0, 0, 0, 0, 0, 0}}; // > 0 where the system fixes the value
    std::array<int, 6> copyOf{{-1, -1, -1, -1, -1, -1}};  // the driving quantity, -1 none
};
CellRule cellRule(const QString& crystalSystem);
// The cell with the rule applied: fixed values set, copies taken from their driver.
std::array<double, 6> restricted(const CellRule& rule, const std::array<double, 6>& cell);
// True when the six values make a real cell (positive lengths, a positive finite volume).
bool isRealCell(const std::array<double, 6>& cell, QString* why = nullptr);

// A slider integer of a box value (truncated toward zero) and back.
int sliderValue(double value, double scale);

// The phase's shape and sites as the simulator last listed them (on opening, or when the phase changed
// shape): what its parameter tables are built from.
struct Snapshot
{
    unsigned long long phaseId = 0;
    QString spaceGroup;
    std::array<double, 6> cell{};
    std::vector<AtomInfo> sites;
    std::vector<int> magneticSites;
    Eigen::Vector3d propagationVector = Eigen::Vector3d::Zero();
};
Snapshot snapshotOf(const MagMode& phase);
// The phase is another one or has another shape (sites, magnetic sites, group) than the snapshot.
bool needsNewSnapshot(const Snapshot& s, const MagMode& phase);

// The values the simulator moves, as one list (own_edits.h): the six cell parameters, the propagation
// vector, then per site (rows without a record skipped) its position and its seven magnetic parameters.
constexpr int fixedValues = 9;
constexpr int valuesPerSite = 10;
std::vector<double> movableValues(const MagMode& phase);
// Writes such a list back (false and nothing changed when its length is not the phase's).
bool setMovableValues(MagMode& phase, const std::vector<double>& values);
// What a person calls the value at `field` of the list, as the tables name it: "a", "qx", "Mn y", "Mn Rx".
QString movableName(const MagMode& phase, int field);

// The index of the phase with identity `id` in `phases`, -1 when it is gone.
int indexOfPhase(PhaseView phases, unsigned long long id);

bool operator==(const Fields& a, const Fields& b);
bool operator==(const Grid& a, const Grid& b);

// The fields a simulator opens on: the first setting of the instrument its form shows first, at the
// boxes' decimals.
Fields openingFields();

// A calculation of the simulator that takes longer than this (milliseconds) shows its progress and can
// be stopped; the opening calculation, which runs before the window exists, is left to the window then.
extern int progressAfterMs;

// What a simulator shows when it opens, computed before it has a single widget: a model too large for the
// memory left throws std::bad_alloc out of `start`, with nothing built that would have to be torn down
// (a widget's destructor that needs memory then ends the program). A pattern longer than progressAfterMs
// is given up (`pattern` null, `deferred`): the window computes it once it is shown, with its progress.
struct Start
{
    bool deferred = false;
    Fields fields;
    Grid grid;
    std::vector<std::unique_ptr<MagMode>> copies; // the pattern's phases
    std::vector<unsigned long long> ids;          // of the phases copied, in order
    std::unique_ptr<PowderPattern> pattern;
    Curves curves;

    Start();
    Start(Start&&) noexcept;
    Start& operator=(Start&&) noexcept;
    ~Start();
};
Start start(PhaseView phases, double mainWavelength, const Options& o);

} // namespace powdersim
