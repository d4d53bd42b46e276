#pragma once

#include "model_change.h"

#include "fit/parameters/parameter_vector.h"
#include "model/errorpos.h"
#include "model/phase_view.h"
#include "tables/elementtables.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MagMode;
class PowderPattern;
class Rawdata;

// The document: the model a person builds and saves (phases, user-defined elements, the stored fit setup
// and its results, wavelength and orientation), its file name and whether it holds unsaved changes.
// Everyone reads it through the const accessors; it changes only through edit(), which runs the edit
// (check first, then write), marks the document changed and sends one ModelChange through notifier().
class Project
{
public:
    // The fields of the model. Only an edit gets them writable.
    struct Contents
    {
        // Never empty; the panels show one of them. Each phase keeps its address for its life: the powder
        // patterns and the open windows point at it.
        std::vector<std::unique_ptr<MagMode>> phases;
        // std::map: Qt's map casts its header to a node, which Element's 16-byte aligned members forbid.
        std::map<std::string, Element> userDefinedElements; // upper-case keys

        // The stored fit setup and its results.
        QString fliFile, intFile;
        std::vector<Rawdata*> intFiles, fliFiles;             // owned
        std::vector<PowderPattern*> powderPatterns;           // owned
        std::vector<std::vector<QStringList>> fitConstraints; // one entry per phase
        ErrorPos fitResults;
        // The blocks, one per phase, of the layout `fitResults` indexes (what the run or the file laid
        // out; the phases' own counts follow later edits). Exports read the fit values through these.
        std::vector<fitparams::PhaseBlock> fitLayout;
        std::vector<ErrorPos> batchFitResults;
        bool refineFlippingRatios = false, useMultipoles = false, refineNuclear = false, purelyMagnetic = false;
        double fitWeight = 50.0;
        // The data-kind weights (polarisation, intensities, patterns) the last accept handed back;
        // negative (unknown) until then and after New or Open, which store only fitWeight.
        double fitWeights[3] = {-1.0, -1.0, -1.0};

        double wavelength = 0.0; // angstrom; 0 means none given yet
        Eigen::Matrix3d orientationMatrix = Eigen::Matrix3d::Zero();  // UB; all zero: not set
        Eigen::Vector3d verticalSampleAxis = Eigen::Vector3d::Zero(); // reciprocal-lattice components
    };

    // How an edit leaves the unsaved-changes mark: set when the change it reports holds more than the
    // shown phase and the preferences, or kept as it was (an edit that stored what was there already).
    enum class Mark { FollowChange, Keep };

    // Writes the model: false, with its reason in *why, when its check refused, and then it has written
    // nothing. Else it reports in `change` what it changed.
    using Edit = std::function<bool(Contents& model, ModelChange& change, QString* why)>;

    Project();
    ~Project();
    // The phase of a fresh model, as the panels show one with nothing entered: no cell edges, no sites,
    // right angles.
    static std::unique_ptr<MagMode> blankPhase();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // The one edit call. A refused edit changes neither the mark nor sends a signal; an accepted one sets
    // the mark (see Mark) and sends its change once, merged with whatever is announced while it runs. An
    // edit that throws std::bad_alloc is refused with a reason that says so (an edit builds before it writes,
    // so that it has then written nothing).
    bool edit(const Edit& e, QString* why = nullptr, Mark mark = Mark::FollowChange);

    // The file the document was last opened from or saved to (or the folder a new one starts in), and
    // the end of its unsaved changes after a save, an open or a reset.
    void setFileName(const QString& name) { file = name; }
    void markSaved() { unsaved = false; }
    const QString& fileName() const { return file; }
    bool isModified() const { return unsaved; }

    ModelNotifier& notifier() { return announcer; }

    const Contents& model() const { return contents; }
    PhaseView phases() const { return contents.phases; }
    const std::map<std::string, Element>& userDefinedElements() const { return contents.userDefinedElements; }
    const QString& fliFile() const { return contents.fliFile; }
    const QString& intFile() const { return contents.intFile; }
    const std::vector<Rawdata*>& intFiles() const { return contents.intFiles; }
    const std::vector<Rawdata*>& fliFiles() const { return contents.fliFiles; }
    ConstPointers<PowderPattern> powderPatterns() const { return contents.powderPatterns; }
    const std::vector<std::vector<QStringList>>& fitConstraints() const { return contents.fitConstraints; }
    const ErrorPos& fitResults() const { return contents.fitResults; }
    const std::vector<fitparams::PhaseBlock>& fitLayout() const { return contents.fitLayout; }
    const std::vector<ErrorPos>& batchFitResults() const { return contents.batchFitResults; }
    bool refineFlippingRatios() const { return contents.refineFlippingRatios; }
    bool useMultipoles() const { return contents.useMultipoles; }
    bool refineNuclear() const { return contents.refineNuclear; }
    bool purelyMagnetic() const { return contents.purelyMagnetic; }
    double fitWeight() const { return contents.fitWeight; }
    const double (&fitWeights() const)[3] { return contents.fitWeights; }
    double wavelength() const { return contents.wavelength; }
    const Eigen::Matrix3d& orientationMatrix() const { return contents.orientationMatrix; }
    const Eigen::Vector3d& verticalSampleAxis() const { return contents.verticalSampleAxis; }

    // The phases as plain pointers, writable, for an edit that hands them on (an edit of the phases'
    // contents, not of the list: what it does to this vector is not written back).
    static std::vector<MagMode*> writablePhases(Contents& model);
    // Runs, inside an edit, an edit of what the phases hold (DocumentEdits::ModelEdit's form) on
    // writablePhases(model). One that lengthened, shortened or reordered that list is refused (false, the
    // reason in *why) and the list stays as it was: phases are added and removed by edits of Contents.
    using PhasesEdit =
        std::function<bool(std::vector<MagMode*>& phases, std::vector<int>& changed, QString* why)>;
    static bool editPhases(Contents& model, const PhasesEdit& edit, std::vector<int>& changed, QString* why);

    // Frees the owned records of a list and empties it (for edits that replace them).
    static void clearOwned(std::vector<PowderPattern*>& list);
    static void clearOwned(std::vector<Rawdata*>& list);

private:
    friend struct ProjectTestAccess; // tests build odd states directly
    Contents contents;
    QString file;
    bool unsaved = false;
    ModelNotifier announcer;
};
