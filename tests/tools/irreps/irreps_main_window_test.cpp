// The irreducible-representations window's road through the main window: its menu entry opens one window
// at a time (a second request raises it), closing it by its title bar or Esc forgets it, and the next
// request opens a new one. The window itself is tested on a document's host (irreps_window_test.cpp).

#include "tools/irreps/irreps_window.h"

#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAction>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class IrrepsWindowRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->show();
    }
    Irreps_window* open()
    {
        window->findChild<QAction*>(QStringLiteral("actionIrreps"))->trigger();
        return window->irrepsWindow;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

} // namespace

TEST_F(IrrepsWindowRoad, OpensFromItsMenuAndASecondRequestRaisesIt)
{
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), window.get());
    EXPECT_EQ(open(), w);
    EXPECT_EQ(window->findChildren<Irreps_window*>().size(), 1);
    w->close();
    EXPECT_EQ(window->irrepsWindow, nullptr);
    EXPECT_NE(open(), nullptr);
}

TEST_F(IrrepsWindowRoad, EscapeClosesAndForgetsTheWindow)
{
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(window->irrepsWindow, nullptr);
    Irreps_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}
