// The magnetisation-density window's road through the main window: its action refused without a
// wavelength, the main window's list of open maps kept as they close, and "View 3D" opening the program's
// 3-D map window. The window itself is tested on a document's host (tests/tools/maps).
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "tools/maps/magdensity_window.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DensityRoad : public ::testing::Test
{
protected:
    void SetUp() override { s.typeMomentAtOrigin(); }
    MagDensity_window* open(QStringList* boxes = nullptr)
    {
        QAction* action = s.window().findChild<QAction*>("actionMagnetization_density_map");
        EXPECT_TRUE(action->isEnabled());
        const QStringList shown = texts(boxesShownBy([action] { action->trigger(); }));
        if (boxes) *boxes = shown;
        return s.window().magDensityWindow;
    }
    StructureWindow s;
};

} // namespace

TEST_F(DensityRoad, ClosingAWindowTakesItOutOfTheMainWindowsList)
{
    MagDensity_window* first = open();
    MagDensity_window* second = open();
    ASSERT_NE(first, second);
    EXPECT_EQ(s.window().magDensityWindows.size(), 2u);
    second->close();
    EXPECT_EQ(s.window().magDensityWindow, first);
    first->close();
    EXPECT_EQ(s.window().magDensityWindow, nullptr);
    EXPECT_TRUE(s.window().magDensityWindows.empty());
}

TEST_F(DensityRoad, TheActionRefusesWithoutAWavelength)
{
    s.number("lambda")->setValue(0);
    QStringList boxes;
    MagDensity_window* w = open(&boxes);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(boxes, QStringList{"No wavelength given!"});
}

// "View 3D" opens the program's 3-D map window on the shown map, a child of this window.
TEST_F(DensityRoad, View3dOpensTheProgramsMapWindow)
{
    MagDensity_window* w = open();
    ASSERT_NE(w, nullptr);
    auto* view3d = w->findChild<QPushButton*>("pushButton");
    ASSERT_NE(view3d, nullptr);
    QTest::mouseClick(view3d, Qt::LeftButton);
    ASSERT_EQ(w->map3dWindows.size(), 1u);
    ASSERT_NE(w->map3dWindows[0], nullptr);
    EXPECT_STREQ(w->map3dWindows[0]->metaObject()->className(), "Map3d_window");
    EXPECT_EQ(w->map3dWindows[0]->parentWidget(), w);
}
