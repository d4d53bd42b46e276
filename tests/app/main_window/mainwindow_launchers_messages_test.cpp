// A message belongs to the window that asked and shows above it: boxes asked from tool windows that stay on
// top (the reflection-list generator, the first powder simulator, the orientation matrix) are parented on
// that window, not on the main window under it.
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "tools/orientation/ub_window.h"
#include "tools/powder/powder_window.h"
#include "tools/maps/reflist.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AskingWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.window().show();
        s.typeBccIron();
        ASSERT_TRUE(s.apply().isEmpty());
    }
    void trigger(const char* action) { s.window().findChild<QAction*>(QLatin1String(action))->trigger(); }
    StructureWindow s;
};

TEST_F(AskingWindow, AReflectionListWithoutAMatrixSaysSoAboveTheList)
{
    s.window().wavelength = 1.2;
    const std::vector<ShownBox> boxes = boxesShownBy([this] { trigger("actionReflection_list"); });
    Reflist* list = s.window().reflist;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("UB matrix not set!")));
    EXPECT_EQ(boxes[0].owner, list);
}

TEST_F(AskingWindow, ClosingAPowderSimulatorAfterASliderAsksAboveTheSimulator)
{
    boxesShownBy([this] { trigger("actionPowder_pattern"); });
    Powder_window* w = s.window().powderWindow;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* slider = w->findChild<QSlider*>(QStringLiteral("cellASlider"));
    ASSERT_NE(slider, nullptr);
    boxesShownBy([&] { slider->setValue(slider->value() + 3000); });
    const std::vector<ShownBox> boxes = boxesShownBy([&] { w->close(); }, QMessageBox::No);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Model changed"));
    EXPECT_EQ(boxes[0].owner, w);
}

// The refusal comes from the model operation of the main window, on behalf of the orientation window.
TEST_F(AskingWindow, ASingularMatrixIsRefusedAboveTheOrientationWindow)
{
    trigger("actionOrientation_matrix");
    UB_window* w = s.window().ubWindow;
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    w->setUB(Eigen::Matrix3d::Identity() * 0.0 + Eigen::Vector3d(1, 0, 0) * Eigen::RowVector3d(1, 1, 1));
    auto* ok = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(ok, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The orientation matrix is singular: it cannot be stored."));
    EXPECT_EQ(boxes[0].owner, w);
    EXPECT_TRUE(w->isVisible()); // refused: the window stays with the table
    EXPECT_TRUE(s.window().orientationMatrix.isZero(0));
}

} // namespace
