/*
 * Builds the option menus that choose which actions each toolbar shows, and handles the menu
 * choices for dock behaviour, tab positions and icon size. buildToolbarMenus makes one checkable
 * entry per toolbar action; a toggled entry goes through setToolbarOptions to rebuildToolbar,
 * which refills the bar from the ticked entries. An entry is an action separate from the one it
 * stands for: its text finds that action in the menus, its data holds the object name, and a
 * property holds the settings key that writeToolbarEntries saves under.
 */
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "widgets/settings_store.h"

#include <QSettings>
#include <QToolBar>

namespace {

using U = Ui::MainWindow;

// Each toolbar with its option menu and the menus in which its actions are found by text.
struct ToolbarRow
{
    QToolBar* U::*bar;
    QMenu* U::*options;
    // Searched in this order for each ticked entry. A toolbar action needs a place in one of these
    // menus, under the same text, to come back after a rebuild.
    std::vector<QMenu * U::*> searched;
};
const ToolbarRow toolbarRows[] = {
    {&U::mainToolBar, &U::menuToolbarsFile, {&U::menuFile}},
    {&U::generateToolBar, &U::menuToolbarsGenerate, {&U::menuTest}},
    {&U::structureToolBar, &U::menuToolbarsStructure, {&U::menuStructure}},
    {&U::geometryToolBar, &U::menuToolbarsGeometry, {&U::menuGeometry}},
    {&U::formFactorToolBar, &U::menuToolbarsForm_factors, {&U::menuForm_factors}},
    {&U::toolsToolBar, &U::menuToolbarsTools, {&U::menuTools}},
    {&U::otherToolBar, &U::menuToolbarsOther, {&U::menuFile, &U::menuFit, &U::menuHelp}},
};

// Items 0 and 1 of an option menu are the toolbar's show/hide toggle and a separator.
constexpr int firstEntry = 2;

// Name of the dynamic property that carries an entry's settings key from buildToolbarMenus to
// writeToolbarEntries.
const char* const entryKeyProperty = "quorvexEntryKey";

struct TabArea
{
    Qt::DockWidgetArea area;
    // In the order of tabPositions: north, south, east, west. setDockOptions uses one index for
    // both.
    QAction* U::*actions[4];
};
const TabArea tabAreas[] = {
    {Qt::LeftDockWidgetArea, {&U::actionNorth, &U::actionSouth, &U::actionEast, &U::actionWest}},
    {Qt::RightDockWidgetArea, {&U::actionNorth_2, &U::actionSouth_2, &U::actionEast_2, &U::actionWest_2}},
    {Qt::TopDockWidgetArea, {&U::actionNorth_3, &U::actionSouth_3, &U::actionEast_3, &U::actionWest_3}},
    {Qt::BottomDockWidgetArea, {&U::actionNorth_4, &U::actionSouth_4, &U::actionEast_4, &U::actionWest_4}},
};
const QTabWidget::TabPosition tabPositions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::East,
                                                QTabWidget::West};

struct DockToggle
{
    QAction* U::*action;
    QMainWindow::DockOption option;
};
const DockToggle dockToggles[] = {
    {&U::actionAnimated_docks, QMainWindow::AnimatedDocks},
    {&U::actionNested_docks, QMainWindow::AllowNestedDocks},
    {&U::actionTabbed_docks, QMainWindow::AllowTabbedDocks},
    {&U::actionForce_tabbed_docks, QMainWindow::ForceTabbedDocks},
    {&U::actionGrouped_dragging, QMainWindow::GroupedDragging},
};

} // namespace

QList<QToolBar*> MainWindow::toolBars() const
{
    QList<QToolBar*> bars;
    for (const ToolbarRow& row : toolbarRows)
        bars << ui->*row.bar;
    return bars;
}

QList<QMenu*> MainWindow::toolbarMenus() const
{
    QList<QMenu*> menus;
    for (const ToolbarRow& row : toolbarRows)
        menus << ui->*row.options;
    return menus;
}

// For a bar named mainToolBar and the text Graphic the key is "Mainwindow/mainToolBar/Graphic",
// relative to the settings group the caller has opened. The text is part of the key, so another
// text means another stored choice.
QString MainWindow::toolbarEntryKey(const QToolBar* bar, const QString& text)
{
    return QStringLiteral("Mainwindow/") + bar->objectName() + QLatin1Char('/') + text;
}

// Finds the option entry by the object name kept in its data, which still works after the entry's
// text has changed. An action without a name gets nullptr: its empty name would otherwise equal
// the empty data of the show/hide toggle or the separator.
QAction* MainWindow::toolbarEntryFor(const QAction* action) const
{
    for (QMenu* menu : toolbarMenus())
        for (QAction* entry : menu->actions())
            if (!action->objectName().isEmpty() && entry->data().toString() == action->objectName())
                return entry;
    return nullptr;
}

// Each entry keeps the key it was read under: the domains entry changes its text with the number of
// phases, and its choice must survive a restart whichever text it shows at closing.
void MainWindow::buildToolbarMenus()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    for (int i = 0; i < int(std::size(toolbarRows)); ++i) {
        QToolBar* bar = ui->*toolbarRows[i].bar;
        QMenu* menu = ui->*toolbarRows[i].options;
        menu->addAction(bar->toggleViewAction());
        menu->addSeparator();
        // The entries come from what the bar holds now, so this has to run before any rebuild has
        // taken unticked actions off it.
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            const QString key = toolbarEntryKey(bar, action->text());
            QAction* entry = menu->addAction(action->text());
            entry->setCheckable(true);
            entry->setChecked(s.value(key, true).toBool());
            entry->setData(action->objectName());
            entry->setProperty(entryKeyProperty, key);
            // Connected after the stored tick is set, so loading the choices does not trigger a
            // rebuild for each entry.
            connect(entry, &QAction::toggled, this, &MainWindow::setToolbarOptions);
            // Every action a toolbar can show gets hover icons, also one that is shown only after a re-tick.
            connect(action, &QAction::hovered, this, &MainWindow::setHoverIcon, Qt::UniqueConnection);
        }
        // Once per bar, when its menu is complete: the stored choices take effect here.
        rebuildToolbar(i);
    }
    s.endGroup();
}

// Refills one toolbar from the ticked entries of its option menu; index is a row of toolbarRows.
// The order follows the option menu, so an action that is ticked again returns to its old place
// rather than to the end. Separators are not collected, so the rebuilt bar has none.
void MainWindow::rebuildToolbar(int index)
{
    const ToolbarRow& row = toolbarRows[index];
    QList<QAction*> shown;
    const QList<QAction*> entries = (ui->*row.options)->actions();
    for (int e = firstEntry; e < entries.size(); ++e) {
        if (!entries[e]->isChecked()) continue;
        // The entry's current text is compared with the current text of the menu actions, so the
        // two must change together or the action drops off the bar at the next rebuild.
        const QString text = entries[e]->text();
        for (QMenu* U::*m : row.searched) {
            QMenu* menu = ui->*m;
            // "Graphic" sits in the Export submenu, which a search of the File menu itself does not reach.
            if (menu == ui->menuFile && text == QLatin1String("Graphic")) {
                shown << ui->actionExport_graphic;
                // Skips the search of the File menu only; the row's other menus are still
                // searched.
                continue;
            }
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && !a->menu() && a->text() == text) shown << a;
        }
    }
    QToolBar* bar = ui->*row.bar;
    // Taking the actions off the bar does not delete them; they stay in their menus and can be
    // added again.
    bar->clear();
    bar->addActions(shown);
}

// Works as a slot only: sender() tells which entry was toggled, and a direct call returns without
// effect. The menu that contains the entry gives the row to rebuild.
void MainWindow::setToolbarOptions()
{
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry) return;
    for (int i = 0; i < int(std::size(toolbarRows)); ++i)
        if ((ui->*toolbarRows[i].options)->actions().contains(entry)) {
            rebuildToolbar(i);
            setIcons();
            return;
        }
}

QList<QAction*> MainWindow::tabPositionActions() const
{
    QList<QAction*> all;
    for (const TabArea& area : tabAreas)
        for (QAction* U::*a : area.actions)
            all << ui->*a;
    return all;
}

// Applies all five dock toggles on each call, then a tab position if the sender is one of the
// position actions. For actionEast_2 the match is at p = 2 in the right area: its tabs move east
// and only that action stays ticked among the area's four.
void MainWindow::setDockOptions()
{
    QMainWindow::DockOptions options;
    for (const DockToggle& t : dockToggles)
        if ((ui->*t.action)->isChecked()) options |= t.option;
    QMainWindow::setDockOptions(options);

    // Null in a direct call. That matches no position action, so only the dock options are applied
    // then.
    auto* fired = qobject_cast<QAction*>(sender());
    // Their signals stay blocked while the ticks are corrected, so that setChecked does not set
    // off further handling of the same choice.
    const QList<QAction*> tabs = tabPositionActions();
    for (QAction* a : tabs)
        a->blockSignals(true);
    for (const TabArea& area : tabAreas)
        for (int p = 0; p < 4; ++p) {
            if (ui->*area.actions[p] != fired) continue;
            setTabPosition(area.area, tabPositions[p]);
            // Unticking the checked position leaves it checked: one position per area is always chosen.
            for (int q = 0; q < 4; ++q)
                (ui->*area.actions[q])->setChecked(q == p);
        }
    for (QAction* a : tabs)
        a->blockSignals(false);
}

// Gives all toolbars one size and leaves only the matching entry ticked. Choosing the size already
// in use unticks its entry first; the loop below ticks it again.
void MainWindow::setIconSizeEntry(int pixels)
{
    for (QToolBar* bar : toolBars())
        bar->setIconSize(QSize(pixels, pixels));
    const std::pair<QAction*, int> entries[] = {{ui->actionxsmall, 16},
                                                {ui->actionsmall, 24},
                                                {ui->actionmedium, 32},
                                                {ui->actionlarge, 40},
                                                {ui->actionxlarge, 48}};
    for (const auto& [action, size] : entries)
        action->setChecked(size == pixels);
}

void MainWindow::on_actionxsmall_triggered()
{
    setIconSizeEntry(16);
}
void MainWindow::on_actionsmall_triggered()
{
    setIconSizeEntry(24);
}
void MainWindow::on_actionmedium_triggered()
{
    setIconSizeEntry(32);
}
void MainWindow::on_actionlarge_triggered()
{
    setIconSizeEntry(40);
}
void MainWindow::on_actionxlarge_triggered()
{
    setIconSizeEntry(48);
}

// Saves the tick of each entry under the key stored with it, so buildToolbarMenus must have run
// before.
void MainWindow::writeToolbarEntries()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    for (QMenu* menu : toolbarMenus()) {
        const QList<QAction*> entries = menu->actions();
        // Starts behind the toggle and the separator, which carry no key.
        for (int e = firstEntry; e < entries.size(); ++e)
            s.setValue(entries[e]->property(entryKeyProperty).toString(), entries[e]->isChecked());
    }
    s.endGroup();
}
