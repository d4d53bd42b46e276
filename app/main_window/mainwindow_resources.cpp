// The built-in manual.
#include "mainwindow.h"
#include "manual_file.h"

#include "widgets/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    const auto open = [this](const QString& local) {
        const QUrl url = QUrl::fromLocalFile(local);
        return openWithDesktop ? openWithDesktop(url) : QDesktopServices::openUrl(url);
    };
    if (open(r.path)) return;
    // No viewer for PDF files: say where the copy is, and offer its folder.
    const QString folder = QFileInfo(r.path).absolutePath();
    if (messages::fileNotShown(this, tr("No program to show the manual was found. The manual is here:"), r.path) &&
        !open(folder))
        messages::warn(this, tr("No program to show the folder %1 was found.").arg(QDir::toNativeSeparators(folder)));
}
