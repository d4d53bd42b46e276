// The built-in manual and the six dock layouts of View > Presets.
#include "layout_presets.h"
#include "mainwindow.h"
#include "manual_file.h"

#include "app/messages.h"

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

// A preset that cannot be read leaves the layout as it is.
void MainWindow::on_actionClassic_triggered() { layoutpresets::apply(*this, layoutpresets::resourceFor("actionClassic")); }
void MainWindow::on_actionCompact_triggered() { layoutpresets::apply(*this, layoutpresets::resourceFor("actionCompact")); }
void MainWindow::on_actionCompact_2_triggered() { layoutpresets::apply(*this, layoutpresets::resourceFor("actionCompact_2")); }
void MainWindow::on_actionStructure_triggered() { layoutpresets::apply(*this, layoutpresets::resourceFor("actionStructure")); }
void MainWindow::on_actionHkl_triggered() { layoutpresets::apply(*this, layoutpresets::resourceFor("actionHkl")); }
void MainWindow::on_actionUnit_cell_triggered() { layoutpresets::apply(*this, layoutpresets::resourceFor("actionUnit_cell")); }
