// The themed pictures of the main window's actions: normal icons for the accent and mode, the hover
// icon of the action under the pointer, and the normal icons back when the pointer leaves a toolbar.
#include "action_icons.h"
#include "mainwindow.h"

#include "widgets/theme.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolBar>

namespace {

QIcon iconFrom(const QString& path, const QSize& size)
{
    QIcon icon;
    icon.addFile(path, size, QIcon::Normal, QIcon::Off);
    return icon;
}

} // namespace

QSize MainWindow::iconSizeInEffect() const
{
    std::vector<bool> checked;
    for (const actionicons::IconSizeEntry& e : actionicons::iconSizeEntries()) {
        const QAction* entry = findChild<QAction*>(QLatin1String(e.action));
        checked.push_back(entry && entry->isChecked());
    }
    return actionicons::iconSizeInEffect(checked);
}

QIcon MainWindow::actionIcon(const QString& name, bool hover) const
{
    return iconFrom(actionicons::iconPath(theme::knownAccent(settings.themeColor), name, hover, settings.darkMode),
                    iconSizeInEffect());
}

// Every table action gets its picture whether a toolbar shows it or not: the menus hold the same objects.
void MainWindow::setIcons()
{
    for (const actionicons::ToolbarAction& row : actionicons::toolbarActions())
        if (QAction* a = findChild<QAction*>(QLatin1String(row.action))) a->setIcon(actionIcon(QLatin1String(row.icon), false));
    for (const actionicons::FixedIcon& row : actionicons::fixedIcons()) {
        const QIcon icon = actionIcon(QLatin1String(row.icon), false);
        if (QMenu* m = findChild<QMenu*>(QLatin1String(row.object)))
            m->setIcon(icon);
        else if (QAction* a = findChild<QAction*>(QLatin1String(row.object)))
            a->setIcon(icon);
    }
}

// Gives the hovered action its hover picture and every other toolbar action its normal one, so at most
// one action shows a hover picture. Disabled actions keep theirs.
void MainWindow::setHoverIcon()
{
    const QAction* hovered = qobject_cast<QAction*>(sender());
    for (QToolBar* bar : toolBars())
        for (QAction* a : bar->actions()) {
            const QString name = actionicons::iconNameForText(bar->objectName(), a->text());
            if (name.isEmpty() || !a->isEnabled()) continue;
            a->setIcon(actionIcon(name, a == hovered));
        }
}

void MainWindow::restoreToolbarIcons(QToolBar* bar)
{
    for (QAction* a : bar->actions()) {
        const QString name = actionicons::iconNameForText(bar->objectName(), a->text());
        if (!name.isEmpty() && a->isEnabled()) a->setIcon(actionIcon(name, false));
    }
}

// Every table action, also one a toolbar shows only after its entry is ticked again later.
void MainWindow::connectHoverIcons()
{
    for (const actionicons::ToolbarAction& row : actionicons::toolbarActions())
        if (QAction* a = findChild<QAction*>(QLatin1String(row.action)))
            connect(a, &QAction::hovered, this, &MainWindow::setHoverIcon, Qt::UniqueConnection);
}
