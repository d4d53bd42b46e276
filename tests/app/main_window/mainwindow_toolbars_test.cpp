// Toolbar contents, icon sizes, dock options and tab positions: chosen in the View menu, kept over a
// restart through the settings store.
#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Drives a real main window through its menu actions and checks that each choice takes effect at
// once and that a new window comes up with it. Every case begins with a cleared store and a fresh
// window; restart() closes that window and builds another, so what the second one shows has to
// have outlived the first. Widgets are found by object name, and a toolbar is compared as an
// ordered list of its actions' object names, so position counts as much as presence. Pointers
// fetched before restart() belong to the destroyed window and must be fetched again.
class Toolbars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is emptied before the window is built, so that a choice left by an earlier
        // case cannot alter the defaults expected here.
        clearTestSettings();
        start();
    }
    // The assignment builds the new window first and destroys the old one afterwards, so two exist
    // for a moment during restart(). Whatever the new one is to read must be stored before this
    // line, which is why restart() calls close() first instead of leaving the saving to
    // destruction.
    void start() { window = std::make_unique<MainWindowUnderTest>(); }
    void restart()
    {
        window->close();
        start();
    }
    // Both the type and the object name must match, anywhere below the window. A missing widget is
    // reported by name, but the case goes on with a null result, so callers that use the result
    // directly rely on the name being there.
    template <class T> T* get(const char* name)
    {
        T* w = window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList shown(const char* bar)
    {
        QStringList t;
        for (QAction* a : get<QToolBar>(bar)->actions())
            t << a->objectName();
        return t;
    }
    // Compares the whole shown text, so a renamed entry has to be renamed in the cases too. The
    // first match wins.
    QAction* entry(const char* menu, const QString& text)
    {
        for (QAction* a : get<QMenu>(menu)->actions())
            if (a->text() == text) return a;
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(Toolbars, EmptyStoreShowsEveryFormActionWithEveryEntryTicked)
{
    EXPECT_EQ(shown("mainToolBar"),
              QStringList({"actionLoad", "actionSave", "actionSave_as", "actionExport_graphic"}));
    EXPECT_EQ(shown("generateToolBar"),
              QStringList({"actionTest_action", "actionBonds", "actionReflection_list", "actionIntensity_map",
                           "actionPowder_pattern", "actionMagnetization_density_map", "actionIrreps"}));
    EXPECT_EQ(shown("structureToolBar"), QStringList({"actionScale", "actionExtinction",
                                                      "actionMagnetic_domains", "actionBasis_vectors"}));
    EXPECT_EQ(shown("geometryToolBar"), QStringList({"actionInstrument", "actionOrientation_matrix"}));
    EXPECT_EQ(shown("formFactorToolBar"),
              QStringList({"actionView_list", "actionManage_user_defined", "actionMultipoles"}));
    EXPECT_EQ(shown("toolsToolBar").size(), 8);
    // Settings is found in the File menu, Fit and Batch fit in the Fit menu, Manual in the Help menu.
    EXPECT_EQ(shown("otherToolBar"),
              QStringList({"actionFit", "actionBatch_fit", "actionSettings", "actionManual"}));
    for (QToolBar* bar : window->toolBars()) {
        EXPECT_EQ(window->toolBarArea(bar), Qt::TopToolBarArea) << bar->objectName().toStdString();
        // The window was never shown, so isVisible() would be false for every bar; isHidden()
        // tells whether the bar itself was hidden.
        EXPECT_FALSE(bar->isHidden());
    }
    const QList<QMenu*> menus = window->toolbarMenus();
    // Stops the case on a wrong count, because the loop below indexes both lists from 0 to 6 and
    // pairs menu and toolbar by position.
    ASSERT_EQ(menus.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const QList<QAction*> items = menus[i]->actions();
        // Item 0 shows or hides the bar and item 1 is the separator, so three items mean at least
        // one entry to tick.
        ASSERT_GE(items.size(), 3);
        EXPECT_EQ(items[0], window->toolBars()[i]->toggleViewAction());
        EXPECT_TRUE(items[1]->isSeparator());
        for (int e = 2; e < items.size(); ++e)
            EXPECT_TRUE(items[e]->isChecked());
    }
    // Closing writes one key per entry.
    window->close();
    QSettings s;
    // A missing key would give an invalid value whose toBool() is false, so this proves that the
    // key was written as well as its value.
    EXPECT_TRUE(s.value("Quorvex/Mainwindow/mainToolBar/Open").toBool());
    EXPECT_TRUE(s.value("Quorvex/Mainwindow/otherToolBar/Manual").toBool());
    EXPECT_TRUE(s.contains("Quorvex/Mainwindow/toolsToolBar/Crystal calculator"));
}

TEST_F(Toolbars, UntickedEntryStaysOffAfterARestartAndReturnsToItsPlace)
{
    // setChecked() emits toggled but not triggered, so the toolbar has to follow the toggle for
    // the next line to hold.
    entry("menuToolbarsFile", "Save")->setChecked(false);
    EXPECT_EQ(shown("mainToolBar"), QStringList({"actionLoad", "actionSave_as", "actionExport_graphic"}));
    entry("menuToolbarsFile", "Graphic")->setChecked(false);
    EXPECT_EQ(shown("mainToolBar"), QStringList({"actionLoad", "actionSave_as"}));
    restart();
    EXPECT_FALSE(entry("menuToolbarsFile", "Save")->isChecked());
    EXPECT_EQ(shown("mainToolBar"), QStringList({"actionLoad", "actionSave_as"}));
    // Save returns while Graphic is still off: the bar goes from Load, Save_as to Load, Save,
    // Save_as. Appending the action at the end would fail here.
    entry("menuToolbarsFile", "Save")->setChecked(true);
    EXPECT_EQ(shown("mainToolBar"), QStringList({"actionLoad", "actionSave", "actionSave_as"}));
    entry("menuToolbarsFile", "Graphic")->setChecked(true);
    EXPECT_EQ(shown("mainToolBar"),
              QStringList({"actionLoad", "actionSave", "actionSave_as", "actionExport_graphic"}));
}

TEST_F(Toolbars, DomainsEntryKeepsItsChoiceThroughTheRenamingText)
{
    // The entry is looked up through its action, not through its text, so the lookup does not
    // depend on the wording that this case is about.
    QAction* domains = window->toolbarEntryFor(get<QAction>("actionMagnetic_domains"));
    ASSERT_NE(domains, nullptr);
    EXPECT_EQ(domains->text(), "Domains and twins");
    domains->setChecked(false);
    EXPECT_EQ(shown("structureToolBar"),
              QStringList({"actionScale", "actionExtinction", "actionBasis_vectors"}));
    restart();
    // The earlier pointer died with the old window, so both the action and its entry are looked up
    // anew.
    domains = window->toolbarEntryFor(get<QAction>("actionMagnetic_domains"));
    EXPECT_FALSE(domains->isChecked());
    EXPECT_EQ(shown("structureToolBar"),
              QStringList({"actionScale", "actionExtinction", "actionBasis_vectors"}));
    domains->setChecked(true);
    EXPECT_EQ(shown("structureToolBar"), QStringList({"actionScale", "actionExtinction",
                                                      "actionMagnetic_domains", "actionBasis_vectors"}));
}

TEST_F(Toolbars, UntickingEveryEntryLeavesAnEmptyShownToolbar)
{
    const QList<QAction*> items = get<QMenu>("menuToolbarsGeometry")->actions();
    // Starts at 2 to leave the bar's own show/hide action ticked; unticking that one would hide
    // the bar and defeat the last check.
    for (int e = 2; e < items.size(); ++e)
        items[e]->setChecked(false);
    EXPECT_TRUE(get<QToolBar>("geometryToolBar")->actions().isEmpty());
    EXPECT_FALSE(get<QToolBar>("geometryToolBar")->isHidden());
}

TEST_F(Toolbars, IconSizeSurvivesARestartWithOneSizeTicked)
{
    // trigger() acts as a click on the menu entry would, so the ticks of the other sizes must
    // clear by themselves.
    get<QAction>("actionlarge")->trigger();
    for (QToolBar* bar : window->toolBars())
        EXPECT_EQ(bar->iconSize(), QSize(40, 40));
    for (const char* name : {"actionxsmall", "actionsmall", "actionmedium", "actionxlarge"})
        EXPECT_FALSE(get<QAction>(name)->isChecked()) << name;
    EXPECT_TRUE(get<QAction>("actionlarge")->isChecked());
    restart();
    for (QToolBar* bar : window->toolBars())
        EXPECT_EQ(bar->iconSize(), QSize(40, 40));
    EXPECT_TRUE(get<QAction>("actionlarge")->isChecked());
    EXPECT_FALSE(get<QAction>("actionmedium")->isChecked());
}

TEST_F(Toolbars, DockOptionsApplyAtOnceAndSurviveARestart)
{
    EXPECT_TRUE(get<QAction>("actionAnimated_docks")->isChecked());
    EXPECT_TRUE(get<QAction>("actionTabbed_docks")->isChecked());
    get<QAction>("actionNested_docks")->setChecked(true);
    EXPECT_TRUE(window->dockOptions() & QMainWindow::AllowNestedDocks);
    get<QAction>("actionAnimated_docks")->setChecked(false);
    EXPECT_FALSE(window->dockOptions() & QMainWindow::AnimatedDocks);
    get<QAction>("actionGrouped_dragging")->setChecked(true);
    restart();
    // Compares the complete set of options: from the defaults, Nested and Grouped were added,
    // Animated was taken away and Tabbed was never touched.
    EXPECT_EQ(window->dockOptions(),
              QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::GroupedDragging);
    EXPECT_TRUE(get<QAction>("actionNested_docks")->isChecked());
    EXPECT_FALSE(get<QAction>("actionAnimated_docks")->isChecked());
    QSettings s;
    EXPECT_FALSE(s.value("Quorvex/Mainwindow/animatedDocks").toBool());
}

TEST_F(Toolbars, TabPositionsStayExclusivePerAreaAndSurviveARestart)
{
    // Defaults: West tabs left and top, East right and bottom.
    EXPECT_TRUE(get<QAction>("actionWest")->isChecked());
    EXPECT_TRUE(get<QAction>("actionEast_4")->isChecked());
    // Names ending in _4 belong to the bottom area and those without a suffix to the left one, as
    // the tabPosition() checks show.
    get<QAction>("actionSouth_4")->trigger();
    EXPECT_EQ(window->tabPosition(Qt::BottomDockWidgetArea), QTabWidget::South);
    EXPECT_TRUE(get<QAction>("actionSouth_4")->isChecked());
    for (const char* name : {"actionNorth_4", "actionEast_4", "actionWest_4"})
        EXPECT_FALSE(get<QAction>(name)->isChecked());
    EXPECT_TRUE(get<QAction>("actionWest")->isChecked()); // other areas untouched

    get<QAction>("actionNorth")->trigger();
    get<QAction>("actionNorth")->trigger(); // unticking the checked position leaves it chosen
    EXPECT_TRUE(get<QAction>("actionNorth")->isChecked());
    EXPECT_FALSE(get<QAction>("actionWest")->isChecked());
    EXPECT_EQ(window->tabPosition(Qt::LeftDockWidgetArea), QTabWidget::North);

    restart();
    EXPECT_EQ(window->tabPosition(Qt::LeftDockWidgetArea), QTabWidget::North);
    EXPECT_EQ(window->tabPosition(Qt::BottomDockWidgetArea), QTabWidget::South);
    // No case step touched the right area, so it must still have its default after the restart.
    EXPECT_EQ(window->tabPosition(Qt::RightDockWidgetArea), QTabWidget::East);
    EXPECT_TRUE(get<QAction>("actionNorth")->isChecked());
    EXPECT_FALSE(get<QAction>("actionWest")->isChecked());
    QSettings s;
    // The position is stored as a lower-case word, not as the number of the QTabWidget value.
    EXPECT_EQ(s.value("Quorvex/Mainwindow/leftDockTabs").toString(), "north");
}

} // namespace
