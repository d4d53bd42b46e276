// The main window's orientation edit as the orientation windows meet it: a singular matrix refused with
// its box, the vertical sample axis of a normal-beam instrument from the stored matrix (OK in the
// orientation window and in the instrument dialog), and the instrument kept in the settings store for
// the next start. (The windows themselves: tests/tools/orientation, on a document's host.)
#include "tools/orientation/instrument_window.h"
#include "tools/orientation/ub_window.h"

#include "message_boxes.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "tools/orientation/instrument_presets.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class OrientationEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        s = std::make_unique<StructureWindow>();
        s->typeBccIron();
        s->typeCell(5.1, 6.3, 7.7, 82, 97, 111);
        ASSERT_TRUE(s->apply().isEmpty());
    }
    UB_window* openUB()
    {
        s->window().findChild<QAction*>(QStringLiteral("actionOrientation_matrix"))->trigger();
        return s->window().ubWindow;
    }
    Instrument_window* openInstrument()
    {
        s->window().findChild<QAction*>(QStringLiteral("actionInstrument"))->trigger();
        return s->window().instrumentWindow;
    }
    template <class T> static T* field(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QLatin1String(name));
    }
    static void ok(QWidget* w)
    {
        field<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    }
    std::unique_ptr<StructureWindow> s;
};

// A singular matrix is refused with a message: the model keeps its matrix and the window stays open.
TEST_F(OrientationEdit, ASingularTableIsRefusedWithItsBox)
{
    UB_window* w = openUB();
    ASSERT_NE(w, nullptr);
    Eigen::Matrix3d singular;
    singular << 1, 2, 3, 2, 4, 6, 0, 0, 1;
    w->setUB(singular);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { ok(w); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("singular")) << boxes[0].text.toStdString();
    EXPECT_EQ(s->window().orientationMatrix, Eigen::Matrix3d::Zero());
    EXPECT_EQ(s->window().ubWindow, w);
}

// With a normal-beam instrument, OK sets the vertical sample axis to (T UB)^-1 z of the stored matrix.
TEST_F(OrientationEdit, NormalBeamOkInTheOrientationWindowSetsTheVerticalAxis)
{
    Instrument q58;
    instrumentpresets::apply("Q58", q58);
    q58.scattGeom = "normal beam";
    ASSERT_TRUE(s->window().changeOrientation(&q58, nullptr));
    UB_window* w = openUB();
    ASSERT_NE(w, nullptr);
    const std::pair<const char*, double> directions[] = {
        {"vec1H", 1}, {"vec1K", 1}, {"vec1L", 0}, {"vec2H", 0}, {"vec2L", 1}};
    for (const auto& [name, v] : directions)
        field<QDoubleSpinBox>(w, name)->setValue(v);
    field<QComboBox>(w, "vec2type")
        ->setCurrentIndex(0); // [110] along z, [001] along x: not perpendicular here
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { QTest::mouseClick(field<QPushButton>(w, "calcUB"), Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    field<QComboBox>(w, "vec1type")->setCurrentIndex(1); // (110)* along z is normal to [001]
    QTest::mouseClick(field<QPushButton>(w, "calcUB"), Qt::LeftButton);
    ok(w);
    const Eigen::Matrix3d UB = s->window().orientationMatrix;
    ASSERT_FALSE(UB.isZero(0.0));
    const Eigen::Vector3d v = s->window().verticalSampleAxis;
    EXPECT_TRUE((q58.trans * UB * v).normalized().isApprox(Eigen::Vector3d::UnitZ(), 1e-9)) << v.transpose();
}

// A normal-beam instrument with a matrix set: the vertical axis is the reflection along the instrument's z.
TEST_F(OrientationEdit, NormalBeamOkInTheInstrumentDialogSetsTheVerticalAxisFromTheMatrix)
{
    Eigen::Matrix3d UB;
    UB << 0.2, 0.05, 0, -0.03, 0.3, 0.01, 0, 0.02, 0.25;
    ASSERT_TRUE(s->window().changeOrientation(nullptr, &UB));
    Instrument_window* w = openInstrument();
    ASSERT_NE(w, nullptr);
    field<QComboBox>(w, "instrument")->setCurrentText("Q58");
    field<QComboBox>(w, "scattGeom")->setCurrentText("normal beam");
    field<QComboBox>(w, "xaxis")->setCurrentText("-x");
    field<QComboBox>(w, "zaxis")->setCurrentText("-z");
    ok(w);
    const Instrument& in = s->window().settings.instrument;
    ASSERT_EQ(in.scattGeom, "normal beam");
    const Eigen::Vector3d v = s->window().verticalSampleAxis;
    EXPECT_NEAR(v.norm(), 1.0, 1e-12);
    EXPECT_TRUE((in.trans * UB * v).normalized().isApprox(Eigen::Vector3d::UnitZ(), 1e-12)) << v.transpose();
}

// OK in the instrument dialog reaches the settings store: a new main window starts with it.
TEST_F(OrientationEdit, TheInstrumentSurvivesARestart)
{
    Instrument_window* w = openInstrument();
    ASSERT_NE(w, nullptr);
    field<QComboBox>(w, "instrument")->setCurrentText("Q71");
    field<QDoubleSpinBox>(w, "thzer")->setValue(1.5);
    field<QComboBox>(w, "blindaction")->setCurrentIndex(3);
    ok(w);
    EXPECT_EQ(s->window().instrumentWindow, nullptr);
    EXPECT_EQ(s->window().settings.instrument.name, "Q71");
    MainWindowUnderTest restarted; // reads the store as a new start does
    const Instrument& again = restarted.settings.instrument;
    EXPECT_EQ(again.name, "Q71");
    EXPECT_EQ(again.chiQuadrant, 1);
    EXPECT_EQ(again.thzer, 1.5);
    EXPECT_EQ(again.blindaction, 3);
}

} // namespace
