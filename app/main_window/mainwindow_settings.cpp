/*
 * Loads and saves the main window's layout, dock options, tab positions, icon size and preferences
 * through QSettings. Constant tables tie each stored key to a Qt value and to the menu action that
 * shows it, so readSettings and writeSettings walk the same rows and agree on keys. Reading
 * applies a value to the window and ticks its action. Writing takes the dock choices back from the
 * ticks, so the ticks must match the window's state by then.
 */
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "widgets/settings_store.h"

#include <QSettings>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>

namespace {

struct DockOptionKey
{
    const char* key;
    QMainWindow::DockOption option;
    bool byDefault;
    // A pointer to member lets the constant table name an action before any form exists;
    // ui->*k.action resolves it on the window's own form.
    QAction* Ui::MainWindow::*action;
};
const DockOptionKey dockOptionKeys[] = {
    {"Mainwindow/animatedDocks", QMainWindow::AnimatedDocks, true, &Ui::MainWindow::actionAnimated_docks},
    {"Mainwindow/nestedDocks", QMainWindow::AllowNestedDocks, false, &Ui::MainWindow::actionNested_docks},
    {"Mainwindow/tabbedDocks", QMainWindow::AllowTabbedDocks, true, &Ui::MainWindow::actionTabbed_docks},
    {"Mainwindow/forceTabbedDocks", QMainWindow::ForceTabbedDocks, false,
     &Ui::MainWindow::actionForce_tabbed_docks},
    {"Mainwindow/groupedDragging", QMainWindow::GroupedDragging, false,
     &Ui::MainWindow::actionGrouped_dragging},
};

// The four tab words in the order of the area's actions: north, south, east, west.
const char* const tabWords[] = {"north", "south", "east", "west"};
// Runs parallel to tabWords and to the actions of each DockAreaKey: one index selects the word,
// the position and the menu action, so all three must keep the same order.
const QTabWidget::TabPosition tabPositions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::East,
                                                QTabWidget::West};

struct DockAreaKey
{
    const char* key;
    // Has to be one of tabWords, since it goes through the same comparison as a stored word.
    const char* byDefault;
    Qt::DockWidgetArea area;
    QAction* Ui::MainWindow::*actions[4];
};
using U = Ui::MainWindow;
const DockAreaKey dockAreaKeys[] = {
    {"Mainwindow/leftDockTabs",
     "west",
     Qt::LeftDockWidgetArea,
     {&U::actionNorth, &U::actionSouth, &U::actionEast, &U::actionWest}},
    {"Mainwindow/rightDockTabs",
     "east",
     Qt::RightDockWidgetArea,
     {&U::actionNorth_2, &U::actionSouth_2, &U::actionEast_2, &U::actionWest_2}},
    {"Mainwindow/topDockTabs",
     "west",
     Qt::TopDockWidgetArea,
     {&U::actionNorth_3, &U::actionSouth_3, &U::actionEast_3, &U::actionWest_3}},
    {"Mainwindow/bottomDockTabs",
     "east",
     Qt::BottomDockWidgetArea,
     {&U::actionNorth_4, &U::actionSouth_4, &U::actionEast_4, &U::actionWest_4}},
};

struct IconSize
{
    int pixels;
    QAction* Ui::MainWindow::*action;
};
const IconSize iconSizes[] = {{16, &U::actionxsmall},
                              {24, &U::actionsmall},
                              {32, &U::actionmedium},
                              {40, &U::actionlarge},
                              {48, &U::actionxlarge}};

} // namespace

void MainWindow::readSettings()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    resize(s.value(QStringLiteral("size"), QSize(981, 824)).toSize());
    move(s.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint());
    // QMainWindow matches docks and toolbars by object name, so they must exist before this call.
    // With nothing stored the array is empty and the layout stays as it is.
    restoreState(s.value(QStringLiteral("windowState")).toByteArray());

    QMainWindow::DockOptions options;
    for (const DockOptionKey& k : dockOptionKeys)
        if (s.value(QLatin1String(k.key), k.byDefault).toBool()) {
            options |= k.option;
            (ui->*k.action)->setChecked(true);
        }
    // The class has its own setDockOptions() without arguments; the qualified name reaches the
    // QMainWindow setter.
    QMainWindow::setDockOptions(options);

    for (const DockAreaKey& k : dockAreaKeys) {
        const QString word = s.value(QLatin1String(k.key), QLatin1String(k.byDefault)).toString();
        // For the right area "east" matches at i = 2, which gives QTabWidget::East and ticks
        // actionEast_2. A word outside the table changes neither the position nor the ticks.
        for (int i = 0; i < 4; ++i)
            if (word == QLatin1String(tabWords[i])) {
                setTabPosition(k.area, tabPositions[i]);
                (ui->*k.actions[i])->setChecked(true);
                break;
            }
    }

    // The default of 32 stands in for a missing key only. A size outside iconSizes, such as 20, is
    // still applied to the bars but ticks no entry.
    const int n = s.value(QStringLiteral("Mainwindow/iconSize"), 32).toInt();
    for (QToolBar* bar : toolBars())
        bar->setIconSize(QSize(n, n));
    for (const IconSize& size : iconSizes)
        if (size.pixels == n) (ui->*size.action)->setChecked(true);

    opendir = s.value(QStringLiteral("opendir")).toString();
    QStringList notes;
    settingsstore::readPreferences(s, settings, &notes);
    s.endGroup();
    // Said where the start is seen: a stored value the program does not take was replaced by its default.
    if (!notes.isEmpty()) ui->statusBar->showMessage(tr("Settings: ") + notes.join(QStringLiteral("; ")));
}

void MainWindow::writeSettings()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("size"), size());
    s.setValue(QStringLiteral("pos"), pos());
    s.setValue(QStringLiteral("windowState"), saveState());
    for (const DockOptionKey& k : dockOptionKeys)
        s.setValue(QLatin1String(k.key), (ui->*k.action)->isChecked());
    // The first ticked action of an area decides its word. With none ticked nothing is written,
    // and an earlier stored word remains.
    for (const DockAreaKey& k : dockAreaKeys)
        for (int i = 0; i < 4; ++i)
            if ((ui->*k.actions[i])->isChecked()) {
                s.setValue(QLatin1String(k.key), QLatin1String(tabWords[i]));
                break;
            }
    // One bar can speak for all, because readSettings and setIconSizeEntry give every toolbar the
    // same size.
    s.setValue(QStringLiteral("Mainwindow/iconSize"), ui->mainToolBar->iconSize().width());
    s.setValue(QStringLiteral("opendir"), opendir);
    settingsstore::writePreferences(s, settings);
    s.endGroup();
}
