// Mouse and wheel navigation of the structure view: the pan follows the cursor pixel for pixel, the wheel
// zooms by a geometric factor that never inverts the box, the resets and the rotation.
#include "gl_test_support.h"
#include "scene_checks.h"
#include "view_fixture.h"

#include "view3d/glsphere.h"

#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace viewtest;

namespace {

void send(GLWidget& view, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers modifiers)
{
    QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, held, modifiers);
    QApplication::sendEvent(&view, &e);
}

void wheel(GLWidget& view, int delta)
{
    const QPoint at(view.width() / 2, view.height() / 2);
    QWheelEvent e(QPointF(at), QPointF(view.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
}

class Navigate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        if (!glTestDisplay()) GTEST_SKIP() << "no display: OpenGL is not available";
    }
};

} // namespace

TEST(GLWidgetWheel, FactorIsGeometricAndPositive)
{
    struct Case
    {
        int delta, speed;
        double factor;
    };
    const Case cases[] = {{120, 50, 1.6},   {-120, 50, 1 / 1.6},     {240, 50, 2.56},
                          {120, 100, 2.56}, {-120, 100, 1 / 2.56},   {0, 50, 1},
                          {120, 0, 1},      {60, 50, std::sqrt(1.6)}};
    for (const Case& k : cases)
        EXPECT_NEAR(GLWidget::wheelFactor(k.delta, k.speed), k.factor, 1e-12) << k.delta << " " << k.speed;
    for (int speed : {1, 50, 84, 100, 200})
        for (int delta : {-960, -120, -15, 15, 120, 960}) {
            const double f = GLWidget::wheelFactor(delta, speed);
            EXPECT_GT(f, 0);
            EXPECT_NEAR(f * GLWidget::wheelFactor(-delta, speed), 1.0, 1e-12);
        }
}

TEST(GLWidgetWheel, NotchesScaleTheBoxAboutItsCentre)
{
    GLWidget view;
    view.resize(400, 200);
    view.setbox(-10, 10, -5, 5, -100, 100);
    // A notch towards the user (negative delta) zooms out: the box grows.
    wheel(view, -120);
    GLWidget::Box box = view.getbox();
    EXPECT_NEAR(box[0], -16, 1e-12);
    EXPECT_NEAR(box[1], 16, 1e-12);
    EXPECT_NEAR(box[2], -8, 1e-12);
    EXPECT_NEAR(box[3], 8, 1e-12);
    // Scrolling up (away from the user) zooms in, as desktop 3-D views do.
    wheel(view, 120);
    wheel(view, 120);
    box = view.getbox();
    EXPECT_NEAR(box[1], 10 / 1.6, 1e-12);
    EXPECT_NEAR(box[3], 5 / 1.6, 1e-12);
    // Fast zooming in never turns the box over, however many notches.
    view.setZoomSpeed(200);
    view.setbox(1, 3, -1, 1, -100, 100);
    for (int i = 0; i < 40; ++i) {
        wheel(view, 120);
        box = view.getbox();
        ASSERT_LT(box[0], box[1]) << i;
        ASSERT_LT(box[2], box[3]) << i;
        EXPECT_NEAR((box[0] + box[1]) / 2, 2, 1e-9);
    }
}

TEST_F(Navigate, CtrlDragPansPixelForPixel)
{
    ShownView shown(400, 300);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    view.setcell(4, 4, 4, 90, 90, 90);
    view.showAtomLabels = false;
    Eigen::MatrixXd green(4, 1);
    green << 0.1, 0.8, 0.2, 1;
    view.scene.addActor(new GLSphere("X", &view.scene, Eigen::Vector3d(0.5, -0.3, 0), 0.6, green, false, 40));
    // A legend inset makes its projection the last one of the text pass (the pan must not read it).
    GLScene::insertNext(view.scene.legendActors,
                        new GLSphere("Fe", &view.scene, Eigen::Vector3d(0, 0, 0), 0.5, green, true, 20));
    view.setbox(-5, 5, -3.75, 3.75, view.getbox()[4], view.getbox()[5]);
    const QImage before = grab(view, "glwidget_pan_before");
    const QRect scene(100, 50, 300, 250); // away from the legend in the upper left
    const QPointF c0 = foreground(before, Qt::white, 30, scene);
    ASSERT_GT(c0.x(), 0);

    const QPoint from(200, 150), to(250, 180);
    send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    for (int i = 1; i <= 5; ++i)
        send(view, QEvent::MouseMove, from + (to - from) * i / 5, Qt::NoButton, Qt::LeftButton,
             Qt::ControlModifier);
    send(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    const QImage after = grab(view, "glwidget_pan_after");
    const QPointF c1 = foreground(after, Qt::white, 30, scene);
    EXPECT_NEAR(c1.x() - c0.x(), 50, 0.75);
    EXPECT_NEAR(c1.y() - c0.y(), 30, 0.75);
    // 50 pixels of 400 across a 10 A box: 1.25 A.
    EXPECT_NEAR(view.getbox()[0], -5 - 1.25, 1e-9);
    EXPECT_NEAR(view.getbox()[2], -3.75 + 0.75, 1e-9);
    EXPECT_TRUE(view.selectedSpheres.empty());
}

TEST_F(Navigate, WheelZoomKeepsThePictureUpright)
{
    ShownView shown(300, 300);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    view.setcell(4, 4, 4, 90, 90, 90);
    Eigen::MatrixXd red(4, 1);
    red << 0.9, 0.1, 0.1, 1;
    view.scene.addActor(new GLSphere("X", &view.scene, Eigen::Vector3d(0.5, 0.5, 0), 0.2, red, false, 40));
    view.setbox(-3, 3, -3, 3, view.getbox()[4], view.getbox()[5]);
    view.setZoomSpeed(100); // one notch up (zooming in) is a factor 1/2.56, never below zero
    wheel(view, 120);
    const QPointF c = foreground(grab(view, "glwidget_wheel_zoom"), Qt::white);
    // (0.5, 0.5) in a box +-3/2.56: upper right of the centre, 150 * 0.5 * 2.56 / 3 = 64 pixels off it.
    EXPECT_NEAR(c.x(), 150 + 150 * 0.5 * 2.56 / 3, 2);
    EXPECT_NEAR(c.y(), 150 - 150 * 0.5 * 2.56 / 3, 2);
}

// Eight notches of the wheel at the default speed on a large block: the atoms are as round as a ray
// through each pixel finds them (the front atom's disc, to a pixel along its rim).
TEST_F(Navigate, EightNotchesIntoALargeBlockKeepTheAtomsRound)
{
    const int n = 600;
    ShownView shown(n, n);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    view.setcell(4, 4, 4, 90, 90, 90);
    view.scene.sceneRotation =
        (Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitX()) * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()))
            .toRotationMatrix();
    const scenechecks::ZoomedBlock block = scenechecks::addZoomedBlock(view.scene);
    // After the notches the front atom, in the middle, is 170 pixels across its radius.
    const double half = block.radius * (n / 2.0) / 170, before = half * std::pow(1.6, 8);
    const Eigen::Vector3d c = block.view[block.front];
    view.setbox(c.x() - before, c.x() + before, c.y() - before, c.y() + before, view.getbox()[4], view.getbox()[5]);
    grab(view);
    for (int i = 0; i < 8; ++i)
        wheel(view, 120);
    ASSERT_NEAR(view.getbox()[1] - view.getbox()[0], 2 * half, 1e-9 * half);
    const QImage image = grab(view, "glwidget_zoomed_block");
    ASSERT_EQ(image.width(), n);
    const QImage expected = scenechecks::frontAtomPixels(block, half, n);
    EXPECT_EQ(scenechecks::farApart(expected, image, scenechecks::bluish), 0);
    EXPECT_LT(scenechecks::differing(expected, image, scenechecks::bluish), 500); // of a rim of 1070 pixels
}

TEST_F(Navigate, RotationResetAndPerspectiveChooser)
{
    ShownView shown(300, 300);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    QComboBox chooser;
    chooser.addItems({"a", "b", "c", "custom"});
    view.perspectiveBox = &chooser;
    QSignalSpy changed(&chooser, SIGNAL(currentIndexChanged(int)));
    view.setcell(4, 4, 4, 90, 90, 90);
    const GLWidget::Box home = view.getbox();
    send(view, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    send(view, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(view, QEvent::MouseButtonRelease, QPoint(200, 150), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    const Eigen::Matrix3d turned = view.scene.sceneRotation;
    EXPECT_FALSE(turned.isIdentity(1e-6));
    EXPECT_TRUE(turned.isApprox(view.trackball.getRotationMatrix().linear()));
    EXPECT_TRUE((turned * turned.transpose()).isIdentity(1e-9));
    EXPECT_EQ(chooser.currentText(), QString("custom"));
    EXPECT_EQ(changed.count(), 0);

    // Right click: default box again, rotation kept.
    wheel(view, 120);
    send(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(view.getbox().isApprox(home));
    EXPECT_TRUE(view.scene.sceneRotation.isApprox(turned));

    // Alt drag turns the light; Alt right click resets it alone.
    send(view, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    send(view, QEvent::MouseMove, QPoint(150, 100), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    EXPECT_FALSE(view.scene.lightRotation.isIdentity(1e-6));
    EXPECT_TRUE(view.scene.sceneRotation.isApprox(turned));
    send(view, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton, Qt::AltModifier);
    EXPECT_TRUE(view.scene.lightRotation.isIdentity());
    EXPECT_TRUE(view.scene.sceneRotation.isApprox(turned));
}

// The exporter's setZoom comes without a current context: the box waits for the grab, which renders it.
TEST_F(Navigate, SetZoomWithoutContextPaintsOnGrab)
{
    ShownView shown(200, 200);
    ASSERT_TRUE(shown.exposed);
    GLWidget& view = *shown.view;
    view.setcell(4, 4, 4, 90, 90, 90);
    Eigen::MatrixXd red(4, 1);
    red << 0.9, 0.1, 0.1, 1;
    view.scene.addActor(new GLSphere("X", &view.scene, Eigen::Vector3d(0, 0, 0), 0.5, red, false, 40));
    view.doneCurrent();
    view.setZoom(0, 4, 0, 4, -100, 100); // the sphere in the lower left corner
    const QPointF c = foreground(grab(view, "glwidget_setzoom"), Qt::white);
    EXPECT_LT(c.x(), 20);
    EXPECT_GT(c.y(), 180);
}
