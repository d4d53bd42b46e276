#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAction>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class MainWindowSettings : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
};

TEST_F(MainWindowSettings, FirstStartWritesEveryKeyWithItsDefault)
{
    {
        MainWindowUnderTest w;
        EXPECT_EQ(w.size(), QSize(981, 824));
        EXPECT_EQ(w.pos(), QPoint(200, 200));
        ASSERT_EQ(w.phases.size(), 1u);
    }
    QSettings s;
    s.beginGroup("Quorvex");
    const char* keys[] = {"size", "pos", "opendir", "general/cstype", "refinement/maxiter", "plot/plotGTTE",
                          "view/darkFromHours", "view/fontsize", "labels/legendLabelDy",
                          "plots2d/toolTipFontSize", "instrument/nuzer", "recentFiles/file5",
                          "Mainwindow/animatedDocks", "Mainwindow/groupedDragging", "Mainwindow/bottomDockTabs",
                          "Mainwindow/iconSize", "windowState"};
    for (const char* k : keys) EXPECT_TRUE(s.contains(k)) << k;
    EXPECT_EQ(s.value("pos").toPoint(), QPoint(200, 200));
    EXPECT_EQ(s.value("instrument/name").toString(), "Q8");
    EXPECT_EQ(s.value("refinement/maxiter").toInt(), 50);
}

// An edited store with an iteration count of -5: the program starts with 50, says so in the status bar and
// writes the default back.
TEST_F(MainWindowSettings, AStoredValueOutsideItsRangeIsReplacedWithANote)
{
    {
        QSettings s;
        s.beginGroup("Quorvex");
        s.setValue("refinement/maxiter", -5);
        s.setValue("plot/objectResolution", 150);
    }
    MainWindowUnderTest w;
    EXPECT_EQ(w.settings.maxiter, 50);
    EXPECT_EQ(w.settings.objectResolution, 150);
    const QString note = w.statusBar()->currentMessage();
    EXPECT_TRUE(note.contains("refinement/maxiter = -5 lies outside 0 to 1000; the default 50 is used"))
        << note.toStdString();
    QSettings s;
    s.beginGroup("Quorvex");
    EXPECT_EQ(s.value("refinement/maxiter").toInt(), 50);
}

TEST_F(MainWindowSettings, GeometryAndPreferencesSurviveARestart)
{
    {
        MainWindowUnderTest w;
        w.settings.maxiter = 77;
        w.settings.recentFiles[1] = "/tmp/sample.xml";
        w.resize(900, 700);
        w.move(120, 80);
        w.close();
    }
    MainWindowUnderTest w;
    EXPECT_EQ(w.settings.maxiter, 77);
    EXPECT_EQ(w.settings.recentFiles.at(1), "/tmp/sample.xml");
    EXPECT_EQ(w.size(), QSize(900, 700));
}

} // namespace

namespace {

TEST_F(MainWindowSettings, DockTabsAndIconSizes)
{
    {
        MainWindowUnderTest w;
        EXPECT_EQ(w.tabPosition(Qt::LeftDockWidgetArea), QTabWidget::West);
        EXPECT_EQ(w.tabPosition(Qt::RightDockWidgetArea), QTabWidget::East);
        EXPECT_EQ(w.tabPosition(Qt::TopDockWidgetArea), QTabWidget::West);
        EXPECT_EQ(w.tabPosition(Qt::BottomDockWidgetArea), QTabWidget::East);
        EXPECT_TRUE(w.dockOptions() & QMainWindow::AnimatedDocks);
        EXPECT_FALSE(w.dockOptions() & QMainWindow::AllowNestedDocks);
    }
    {
        QSettings s;
        EXPECT_EQ(s.value("Quorvex/Mainwindow/leftDockTabs").toString(), "west");
        EXPECT_EQ(s.value("Quorvex/Mainwindow/iconSize").toInt(), 32);
        s.setValue("Quorvex/Mainwindow/iconSize", 24);
        s.setValue("Quorvex/Mainwindow/bottomDockTabs", "nowhere"); // unknown word: area unchanged
        s.setValue("Quorvex/recentFiles/file2", "/data/b.xml");
        s.setValue("Quorvex/recentFiles/file1", "");
    }
    {
        MainWindowUnderTest w;
        EXPECT_TRUE(w.findChild<QAction*>("actionsmall")->isChecked());
        for (QToolBar* bar : w.toolBars()) EXPECT_EQ(bar->iconSize(), QSize(24, 24));
        EXPECT_EQ(w.settings.recentFiles.size(), 1u);
        EXPECT_EQ(w.settings.recentFiles.at(2), "/data/b.xml");
        w.close();
    }
    QSettings s;
    EXPECT_EQ(s.value("Quorvex/Mainwindow/iconSize").toInt(), 24);
    EXPECT_EQ(s.value("Quorvex/recentFiles/file2").toString(), "/data/b.xml");
    EXPECT_EQ(s.value("Quorvex/recentFiles/file3").toString(), "");
}

} // namespace
