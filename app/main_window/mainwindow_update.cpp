#include "mainwindow.h"

#include "app/download_manager.h"
#include "app/window_life.h"
#include "widgets/messages.h"

#include <QUrl>

void MainWindow::on_actionCheck_for_updates_triggered() { checkVersion(false); }

// Nothing received is stored or run: the lines live only in the manager and enter the box as plain text.
void MainWindow::checkVersion(bool silent)
{
    if (updateCheckRunning) return;
    QString why;
    if (!updatecheck::linkAcceptable(updateSource.link, &why)) {
        // A build without a link is as it was made, not a fault: it is told as information.
        if (!silent) updateSource.link.isEmpty() ? messages::inform(this, why) : messages::warn(this, why);
        return;
    }
    // The wait lets events through: a close of this window waits for it (at most its time limit) and for
    // the word that ends the check.
    const windowlife::Calculation hold(*this);
    updateCheckRunning = true;
    QStringList lines;
    {
        DownloadManager download(QUrl(updateSource.link, QUrl::StrictMode), 2000);
        download.setSslConfiguration(updateSource.tls);
        download.execute();
        lines = download.lines;
    }
    updateCheckRunning = false;

    updatecheck::VersionFile file;
    if (!updatecheck::parseVersionFile(lines, &file)) {
        if (!silent) messages::warn(this, tr("No connection to server.\nCould not check for updates!"));
        return;
    }
    if (updatecheck::isNewer(file, versionMajor, versionMinor, versionPatch))
        messages::note(this, updatecheck::messageHtml(file, updateSource.productPage));
    else if (!silent)
        messages::note(this, tr("Your Quorvex version is up to date!"));
}
