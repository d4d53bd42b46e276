// The structure view: its cell frame against the crystallographic identities, the view box, the settings it
// follows (dark mode, also by the hour, and face culling) and what it draws under Xvfb with Mesa.
#include "gl_test_support.h"
#include "view_fixture.h"

#include "model/guidetotheeye.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glunitcell.h"

#include <QGenericMatrix>
#include <QLabel>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEvent>
#include <QQuaternion>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTest>
#include <QTime>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace viewtest;

namespace {

constexpr double deg = 3.141592653589793 / 180;

void clearSettings()
{
    QSettings().clear();
}

struct CellCase
{
    double a, b, c, alpha, beta, gamma;
};

} // namespace

// The cell vectors must give back the six parameters, the volume must be the triple product, and the
// reciprocal vectors must be dual to them (a_i . a*_j = delta_ij).
TEST(GLWidgetCell, VectorsReproduceTheParametersAndTheDualBasis)
{
    const CellCase cases[] = {{5, 5, 5, 90, 90, 90},
                              {4, 4, 6, 90, 90, 120},
                              {5.1, 6.3, 7.7, 81, 97, 103.5},
                              {3, 10, 4, 90, 113, 90}};
    for (const CellCase& k : cases) {
        GLWidget view;
        view.setcell(k.a, k.b, k.c, k.alpha, k.beta, k.gamma);
        const auto angle = [](const Eigen::Vector3d& u, const Eigen::Vector3d& v) {
            return std::acos(u.dot(v) / (u.norm() * v.norm())) / deg;
        };
        EXPECT_NEAR(view.cellA.norm(), k.a, 1e-9);
        EXPECT_NEAR(view.cellB.norm(), k.b, 1e-9);
        EXPECT_NEAR(view.cellC.norm(), k.c, 1e-9);
        EXPECT_NEAR(angle(view.cellB, view.cellC), k.alpha, 1e-7);
        EXPECT_NEAR(angle(view.cellA, view.cellC), k.beta, 1e-7);
        EXPECT_NEAR(angle(view.cellA, view.cellB), k.gamma, 1e-7);
        EXPECT_NEAR(view.cellA.dot(view.cellB.cross(view.cellC)), view.volume, 1e-9 * view.volume);
        EXPECT_NEAR(view.cellA.y(), 0, 1e-12);
        EXPECT_NEAR(view.cellB.z(), 0, 1e-12);
        const Eigen::Vector3d real[] = {view.cellA, view.cellB, view.cellC};
        const Eigen::Vector3d recip[] = {view.cellAStar, view.cellBStar, view.cellCStar};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(real[i].dot(recip[j]), i == j ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(view.aStar, view.cellAStar.norm(), 1e-12);
        EXPECT_NEAR(view.gammaStar, angle(view.cellAStar, view.cellBStar), 1e-7);
        EXPECT_NEAR(view.inverseVolume * view.volume, 1.0, 1e-14);
    }
    GLWidget hex;
    hex.setcell(4, 4, 6, 90, 90, 120);
    EXPECT_NEAR(hex.cellB.x(), -2, 1e-12);
    EXPECT_NEAR(hex.cellB.y(), 2 * std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(hex.gammaStar, 60, 1e-9);
}

// The block's longest edge (10 A here) spans the shorter side of the view, wide or tall, at the pixel
// aspect: a wide view no longer cuts a tall cell at its top and bottom.
TEST(GLWidgetBox, DefaultBoxShowsTheBlockAtThePixelAspect)
{
    struct Case
    {
        int w, h;
        double x, y; // half-widths of the box
    };
    for (const Case& k : {Case{800, 600, 10 * 800.0 / 600, 10}, Case{600, 800, 10, 10 * 800.0 / 600},
                          Case{500, 500, 10, 10}}) {
        GLWidget fresh;
        fresh.resize(k.w, k.h);
        fresh.cellBoundaryA = QCPRange(0, 2);
        fresh.setcell(3, 10, 4, 90, 90, 90);
        const GLWidget::Box b = fresh.getbox();
        EXPECT_DOUBLE_EQ(b[0], -k.x) << k.w << "x" << k.h;
        EXPECT_DOUBLE_EQ(b[1], k.x) << k.w << "x" << k.h;
        EXPECT_DOUBLE_EQ(b[2], -k.y) << k.w << "x" << k.h;
        EXPECT_DOUBLE_EQ(b[3], k.y) << k.w << "x" << k.h;
    }
    GLWidget view;
    view.resize(800, 600);
    view.cellBoundaryA = QCPRange(0, 2);
    view.setcell(3, 10, 4, 90, 90, 90);
    // A second setcell keeps a box that is set.
    view.setbox(-1, 1, -2, 2, -100, 100);
    view.setcell(5, 5, 5, 90, 90, 90);
    EXPECT_DOUBLE_EQ(view.getbox()[1], 1);
}

// A block deeper than 200 A must not be clipped: the depth range covers its diagonal.
TEST(GLWidgetBox, DepthRangeCoversTheBlockDiagonal)
{
    GLWidget view;
    view.resize(400, 300);
    view.cellBoundaryC = QCPRange(0, 10);
    view.setcell(5, 5, 50, 90, 90, 90);
    const GLWidget::Box box = view.getbox();
    const double halfDiagonal = std::sqrt(5.0 * 5 + 5 * 5 + 500 * 500) / 2;
    EXPECT_LE(box[4], -halfDiagonal);
    EXPECT_GE(box[5], halfDiagonal);
}

// Collapsed views and empty blocks: the box stays finite and non-empty.
TEST(GLWidgetBox, ZeroSizesGiveAFiniteBox)
{
    struct Case
    {
        int w, h;
        double upperC;
    };
    for (const Case& k : {Case{0, 0, 1}, Case{400, 0, 1}, Case{0, 300, 1}, Case{400, 300, 0}}) {
        GLWidget view;
        view.resize(k.w, k.h);
        view.cellBoundaryC = QCPRange(0, k.upperC);
        view.cellBoundaryA = QCPRange(0, k.upperC);
        view.cellBoundaryB = QCPRange(0, k.upperC);
        view.setcell(4, 4, 6, 90, 90, 90);
        const GLWidget::Box box = view.getbox();
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(std::isfinite(box[i])) << k.w << "x" << k.h;
        EXPECT_GT(box[1] - box[0], 0);
        EXPECT_GT(box[3] - box[2], 0);
    }
    OpenView view;
    view.resize(400, 300);
    view.setcell(4, 4, 6, 90, 90, 90);
    view.resizeGL(400, 300);
    const GLWidget::Box before = view.getbox();
    view.resizeGL(0, 0);
    view.resizeGL(400, 300);
    EXPECT_TRUE(view.getbox().isApprox(before));
}

// The default box is an automatic fit: every new size fits the block again (its longest edge, 6 A, spans the
// shorter side), so a view squeezed by a dock layout and grown back shows the whole block. A box of the
// user's own grows with the view by the side that grew least.
TEST(GLWidgetBox, AResizeRefitsAnAutomaticFitAndScalesAZoomedBox)
{
    OpenView view;
    view.resize(400, 300);
    view.setcell(4, 4, 6, 90, 90, 90);
    view.resizeGL(400, 300);
    EXPECT_TRUE(view.fitIsAutomatic());
    struct Size
    {
        int w, h;
        double rx, ry; // half sides of the box
    };
    for (const Size& k :
         {Size{800, 300, 16, 6}, Size{40, 600, 6, 90}, Size{690, 45, 92, 6}, Size{690, 600, 6.9, 6}}) {
        view.resizeGL(k.w, k.h);
        const GLWidget::Box box = view.getbox();
        EXPECT_NEAR(box[0], -k.rx, 1e-12) << k.w << "x" << k.h;
        EXPECT_NEAR(box[1], k.rx, 1e-12) << k.w << "x" << k.h;
        EXPECT_NEAR(box[2], -k.ry, 1e-12) << k.w << "x" << k.h;
        EXPECT_NEAR(box[3], k.ry, 1e-12) << k.w << "x" << k.h;
    }

    view.resizeGL(400, 300);
    view.setZoom(-4, 4, -3, 3, -100, 100);
    EXPECT_FALSE(view.fitIsAutomatic());
    for (const Size& k : {Size{800, 300, 8, 3}, Size{1600, 600, 8, 3}, Size{1600, 1200, 8, 6}}) {
        view.resizeGL(k.w, k.h);
        EXPECT_NEAR(view.getbox()[1], k.rx, 1e-12) << k.w << "x" << k.h;
        EXPECT_NEAR(view.getbox()[3], k.ry, 1e-12) << k.w << "x" << k.h;
    }
    // Asked to fit on the next resize (a dock layout), the zoomed view fits the block at its new size.
    view.fitOnResize();
    EXPECT_NEAR(view.getbox()[1], 8, 1e-12); // the box itself waits for that resize
    view.resizeGL(690, 600);
    EXPECT_NEAR(view.getbox()[1], 6.9, 1e-12);
    EXPECT_NEAR(view.getbox()[3], 6, 1e-12);
}

TEST(GLWidgetBox, ProjectionHelpers)
{
    // Orthographic (-2, 2, -1, 1, -10, 10), column by column, onto a 400 x 200 viewport.
    const double projection[16] = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1, 0, 0, 0, 0, 1};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int viewport[4] = {0, 0, 400, 200};
    double wx = 0, wy = 0, wz = 0;
    ASSERT_TRUE(GLWidget::project(1, -0.5, 5, identity, projection, viewport, &wx, &wy, &wz));
    EXPECT_DOUBLE_EQ(wx, 300);
    EXPECT_DOUBLE_EQ(wy, 50);
    EXPECT_DOUBLE_EQ(wz, 0.25);
    const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    wx = -7;
    EXPECT_FALSE(GLWidget::project(1, 1, 1, identity, flat, viewport, &wx, &wy, &wz));
    EXPECT_EQ(wx, -7);
    double out[4];
    const double in[4] = {1, 2, 3, 1};
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}; // translation by (5, 6, 7)
    GLWidget::transformPoint(out, m, in);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 1);
}

TEST(GLWidgetBox, CrystalCoordinatesInvertThePlacement)
{
    GLWidget view;
    view.cellBoundaryA = QCPRange(-1, 2);
    view.cellBoundaryB = QCPRange(0, 1);
    view.cellBoundaryC = QCPRange(0, 3);
    view.setcell(5.1, 6.3, 7.7, 81, 97, 103.5);
    EXPECT_TRUE(view.convertToCrystalCoordinates(Eigen::Vector3d::Zero(), false)
                    .isApprox(Eigen::Vector3d(0.5, 0.5, 1.5)));
    const Eigen::Vector3d f(0.3, -0.2, 1.1);
    const Eigen::Vector3d centre = (1 * view.cellA + 1 * view.cellB + 3 * view.cellC) / 2;
    const Eigen::Vector3d scenePoint = f.x() * view.cellA + f.y() * view.cellB + f.z() * view.cellC - centre;
    EXPECT_TRUE(view.convertToCrystalCoordinates(scenePoint, false).isApprox(f, 1e-12));
    // A head direction points against its arrow: components of the arrow along the unit axes.
    const Eigen::Vector3d arrow = 2 * view.cellA.normalized() - 0.5 * view.cellC.normalized();
    EXPECT_TRUE(view.convertToCrystalCoordinates(-arrow, true).isApprox(Eigen::Vector3d(2, 0, -0.5), 1e-12));
}

TEST(GLWidgetBox, ExportTextPositions)
{
    GLWidget view;
    view.resize(400, 300);
    view.setbox(-4, 4, -3, 3, -100, 100);
    view.setViewRotation(
        Eigen::AngleAxisd(0.5 * 3.141592653589793, Eigen::Vector3d::UnitZ()).toRotationMatrix());
    const Eigen::Vector3d p(1, 0, 0), offset(0, 0, 0);
    int xs = 0, ys = 0, xc = 0, yc = 0, xl = 0, yl = 0, xo = -5, yo = -6;
    view.getExportTextPosition("scene", 2, xs, ys, offset, p);
    view.getExportTextPosition("coords", 2, xc, yc, offset, p);
    view.getExportTextPosition("legend", 2, xl, yl, offset, p);
    view.getExportTextPosition("other", 2, xo, yo, offset, p);
    EXPECT_EQ(xs, xc);
    EXPECT_EQ(ys, yc);
    // Rotated by 90 degrees, (1, 0, 0) goes to (0, 1): the centre column, a sixth of 600 rows above the
    // centre (pixels are truncated from single-precision matrices: within one).
    EXPECT_NEAR(xs, 400, 1);
    EXPECT_NEAR(ys, 200, 1);
    // The legend has no rotation: (1, 0) is 1/8 of 800 right of the centre.
    EXPECT_NEAR(xl, 500, 1);
    EXPECT_NEAR(yl, 300, 1);
    EXPECT_EQ(xo, -5);
    EXPECT_EQ(yo, -6);
}

// The view reads no settings store: a fresh view is light and culls faces whatever the store holds, and
// writes nothing there (an automatic dark period is its owner's to decide).
TEST(GLWidgetSettings, AFreshViewIgnoresTheStore)
{
    clearSettings();
    {
        QSettings s;
        s.setValue("Quorvex/view/autoDarkMode", true);
        s.setValue("Quorvex/view/darkMode", false);
        s.setValue("Quorvex/view/darkFromHours", 5);
        s.setValue("Quorvex/view/darkTillHours", 5); // equal ends: the whole day is dark
        s.setValue("Quorvex/plot/faceCulling", false);
        s.setValue("Quorvex/plot/plotAtomLabels", false);
    }
    {
        GLWidget view;
        EXPECT_FALSE(view.isDark());
        EXPECT_EQ(view.clearColor, QColor(255, 255, 255));
        EXPECT_EQ(view.textColor, QColor(0, 0, 0));
        EXPECT_TRUE(view.faceCulling);
        EXPECT_TRUE(view.showAtomLabels);
        EXPECT_FALSE(QSettings().value("Quorvex/view/darkMode").toBool());
    }
    clearSettings();
    GLWidget fresh;
    EXPECT_FALSE(fresh.isDark());
    EXPECT_TRUE(fresh.faceCulling);
    EXPECT_TRUE(fresh.reorderRequested);
    EXPECT_EQ(fresh.scene.instanceSize, 42);
    EXPECT_EQ(fresh.scene.vertexSize, 11);
}

// --- drawing

namespace {

class Drawn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!glTestDisplay()) GTEST_SKIP() << "no display: OpenGL is not available";
        clearSettings();
    }
    void TearDown() override { clearSettings(); }
};

QColor at(const QImage& image, QPoint p)
{
    return image.pixelColor(p);
}

bool isBackground(const QColor& c, const QColor& background, int tolerance = 8)
{
    return std::abs(c.red() - background.red()) <= tolerance &&
           std::abs(c.green() - background.green()) <= tolerance &&
           std::abs(c.blue() - background.blue()) <= tolerance;
}

} // namespace

TEST_F(Drawn, PhaseInBothThemesAndTheBackgroundSetBeforeShowing)
{
    for (bool dark : {false, true}) {
        auto phase = tetragonalPhase();
        GLWidget early;
        early.setClearcolor(QColor(20, 40, 60)); // before any GL exists: stored, not applied
        EXPECT_EQ(early.clearColor, QColor(20, 40, 60));
        EXPECT_EQ(early.textColor, QColor(255, 255, 255)); // readable on the dark background
        early.setClearcolor(QColor(250, 250, 240));
        EXPECT_EQ(early.textColor, QColor(0, 0, 0));
        EXPECT_FALSE(early.isDark());

        ShownView shown(400, 300);
        ASSERT_TRUE(shown.exposed);
        GLWidget& view = *shown.view;
        view.setClearcolor(dark ? Qt::black : Qt::white); // the owner's theme
        view.cellBoundaryA = QCPRange(0, 2);
        view.cellBoundaryB = QCPRange(0, 2);
        const auto atoms = addAtoms(view, *phase);
        ASSERT_FALSE(atoms.empty());
        view.setbox(-11, 11, -8.25, 8.25, view.getbox()[4], view.getbox()[5]);
        view.setViewRotation((Eigen::AngleAxisd(-60 * deg, Eigen::Vector3d::UnitX()) *
                              Eigen::AngleAxisd(-30 * deg, Eigen::Vector3d::UnitZ()))
                                 .toRotationMatrix());
        const QImage image = grab(view, dark ? "glwidget_phase_dark" : "glwidget_phase_light");
        const QColor background = dark ? Qt::black : Qt::white;
        EXPECT_TRUE(isBackground(at(image, QPoint(2, 2)), background));
        for (const Placed& p : atoms) {
            const QColor c = at(image, pixelOf(view, p.scene));
            EXPECT_FALSE(isBackground(c, background))
                << p.name.toStdString() << " " << p.fractional.transpose();
        }
        // The atom names: the picture without them differs right above each atom, where a name starts.
        view.showAtomLabels = false;
        const QImage bare = grab(view);
        const QPoint label = pixelOf(view, atoms.front().scene + atoms.front().sphere->labelOffset);
        int textPixels = 0;
        for (int dy = -14; dy <= 0; ++dy)
            for (int dx = 0; dx <= 24; ++dx) {
                const QPoint q = label + QPoint(dx, dy);
                if (image.rect().contains(q) && image.pixel(q) != bare.pixel(q)) ++textPixels;
            }
        EXPECT_GT(textPixels, 3);
        view.showAtomLabels = true;

        view.setClearcolor(QColor(20, 40, 60));
        EXPECT_TRUE(isBackground(at(grab(view), QPoint(2, 2)), QColor(20, 40, 60), 2));
    }
}

TEST_F(Drawn, CollapsingTheViewAndBackKeepsThePicture)
{
    QWidget window;
    window.resize(400, 300);
    GLWidget view(&window);
    view.setGeometry(0, 0, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto phase = tetragonalPhase();
    addAtoms(view, *phase);
    view.setViewRotation(
        Eigen::AngleAxisd(-50 * deg, Eigen::Vector3d(1, 0.3, 0).normalized()).toRotationMatrix());
    const QImage before = grab(view, "glwidget_before_collapse");
    const GLWidget::Box box = view.getbox();
    view.setGeometry(0, 0, 0, 0);
    QCoreApplication::processEvents();
    view.setDefaultBox(); // a cell boundary changed while collapsed
    view.setGeometry(0, 0, 400, 300);
    QCoreApplication::processEvents();
    const QImage after = grab(view, "glwidget_after_collapse");
    EXPECT_TRUE(view.getbox().isApprox(box));
    ASSERT_EQ(before.size(), after.size());
    int differing = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
}

// With culling on, a disk seen from its back (the side its orientation points to) is not drawn. The switch
// is the owner's; the store, holding the contrary, is not read.
TEST_F(Drawn, FaceCullingFollowsTheOwner)
{
    for (bool culling : {true, false}) {
        QSettings().setValue("Quorvex/plot/faceCulling", !culling);
        ShownView shown(200, 200);
        ASSERT_TRUE(shown.exposed);
        GLWidget& view = *shown.view;
        view.setFaceCulling(culling);
        view.setcell(4, 4, 4, 90, 90, 90);
        view.setbox(-4, 4, -4, 4, -100, 100);
        const Eigen::Vector4d red(1, 0, 0, 1);
        view.scene.addActor(new GLDisk(QString(), &view.scene, Eigen::Vector3d(-2, 0, 0),
                                       Eigen::Vector3d(0, 0, 1), red, 1.0, 40));
        view.scene.addActor(new GLDisk(QString(), &view.scene, Eigen::Vector3d(2, 0, 0),
                                       Eigen::Vector3d(0, 0, -1), red, 1.0, 40));
        const QImage image = grab(view, culling ? "glwidget_culling_on" : "glwidget_culling_off");
        const bool left = !isBackground(at(image, QPoint(50, 100)), Qt::white);
        const bool right = !isBackground(at(image, QPoint(150, 100)), Qt::white);
        if (culling) {
            EXPECT_NE(left, right);
        } else {
            EXPECT_TRUE(left && right);
        }
        view.scene.deleteAllActors();
    }
}

TEST_F(Drawn, DeepBlocksAreNotClipped)
{
    ShownView shown(200, 200);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    view.cellBoundaryC = QCPRange(0, 10);
    view.setcell(5, 5, 50, 90, 90, 90);
    // Two atoms 240 A before and behind the centre, beyond a fixed depth range of +-100.
    Eigen::MatrixXd blue(4, 1);
    blue << 0.1, 0.2, 0.9, 1;
    const Eigen::Vector3d front(100, 0, 240), back(-100, 0, -240);
    for (const Eigen::Vector3d& p : {front, back})
        view.scene.addActor(new GLSphere("X", &view.scene, p, 8, blue, false, 30));
    view.setbox(-250, 250, -250, 250, -100, 100); // as an owner passes it: widened to the block
    const QImage image = grab(view, "glwidget_deep_block");
    for (const Eigen::Vector3d& p : {front, back})
        EXPECT_FALSE(isBackground(at(image, pixelOf(view, p)), Qt::white)) << p.transpose();
}

// The depth ordering runs when requested, and a frame that sorted clears the request.
TEST_F(Drawn, TransparentOrderingClearsTheRequest)
{
    ShownView shown(200, 200);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    view.setcell(4, 4, 4, 90, 90, 90);
    view.continuousReorder = 0; // sort only on request
    const Eigen::Vector4d glass(0.2, 0.6, 0.9, 0.5);
    for (int i = 0; i < 3; ++i)
        view.scene.addActor(new GLBond("b", &view.scene, Eigen::Vector3d(i - 1.0, 0, i * 0.5),
                                       Eigen::Vector3d(0, 2, 0), 0.3, glass, glass, false, 30));
    ASSERT_EQ(view.scene.transparentActors.size(), 3u);
    view.reorderRequested = true;
    grab(view);
    EXPECT_FALSE(view.reorderRequested);
    // A drag ends with a request again.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_FALSE(view.reorderRequested);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_TRUE(view.reorderRequested);
    // Beyond noReorder nothing sorts, so the request stays.
    view.noReorder = 2;
    grab(view);
    EXPECT_TRUE(view.reorderRequested);
}

// Glass over the light background leaves every pixel of the framebuffer opaque: a grab or a PNG shows the
// colours of the screen, not the background through a partly transparent picture.
TEST_F(Drawn, TransparentObjectsKeepTheFramebufferOpaque)
{
    QWidget window;
    window.resize(200, 200);
    GLWidget view(&window);
    QSurfaceFormat format = view.format();
    format.setAlphaBufferSize(8); // a framebuffer that keeps alpha, as a grab reads it
    view.setFormat(format);
    view.setGeometry(0, 0, 200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.setClearcolor(Qt::white);
    view.setcell(4, 4, 4, 90, 90, 90);
    const Eigen::Vector4d glass(0.2, 0.6, 0.9, 0.5);
    view.scene.addActor(new GLBond("b", &view.scene, Eigen::Vector3d(0, -1, 0), Eigen::Vector3d(0, 2, 0), 0.6, glass,
                                   glass, false, 30));
    const QImage image = view.grabFramebuffer();
    ASSERT_TRUE(image.hasAlphaChannel());
    int glassy = 0, seeThrough = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 255) ++seeThrough;
            if (c.red() < 200) ++glassy;
        }
    EXPECT_GT(glassy, 20); // the bond is drawn
    EXPECT_EQ(seeThrough, 0);
}

// The insets and every text pass: the axes inset in the lower left with its labels a, b, c (moved by their
// shifts), the legend in the upper left, a text guide at its scene position.
TEST_F(Drawn, InsetsLabelsAndTextGuides)
{
    ShownView shown(500, 400);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    auto phase = tetragonalPhase();
    const auto atoms = addAtoms(view, *phase);
    GLUnitCell cell(&view.scene, view.cellA, view.cellB, view.cellC, 0.03, 0, 1, 0, 1, 0, 1, true, true, 20);
    GLCoordinates axes(&view.scene, view.cellA, view.cellB, view.cellC, 0.05, 0.1, 0.3, 1.0, 0, 20);
    GLLegend legend(&view.scene, {"Fe", "O"}, {30, 20}, {RgbaColor(204, 77, 25), RgbaColor(255, 25, 25)}, 1.0,
                    20);
    auto* guide = new GuideToTheEye("text");
    guide->text = "guide";
    guide->position = Eigen::Vector3d(-1, -2.5, 0);
    guide->color1 = RgbaColor(0, 0, 200);
    view.scene.addText(guide);
    ASSERT_EQ(view.scene.axisActors.size(), 3u);
    view.setViewRotation((Eigen::AngleAxisd(-70 * deg, Eigen::Vector3d::UnitX()) *
                          Eigen::AngleAxisd(-25 * deg, Eigen::Vector3d::UnitZ()))
                             .toRotationMatrix());
    const QImage image = grab(view, "glwidget_insets");
    const QRect lowerLeft(0, 250, 150, 150), upperLeft(0, 0, 120, 120);
    EXPECT_GT(foreground(image, Qt::white, 30, lowerLeft).x(), 0);
    EXPECT_GT(foreground(image, Qt::white, 30, upperLeft).x(), 0);

    const auto differing = [](const QImage& a, const QImage& b, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) ++n;
        return n;
    };
    view.aDx = 0.8; // the label "a" moves, nothing else
    const QImage moved = grab(view);
    EXPECT_GT(differing(image, moved, lowerLeft), 10);
    EXPECT_EQ(differing(image, moved, QRect(150, 0, 350, 400)), 0);
    view.aDx = 0;
    // The scene pass of an export leaves out the object labels and text guides.
    view.exportScene = true;
    const QImage bare = grab(view);
    view.exportScene = false;
    int x = 0, y = 0;
    view.textProjection.setToIdentity();
    view.textProjection.ortho(float(view.boxLeft), float(view.boxRight), float(view.boxBottom),
                              float(view.boxTop), -100.f, 100.f);
    view.textModelView = QMatrix4x4();
    view.textModelView.rotate(QQuaternion::fromRotationMatrix(QMatrix3x3(
        std::vector<float>{float(view.scene.sceneRotation(0, 0)), float(view.scene.sceneRotation(0, 1)),
                           float(view.scene.sceneRotation(0, 2)), float(view.scene.sceneRotation(1, 0)),
                           float(view.scene.sceneRotation(1, 1)), float(view.scene.sceneRotation(1, 2)),
                           float(view.scene.sceneRotation(2, 0)), float(view.scene.sceneRotation(2, 1)),
                           float(view.scene.sceneRotation(2, 2))}
            .data())));
    view.getScreenPosition(x, y, view.width(), view.height(), guide->position);
    EXPECT_GT(differing(image, bare, QRect(x, y - 12, 40, 14)), 10);
}

namespace {
QStringList glWarnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && text.contains("context")) glWarnings << text;
}
} // namespace

// Views made, drawn, moved into another window (which replaces their context) and destroyed: every frame
// still draws the same picture, no GL warning is printed and nothing leaks.
TEST_F(Drawn, LifecycleFreesTheRendererWithItsContext)
{
    glWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    auto phase = tetragonalPhase();
    for (int round = 0; round < 3; ++round) {
        auto first = std::make_unique<QWidget>();
        first->resize(200, 200);
        auto* view = new GLWidget(first.get());
        view->setGeometry(0, 0, 200, 200);
        first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
        addAtoms(*view, *phase);
        const QImage a = grab(*view);
        EXPECT_GT(foreground(a, Qt::white).x(), 0);
        QWidget second;
        second.resize(200, 200);
        view->setParent(&second);
        view->setGeometry(0, 0, 200, 200);
        view->show();
        second.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
        const QImage b = grab(*view, round == 0 ? "glwidget_reparented" : QString());
        EXPECT_EQ(a, b) << "round " << round;
        first.reset();
        delete view;
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(glWarnings.isEmpty()) << glWarnings.join("\n").toStdString();
}

// A repaint of an unchanged scene and view (a message box over the window, an expose) keeps the frame the
// framebuffer holds; anything new on the screen draws again.
TEST_F(Drawn, AnUnchangedFrameIsNotDrawnAgainBehindAMessageBox)
{
    ShownView shown(300, 240);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    auto phase = tetragonalPhase();
    const auto atoms = addAtoms(view, *phase);
    grab(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.drawCount() > 0; }, 5000));
    QMessageBox box(QMessageBox::Information, QStringLiteral("Special positions"),
                    QStringLiteral("Some sites lie on special positions."), QMessageBox::Ok, &view);
    box.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QCoreApplication::processEvents();
    // What the window system asks for while the box is up: paint events for the view's area.
    const auto paint = [&view] {
        QPaintEvent event(view.rect());
        QCoreApplication::sendEvent(&view, &event);
    };
    const int draws = view.drawCount(), paints = view.paintCount();
    for (int i = 0; i < 3; ++i)
        paint();
    EXPECT_EQ(view.paintCount(), paints + 3);
    EXPECT_EQ(view.drawCount(), draws);

    struct Change
    {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"rotation",
         [&] { view.setViewRotation(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()).toRotationMatrix()); }},
        {"zoom", [&] { view.setZoom(-9, 9, -7.2, 7.2, -100, 100); }},
        // Two tiles of an export: the boxes differ only in the signs of the two shifts.
        {"a tile", [&] { view.setZoom(-9, 0, -7.2, 0, -100, 100); }},
        {"the opposite tile", [&] { view.setZoom(0, 9, 0, 7.2, -100, 100); }},
        {"selection", [&] { view.setAtomSelected(atoms.front().scene); }},
        {"background", [&] { view.setClearcolor(QColor(30, 30, 30)); }},
        {"labels", [&] { view.showAtomLabels = !view.showAtomLabels; }},
        {"rebuild",
         [&] {
             view.clearSelectionLists();
             view.scene.deleteAllActors();
         }},
    };
    for (const Change& c : changes) {
        const int before = view.drawCount();
        c.make();
        paint();
        EXPECT_EQ(view.drawCount(), before + 1) << c.what;
        paint();
        EXPECT_EQ(view.drawCount(), before + 1) << c.what << ", then unchanged";
    }
    box.close();
}

TEST(GLWidgetRenderer, SoftwareRasterisersAreKnownByTheirNames)
{
    const std::pair<const char*, bool> names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Software Rasterizer", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
    };
    for (const auto& [name, software] : names)
        EXPECT_EQ(GLWidget::isSoftwareRenderer(QString::fromLatin1(name)), software) << name;
}

// On a software renderer the status bar names it once, as a note beside the messages: not again for later
// frames nor for the context of another window, and no message of others is replaced.
TEST_F(Drawn, ASoftwareRendererIsNamedOnceInTheStatusBar)
{
    ShownView shown(200, 200);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    shown.bar.showMessage(QStringLiteral("Some sites lie on special positions."));
    auto phase = tetragonalPhase();
    addAtoms(view, *phase);
    grab(view);
    view.makeCurrent();
    const QString renderer = QString::fromLatin1(
        reinterpret_cast<const char*>(view.context()->functions()->glGetString(GL_RENDERER)));
    view.doneCurrent();
    const auto notes = [&] { return shown.bar.findChildren<QLabel*>(QStringLiteral("softwareRenderer")); };
    if (!GLWidget::isSoftwareRenderer(renderer)) {
        EXPECT_TRUE(notes().isEmpty());
        GTEST_SKIP() << "the renderer is not a software one: " << renderer.toStdString();
    }
    ASSERT_EQ(notes().size(), 1);
    // Short in the bar; the whole sentence and the renderer in its tip.
    EXPECT_EQ(notes().front()->text(), QStringLiteral("Software OpenGL"));
    const QString tip = notes().front()->toolTip();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("3-D view: software OpenGL (") + renderer.section(' ', 0, 0) + ")."))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(renderer)) << tip.toStdString();
    EXPECT_EQ(shown.bar.currentMessage(), QStringLiteral("Some sites lie on special positions."));

    view.setViewRotation(Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitY()).toRotationMatrix());
    grab(view);
    QWidget other;
    other.resize(200, 200);
    view.setParent(&other); // a new context, and a new renderer
    view.setGeometry(0, 0, 200, 200);
    view.show();
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    grab(view);
    view.setParent(nullptr);
    EXPECT_EQ(notes().size(), 1);
}
