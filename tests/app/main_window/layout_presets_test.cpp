// The six layouts of View > Presets, each chosen on a fresh window: the docks land in their areas, in
// their order, tabbed and shown or hidden as the preset says, and toolbars it does not name keep theirs.
#include "app/main_window/layout_presets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QSet>
#include <QTabBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// One-letter area names keep the rows of the case table short.
constexpr auto L = Qt::LeftDockWidgetArea, R = Qt::RightDockWidgetArea, T = Qt::TopDockWidgetArea;
// Object names, as findChild() looks them up. Each case lists all six in its places, so the null
// check there also covers the later lookups by relation and tab group.
const char *sym = "dockWidget_symmetry", *atoms = "dockWidget_atomicPositions", *spins = "dockWidget_magneticStructure",
           *geo = "dockWidget_geometry", *pol = "dockWidget_polarizationMatrix", *out = "dockWidget_output";

// The area is checked for a hidden dock too, because a preset also settles where that dock will
// reappear.
struct Place
{
    const char* dock;
    Qt::DockWidgetArea area;
    bool shown;
};

// `first` lies before `second`: above it (or, across, to its left) by at least a few pixels.
enum class Order { Above, LeftOf, SameColumn };
// Compared by on-screen geometry, so the table relates only shown docks and, of a tab group, only
// the front one.
struct Relation
{
    const char *first, *second;
    Order order;
};

struct Case
{
    const char* action;
    std::vector<Place> places;
    std::vector<std::vector<const char*>> tabGroups; // first member is the tab in front
    std::vector<Relation> relations;
    // True: all seven toolbars are visible on one line at the top. False: generateToolBar, hidden
    // beforehand, must stay hidden.
    bool allToolBars;
};

const Case cases[] = {
    {"actionClassic",
     {{sym, T, true}, {atoms, T, true}, {spins, T, true}, {geo, T, true}, {pol, R, true}, {out, R, true}},
     {{sym, atoms, spins}},
     {{sym, geo, Order::LeftOf}, {pol, out, Order::Above}},
     false},
    {"actionCompact",
     {{sym, L, true}, {atoms, L, true}, {spins, L, true}, {geo, L, true}, {pol, L, true}, {out, L, true}},
     {{sym, atoms, spins}},
     {{sym, geo, Order::Above}, {geo, pol, Order::Above}, {geo, pol, Order::SameColumn}, {geo, out, Order::LeftOf},
      {pol, out, Order::LeftOf}, {sym, out, Order::Above}},
     true},
    {"actionCompact_2",
     {{sym, L, true}, {atoms, L, true}, {spins, L, true}, {geo, L, true}, {pol, L, true}, {out, L, true}},
     {{sym, atoms, spins}, {out, pol}},
     {{sym, geo, Order::Above}, {geo, out, Order::Above}},
     true},
    {"actionStructure",
     {{sym, L, true}, {atoms, L, true}, {spins, L, true}, {geo, L, false}, {pol, L, false}, {out, L, false}},
     {{out, pol}},
     {{sym, atoms, Order::Above}, {atoms, spins, Order::Above}},
     false},
    {"actionHkl",
     {{sym, L, false}, {atoms, L, false}, {spins, L, false}, {geo, R, true}, {pol, R, true}, {out, R, true}},
     {},
     {{geo, pol, Order::Above}, {pol, out, Order::Above}},
     false},
    {"actionUnit_cell",
     {{sym, L, false}, {atoms, L, false}, {spins, L, false}, {geo, R, false}, {pol, R, false}, {out, R, false}},
     {},
     {},
     false},
};

const char* toolBarNames[] = {"mainToolBar",       "generateToolBar", "structureToolBar", "geometryToolBar",
                              "formFactorToolBar", "toolsToolBar",    "otherToolBar"};

// GoogleTest finds this by argument-dependent lookup and prints the action's name for a case
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.action; }

class Presets : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        w = std::make_unique<MainWindowUnderTest>();
        // A fixed size, then show() and a round of events, so that the docks have real geometry to
        // compare.
        w->resize(1400, 900);
        w->show();
        QApplication::processEvents();
    }
    QDockWidget* dock(const char* name) { return w->findChild<QDockWidget*>(QLatin1String(name)); }
    QToolBar* bar(const char* name) { return w->findChild<QToolBar*>(QLatin1String(name)); }
    // The current tab of the dock tab bar that holds a tab titled `title`.
    QString frontTab(const QString& title)
    {
        // The main window makes these tab bars itself, so they are found by tab title. Without a
        // visible match the result is empty.
        for (QTabBar* tabs : w->findChildren<QTabBar*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isVisible() && tabs->tabText(i) == title) return tabs->tabText(tabs->currentIndex());
        return QString();
    }
    // ASSERT_NE needs a void function, and its failure leaves only choose(): the calling test runs
    // on.
    void choose(const char* action)
    {
        QAction* a = w->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
        QApplication::processEvents();
    }
    std::unique_ptr<MainWindowUnderTest> w;
};

TEST_P(Presets, GivesItsArrangement)
{
    const Case& c = GetParam();
    const QString resource = layoutpresets::resourceFor(c.action);
    ASSERT_FALSE(resource.isEmpty());
    {
        // Triggering an action returns nothing, so the result of apply() is checked on a second
        // window, and w is still untouched when the action is chosen.
        MainWindowUnderTest fresh;
        EXPECT_TRUE(layoutpresets::apply(fresh, resource)) << qPrintable(resource);
    }
    bar("generateToolBar")->hide(); // named only by the compact presets
    choose(c.action);

    for (const Place& p : c.places) {
        QDockWidget* d = dock(p.dock);
        ASSERT_NE(d, nullptr) << p.dock;
        EXPECT_FALSE(d->isFloating()) << p.dock;
        EXPECT_EQ(w->dockWidgetArea(d), p.area) << p.dock;
        // isHidden() tells whether the dock itself was hidden, so one that merely lies behind
        // another tab still counts as shown.
        EXPECT_EQ(d->isHidden(), !p.shown) << p.dock;
    }
    for (const Relation& r : c.relations) {
        const QRect a = dock(r.first)->geometry(), b = dock(r.second)->geometry();
        switch (r.order) {
        // Two pixels of overlap are tolerated: with a bottom edge at 300, a top edge at 298 passes
        // and one at 297 fails.
        case Order::Above: EXPECT_LE(a.bottom(), b.top() + 2) << r.first << " above " << r.second; break;
        case Order::LeftOf: EXPECT_LE(a.right(), b.left() + 2) << r.first << " left of " << r.second; break;
        case Order::SameColumn: EXPECT_LE(std::abs(a.left() - b.left()), 2) << r.first << " over " << r.second; break;
        }
    }

    // A hidden dock keeps its place in the state: shown again, it joins its tab group there.
    for (const auto& group : c.tabGroups) {
        // The first member speaks for the group, since the docks of a group are all shown or all
        // hidden in the table.
        const bool hidden = dock(group[0])->isHidden();
        if (!hidden) {
            // Read before the show() calls below, while the tabs are still as the preset left
            // them.
            EXPECT_EQ(frontTab(dock(group[0])->windowTitle()), dock(group[0])->windowTitle());
        }
        for (const char* name : group) dock(name)->show();
        QApplication::processEvents();
        QSet<QDockWidget*> want;
        // tabifiedDockWidgets() leaves out the dock it is asked about, so the front member is
        // skipped: for sym, atoms, spins the set is atoms and spins. Sets make the tab order
        // irrelevant.
        for (size_t i = 1; i < group.size(); ++i) want << dock(group[i]);
        const QList<QDockWidget*> tabbed = w->tabifiedDockWidgets(dock(group[0]));
        EXPECT_EQ(QSet<QDockWidget*>(tabbed.begin(), tabbed.end()), want) << group[0];
        // Puts the docks back as the preset left them before the next group and the toolbar
        // checks.
        if (hidden)
            for (const char* name : group) dock(name)->hide();
    }

    EXPECT_TRUE(bar("mainToolBar")->isVisible());
    if (c.allToolBars) {
        // Toolbars on one line share their top edge, so the main toolbar's serves as the
        // reference.
        const int line = bar("mainToolBar")->geometry().top();
        for (const char* name : toolBarNames) {
            EXPECT_TRUE(bar(name)->isVisible()) << name;
            EXPECT_EQ(w->toolBarArea(bar(name)), Qt::TopToolBarArea) << name;
            EXPECT_EQ(bar(name)->geometry().top(), line) << name << " is not on the first line";
        }
    } else {
        EXPECT_TRUE(bar("generateToolBar")->isHidden()) << "a toolbar the preset does not name changed";
        EXPECT_TRUE(bar("otherToolBar")->isVisible());
    }
}

// Skips the six letters of "action", so "actionCompact_2" runs as "Compact_2". Test names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, Presets, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.action + 6); });

TEST(PresetResources, MissingOrForeignStateChangesNothing)
{
    clearTestSettings();
    MainWindowUnderTest w;
    // The saved state covers docks and toolbars, so equal bytes before and after show that the
    // failed apply() moved nothing.
    const QByteArray before = w.saveState(0);
    EXPECT_FALSE(layoutpresets::apply(w, ":/noSuchView.txt"));
    EXPECT_EQ(w.saveState(0), before);
    EXPECT_TRUE(layoutpresets::resourceFor("actionLoad").isEmpty());
    // Matches the six rows of the case table; a preset added to the program fails here until the
    // count is raised, and needs its own row to be tested.
    EXPECT_EQ(layoutpresets::presets().size(), 6u);
}

} // namespace
