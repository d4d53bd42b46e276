#pragma once

// The flat parameter vector of a refinement over all phases: which quantities, in which order, their fit
// flags, values and names, and the inverse that writes a vector back into every phase. The order is the
// one MagMode::countModeFitParams counts and the refinement model (polmat) reads.

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

#include "model/magmode.h"
#include "model/phase_view.h"

namespace fitparams {

// The six independent elements of a symmetric 3x3 tensor (anisotropic B, local susceptibility) in the
// order the layout, the stored names and the constraint rows use.
struct BetaElement
{
    const char* name; // "B11" ...
    int row, column;
};
extern const BetaElement kBetaElements[6];

struct LayoutOptions
{
    bool nuclear = true;      // the structural part (sites, scales, extinction, twins) is refined
    bool formFactors = false; // form-factor models of the magnetic sites are refined
    int dataSets = 0;         // single-crystal data sets (one scale and lambda/2 ratio each)
    // Per phase, optional (missing entries mean false): no pattern computes the phase's nuclear or
    // magnetic intensities from the model (Le Bail only), so those parameters are held.
    std::vector<bool> nuclearLeBailOnly, magneticLeBailOnly;
};

// One entry of the constraint parameter list: a name within its phase; position is the layout position,
// or -1 for the moment and modulus entries that exist only for constraints.
struct ParameterEntry
{
    QString name;
    int phase = 0; // 0-based
    int position = -1;
};

struct ParameterVector
{
    Eigen::VectorXi flags;         // 1 refined, 0 held
    Eigen::VectorXd values;        // every element in layout order
    QStringList names;             // per layout position, without phase
    std::vector<int> phaseOf;      // per layout position, 0-based
    std::vector<ParameterEntry> entries; // the constraint parameter list, all phases
    int phaseCount = 0;

    Eigen::VectorXd freeValues() const;
    Eigen::VectorXd fixedValues() const;
    // Name qualified by its phase ("A1x_ph2") when there is more than one phase.
    QString qualifiedName(int entry) const;
    // Entry index of a stored name; a name without "_ph<n>" means ownPhase. -1 when unknown.
    int entryIndex(const QString& stored, int ownPhase) const;
};

// Name and 0-based phase of a stored parameter: the phase is read after the last "_ph" when only digits
// follow, else the name is bare and belongs to ownPhase. false for an empty name or phase 0.
bool parseStoredName(const QString& stored, int ownPhase, QString& name, int& phase);

// Lays out every phase (sets firstParameterIndex and the counts of MagMode::countModeFitParams, fills
// MagMode::parameterNames) and reads flags and values from the model. The copies of one value the
// refinement reads once (scale, lambda/2 and extinction of the phases after the first, the applied field
// of every magnetic site after the first) carry the first copy's value and are held.
ParameterVector buildParameterVector(const std::vector<MagMode*>& phases, const LayoutOptions& options);

// Lays the phases out again and writes a full vector of that layout into every phase; with flags, the
// flags too. Refused (nothing changed) when a length differs from the layout.
bool writeParameterVector(const std::vector<MagMode*>& phases, const LayoutOptions& options,
                          const Eigen::VectorXd& values, const Eigen::VectorXi* flags, QString* why);

// Layout position of the first element of a group of a laid-out phase: "scale", "ext", "twinpop" (these
// three only with the structural part), "dompop", "phvol"; -1 for another group or a missing part.
int parameterGroupStart(const MagMode& phase, const QString& group, const LayoutOptions& options);

// What a phase's block of a layout holds: the counts MagMode::countModeFitParams gives, and where the
// block starts. A run returns these with its result; they index its uncertainties.
struct PhaseBlock
{
    int first = 0, total = 0, nuclear = 0, formFactors = 0, structure = 0, magnetic = 0;
};
// The blocks of phases laid out by buildParameterVector or writeParameterVector.
std::vector<PhaseBlock> layoutBlocks(PhaseView phases);

// Every element of a layout with a key that names it apart from its position ("phase 1, site Fe1: x",
// "phase 2: scale1"), its value and its own flag (-1 where it has none). Nothing of the phases changes.
struct ElementList
{
    QStringList keys;
    std::vector<double> values;
    std::vector<int> flags;
};
ElementList readElements(const std::vector<MagMode*>& phases, const LayoutOptions& options);
QString elementKey(int phase, const QString& owner, const QString& element);

// One element of a phase's layout as code that stores it under names of its own (the sample file) sees
// it: its owner, its name without the owner's prefix ("x", "B11", "rx", "scale1", "ph1vol"), its flag and
// its position in the phase's block. Beside the layout's elements the walk also gives the flags the phase
// keeps for choices not in use (the B flag of an anisotropic site, the tensor flags of an isotropic one,
// the flags of the extinction models not chosen), with position -1, in the order a file lists them.
struct ElementSlot
{
    enum class Owner { Phase, Site, MagneticSite, FormFactor };
    Owner owner = Owner::Phase;
    int index = -1;      // index in MagMode::sites (Site), among the magnetic sites (MagneticSite, FormFactor)
    QString name;
    int* flag = nullptr; // nullptr: a copy of another element, held, with no flag of its own
    int position = -1;   // within the phase's block; -1 for a kept flag outside the layout
};
// The slots of phase `phase` (0-based) in layout order. Nothing of the phases changes; the flags can be
// written through the slots.
std::vector<ElementSlot> elementSlots(const std::vector<MagMode*>& phases, size_t phase, const LayoutOptions& options);

// Three-way write: every element whose value or flag differs between `base` and `edited` (the state a
// window started from and its edited copy) goes into the element of the same key of `live`, with its
// flag; every other element of `live` keeps its value, whatever changed it. Refused, naming the element,
// when `live` has no element of a key to be written; nothing is changed then.
bool writeEdits(const std::vector<MagMode*>& base, const std::vector<MagMode*>& edited,
                const std::vector<MagMode*>& live, const LayoutOptions& options, QString* why);

} // namespace fitparams
