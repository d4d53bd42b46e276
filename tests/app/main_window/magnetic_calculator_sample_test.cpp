// The main window's single-reflection calculator and the orientation window's sample view: "Go!" turns
// the crystal in the open window, with "animate" step by step and the beams growing, without it two
// drawings, the beams checked against Bragg's law; and the view in light and dark mode for a person to
// look at. (The view itself: tests/tools/orientation, on a document's host.)
#include "tools/orientation/ub_window.h"

#include "structure_fixture.h"
#include "widget_test_support.h"

#include "model/absorptioncorrection.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "tools/orientation/ub_calc.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kA = 4.0;

class CalculatorSampleView : public ::testing::Test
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
        ASSERT_TRUE(
            s->window().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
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
        ASSERT_TRUE(s->window().changeOrientation(nullptr, &UB, &why)) << why.toStdString();
        ASSERT_EQ(s->window().phaseList().front()->absorption.planes.size(), 6u);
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
    static QCheckBox* animateBox(UB_window* w) { return w->findChild<QCheckBox*>(QStringLiteral("animate")); }

    Eigen::Matrix3d U = RotZ(30.0) * RotX(-20.0);
    std::unique_ptr<StructureWindow> s;
};

// "Go!" of the reflection calculator turns the crystal in the open window: with "animate" step by step and
// the beams growing, without it two drawings. The scattered beam leaves at 2 theta from the incident one,
// with sin theta = lambda |h| / (2 a).
TEST_F(CalculatorSampleView, CalculatorAnimatesTheReflection)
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
        animateBox(w)->setChecked(animate);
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
        EXPECT_TRUE(q->vector.normalized().isApprox(
            (scattered.normalized() - Eigen::Vector3d(0, 1, 0)).normalized(), 1e-9));
        // and the drawn crystal diffracts: its (1 1 0), read from the drawn a and c axes of the cubic cell,
        // points along Q
        const Eigen::Vector3d a = arrow(w, "a ")->vector.normalized(),
                              c = arrow(w, "c ")->vector.normalized();
        Eigen::Matrix3d G;
        G << a, c.cross(a), c;
        EXPECT_TRUE((G * Eigen::Vector3d(1, 1, 0)).normalized().isApprox(q->vector.normalized(), 1e-6))
            << (G * Eigen::Vector3d(1, 1, 0)).normalized().transpose() << " vs "
            << q->vector.normalized().transpose();
    }
}

TEST_F(CalculatorSampleView, Pictures)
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
        animateBox(w)->setChecked(false);
        m.on_pushButton_clicked();
        QTest::qWait(100);
        w->grab().save(out + (dark ? "/orientation_dark.png" : "/orientation_light.png"));
        // what the display shows, composed by the window system
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(w->winId())
                .save(out + (dark ? "/orientation_screen_dark.png" : "/orientation_screen_light.png"));
        w->close();
    }
}

} // namespace
