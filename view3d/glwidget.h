#pragma once

#include "glscene.h"
#include "gltrackball.h"
#include "scenerenderer.h"

#include "model/plotcontrols.h"

#include <Eigen/Core>
#include <QColor>
#include <QMatrix4x4>
#include <QOpenGLExtraFunctions>
#include <QLayout>
#include <QOpenGLWidget>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <qcustomplot.h>
#include <vector>

class GLBond;
class GLCone;
class GLSphere;
class MagMode;
class QComboBox;
class QLabel;
class QPainter;
class QStatusBar;
class App_settings;
struct SceneSettings;

// The 3-D structure view. Owns one scene and its trackball and draws the scene's arrays with a
// SceneRenderer on every repaint that shows something new (a repaint of an unchanged scene and view, as a
// message box over it asks for, keeps the last frame); every text is placed by QPainter from projections kept
// on the CPU (the same matrices feed the text pass, the pan, the image export and the picking), so nothing
// reads GL state.
//
// Calling order of an owner: construct; set statusBar, perspectiveBox, continuousReorder, noReorder (and
// selectionEnabled where clicks select), the background (setClearcolor), setFaceCulling and showAtomLabels
// from its preferences; fillBoxNuclear, then fillBoxMagnetic for every rebuild. Calls that need a context
// (setClearcolor, setZoom) may come before the view is shown: they store their values, which the next frame
// applies. The view reads no settings store: what it shows comes from its owner and the SceneSettings of
// each build, and a build only reads the phase.
//
// Scene coordinates: Cartesian Angstrom, a along x, b in the x-y plane, the centre of the plotted block at
// the origin.
class GLWidget : public QOpenGLWidget, protected QOpenGLExtraFunctions
{
    Q_OBJECT

public:
    using Box = Eigen::Matrix<double, 6, 1>; // left, right, bottom, top, near, far

    // Where this process has no 3-D views (glroom) the view takes no parent, so that no window holds a GL
    // child, and is deleted with the parent it was given; it never shows and builds no scene. placeView()
    // puts it, or the note saying why it is missing, into a window.
    explicit GLWidget(QWidget* parent = nullptr);
    ~GLWidget() override;
    void setVisible(bool visible) override;

    // --- view box and drawing
    // Stores the box; draws nothing. A box with a non-finite or empty side is refused.
    void setbox(double left, double right, double bottom, double top, double near, double far);
    Box getbox() const;
    // Stores the box and repaints; with no context current (an exporter before a grab) the box only waits
    // for the next frame, which grabFramebuffer() renders.
    void setZoom(double left, double right, double bottom, double top, double near, double far);
    // out = M in, M stored column by column.
    static void transformPoint(double out[4], const double m[16], const double in[4]);
    // Window coordinates of (x, y, z); false for a point with w = 0.
    static bool project(double x, double y, double z, const double modelview[16], const double projection[16],
                        const int viewport[4], double* wx, double* wy, double* wz);
    // Pixel (rows from the top) of the scene point p under the current text matrices (textModelView,
    // textProjection) in an image of width x height pixels; (0, height) when p projects to w = 0.
    void getScreenPosition(int& x, int& y, int width, int height, Eigen::Vector3d p) const;
    // Draws text with its base line starting at the pixel of p (current text matrices, widget size).
    void renderText(QPainter* painter, Eigen::Vector3d p, const QString& text) const;
    // The enlargement of the legend inset this frame (SceneRenderer::legendScale).
    double legendInsetScale() const;
    // Background of the view; stored, applied at the next frame (safe before the view is shown). The text
    // colour (and isDark) follow it: white on a dark background, black on a light one.
    void setClearcolor(QColor color);
    void setFaceCulling(bool on);
    // Whether the background is dark (a fresh view: light, white).
    bool isDark() const { return darkMode; }

    // --- cell and navigation
    // Cell lengths in Angstrom, angles in degrees; sets the cell members and, while no box is set, the
    // default box.
    void setcell(double a, double b, double c, double alpha, double beta, double gamma);
    void setRotationSpeed(int speed);
    void setZoomSpeed(int speed);
    // The box that shows the whole plotted block at the widget's pixel aspect, centred on the origin.
    Box defaultBox() const;
    // Shows the whole block and keeps the fit automatic: every later resize fits it again, until a zoom or
    // pan sets a box of its own.
    void setDefaultBox();
    // Makes the fit automatic without changing the box now: the next resize (a dock layout that moves the
    // view) shows the whole block again.
    void fitOnResize();
    bool fitIsAutomatic() const { return boxIsDefault; }
    // Clears the selection and shows the whole plotted block again (what a plain right click does).
    void resetView();
    // Pixel of a text in an exported image `zoom` times the widget's size: which is "coords", "scene" or
    // "legend"; any other text leaves x and y unchanged.
    void getExportTextPosition(QString which, int zoom, int& x, int& y, Eigen::Vector3d offset,
                               Eigen::Vector3d p);
    // Removes the pick read-out bonds from the scene (and from the selection lists).
    void deleteExtraObjects();
    // The factor a wheel turn of `delta` (120 per notch) scales the box by: always positive.
    static double wheelFactor(int delta, int zoomSpeed);

    // --- picking
    // Selects the atom sphere at a scene position, as a click on it would (no distance or angle read-out).
    void setAtomSelected(Eigen::Vector3d position);
    // Selects the spin arrow whose centre lies at a scene position.
    void setSpinSelected(Eigen::Vector3d position);
    // direction false: fractional coordinates of the scene point v; true: the components of -v along the
    // unit cell axes (v the direction vector of an arrow head, which points against the arrow).
    Eigen::Vector3d convertToCrystalCoordinates(Eigen::Vector3d v, bool direction) const;
    // Empties the three selection lists without deselecting, and hides the read-out (a rebuild: the objects
    // are gone).
    void clearSelectionLists();
    // Turns the view (scene and trackball together, so that drawing, texts and picking agree).
    void setViewRotation(const Eigen::Matrix3d& rotation);
    // The status-bar message of the last read-out ("" when none).
    QString selectionText() const { return readOut; }

    // --- repaints
    // Test hooks: paintGL calls, and the frames among them that drew the scene (an unchanged scene and view
    // keep the last frame).
    int paintCount() const { return paints; }
    int drawCount() const { return draws; }
    // True for the GL_RENDERER of a software rasteriser (Mesa's llvmpipe, softpipe, swrast).
    static bool isSoftwareRenderer(const QString& renderer);

    // --- scene builders (view3d/glwidget_nuclear*.cpp, glwidget_magnetic.cpp); they read the phase only.
    // The nuclear builder sets the view's cell from the phase and shows the atom names as
    // settings.plotAtomLabels says; colours that follow the theme follow settings.darkMode.
    // A build that runs out of memory leaves the scene empty and says so once (a message box); the magnetic
    // build after a failed nuclear one draws nothing. The phase is not touched: only its drawing failed.
    void fillBoxNuclear(const MagMode& phase, const SceneSettings& settings);
    void fillBoxMagnetic(const MagMode& phase, int domain, const SceneSettings& settings);
    // Whether the last rebuild ran out of memory (its scene is empty).
    bool drawingFailed() const { return outOfMemory; }

    // --- members, public: the builders, the selection code and the owners use them directly
    GLScene scene;
    // The bond rules' outside atoms of the last nuclear build (one list per rule), for the magnetic build.
    std::vector<plotControls::PositionList> bondExtraAtoms;
    // The shown phase's cell, as the last nuclear build (or setcell) set it.
    double a = 0, b = 0, c = 0;
    double alpha = 0, beta = 0, gamma = 0;
    double volume = 0;
    double aStar = 0, bStar = 0, cStar = 0;
    double alphaStar = 0, betaStar = 0, gammaStar = 0;
    double inverseVolume = 0;
    Eigen::Vector3d cellA = Eigen::Vector3d::Zero(), cellB = Eigen::Vector3d::Zero(),
                    cellC = Eigen::Vector3d::Zero();
    Eigen::Vector3d cellAStar = Eigen::Vector3d::Zero(), cellBStar = Eigen::Vector3d::Zero(),
                    cellCStar = Eigen::Vector3d::Zero();
    bool selectionEnabled = false;
    // The owner's status bar: the view adds its pick read-out (a label) and, on a software renderer, a
    // permanent note naming it; the builders' warnings go there as messages.
    QStatusBar* statusBar = nullptr;
    std::deque<GLSphere*> selectedSpheres;
    std::deque<GLCone*> selectedCones;
    std::deque<GLBond*> selectedBonds;
    QComboBox* perspectiveBox = nullptr;
    bool exporting = false;
    bool exportAxes = false;
    bool exportLegend = false;
    bool exportScene = false;
    int previousWidth = -1, previousHeight = -1;
    QCPRange cellBoundaryA{0, 1}, cellBoundaryB{0, 1}, cellBoundaryC{0, 1};
    QColor clearColor{255, 255, 255, 255};
    QColor textColor{0, 0, 0, 255};
    bool darkMode = false;
    bool reorderRequested = true;
    bool faceCulling = true;
    bool showAtomLabels = true;
    int continuousReorder = 1000;
    int noReorder = 5000;
    int axesFontSize = 17, legendFontSize = 17;
    double axesDx = 0, axesDy = 0;
    double aDx = 0, aDy = 0, bDx = 0, bDy = 0, cDx = 0, cDy = 0;
    double legendDx = 0, legendDy = 0, legendLabelDx = 0, legendLabelDy = 0;
    GLTrackball trackball{0, 0};
    double boxLeft = 0, boxRight = 0, boxBottom = 0, boxTop = 0, boxNear = -100, boxFar = 100;
    int rotationSpeed = 50, zoomSpeed = 50;
    int lastX = 0, lastY = 0;
    // The matrices the last text pass, pan or export query loaded (what a fixed pipeline would hold).
    QMatrix4x4 textProjection, textModelView;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void buildNuclear(const MagMode& phase, const SceneSettings& settings);
    void buildMagnetic(const MagMode& phase, int domain, const SceneSettings& settings);
    // Runs a builder; std::bad_alloc empties the scene and is said here.
    void buildOrEmpty(const std::function<void()>& build);
    bool outOfMemory = false;

    void releaseGL();
    // The box that shows the whole block in a view of W x H pixels; fitBox stores it as an automatic fit.
    Box defaultBoxAt(double W, double H) const;
    void fitBox(int w, int h);
    // Half the depth range of the projection: the longest diagonal of the plotted block, at least 100 A.
    double depthExtent() const;
    QMatrix4x4 boxProjection() const;
    QMatrix4x4 rotationMatrix() const;
    void drawTexts(QPainter& painter);
    // The read-out in the status bar: the text in the palette's colour, a swatch of `swatch` before it
    // (none for an invalid colour).
    void showReadOut(const QString& text, const QColor& swatch);
    // A hash of everything a frame shows: the scene, the view box and rotation, size, colours and texts.
    // `instanced`: the scene's instancedHash(), the largest part, taken once per paint.
    std::uint64_t frameKey(std::uint64_t instanced) const;
    void noteRenderer();

    std::unique_ptr<SceneRenderer> renderer;
    QString readOut;
    QPointer<QLabel> readOutLabel;
    bool boxIsDefault = false; // the fit is automatic: every resize fits the block again
    int paints = 0, draws = 0;
    bool frameValid = false; // the framebuffer holds the frame of lastKey
    std::uint64_t lastKey = 0;
    bool rendererNoted = false;
};

// A view of a tool window set up from the user's preferences (multisampling, rotation and zoom speed,
// reordering, face culling), so that every window turns and sorts its scene as the main view does.
GLWidget* makePreferredView(QWidget* parent, const App_settings& preferences, const QString& objectName);

// Adds `view` to `layout`, or, where this process has no 3-D views, the note saying why in its place.
void placeView(QLayout* layout, GLWidget* view);
