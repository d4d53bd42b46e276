#pragma once

#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Element;
class Instrument;
class MagMode;
class ModelNotifier;
class PowderPattern;

// What a window reads of the document, through whoever holds it (the main window, or a test's host over
// a Project). Nothing here writes: a window changes the document only through DocumentEdits.
class DocumentView
{
public:
    virtual ~DocumentView() = default;

    // The phases of the model, never empty, to read; the current phase is currentPhase() (0-based).
    virtual PhaseView phaseList() = 0;
    virtual int currentPhase() const = 0;
    // Sends one ModelChange after each edit of the model (changeModel, changeOrientation, the apply step,
    // a phase added, deleted or shown): every window that shows a part of the model listens to it and
    // refreshes itself.
    virtual ModelNotifier& modelNotifier() = 0;
    // The orientation matrix UB of the model (all zero: not set).
    virtual Eigen::Matrix3d currentOrientation() const = 0;
    // The powder patterns of the stored fit setup, to read.
    virtual std::vector<const PowderPattern*> patternList() const = 0;
    // The user-defined elements (upper-case keys; the only store of them), the magnetic domain shown
    // (0-based) and the wavelength in angstrom.
    virtual const std::map<std::string, Element>& userElements() = 0;
    virtual int currentDomain() const = 0;
    virtual double wavelengthInUse() const = 0;
};

// The edit calls: the only way a window changes the document. Each checks first and changes nothing
// when it refuses (false, its reason in *why).
class DocumentEdits
{
public:
    virtual ~DocumentEdits() = default;

    // Refused (false after one message, its text in *why) while a refinement or a batch run holds the
    // model. Else `edit` runs on the phases and puts into `changed` the indices of the phases it changed;
    // false from it (its reason in *why) means it changed nothing. The changed phases are then regenerated
    // (the shown one through the panels, as the apply step does), the panels show the shown phase, the
    // structure is redrawn and the open tool windows are refreshed. An edit that changes no phase
    // (preferences) only redraws.
    using ModelEdit = std::function<bool(std::vector<MagMode*>& phases, std::vector<int>& changed, QString* why)>;
    virtual bool changeModel(const ModelEdit& edit, QString* why = nullptr) = 0;
    // changeModel on the one phase whose id is `phaseId`, wherever it stands now; false with *missing set
    // when no phase has that id any more (a window's phase was deleted), nothing changed.
    bool changePhaseWithId(unsigned long long phaseId, const std::function<void(MagMode&)>& change,
                           bool* missing, QString* why = nullptr);
    // The diffractometer or the orientation matrix (a null pointer keeps it). Refused like changeModel
    // while a refinement or a batch run holds the model, and for an instrument that fails its check and
    // for a matrix that is singular or not finite (all zero, "not set", is stored), the reason in *why.
    // Else both are stored (the instrument in the preferences and their store), the angle boxes follow
    // the geometry, the first phase's crystal planes are recomputed, and for a normal-beam instrument with
    // a set matrix the vertical sample axis becomes (T UB)^-1 z.
    virtual bool changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB,
                                   QString* why = nullptr) = 0;
    // `elements` replaces the user-defined elements. Refused like changeModel while a refinement or a
    // batch run holds the model.
    virtual bool changeUserElements(const std::map<std::string, Element>& elements, QString* why = nullptr) = 0;
    // Writes the first scale factor and the first lambda/2 ratio of phase 1.
    virtual void set_scale(double scale, double lambdaHalf) = 0;
    // The pattern options the settings dialog sets, written into the stored fit setup's patterns; never
    // refused. Options, not model values: the unsaved-changes mark stays and no change is announced.
    struct PatternOptions
    {
        bool constrainLattice, constrainPropagationVector;
        int peakProfileRange, calcPatternExcluded;
    };
    virtual void changePatternOptions(const PatternOptions& options) = 0;
};

// Where the phase whose id is `id` stands in `phases` now (0-based); -1 when none has it (deleted).
int phaseIndexOfId(PhaseView phases, unsigned long long id);

class Project;
// The edit behind changePatternOptions: every stored pattern takes the options. It keeps the
// unsaved-changes mark as it was (the settings store holds the options too).
void storePatternOptions(Project& project, const DocumentEdits::PatternOptions& options);

// The edit that changes no phase: preferences changed, the model is only drawn again.
inline bool redrawOnly(std::vector<MagMode*>&, std::vector<int>&, QString*) { return true; }
