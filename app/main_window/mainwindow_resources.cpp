// The built-in manual.
#include "mainwindow.h"
#include "manual_file.h"

#include "widgets/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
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
    // The opener may report success with nothing to show the file: ask the desktop first.
    const auto viewer = [this](const QString& mimeType) {
        return desktopViewerFor ? desktopViewerFor(mimeType) : manualfile::desktopViewer(mimeType);
    };
    const QString shown = QDir::toNativeSeparators(r.path);
    if (viewer(QStringLiteral("application/pdf")) != manualfile::Viewer::None && open(r.path)) {
        // Whether a program really shows it may not be known here: the path stays readable.
        if (QStatusBar* bar = statusBar()) bar->showMessage(tr("The manual is here: %1").arg(shown));
        return;
    }
    // No viewer for PDF files: say where the copy is, and offer its folder.
    const QString folder = QFileInfo(r.path).absolutePath();
    if (messages::fileNotShown(this, tr("No program to show the manual was found. The manual is here:"),
                               r.path) &&
        (viewer(QStringLiteral("inode/directory")) == manualfile::Viewer::None || !open(folder)))
        messages::warn(this, tr("No program to show the folder %1 was found.").arg(QDir::toNativeSeparators(folder)));
}
