// The orientation window's sample view on a real main window: a phase with a cube-shaped crystal, the
// window opened from its action, the crystal turned by the offsets and by Calc UB, the display boxes, the
// single-reflection calculator's animation (its beams checked against Bragg's law), the PNG export, and the
// view in light and dark mode. The view draws only under a display (xvfb-run); the drawings are checked
// as records everywhere.
#include "tools/orientation/ub_window.h"
#include "ui_ub_window.h"

#include "structure_fixture.h"
#include "widget_test_support.h"

#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "tools/orientation/ub_calc.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QOpenGLContext>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kA = 4.0;

class SampleView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        s = std::make_unique<StructureWindow>();
        s->typeBccIron();
        s->typeCell(kA, kA, kA, 90, 90, 90);
        ASSERT_TRUE(s->apply().isEmpty());
    }
    // A cube of edge 1 mm and a general orientation, stored through the model operation (which places the
    // faces' planes).
    void giveFaces()
    {
        AbsorptionCorrection& shape = s->window().phases.front()->absorption;
        shape.frameRight = QStringLiteral("+x"); // the camera frame the faces were drawn in
        shape.frameUp = QStringLiteral("-z");
        Eigen::MatrixXd& f = shape.faces;
        f.resize(6, 4);
        f << 1, 0, 0, 0.5, -1, 0, 0, 0.5, 0, 1, 0, 0.5, 0, -1, 0, 0.5, 0, 0, 1, 0.5, 0, 0, -1, 0.5;
        const Eigen::Matrix3d UB = U * B();
        QString why;
        ASSERT_TRUE(s->window().changeOrientation(nullptr, &UB, &why)) << why.toStdString();
        ASSERT_EQ(s->window().phases.front()->absorption.planes.size(), 6u);
    }
    UB_window* open()
    {
        if (HasFatalFailure()) return nullptr;
        s->window().findChild<QAction*>(QStringLiteral("actionOrientation_matrix"))->trigger();
        return s->window().ubWindow;
    }
    Eigen::Matrix3d B() const { return Eigen::Matrix3d::Identity() / kA; }
    const samplescene::Arrow* arrow(const UB_window* w, const char* name) const
    {
        for (const samplescene::Arrow& a : w->lastDrawing().arrows)
            if (a.name == QLatin1String(name)) return &a;
        return nullptr;
    }
    const Instrument& instrument() { return s->window().settings.instrument; }

    Eigen::Matrix3d U = RotZ(30.0) * RotX(-20.0);
    std::unique_ptr<StructureWindow> s;
};

TEST_F(SampleView, WithoutFacesTheWindowIsTheLeftColumn)
{
    UB_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sampleView(), nullptr);
    EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("sampleColumn")), nullptr);
    w->animateReflection(Eigen::Vector4d(30, 10, 0, 0), RotZ(30.0) * Eigen::Vector3d(0, 1, 0)); // nothing to draw
    EXPECT_EQ(w->drawingCount(), 0);
}

// Opened on the crystal: the cube's corners in the crystal frame, the c axis drawn along G c, the offsets
// turning it, the display boxes taking parts away.
TEST_F(SampleView, ShowsTheCrystalAndTurnsItWithTheOffsets)
{
    giveFaces();
    UB_window* w = open();
    ASSERT_NE(w->sampleView(), nullptr);
    EXPECT_EQ(w->sampleView()->objectName(), "ucplot");
    ASSERT_EQ(w->crystal().faces.size(), 6u);
    for (const samplescene::Face& f : w->crystal().faces)
        for (const Eigen::Vector3d& v : f.vertices)
            EXPECT_TRUE(v.cwiseAbs().isApprox(Eigen::Vector3d(0.5, 0.5, 0.5), 1e-9)) << v.transpose();
    EXPECT_EQ(w->lastDrawing().polygons.size(), 6u);
    const samplescene::Arrow* c = arrow(w, "c ");
    ASSERT_NE(c, nullptr);
    const Eigen::Matrix3d T = instrument().trans;
    EXPECT_TRUE(c->vector.isApprox(0.25 * (T * U).col(2), 1e-9)) << c->vector.transpose();

    w->ui->omegaSlider->setValue(40);
    const Eigen::Matrix3d R = ubcalc::goniometer(instrument(), 40, 0, 0);
    c = arrow(w, "c ");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->vector.isApprox(0.25 * (R * T * U).col(2), 1e-9)) << c->vector.transpose();
    EXPECT_TRUE(arrow(w, "x")->vector.isApprox(Eigen::Vector3d(0.75, 0, 0), 1e-12)); // the laboratory stays

    QTest::mouseClick(w->ui->faces, Qt::LeftButton);
    EXPECT_TRUE(w->lastDrawing().polygons.empty());
    QTest::mouseClick(w->ui->edges, Qt::LeftButton);
    EXPECT_TRUE(w->lastDrawing().rods.empty());
    QTest::mouseClick(w->ui->reciprocalAxes, Qt::LeftButton);
    EXPECT_NE(arrow(w, "b* "), nullptr);
    // the redraw keeps the offset turn
    EXPECT_TRUE(arrow(w, "c ")->vector.isApprox(0.25 * (R * T * U).col(2), 1e-9));

    // the main window's theme reaches the view
    MainWindowUnderTest& m = s->window();
    m.settings.darkMode = true;
    m.setStylesheet("Purple", true);
    EXPECT_EQ(w->sampleView()->clearColor, m.settings.darkFrame);
    EXPECT_EQ(w->sampleView()->textColor, m.settings.darkText);
    m.settings.darkMode = false;
    m.setStylesheet("Blue", false);
    EXPECT_EQ(w->sampleView()->clearColor, m.settings.lightFrame);
}

// Calc UB with the default directions puts c along z and a* along x: the drawn axes say so at once.
TEST_F(SampleView, CalcUBTurnsTheDrawnCrystal)
{
    giveFaces();
    UB_window* w = open();
    // the form's defaults: [001] along z, a* along x (opened on a matrix, the window starts from its directions)
    for (auto [box, v] : {std::pair{w->ui->vec1H, 0.0}, {w->ui->vec1K, 0.0}, {w->ui->vec1L, 1.0}, {w->ui->vec2H, 1.0},
                          {w->ui->vec2K, 0.0}, {w->ui->vec2L, 0.0}})
        box->setValue(v);
    QTest::mouseClick(w->ui->calcUB, Qt::LeftButton);
    ASSERT_TRUE(w->getUB().isApprox(B(), 1e-6));
    const samplescene::Arrow* c = arrow(w, "c ");
    const samplescene::Arrow* a = arrow(w, "a ");
    ASSERT_TRUE(c && a);
    const Eigen::Matrix3d T = instrument().trans;
    EXPECT_TRUE(c->vector.isApprox(0.25 * T.col(2), 1e-9)) << c->vector.transpose();
    EXPECT_TRUE(a->vector.isApprox(0.25 * T.col(0), 1e-9)) << a->vector.transpose();
    // the faces keep their place on the crystal: a face centre lies on a crystal axis, turned with it
    const samplescene::Polygon& f = w->lastDrawing().polygons.front();
    EXPECT_NEAR(f.position.cwiseAbs().maxCoeff(), 0.5, 1e-9);
    EXPECT_NEAR(f.position.norm(), 0.5, 1e-9);
}

// "Go!" of the reflection calculator turns the crystal in the open window: with "animate" step by step and
// the beams growing, without it two drawings. The scattered beam leaves at 2 theta from the incident one,
// with sin theta = lambda |h| / (2 a).
TEST_F(SampleView, CalculatorAnimatesTheReflection)
{
    giveFaces();
    UB_window* w = open();
    MainWindowUnderTest& m = s->window();
    const double lambda = 1.2;
    m.findChild<QDoubleSpinBox*>(QStringLiteral("lambda"))->setValue(lambda);
    m.findChild<QSpinBox*>(QStringLiteral("h"))->setValue(1);
    m.findChild<QSpinBox*>(QStringLiteral("k"))->setValue(1);
    m.findChild<QSpinBox*>(QStringLiteral("l"))->setValue(0);
    const double theta = std::asin(lambda * std::sqrt(2.0) / (2 * kA));

    for (bool animate : {true, false}) {
        w->ui->animate->setChecked(animate);
        const int before = w->drawingCount();
        m.on_pushButton_clicked();
        const int frames = w->drawingCount() - before;
        if (animate) {
            EXPECT_GE(frames, 1 + 22);
        } else {
            EXPECT_EQ(frames, 2);
        }
        const samplescene::Drawing& d = w->lastDrawing();
        ASSERT_EQ(d.rods.size(), 24u + 2u); // the cube's edges, then the two beams
        const Eigen::Vector3d incident = d.rods[24].axis, scattered = d.rods[25].axis;
        EXPECT_NEAR(incident.normalized().dot(Eigen::Vector3d(0, 1, 0)), 1.0, 1e-12);
        EXPECT_NEAR(std::acos(scattered.normalized().dot(Eigen::Vector3d(0, 1, 0))), 2 * theta, 1e-6);
        const samplescene::Arrow* q = arrow(w, "Q");
        ASSERT_NE(q, nullptr);
        // Q bisects the beams: along k_f - k_i
        EXPECT_TRUE(q->vector.normalized().isApprox((scattered.normalized() - Eigen::Vector3d(0, 1, 0)).normalized(), 1e-9));
        // and the drawn crystal diffracts: its (1 1 0), read from the drawn a and c axes of the cubic cell,
        // points along Q
        const Eigen::Vector3d a = arrow(w, "a ")->vector.normalized(), c = arrow(w, "c ")->vector.normalized();
        Eigen::Matrix3d G;
        G << a, c.cross(a), c;
        EXPECT_TRUE((G * Eigen::Vector3d(1, 1, 0)).normalized().isApprox(q->vector.normalized(), 1e-6))
            << (G * Eigen::Vector3d(1, 1, 0)).normalized().transpose() << " vs " << q->vector.normalized().transpose();
    }
}

// Closing the window while the crystal turns ends the animation after the frame being drawn.
TEST_F(SampleView, ClosingEndsTheAnimation)
{
    giveFaces();
    UB_window* w = open();
    w->ui->animate->setChecked(true);
    const int before = w->drawingCount();
    QTimer::singleShot(0, w, [w] { w->close(); });
    w->animateReflection(Eigen::Vector4d(40, 90, 0, 0), RotZ(-40.0) * Eigen::Vector3d(0, 1, 0));
    EXPECT_EQ(w->drawingCount() - before, 1);
    EXPECT_EQ(s->window().ubWindow, nullptr);
}

TEST_F(SampleView, ExportAtZoomThreeIsThreeTimesTheView)
{
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    giveFaces();
    UB_window* w = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QImage plain = w->sampleView()->grabFramebuffer();
    if (plain.isNull()) GTEST_SKIP() << "the view renders no frame here";
    QTemporaryDir dir;
    const QString name = dir.filePath("sample.png");
    QString why;
    ASSERT_TRUE(w->exportPicture(name, 3, &why)) << why.toStdString();
    const QImage png = QImageReader(name).read();
    EXPECT_EQ(png.size(), plain.size() * 3);
    // a folder that is not there: the reason, and no file
    const QString missing = dir.filePath("none/sample.png");
    EXPECT_FALSE(w->exportPicture(missing, 1, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(SampleView, Pictures)
{
    const QString out = qEnvironmentVariable("QUORVEX_SHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "set QUORVEX_SHOT_DIR to write the pictures";
    giveFaces();
    for (bool dark : {false, true}) {
        MainWindowUnderTest& m = s->window();
        m.settings.darkMode = dark;
        m.setStylesheet(dark ? "Purple" : "Blue", dark);
        UB_window* w = open();
        w->resize(1092, 630);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        m.findChild<QDoubleSpinBox*>(QStringLiteral("lambda"))->setValue(1.2);
        m.findChild<QSpinBox*>(QStringLiteral("h"))->setValue(1);
        w->ui->animate->setChecked(false);
        m.on_pushButton_clicked();
        QTest::qWait(100);
        w->grab().save(out + (dark ? "/orientation_dark.png" : "/orientation_light.png"));
        // what the display shows, composed by the window system
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(w->winId()).save(out + (dark ? "/orientation_screen_dark.png" : "/orientation_screen_light.png"));
        w->close();
    }
}

} // namespace
