#include "mainwindow.h"

#include "app/settings_store.h"

#include <QSettings>

void MainWindow::readSettings()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    resize(s.value(QStringLiteral("size"), QSize(981, 824)).toSize());
    move(s.value(QStringLiteral("pos"), QPoint(200, 200)).toPoint());
    restoreState(s.value(QStringLiteral("windowState")).toByteArray());
    opendir = s.value(QStringLiteral("opendir")).toString();
    settingsstore::readPreferences(s, settings);
    s.endGroup();
}

void MainWindow::writeSettings()
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("size"), size());
    s.setValue(QStringLiteral("pos"), pos());
    s.setValue(QStringLiteral("windowState"), saveState());
    s.setValue(QStringLiteral("opendir"), opendir);
    settingsstore::writePreferences(s, settings);
    s.endGroup();
}
