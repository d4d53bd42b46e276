#pragma once

#include "detached_geometry.h"

#include <Eigen/Dense>
#include <QMainWindow>
#include <QSize>
#include <QString>

class AppHost;
struct ModelChange;
class GLWidget;
class MagMode;
class QAction;
class QLabel;
struct SceneSettings;

namespace Ui {
class DetachedFrame;
}

// A window of its own that shows the model in a 3-D view beside the main window's: the "Objects" toggles,
// the box limits along a, b and c, the domain and phase numbers, the view direction, the object
// resolution, Bonds and Export. It reads the phases, the preferences and the main view through its host and
// changes none of them: every drawing takes a copy of the preferences with the window's toggles written in.
//
// The phase number binds the window to that phase's identity, not its place: the window follows the phase
// when others are added or deleted before it, and says so (drawing nothing) when the phase itself is gone.
//
// Calling order: construct with the main window as parent, show, initialize(); the window follows every
// change of the model itself (followModel, called by the host's model signal). Subclasses draw something else by overriding plot()
// and magplot(), which refresh() and initialize() call in that order on an emptied scene.
class DetachedFrame : public QMainWindow
{
    Q_OBJECT
public:
    // The object toggles of the "Objects" menu, in its order.
    enum class Toggle {
        Atoms,
        ThermalEllipsoids,
        SplitSites,
        Bonds,
        Polyhedra,
        Spins,
        Envelopes,
        EnvelopeEdges,
        Multipoles,
        LocalReferences,
        CoordinateAxes,
        ColoredUnitCellEdges,
        UnitCell,
        MultipleCells,
        Legend,
        GuidesToTheEye,
        AtomLabels
    };

    DetachedFrame(QWidget* parent, detachedgeometry::Window which, const QString& title);
    ~DetachedFrame() override;

    // Takes the main view's rotation and the height of its box, then draws.
    void initialize();
    // Keeps the phase and domain numbers within the model's lists, then draws again.
    void refresh();

    QAction* toggle(Toggle t) const;
    bool isOn(Toggle t) const;
    // The phase the phase number chose, found by its identity; null once the model no longer has it.
    const MagMode* boundPhase() const;
    unsigned long long boundPhaseId() const { return phaseId; }
    // The domain number as an index (0-based).
    int domainIndex() const;
    // The text shown above the view while the bound phase is gone (empty otherwise).
    QString noticeText() const;
    // The background and text colours of the view (the theme of the main window).
    void setViewColours(const QColor& background, const QColor& text);
    // The tiled picture of the view, `zoom` times its size, with the texts the toggles ask for; false with
    // the reason (empty after a cancel). Nothing is written unless the whole picture was made.
    bool exportPicture(const QString& fileName, int zoom, QString* why = nullptr);

    GLWidget* glWidget = nullptr;
    int resolution = 100; // of the window's own objects; follows the Object resolution box

protected:
    // The structure drawing of the bound phase (default) with the structure toggles.
    virtual void plot();
    // The magnetic drawing of the bound phase and domain (default) with the magnetic toggles.
    virtual void magplot();
    // Copies of the preferences with the toggles of plot() or of magplot() written in, and the window's
    // resolution.
    SceneSettings structureSettings() const;
    SceneSettings magneticSettings() const;
    // The phase box chose phase `index` (0-based): the default sets the domain number to 1 and limits it to
    // that phase's domains.
    virtual void phaseChosen(int index);
    // Hides the phase number (a window that always draws the first phase).
    void hidePhaseNumber();
    // The domain number's upper limit: the bound phase's domain count (a window that draws another phase's
    // domains overrides it).
    virtual int domainCount() const;
    // After each change of the model: refresh() (a window that shows more overrides it).
    virtual void followModel(const ModelChange& change);

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // Escape closes it as it closes the dialogs, once no box of the window has taken the key.
    void keyPressEvent(QKeyEvent* event) override;

    AppHost* host = nullptr;
    Ui::DetachedFrame* ui;

private:
    // The view's least height: its own (room for the structure and its legend), and at a large font half
    // of the height the menu, the rows above it and the status bar take, so it keeps a third of the window
    // (at 40 a first-run window left it a strip of 160 pixels); a window short of room scrolls instead.
    static constexpr int viewLeast = 160;
    void keepViewShare();
    QSize refittedLeast; // the least size the window was last fitted to its screen at, while it scrolls
    void setBoxEnd(int end, double value);
    void viewAlong(const QString& direction);
    void choosePhase(int number);
    void keepNumbersInLists();
    void draw();

    detachedgeometry::Window which;
    unsigned long long phaseId = 0;
    bool phaseNumberShown = true;
    QString perspective = QStringLiteral("custom");
    Eigen::Matrix3d customRotation = Eigen::Matrix3d::Identity();
    QLabel* notice = nullptr;
};
