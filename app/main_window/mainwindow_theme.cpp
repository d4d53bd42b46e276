#include "mainwindow.h"

#include "shortcut_commit.h"
#include "ui_mainwindow.h"

#include "widgets/darkperiod.h"
#include "widgets/settings_store.h"
#include "widgets/customwidgets.h"
#include "widgets/theme.h"
#include "widgets/theme_notifier.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

// The theme shortcuts; the last one toggles dark mode instead of choosing an accent.
struct ThemeKey
{
    const char* key;
    const char* accent;
};
const ThemeKey themeKeys[] = {{"Alt+1", "Blue"},  {"Alt+2", "Purple"}, {"Alt+3", "Pink"},
                              {"Alt+4", "Red"},   {"Alt+5", "Orange"}, {"Alt+6", "Yellow"},
                              {"Alt+7", "Green"}, {"Alt+8", nullptr}};

// Both ends of the dark period belong to it, so a timer that fires at the till time itself would still
// find it dark; the mode is decided for the moment just after the firing.
constexpr int decisionLeadMs = 1000;

} // namespace

void MainWindow::createThemeShortcuts()
{
    for (const ThemeKey& k : themeKeys) {
        auto* shortcut = new QShortcut(QKeySequence(tr(k.key)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::onsetStyleSheet_shortcut);
    }
}

void MainWindow::setStylesheet(const QString& colour, bool dark)
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("view/themeColor"), colour);
    s.setValue(QStringLiteral("view/darkMode"), dark);
    s.setValue(QStringLiteral("view/autoDarkMode"), false);
    s.setValue(QStringLiteral("view/darkFromHours"), settings.darkFrom.hour());
    s.setValue(QStringLiteral("view/darkFromMinutes"), settings.darkFrom.minute());
    s.setValue(QStringLiteral("view/darkTillHours"), settings.darkTill.hour());
    s.setValue(QStringLiteral("view/darkTillMinutes"), settings.darkTill.minute());
    s.endGroup();
    theme::apply(settings, colour, dark, int(settings.fontsize));
    // The green and red marks of the entries, in the colours that read in this mode.
    theme::restyleMarks(this, dark);
    showWholeValues();
    fitCaptionColumn();

    // The site and spin tables' marks and colour frames in the colours of this mode.
    siteRows.remark(dark);
    spinRows.remark(dark);
    ui->atomTable->viewport()->update();
    ui->spinTable->viewport()->update();

    // Only a redraw in the new colours: the apply step would read half-typed panel edits into the model.
    setViewColours(dark ? settings.darkFrame : settings.lightFrame,
                   dark ? settings.darkText : settings.lightText);
    if (viewHasScene()) redrawStructure();
    // The windows with colours of their own restyle themselves.
    ThemeNotifier::instance().announce(colour, dark);
    // The docks' titles and the bars follow the font: each dock's share of the screen with them.
    refitDocks();
    // A smaller font needs less room: the window gives back what a larger one made it grow by.
    shrinkAgain = true;
    QTimer::singleShot(0, this, &MainWindow::shrinkToChosenSize);
    // The open tool windows take the size the new font asks for.
    QTimer::singleShot(0, this, &MainWindow::refitToolWindows);
}

void MainWindow::onsetStyleSheet_shortcut()
{
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    if (!shortcut) return;
    // The restyling rewrites the site table's marks, which resets an open editor to the cell's text.
    shortcutcommit::commitFocusedEditor(this);
    const QKeySequence key = shortcut->key();
    for (const ThemeKey& k : themeKeys) {
        if (key != QKeySequence(tr(k.key))) continue;
        if (k.accent) {
            settings.themeColor = QLatin1String(k.accent);
        } else {
            settings.darkMode = !settings.darkMode;
            settings.autoDarkMode = false;
            darkModeTimer->stop();
        }
        setIcons();
        setStylesheet(settings.themeColor, settings.darkMode);
        return;
    }
}

void MainWindow::setTimer()
{
    darkModeTimer->start(darkperiod::msecsToNextBoundary(timeOfDay(), settings.darkFrom, settings.darkTill));
}

void MainWindow::rearmDarkModeTimer(bool armed)
{
    darkModeTimer->stop();
    if (armed) setTimer();
}

// Decides by the dark period itself rather than by the nearer boundary, so a timer that fires late
// (after a suspend, say) still picks the right mode; then aims at the next boundary.
void MainWindow::checkTime()
{
    settings.darkMode =
        darkperiod::isDark(timeOfDay().addMSecs(decisionLeadMs), settings.darkFrom, settings.darkTill);
    setIcons();
    setStylesheet(settings.themeColor, settings.darkMode);
    setTimer();
}

namespace {

bool inItemView(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return true;
    return false;
}

// A caption, button or box of a dock, not one of a table's cells (their columns follow them), the entry
// inside a box, nor a caption held to one width (the Geometry dock's column, fitCaptionColumn's).
bool dockControl(const QWidget* w, const QWidget* dock)
{
    if (w->minimumWidth() == w->maximumWidth()) return false;
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
               !qobject_cast<const QComboBox*>(w->parentWidget()) && !inItemView(w, dock);
    return (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) &&
           !inItemView(w, dock);
}

} // namespace

// The number boxes of the main window and of its tool windows as wide as their widest value in the font
// in use; the table columns follow their boxes by themselves. The docks' captions, buttons and boxes
// whole too: the form held some to sizes that fit the start font only ("Go!" to 50 pixels).
void MainWindow::showWholeValues()
{
    // Before the boxes' own widening below: this gives them back the form's limits first.
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QWidget* contents = dock->widget();
        if (!contents) continue;
        for (QWidget* w : contents->findChildren<QWidget*>())
            if (dockControl(w, contents)) customwidgets::showWholeText(w);
    }
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        customwidgets::showWholeValues(box);
}
