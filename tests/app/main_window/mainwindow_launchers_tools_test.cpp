// The main window's launchers and list of open windows as the powder and orientation windows meet them:
// the menu's action opens the window under the main window, one per request for the editors and
// simulators (the latest the one before once the newest closes, File › Reset closing them all), one at a
// time for the orientation dialogs and the scan converter (a second request raises the open one). (The
// windows themselves: tests/tools/powder, tests/tools/orientation and tests/tools/datared, on a
// document's host.)
#include "tools/datared/fliconverter.h"
#include "tools/orientation/instrument_window.h"
#include "tools/orientation/ub_window.h"
#include "tools/powder/patterneditor_window.h"
#include "tools/powder/powder_window.h"

#include "message_boxes.h"
#include "structure_fixture.h"
#include "widget_test_support.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ToolLaunchers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeBccIron();
        ASSERT_TRUE(s.apply().isEmpty());
    }
    void trigger(const char* action) { s.window().findChild<QAction*>(QLatin1String(action))->trigger(); }
    PatternEditor_window* openEditor()
    {
        trigger("actionPattern_editor");
        return s.window().patternEditorWindow;
    }
    Powder_window* openSimulator()
    {
        trigger("actionPowder_pattern");
        return s.window().powderWindow;
    }
    StructureWindow s;
};

TEST_F(ToolLaunchers, EditorsOpenOnePerRequestAndTheLatestIsTheOneBefore)
{
    PatternEditor_window* first = openEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), &s.window());
    PatternEditor_window* second = openEditor();
    PatternEditor_window* third = openEditor();
    EXPECT_NE(second, first);
    EXPECT_EQ(s.window().patternEditorWindows, (std::vector<PatternEditor_window*>{first, second, third}));
    // Closing the newest makes the one before the latest; closing the oldest changes nothing there.
    third->close();
    EXPECT_EQ(s.window().patternEditorWindow, second);
    first->close();
    EXPECT_EQ(s.window().patternEditorWindow, second);
    EXPECT_EQ(s.window().patternEditorWindows, (std::vector<PatternEditor_window*>{second}));
}

// File › Reset closes every editor, the older ones too, not only the latest.
TEST_F(ToolLaunchers, ResetClosesEveryEditor)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(openEditor(), nullptr);
    trigger("actionReset");
    EXPECT_TRUE(s.window().patternEditorWindows.empty());
    EXPECT_EQ(s.window().patternEditorWindow, nullptr);
}

// Two simulators: the first stays on top; the newer closed, the older is the latest; the last one closed
// with Esc (its question answered) leaves none.
TEST_F(ToolLaunchers, SimulatorsLeaveTheListAsTheyClose)
{
    Powder_window* older = openSimulator();
    Powder_window* newer = openSimulator();
    ASSERT_TRUE(older && newer);
    ASSERT_NE(older, newer);
    EXPECT_TRUE(windowplace::keptOnTop(*older));
    EXPECT_FALSE(windowplace::keptOnTop(*newer));
    newer->close(); // unchanged: no question
    EXPECT_EQ(s.window().powderWindow, older);
    QPointer<Powder_window> last = older;
    QTest::keyClick(older, Qt::Key_Escape);
    EXPECT_EQ(s.window().powderWindow, nullptr);
    EXPECT_TRUE(s.window().powderWindows.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(last.isNull());
}

// The simulator stays on top: it opens below the main window's menu bar, whose clicks it would take,
// and with its whole frame on the screen (its stored size and place shrunk and moved to fit).
TEST_F(ToolLaunchers, TheSimulatorOnTopOpensBelowTheMenuBarAndWholeOnTheScreen)
{
    MainWindowUnderTest& main = s.window();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QMenuBar* bar = main.menuBar();
    const int menuBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    // A place over the menu bar, as the first open's (121, 80) was over a main window at the top.
    QSettings().setValue("Quorvex/PWpos", QPoint(120, menuBottom - 20));
    Powder_window* w = openSimulator();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
    EXPECT_GE(w->frameGeometry().top(), menuBottom);
    const QRect room = w->screen()->availableGeometry();
    if (w->minimumHeight() <= room.bottom() - menuBottom) {
        EXPECT_LE(w->frameGeometry().bottom(), room.bottom());
    }
    // A window that does not stay on top opens where it was asked to.
    Powder_window* second = openSimulator();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(windowplace::keptOnTop(*second));
}

// The orientation dialogs are one at a time: a second request raises the open one; closed, it is gone.
TEST_F(ToolLaunchers, OrientationDialogsAreOneAtATime)
{
    trigger("actionOrientation_matrix");
    UB_window* ub = s.window().ubWindow;
    ASSERT_NE(ub, nullptr);
    trigger("actionOrientation_matrix");
    EXPECT_EQ(s.window().ubWindow, ub);
    EXPECT_EQ(s.window().findChildren<UB_window*>().size(), 1u);
    ub->close();
    EXPECT_EQ(s.window().ubWindow, nullptr);

    trigger("actionInstrument");
    Instrument_window* instrument = s.window().instrumentWindow;
    ASSERT_NE(instrument, nullptr);
    trigger("actionInstrument");
    EXPECT_EQ(s.window().instrumentWindow, instrument);
    instrument->close();
    EXPECT_EQ(s.window().instrumentWindow, nullptr);
}

TEST_F(ToolLaunchers, TheScanConverterIsOneAtATime)
{
    QAction* action = s.window().findChild<QAction*>(QStringLiteral("action_fli_file_2"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    FliConverter* w = s.window().fliConverter;
    ASSERT_NE(w, nullptr);
    action->trigger();
    EXPECT_EQ(s.window().fliConverter, w); // raised, not made twice
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.window().fliConverter, nullptr);
}

} // namespace
