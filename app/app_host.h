#pragma once

#include <functional>
#include <Eigen/Dense>
#include <map>
#include <QColor>
#include <QString>
#include <string>
#include <vector>

#include "tables/magneticspacegroups.h"

class App_settings;
class Element;
class GLWidget;
class Instrument;
class MagMode;
class ModelNotifier;
class PowderPattern;
class QWidget;
struct Map3dSource;

// What the windows of this layer need of the program's main window, which lives in a layer above and
// implements this interface. A dialog finds it as the nearest ancestor widget that implements it.
class AppHost
{
public:
    virtual ~AppHost() = default;

    // The preferences in use; windows read and write the fields directly.
    virtual App_settings& preferences() = 0;
    // The phases of the model, never empty; the current phase is currentPhase() (0-based).
    virtual const std::vector<MagMode*>& phaseList() = 0;
    virtual int currentPhase() const = 0;
    // Applies the accent colour `colour` in light or dark mode to the whole program and writes the theme keys.
    virtual void setStylesheet(const QString& colour, bool dark) = 0;
    // The one way a window changes the model. Refused (false after one message, its text in *why) while a
    // refinement or a batch run holds the model. Else `edit` runs on the phases and puts into `changed` the
    // indices of the phases it changed; false from it (its reason in *why) means it changed nothing. The
    // changed phases are then regenerated (the shown one through the panels, as the apply step does), the
    // panels show the shown phase, the structure is redrawn and the open tool windows are refreshed. An
    // edit that changes no phase (preferences) only redraws.
    using ModelEdit = std::function<bool(std::vector<MagMode*>& phases, std::vector<int>& changed, QString* why)>;
    virtual bool changeModel(const ModelEdit& edit, QString* why = nullptr) = 0;
    // Sends one ModelChange after each edit of the model (changeModel, changeOrientation, the apply step,
    // a phase added, deleted or shown): every window that shows a part of the model listens to it and
    // refreshes itself.
    virtual ModelNotifier& modelNotifier() = 0;
    // changeModel on the one phase whose id is `phaseId`, wherever it stands now; false with *missing set
    // when no phase has that id any more (a window's phase was deleted), nothing changed.
    bool changePhaseWithId(unsigned long long phaseId, const std::function<void(MagMode&)>& change,
                           bool* missing, QString* why = nullptr);
    // The orientation matrix UB of the model (all zero: not set).
    virtual Eigen::Matrix3d currentOrientation() const = 0;
    // The one way a window changes the diffractometer or the orientation matrix (a null pointer keeps
    // it). Refused like changeModel while a refinement or a batch run holds the model, and for an
    // instrument that fails its check and for a matrix that is singular or not finite (all zero, "not set",
    // is stored), the reason in *why. Else both are stored (the instrument in the
    // preferences and their store), the angle boxes follow the geometry, the first phase's crystal planes
    // are recomputed, and for a normal-beam instrument with a set matrix the vertical sample axis becomes
    // (T UB)^-1 z.
    virtual bool changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB,
                                   QString* why = nullptr) = 0;
    // Shows phase `index` (0-based) in the panels; an index naming no phase changes nothing.
    virtual void showPhase(int index) = 0;
    // The rotation of the main structure view (identity before it has a scene).
    virtual Eigen::Matrix3d structureRotation() const = 0;
    // The selection of the main structure view in crystal coordinates, in the order it was picked: the
    // atoms' positions (fractional) and the spin arrows' directions (components along the cell axes taken
    // as unit vectors). Empty lists when nothing is selected.
    struct ViewSelection
    {
        std::vector<Eigen::Vector3d> atoms, spins;
    };
    virtual ViewSelection structureSelection() const { return {}; }
    // Opens a new 3-D map window on `source` with `opener` as its parent, shown and fitted; it deletes
    // itself when closed. Null when this program has no such window.
    virtual QWidget* openMap3d(QWidget* opener, const Map3dSource& source)
    {
        (void)opener;
        (void)source;
        return nullptr;
    }
    // The main structure view, which windows with a view of their own read (box, cell range, rotation) and
    // never change; null where there is none.
    virtual const GLWidget* structureViewWidget() const { return nullptr; }
    // Opens the bonds and polyhedra window of the current phase (nothing while it is open).
    virtual void openBondsWindow() {}
    // Writes the first scale factor and the first lambda/2 ratio of phase 1.
    virtual void set_scale(double scale, double lambdaHalf) = 0;
    // A tool window closes: the registry pointer that names it is cleared.
    virtual void forgetToolWindow(QWidget* window) = 0;
    // The magnetic group whose Wyckoff positions the apply step names the phase's sites with (their
    // wyckoffIndex, wyckoffOrbitIndex and wyckoffCentringIndex); an empty group when there is none.
    virtual MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroupOf(const MagMode& phase)
    {
        (void)phase;
        return {};
    }

    // The powder patterns of the stored fit setup.
    virtual const std::vector<PowderPattern*>& patternList() = 0;
    // Pattern options the settings dialog hands to the open fit window's patterns (none without a fit window).
    struct PatternOptions
    {
        bool constrainLattice, constrainPropagationVector;
        int peakProfileRange, calcPatternExcluded;
    };
    virtual void setFitPatternOptions(const PatternOptions& options) = 0;
    // The open fit window applies its basis-vector coefficient rule again to the phase it shows (a tool
    // window changed how the phase's moments are described); nothing without a fit window.
    virtual void disableFitBVcoefficients() = 0;
    // The 3-D view's rendering options.
    virtual void setViewRendering(bool faceCulling, int continuousReorder, int noReorder) = 0;
    // Stops the automatic dark-mode timer and, when `armed`, starts it for the next boundary of the period.
    virtual void rearmDarkModeTimer(bool armed) = 0;
    // The action icons in the current theme, and the 3-D view's mouse sensitivity from the preferences.
    virtual void setIcons() = 0;
    virtual void setGLcontrols() = 0;

    // The directory the file dialogs start in, and the 15 default row colours (entry i mod 15 for row i).
    virtual QString& openDirectory() = 0;
    virtual const std::vector<QColor>& defaultColours() const = 0;

    struct Version
    {
        int major, minor, patch;
    };
    virtual Version version() const = 0;

    // The form-factor windows: the user-defined elements (upper-case keys; the only store of them), the
    // magnetic domain shown (0-based), the wavelength in angstrom and the last-used directory of the file
    // dialogs.
    virtual const std::map<std::string, Element>& userElements() = 0;
    // The one way a window changes the user-defined elements: `elements` replaces them. Refused like
    // changeModel while a refinement or a batch run holds the model.
    virtual bool changeUserElements(const std::map<std::string, Element>& elements, QString* why = nullptr) = 0;
    virtual int currentDomain() const = 0;
    virtual double wavelengthInUse() const = 0;
    virtual QString lastDirectory() const = 0;
};

// The nearest ancestor of `w` (or `w` itself) that is the program's main window; null for any other.
AppHost* appHostOf(QWidget* w);

// The edit that changes no phase: preferences changed, the model is only drawn again.
inline bool redrawOnly(std::vector<MagMode*>&, std::vector<int>&, QString*) { return true; }
