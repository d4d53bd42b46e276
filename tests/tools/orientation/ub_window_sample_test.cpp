// The orientation window's sample view on a document's host: a phase with a cube-shaped crystal, the
// window opened as the launcher opens it, the crystal turned by the offsets and by Calc UB, the display
// boxes, the end of an animation on closing, the PNG export, and the view in light and dark mode. The
// view draws only under a display (xvfb-run); the drawings are checked as records everywhere. (The main
// window's reflection calculator animating it: tests/app/main_window.)
#include "tools/orientation/ub_window.h"
#include "ui_ub_window.h"

#include "orientation_host.h"

#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "tools/orientation/ub_calc.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/gl_room.h"
#include "views_off.h"
#include "message_boxes.h"

#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QOpenGLContext>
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
        const QString refused = s.apply(s.bccIron(cellOf(kA, kA, kA, 90, 90, 90)));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    // A cube of edge 1 mm and a general orientation, stored through the model operation (which places the
    // faces' planes).
    void giveFaces()
    {
        ASSERT_TRUE(s.host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            AbsorptionCorrection& shape = phases.front()->absorption;
            shape.frameRight = QStringLiteral("+x"); // the camera frame the faces were drawn in
            shape.frameUp = QStringLiteral("-z");
            Eigen::MatrixXd& f = shape.faces;
            f.resize(6, 4);
            f << 1, 0, 0, 0.5, -1, 0, 0, 0.5, 0, 1, 0, 0.5, 0, -1, 0, 0.5, 0, 0, 1, 0.5, 0, 0, -1, 0.5;
            changed.push_back(0);
            return true;
        }));
        const Eigen::Matrix3d UB = U * B();
        QString why;
        ASSERT_TRUE(s.host->changeOrientation(nullptr, &UB, &why)) << why.toStdString();
        ASSERT_EQ(s.host->phaseList().front()->absorption.planes.size(), 6u);
    }
    UB_window* open()
    {
        if (HasFatalFailure()) return nullptr;
        return s.open<UB_window>("actionOrientation_matrix");
    }
    Eigen::Matrix3d B() const { return Eigen::Matrix3d::Identity() / kA; }
    const samplescene::Arrow* arrow(const UB_window* w, const char* name) const
    {
        for (const samplescene::Arrow& a : w->lastDrawing().arrows)
            if (a.name == QLatin1String(name)) return &a;
        return nullptr;
    }
    const Instrument& instrument() { return s.instrument(); }

    Eigen::Matrix3d U = RotZ(30.0) * RotX(-20.0);
    OrientationHost s;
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

    // the program's theme reaches the view
    const App_settings& p = s.host->preferences();
    s.mode("Purple", true);
    EXPECT_EQ(w->sampleView()->clearColor, p.darkFrame);
    EXPECT_EQ(w->sampleView()->textColor, p.darkText);
    s.mode("Blue", false);
    EXPECT_EQ(w->sampleView()->clearColor, p.lightFrame);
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
    EXPECT_EQ(s.openWindow<UB_window>(), nullptr);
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

// Where a memory limit leaves the GL driver no room, the crystal's place says why; no GL widget enters
// the window, the drawing records still follow the crystal, and the export says why before asking a name.
TEST_F(SampleView, WithoutRoomForTheViewsThePlaceSaysWhyAndTheExportAsksNothing)
{
    const ViewsOff off;
    giveFaces();
    UB_window* w = open();
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    auto* note = w->findChild<QLabel*>(QStringLiteral("viewOffNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(w->findChildren<QOpenGLWidget*>().isEmpty());
    ASSERT_NE(w->sampleView(), nullptr);
    EXPECT_FALSE(w->sampleView()->isVisible());
    EXPECT_EQ(w->sampleView()->context(), nullptr);
    EXPECT_FALSE(w->lastDrawing().arrows.empty()); // the crystal is still worked out
    const std::vector<ShownBox> shown = boxesShownBy([w] { w->findChild<QPushButton*>("exportButton")->click(); });
    ASSERT_EQ(shown.size(), 1u); // had a save dialog opened, the case would hang here
    EXPECT_EQ(shown.front().text, glroom::offReason());
    w->close();
}

} // namespace
