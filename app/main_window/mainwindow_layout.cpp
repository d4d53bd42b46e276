#include "layout_presets.h"
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "window_registry.h"

#include "view3d/glwidget.h"
#include "widgets/flow_layout.h"
#include "widgets/messages.h"
#include "widgets/window_place.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

// The window moved back onto its screen when it grew by itself (a loaded file's docks and tables need more
// than the size it had), so that growth never pushes the right docks off the screen. Only a growth to the
// layout's least size counts, never a size a person or a caller chose, and the window is only moved.
// Every other size is the one chosen (by a person, the store or the fit onto the screen): `chosen` keeps it,
// so the window can go back to it when a smaller font lets it (shrinkToChosenSize).
class MoveBackWhenGrown : public QObject
{
public:
    MoveBackWhenGrown(QWidget& w, QSize& chosen) : QObject(&w), window(w), chosen(chosen) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window || event->type() != QEvent::Resize) return false;
        const auto* e = static_cast<QResizeEvent*>(event);
        const bool grownToLeast =
            (e->size().width() > e->oldSize().width() && e->size().width() == window.minimumWidth()) ||
            (e->size().height() > e->oldSize().height() && e->size().height() == window.minimumHeight());
        if (!grownToLeast && window.isVisible()) chosen = e->size();
        if (pending || !grownToLeast || e->oldSize().isEmpty() || !window.isVisible()) return false;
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
    QSize& chosen;
    bool pending = false;
};

} // namespace

namespace {

QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QWidget* w : widgets)
        row->addWidget(w);
    return row;
}

} // namespace

// The rows that set the window's least width wrap onto a second line where they do not fit, so the window
// fits a 1600-pixel screen at the larger font sizes: the Box row of the 3-D view, the space group and cell
// of the Symmetry dock, and the Geometry dock's rows. Each block keeps a caption with its inputs.
void MainWindow::wrapWideRows()
{
    Ui::MainWindow& u = *ui;
    FlowLayout::instead(u.horizontalLayout_16, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.labelSection0, u.label_17, u.box_amin, u.label_16, u.box_amax}));
        flow.addItem(rowOf({u.label_18, u.box_bmin, u.label_19, u.box_bmax}));
        flow.addItem(rowOf({u.label_20, u.box_cmin, u.label_21, u.box_cmax}));
    });
    FlowLayout::instead(u.gridLayout_6, [&u](FlowLayout& flow) {
        // The origin or axes choice joins the entry at (1, 1) (structure_spacegroup.cpp).
        auto* group = new QGridLayout;
        group->addWidget(u.label_spg, 0, 0, 1, 2);
        group->addWidget(u.space_group, 1, 0);
        flow.addItem(group);
        u.gridLayout_6 = group;
        auto* cell = new QGridLayout;
        cell->setHorizontalSpacing(6);
        cell->addWidget(u.label_cell, 0, 0);
        QWidget* const captions[2][3] = {{u.label_3, u.label_4, u.label_5},
                                         {u.label_alpha, u.label_beta, u.label_gamma}};
        QWidget* const boxes[2][3] = {{u.cell_a, u.cell_b, u.cell_c},
                                      {u.cell_alpha, u.cell_beta, u.cell_gamma}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                cell->addWidget(captions[r][c], r, 1 + 2 * c, Qt::AlignRight);
                cell->addWidget(boxes[r][c], r, 2 + 2 * c);
            }
        flow.addItem(cell);
    });
    // The cell captions were held to 20 px, which cut "a =" to "a" at the larger fonts.
    // So was "active domain" to 60 px.
    for (QWidget* caption :
         {u.label_3, u.label_4, u.label_5, u.label_alpha, u.label_beta, u.label_gamma, u.label})
        caption->setMaximumWidth(QWIDGETSIZE_MAX);
    FlowLayout::instead(u.horizontalLayout_14, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.number_of_operators, u.symopnum}));
        flow.addItem(rowOf({u.number_of_irreps, u.irrepnum}));
    });
    FlowLayout::instead(u.horizontalLayout_4, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.label_q, u.kx, u.ky, u.kz}));
        flow.addWidget(u.inBZ);
    });
    FlowLayout::instead(u.horizontalLayout_2, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.label_15, u.domnum}));
        flow.addItem(rowOf({u.mode_label, u.modnum}));
        flow.addItem(rowOf({u.label_7, u.perspective}));
        flow.addWidget(u.detach);
    });
    FlowLayout::instead(u.horizontalLayout_3, [&u](FlowLayout& flow) {
        auto* matrix = new QGridLayout;
        QWidget* const p[3][3] = {
            {u.P_xx, u.P_xy, u.P_xz}, {u.P_yx, u.P_yy, u.P_yz}, {u.P_zx, u.P_zy, u.P_zz}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                matrix->addWidget(p[r][c], r, c);
        auto* block = rowOf({u.labelSection1});
        block->addLayout(matrix);
        flow.addItem(block);
        flow.addItem(rowOf({u.activeDomain, u.label}));
    });
    FlowLayout::instead(u.horizontalLayout_13, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.label_14, u.vert_x, u.vert_y, u.vert_z}));
        flow.addWidget(u.showaxes);
    });
    FlowLayout::instead(u.horizontalLayout_6, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.label_12, u.h, u.k, u.l, u.pmk}));
        flow.addItem(rowOf({u.label_psi, u.psi}));
        flow.addWidget(u.pushButton);
    });
    FlowLayout::instead(u.horizontalLayout_10, [&u](FlowLayout& flow) {
        flow.addItem(rowOf({u.label_theta, u.theta}));
        flow.addItem(rowOf({u.label_omega, u.omega}));
        flow.addItem(rowOf({u.label_chi, u.cryo_chi}));
        flow.addItem(rowOf({u.label_phi, u.cryo_phi}));
    });
}

// After a change of font: the layouts settle on their new least sizes, then a window that had grown to
// its least size for a larger font goes back to the size chosen before (never below its least size).
void MainWindow::shrinkToChosenSize()
{
    if (!chosenSize.isValid() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (layout()) layout()->activate();
    const QSize target(std::min(width(), std::max(chosenSize.width(), minimumWidth())),
                       std::min(height(), std::max(chosenSize.height(), minimumHeight())));
    if (target != size()) {
        const QSize chosen = chosenSize; // a size between is forced too: the chosen one stays
        resize(target);
        chosenSize = chosen;
    }
    // The wrapped rows settle their heights in the layout pass after this one: once more then.
    if (!shrinkAgain) return;
    shrinkAgain = false;
    QTimer::singleShot(0, this, &MainWindow::shrinkToChosenSize);
}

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
void MainWindow::on_actionQuit_triggered()
{
    close();
}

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
    chosenSize = size();
    installEventFilter(new MoveBackWhenGrown(*this, chosenSize));
}

// ---- layout presets: each a saved window state (version 0) compiled in as a resource

void MainWindow::applyPreset(const char* action, const QString& name)
{
    const QString resource = layoutpresets::resourceFor(action);
    if (resource.isEmpty() || !QFile::exists(resource)) {
        messages::warn(this, tr("The layout preset \"%1\" is not part of this build.").arg(name));
        return;
    }
    // The docks move the view: it shows the whole structure at its new size, not the old scale.
    if (structureView) structureView->fitOnResize();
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
