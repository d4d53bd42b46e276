#include "layout_presets.h"
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "window_registry.h"

#include "widgets/messages.h"
#include "widgets/window_place.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace {

// The window moved back onto its screen when it grew by itself (a loaded file's docks and tables need more
// than the size it had), so that growth never pushes the right docks off the screen. Only a growth to the
// layout's least size counts, never a size a person or a caller chose, and the window is only moved.
class MoveBackWhenGrown : public QObject
{
public:
    explicit MoveBackWhenGrown(QWidget& w) : QObject(&w), window(w) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window || event->type() != QEvent::Resize || pending) return false;
        const auto* e = static_cast<QResizeEvent*>(event);
        const bool grownToLeast =
            (e->size().width() > e->oldSize().width() && e->size().width() == window.minimumWidth()) ||
            (e->size().height() > e->oldSize().height() && e->size().height() == window.minimumHeight());
        if (!grownToLeast || e->oldSize().isEmpty() || !window.isVisible()) return false;
        pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending = false;
                if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
                QScreen* s = window.screen();
                if (!s) return;
                const QRect frame = window.frameGeometry();
                const QPoint onScreen = windowregistry::fitInto(frame, s->availableGeometry()).topLeft();
                if (onScreen != frame.topLeft()) window.move(onScreen);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget& window;
    bool pending = false;
};

} // namespace

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!settleUnsavedChanges()) {
        event->ignore();
        return;
    }
    writeToolbarEntries();
    writeSettings();
    event->accept();
}

// File > Quit ends the program as closing the window does, with the same question about unsaved work.
void MainWindow::on_actionQuit_triggered() { close(); }

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce) return;
    shownOnce = true;
    if (windowHandle()) windowHandle()->installEventFilter(this); // its first exposure shows the 3-D view
    // The theme of the start (font and style) is set by now.
    showWholeValues();
    // The size the docks and boxes need, which may be more than the stored or default size, is fitted too.
    if (layout()) layout()->activate();
    // Its frame on the screen now, with the frame assumed, and again with the real one once exposed.
    windowplace::onScreenWhenShown(*this);
    installEventFilter(new MoveBackWhenGrown(*this));
}

// ---- layout presets: each a saved window state (version 0) compiled in as a resource

void MainWindow::applyPreset(const char* action, const QString& name)
{
    const QString resource = layoutpresets::resourceFor(action);
    if (resource.isEmpty() || !QFile::exists(resource)) {
        messages::warn(this, tr("The layout preset \"%1\" is not part of this build.").arg(name));
        return;
    }
    if (!layoutpresets::apply(*this, resource))
        messages::warn(
            this, tr("The layout preset \"%1\" could not be applied; the layout is unchanged.").arg(name));
}

void MainWindow::on_actionClassic_triggered()
{
    applyPreset("actionClassic", tr("Classic"));
}
void MainWindow::on_actionCompact_triggered()
{
    applyPreset("actionCompact", tr("Compact 1"));
}
void MainWindow::on_actionCompact_2_triggered()
{
    applyPreset("actionCompact_2", tr("Compact 2"));
}
void MainWindow::on_actionStructure_triggered()
{
    applyPreset("actionStructure", tr("Structure"));
}
void MainWindow::on_actionHkl_triggered()
{
    applyPreset("actionHkl", tr("Hkl"));
}
void MainWindow::on_actionUnit_cell_triggered()
{
    applyPreset("actionUnit_cell", tr("Unit cell"));
}

// ---- recent files

void MainWindow::rebuildRecentFilesMenu()
{
    QMenu* menu = ui->menuOpen_recent;
    menu->clear();
    for (const auto& entry : settings.recentFiles)
        connect(menu->addAction(entry.second), &QAction::triggered, this, &MainWindow::openRecentFile);
    if (!settings.recentFiles.empty()) menu->addSeparator();
    connect(menu->addAction(tr("Clear Menu")), &QAction::triggered, this, &MainWindow::openRecentFile);
}

void MainWindow::openRecentFile()
{
    auto* action = qobject_cast<QAction*>(sender());
    const QList<QAction*> actions = ui->menuOpen_recent->actions();
    if (!action || !actions.contains(action)) return;
    if (action == actions.last()) {
        settings.recentFiles.clear();
        rebuildRecentFilesMenu();
        storeRecentFiles();
        return;
    }
    // Checked before anything is reset, so a file that is gone costs the user nothing.
    const QString path = action->text();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        messages::warn(this, tr("Could not open file %1: it does not exist or cannot be read.").arg(path));
        return;
    }
    if (!settleUnsavedChanges()) return;
    loadSampleFile(path);
}
