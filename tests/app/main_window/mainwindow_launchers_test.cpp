// The tool-window registry: one window per kind, raised on a second request, forgotten when it closes,
// and gathered over the main window on request.
#include "app/ext_window.h"
#include "app/main_window/mainwindow.h"
#include "app/main_window/window_registry.h"
#include "app/scale_window.h"
#include "app/settings_window.h"
#include "widget_test_support.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Launchers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindow>();
        window->move(100, 60);
    }
    void trigger(const char* action) { window->findChild<QAction*>(QLatin1String(action))->trigger(); }
    std::unique_ptr<MainWindow> window;
};

TEST_F(Launchers, SecondRequestRaisesTheOpenWindowAndClosingForgetsIt)
{
    trigger("actionSettings");
    Settings_window* first = window->settingsWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), window.get());
    trigger("actionSettings");
    EXPECT_EQ(window->settingsWindow, first);
    first->close();
    EXPECT_EQ(window->settingsWindow, nullptr);
    trigger("actionSettings");
    EXPECT_NE(window->settingsWindow, nullptr);
}

TEST_F(Launchers, GatherMovesEveryOpenWindowOverTheMainWindow)
{
    window->gatherOpenWindows(); // nothing open: nothing happens
    trigger("actionScale");
    trigger("actionExtinction");
    QWidget* scale = window->scaleWindow;
    QWidget* ext = window->extWindow;
    ASSERT_TRUE(scale && ext);
    scale->move(900, 900);
    ext->move(950, 950);
    window->gatherOpenWindows();
    const auto expected = windowregistry::gatherPlacement(
        {{scale->geometry().width(), false}, {ext->geometry().width(), false}}, window->pos(),
        window->geometry().width());
    QWidget* windows[] = {scale, ext};
    for (const auto& [i, at] : expected)
        EXPECT_EQ(windows[i]->pos(), at);
    const int wider = scale->geometry().width() > ext->geometry().width() ? 0 : 1;
    EXPECT_EQ(windows[wider]->pos(), window->pos() + QPoint(30, 30));
}

} // namespace
