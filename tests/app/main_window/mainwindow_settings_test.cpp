#include "app/main_window/mainwindow.h"
#include "widget_test_support.h"

#include <QSettings>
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
        MainWindow w;
        EXPECT_EQ(w.size(), QSize(981, 824));
        EXPECT_EQ(w.pos(), QPoint(200, 200));
        ASSERT_EQ(w.phases.size(), 1u);
    }
    QSettings s;
    s.beginGroup("Quorvex");
    const char* keys[] = {"size", "pos", "opendir", "general/cstype", "refinement/maxiter", "plot/plotGTTE",
                          "view/darkFromHours", "view/fontsize", "labels/legendLabelDy",
                          "plots2d/toolTipFontSize", "instrument/nuzer", "recentFiles/file5"};
    for (const char* k : keys) EXPECT_TRUE(s.contains(k)) << k;
    EXPECT_EQ(s.value("pos").toPoint(), QPoint(200, 200));
    EXPECT_EQ(s.value("instrument/name").toString(), "Q8");
    EXPECT_EQ(s.value("refinement/maxiter").toInt(), 50);
}

TEST_F(MainWindowSettings, GeometryAndPreferencesSurviveARestart)
{
    {
        MainWindow w;
        w.settings.maxiter = 77;
        w.settings.recentFiles[1] = "/tmp/sample.xml";
        w.resize(900, 700);
        w.move(120, 80);
        w.close();
    }
    MainWindow w;
    EXPECT_EQ(w.settings.maxiter, 77);
    EXPECT_EQ(w.settings.recentFiles.at(1), "/tmp/sample.xml");
    EXPECT_EQ(w.size(), QSize(900, 700));
}

} // namespace
