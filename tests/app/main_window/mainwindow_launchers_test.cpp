// The tool-window registry: one window per kind, raised on a second request, forgotten when it closes,
// and gathered over the main window on request.
#include "app/ext_window.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "app/main_window/window_registry.h"
#include "app/scale_window.h"
#include "app/settings_window.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Launchers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->move(100, 60);
    }
    void trigger(const char* action) { window->findChild<QAction*>(QLatin1String(action))->trigger(); }
    std::unique_ptr<MainWindowUnderTest> window;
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

// ---- every entry has its window

namespace {

// Every plain entry of the menu bar (no submenu, separator or check state), through all submenus.
void collectEntries(QMenu* menu, QList<QAction*>* out)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu())
            collectEntries(a->menu(), out);
        else if (!a->isCheckable() && a->objectName().startsWith(QLatin1String("action")))
            out->append(a);
    }
}

// An entry does something exactly when the window has its slot by name.
void expectEveryEntryRuns(MainWindowUnderTest& w, const char* when)
{
    QList<QAction*> entries;
    for (QAction* top : w.menuBar()->actions())
        if (top->menu()) collectEntries(top->menu(), &entries);
    ASSERT_GT(entries.size(), 40) << when;
    for (QAction* a : entries) {
        const QByteArray slot = "on_" + a->objectName().toLatin1() + "_triggered()";
        EXPECT_GE(w.metaObject()->indexOfSlot(slot.constData()), 0)
            << a->objectName().toStdString() << " does nothing, " << when;
        EXPECT_FALSE(a->toolTip().contains(QLatin1String("not built yet"))) << a->objectName().toStdString();
    }
    // "Full window" opens the unit-cell window.
    auto* full = w.findChild<QPushButton*>(QStringLiteral("detach"));
    ASSERT_NE(full, nullptr);
    EXPECT_GE(w.metaObject()->indexOfSlot("on_detach_clicked()"), 0) << when;
}

} // namespace

TEST(EveryEntry, HasItsWindowAtStartAfterApplyAndAfterReset)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    expectEveryEntryRuns(w, "at start");
    // A magnetic phase enables every model action there is.
    s.typeBccIron(QStringLiteral("MFE3"));
    s.typeK(0, 0, 1);
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("actionIrreps"))->isEnabled());
    expectEveryEntryRuns(w, "after Apply");
    w.on_actionReset_triggered();
    expectEveryEntryRuns(w, "after Reset");
}
