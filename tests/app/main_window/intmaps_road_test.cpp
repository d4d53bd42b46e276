// The intensity map's road through the main window: "Intensity map" refused without a wavelength, the
// main window's list of open maps kept as they close, and "View 3D" opening the program's 3-D map window.
// The window itself is tested on a document's host (tests/tools/maps).
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "tools/maps/intmaps_window.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class IntmapRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeBccIron(QStringLiteral("MFE3"));
        s.number("lambda")->setValue(0.84);
        s.apply();
        ASSERT_GT(s.window().spinRows.count(), 0);
        s.window().spinRows.setValue(0, 2, 2.0);
        s.apply();
    }
    void TearDown() override { Intmaps_window::map3dFactory = nullptr; }
    Intmaps_window* open()
    {
        s.window().findChild<QAction*>("actionIntensity_map")->trigger();
        return s.window().intmapsWindow;
    }
    StructureWindow s;
};

} // namespace

TEST_F(IntmapRoad, NoWavelengthNoWindow)
{
    s.number("lambda")->setValue(0.0);
    QAction* action = s.window().findChild<QAction*>("actionIntensity_map");
    EXPECT_TRUE(action->isEnabled());
    const std::vector<ShownBox> boxes = boxesShownBy([&] { action->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(boxes[0].text, "No wavelength given!");
    EXPECT_EQ(s.window().intmapsWindow, nullptr);
    EXPECT_TRUE(s.window().intmapsWindows.empty());
}

TEST_F(IntmapRoad, TheMainWindowsListFollowsTheWindowsThatClose)
{
    Intmaps_window* a = open();
    ASSERT_NE(a, nullptr);
    Intmaps_window* b = open();
    ASSERT_NE(b, a);
    EXPECT_EQ(s.window().intmapsWindows, (std::vector<Intmaps_window*>{a, b}));
    a->close();
    EXPECT_EQ(s.window().intmapsWindow, b);
    EXPECT_EQ(s.window().intmapsWindows, (std::vector<Intmaps_window*>{b}));
    b->close();
    EXPECT_EQ(s.window().intmapsWindow, nullptr);
    EXPECT_TRUE(s.window().intmapsWindows.empty());
}

// Without a window set in its place, "View 3D" opens the program's 3-D map window on the box.
TEST_F(IntmapRoad, View3dOpensTheProgramsMapWindow)
{
    Intmaps_window* v = open();
    ASSERT_NE(v, nullptr);
    auto* view3D = v->findChild<QPushButton*>("view3D");
    ASSERT_NE(view3D, nullptr);
    ASSERT_TRUE(view3D->isEnabled());
    QTest::mouseClick(view3D, Qt::LeftButton);
    ASSERT_EQ(v->map3dWindows.size(), 1u);
    QWidget* map3d = v->map3dWindows.back();
    ASSERT_NE(map3d, nullptr);
    EXPECT_STREQ(map3d->metaObject()->className(), "Map3d_window");
    EXPECT_EQ(map3d->parentWidget(), v);
}
