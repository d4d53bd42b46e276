// The built-in manual.
#include "mainwindow.h"
#include "manual_file.h"

#include "widgets/messages.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

void MainWindow::on_actionManual_triggered()
{
    QFile source(QStringLiteral(":/Quorvex_manual.pdf"));
    if (!source.open(QIODevice::ReadOnly)) {
        messages::error(this, tr("This build holds no manual."));
        return;
    }
    const manualfile::Result r =
        manualfile::install(source.readAll(), manualfile::privateFolder(), QStringLiteral("Quorvex_manual.pdf"));
    if (!r.ok) {
        messages::error(this, r.message);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(r.path)))
        messages::warn(this, tr("No program to show %1 was found.").arg(r.path));
}
