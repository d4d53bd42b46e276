// The themed action icons on the real window: the accent and mode pick the files, the pointer entering a
// toolbar button swaps in its hover picture, leaving the toolbar brings the normal ones back.
#include "app/main_window/action_icons.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// QIcon has no comparison of its own, so icons are compared by the pixels they draw at 32 x 32.
QImage picture(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

// Loads the file that iconPath names and draws it through the same picture function, so both sides
// of a comparison go through the same rendering.
QImage expected(const QString& accent, const QString& name, bool hover, bool dark)
{
    QIcon icon;
    icon.addFile(actionicons::iconPath(accent, name, hover, dark), QSize(32, 32));
    return picture(icon);
}

// Every test works on a window that is shown, so the toolbar buttons have a place on the screen. A
// test sets accent and mode with theme, sends the pointer into a button with enter, and compares
// the action's icon with the expected file.
class Icons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        w = std::make_unique<MainWindowUnderTest>();
        w->show();
    }
    QAction* action(const char* name)
    {
        QAction* a = w->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    QToolBar* bar(const char* name) { return w->findChild<QToolBar*>(QLatin1String(name)); }
    // Sends the button an enter event without moving the real pointer. sendEvent returns after the
    // handlers have run, so the caller can check the icon at once. A missing button ends this
    // helper only, and the calling test goes on with its failure recorded.
    void enter(const char* toolBar, QAction* a)
    {
        QWidget* button = bar(toolBar)->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        QEnterEvent e(QPointF(4, 4), QPointF(4, 4), button->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(button, &e);
    }
    // Writes the settings directly, so setIcons has to follow for the actions to take up the new
    // accent and mode.
    void theme(const char* accent, bool dark)
    {
        w->settings.themeColor = accent;
        w->settings.darkMode = dark;
        w->setIcons();
    }
    std::unique_ptr<MainWindowUnderTest> w;
};

TEST_F(Icons, EveryTableActionAndFixedObjectGetsTheAccentOfTheMode)
{
    theme("Red", true);
    // The rows come from the program's own table, so an action added there is covered without a
    // change here.
    for (const actionicons::ToolbarAction& row : actionicons::toolbarActions())
        EXPECT_EQ(picture(action(row.action)->icon()), expected("Red", row.icon, false, true)) << row.action;
    for (const actionicons::FixedIcon& row : actionicons::fixedIcons()) {
        // A fixed icon may sit on a menu or on an action. The menu is tried first with a plain
        // findChild, because action() records a failure when it finds nothing.
        QMenu* m = w->findChild<QMenu*>(QLatin1String(row.object));
        const QIcon icon = m ? m->icon() : action(row.object)->icon();
        EXPECT_EQ(picture(icon), expected("Red", row.icon, false, true)) << row.object;
    }
    // Blue has no dark pictures: the light ones serve both modes.
    theme("Blue", true);
    EXPECT_EQ(picture(action("actionLoad")->icon()), expected("Blue", "open", false, false));
}

TEST_F(Icons, EnteringAButtonSwapsItsPictureAndOnlyItsOwn)
{
    theme("Purple", false);
    QAction* models = action("actionMultipoles");
    QAction* manage = action("actionManage_user_defined");
    models->setEnabled(true); // as once a structure exists
    enter("formFactorToolBar", models);
    EXPECT_EQ(picture(models->icon()), expected("Purple", "multipoles", true, false));
    EXPECT_EQ(picture(manage->icon()), expected("Purple", "usermagff", false, false));

    // No leave event comes between the two buttons: entering the second must itself give the first
    // its normal picture back.
    enter("formFactorToolBar", manage);
    EXPECT_EQ(picture(manage->icon()), expected("Purple", "usermagff", true, false));
    EXPECT_EQ(picture(models->icon()), expected("Purple", "multipoles", false, false));

    // Leaving the toolbar brings the normal picture back.
    w->restoreToolbarIcons(bar("formFactorToolBar"));
    EXPECT_EQ(picture(manage->icon()), expected("Purple", "usermagff", false, false));
}

TEST_F(Icons, HoverUsesTheDarkFilesAndSparesDisabledActions)
{
    theme("Yellow", true);
    QAction* open = action("actionLoad");
    QAction* save = action("actionSave");
    save->setEnabled(false);
    // Taken after the action is disabled and before any hover, as the state that must survive.
    const QImage before = picture(save->icon());
    enter("mainToolBar", open);
    EXPECT_EQ(picture(open->icon()), expected("Yellow", "open", true, true));
    // hover() emits the hovered signal even for a disabled action, so it is up to the window to
    // leave the picture alone. The button hovered before still returns to its normal icon, as the
    // last check shows.
    save->hover();
    EXPECT_EQ(picture(save->icon()), before);
    EXPECT_EQ(picture(open->icon()), expected("Yellow", "open", false, true));
}

TEST_F(Icons, DomainsActionFoundUnderBothTexts)
{
    theme("Green", false);
    QAction* domains = action("actionMagnetic_domains");
    domains->setEnabled(true); // as once a structure exists
    // The action's text depends on the number of phases, and its icon must be swapped and restored
    // under either wording.
    for (const char* text : {"Domains and twins", "Phases, domains and twins"}) {
        domains->setText(text);
        enter("structureToolBar", domains);
        EXPECT_EQ(picture(domains->icon()), expected("Green", "domains", true, false)) << text;
        w->restoreToolbarIcons(bar("structureToolBar"));
        EXPECT_EQ(picture(domains->icon()), expected("Green", "domains", false, false)) << text;
    }
}

TEST_F(Icons, WithoutACheckedSizeThePictureKeepsItsOwnSize)
{
    // With every size entry unchecked the icon reports the 64 x 64 of its picture. With the small
    // one checked it reports 24 x 24 alone.
    for (const actionicons::IconSizeEntry& e : actionicons::iconSizeEntries()) action(e.action)->setChecked(false);
    w->setIcons();
    EXPECT_EQ(action("actionLoad")->icon().availableSizes(), QList<QSize>{QSize(64, 64)});
    action("actionsmall")->setChecked(true);
    // setChecked does not emit triggered, so the icons are rebuilt by hand after the change.
    w->setIcons();
    EXPECT_EQ(action("actionLoad")->icon().availableSizes(), QList<QSize>{QSize(24, 24)});
}

} // namespace
