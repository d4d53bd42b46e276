#pragma once

#include <Eigen/Dense>
#include <QColor>
#include <QString>
#include <functional>
#include <vector>

#include "app/document/document_host.h"
#include "tables/magneticspacegroups.h"

class App_settings;
class GLWidget;
class MagMode;
class QWidget;
struct Map3dSource;

// What the windows need of the program beyond the document: the preferences (read here, changed through
// changePreferences), the main structure view, the theme and view options, the window registry and the
// open fit window.
class WindowServices
{
public:
    virtual ~WindowServices() = default;

    // The preferences in use, and the one way a window changes them: `change` runs on them. The caller
    // redraws what depends on them (changeModel(redrawOnly), setStylesheet, ...).
    virtual const App_settings& preferences() const = 0;
    virtual void changePreferences(const std::function<void(App_settings&)>& change) = 0;
    // Applies the accent colour `colour` in light or dark mode to the whole program and writes the theme keys.
    virtual void setStylesheet(const QString& colour, bool dark) = 0;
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
    // A tool window closes: it leaves the main window's list of open windows.
    virtual void forgetToolWindow(QWidget* window) = 0;
    // The magnetic group whose Wyckoff positions the apply step names the phase's sites with (their
    // wyckoffIndex, wyckoffOrbitIndex and wyckoffCentringIndex); an empty group when there is none.
    virtual MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroupOf(const MagMode& phase)
    {
        (void)phase;
        return {};
    }

    // Pattern options the settings dialog hands to the open fit window's patterns (none without a fit
    // window; the stored fit setup's patterns take them through DocumentEdits::changePatternOptions).
    virtual void setFitPatternOptions(const DocumentEdits::PatternOptions& options) = 0;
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
    // The last-used directory of the file dialogs.
    virtual QString lastDirectory() const = 0;

    struct Version
    {
        int major, minor, patch;
    };
    virtual Version version() const = 0;
};

// What the windows of this layer reach the program by: a read-only view of the document, its edit calls
// and the window services. The main window implements it, a window test's host over a Project too. A
// dialog finds it as the nearest ancestor widget that implements it.
class AppHost : public DocumentView, public DocumentEdits, public WindowServices
{
};

// The nearest ancestor of `w` (or `w` itself) that is the program's host; null for any other.
AppHost* appHostOf(QWidget* w);
