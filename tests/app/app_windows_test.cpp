// The small windows of the program and the pattern editor are deleted when a person closes them by the
// title bar or Esc: opening and closing them again and again leaves no hidden window (nor, for the pattern
// editor, the patterns it held).
#include "first_pass.h"
#include "main_window/structure_fixture.h"
#include "widget_test_support.h"

#include <QAction>
#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

struct SmallWindow
{
    const char* action;
    const char* className;
};

const SmallWindow smallWindows[] = {
    {"actionSettings", "Settings_window"},         {"actionScale", "Scale_window"},
    {"actionExtinction", "Ext_window"},            {"actionAbout_Quorvex", "About_window"},
    {"actionPattern_editor", "PatternEditor_window"},
};

std::vector<QWidget*> windowsOfClass(QWidget& main, const char* className)
{
    std::vector<QWidget*> out;
    for (QWidget* w : main.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && qstrcmp(w->metaObject()->className(), className) == 0) out.push_back(w);
    return out;
}

class SmallWindowClosed : public ::testing::TestWithParam<SmallWindow>
{
};

TEST_P(SmallWindowClosed, IsDeletedAndLeavesNoHiddenWindow)
{
    const SmallWindow& kind = GetParam();
    StructureWindow s;
    QAction* action = s.window().findChild<QAction*>(QLatin1String(kind.action));
    ASSERT_NE(action, nullptr) << kind.action;
    for (int round = 0; round < 2; ++round)
        for (const WindowEnding& ending : windowEndings()) {
            if (std::string(ending.name) == "Deletion") continue; // the program's own, not a person's
            boxesShownBy([action] { action->trigger(); });
            const std::vector<QWidget*> open = windowsOfClass(s.window(), kind.className);
            ASSERT_EQ(open.size(), 1u) << kind.className << " after " << ending.name;
            const QPointer<QWidget> w = open.front();
            ASSERT_TRUE(w->isVisible()) << kind.className;
            boxesShownBy([&] { ending.give(*w); }, QMessageBox::No);
            settleEndings();
            EXPECT_TRUE(w.isNull()) << kind.className << " closed by " << ending.name << " is kept";
            EXPECT_TRUE(windowsOfClass(s.window(), kind.className).empty()) << kind.className;
        }
}

INSTANTIATE_TEST_SUITE_P(EachWindow, SmallWindowClosed, ::testing::ValuesIn(smallWindows),
                         [](const ::testing::TestParamInfo<SmallWindow>& info) { return std::string(info.param.className); });

} // namespace
