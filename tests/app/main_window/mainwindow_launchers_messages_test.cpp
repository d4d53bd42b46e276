// A message belongs to the window that asked and shows above it: boxes asked from tool windows that stay on
// top (the reflection-list generator, the first powder simulator, the orientation matrix) are parented on
// that window, not on the main window under it.
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "tools/crystal/spacegroupinfo_window.h"
#include "tools/orientation/ub_window.h"
#include "tools/powder/powder_window.h"
#include "tools/maps/reflist.h"
#include "widgets/window_place.h"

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
    ASSERT_TRUE(windowplace::keptOnTop(*list));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("UB matrix not set!")));
    EXPECT_EQ(boxes[0].owner, list);
}

TEST_F(AskingWindow, ClosingAPowderSimulatorAfterASliderAsksAboveTheSimulator)
{
    boxesShownBy([this] { trigger("actionPowder_pattern"); });
    Powder_window* w = s.window().powderWindow;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(windowplace::keptOnTop(*w));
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

// The apply step's special-position warning, run by a transfer of the space-group tables (a window
// that stays on top): it shows above the tables, not on the main window under them. Fe at x = 0.002 sits
// 0.008 Å from the mirror x = 0 of Pmmm, within the check's 0.5 Å.
TEST(AskingWindowOfTheApplyStep, ASpecialPositionWarningOfATransferShowsAboveTheTables)
{
    StructureWindow s;
    s.window().show();
    s.typeGroup(QStringLiteral("Pmmm"));
    s.typeCell(4, 4, 4, 90, 90, 90);
    s.typeSites({{QStringLiteral("Fe"), {0.002, 0.25, 0.25}}});
    const QStringList applied = s.apply();
    ASSERT_EQ(applied.size(), 1);
    ASSERT_TRUE(applied[0].startsWith(QStringLiteral("Atomic position 1 very close"))) << applied[0].toStdString();
    s.window().findChild<QAction*>(QStringLiteral("actionSpace_group_tables"))->trigger();
    QWidget* tables = s.window().spaceGroupInfoWindow;
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(windowplace::keptOnTop(*tables));
    QApplication::setActiveWindow(tables);
    auto* transfer = tables->findChild<QPushButton*>(QStringLiteral("transferSG"));
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(transfer->isEnabled());
    const std::vector<ShownBox> boxes = boxesShownBy([&] { transfer->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Atomic position 1 very close"))) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].owner, tables);
}

} // namespace
