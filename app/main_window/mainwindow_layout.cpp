#include "layout_presets.h"
#include "mainwindow.h"

#include "ui_mainwindow.h"
#include "widgets/customwidgets.h"

#include "window_registry.h"

#include "view3d/glwidget.h"
#include "widgets/bounded_scroll_area.h"
#include "widgets/dock_title.h"
#include "widgets/flow_layout.h"
#include "widgets/messages.h"
#include "widgets/row_in_view.h"
#include "widgets/window_place.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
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

namespace {

const char* const formMinimum = "formMinimumSize";

const char* const titleHeight = "titleHeight";

// A dock's title bar, frame and margins included: as last measured (measureTitle), else from its font.
int titleOf(const QDockWidget& dock)
{
    const QVariant measured = dock.property(titleHeight);
    return measured.isValid() ? measured.toInt() : dock.fontMetrics().height() + 8;
}

// What the dock's layout adds to its contents' least height. Not while a layout asks for sizes: it asks
// the dock's contents, whose bound needs the title.
void measureTitle(QDockWidget& dock)
{
    if (!dock.layout() || !dock.widget()) return;
    const int title = dock.layout()->minimumSize().height() - dock.widget()->minimumSizeHint().height();
    dock.setProperty(titleHeight, std::max(0, title));
}

} // namespace

void MainWindow::boundDocks()
{
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Its title in the font of the moment, as its bar.
        docktitle::follow(*dock);
        // The form's least size of the dock holds as long as it fits the dock's share of the screen: it
        // goes to the contents, whose scroll area keeps to the share. (Left on the dock, it would only
        // grow: the dock's layout writes its least size back as the dock's own.)
        dock->setProperty(formMinimum, dock->minimumSize());
        dock->setMinimumSize(0, 0);
        // Its tables hold their header and a row at every font; the dock scrolls to them where it is short.
        for (QTableView* table : dock->findChildren<QTableView*>())
            rowinview::keep(*table);
        // The operator table's boxes share the table's width equally: it is held wide enough for the
        // widest at every font.
        if (dock->isAncestorOf(ui->symmetryTable)) customwidgets::followColumns(*ui->symmetryTable);
        auto* area = BoundedScrollArea::around(*dock, [this, dock] { return dockBound(*dock); });
        // The docks of an area share its room by what each needs: one that needs more or less changes
        // the others' shares.
        if (area) area->setOnLeastChanged([this] { refitDocks(); });
        // Where a dock goes, or whether it shows, changes every dock's share.
        connect(dock, &QDockWidget::dockLocationChanged, this, &MainWindow::refitDocks);
        connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::refitDocks);
        connect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::refitDocks);
    }
    // The view and its rows (Box, domain, perspective) scroll too beyond their share at the largest fonts:
    // they move into a scroll area inside the central widget, which stays the window's (taken out of the
    // window, its boxes would leave their places in the Tab order).
    QWidget* central = centralWidget();
    auto* outer = central ? qobject_cast<QBoxLayout*>(central->layout()) : nullptr;
    if (outer && outer->count() == 1 && outer->itemAt(0)->layout()) {
        auto* inner = new QWidget(central);
        inner->setObjectName(QStringLiteral("centralContents"));
        // The rows first, which takes their widgets along (a widget moved on its own leaves its layout).
        QLayout* rows = outer->takeAt(0)->layout();
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        innerLayout->addLayout(rows);
        for (QWidget* child : central->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == inner) continue;
            const bool hidden = child->isHidden();
            child->setParent(inner);
            if (!hidden) child->show();
        }
        auto* area = BoundedScrollArea::around(*inner, [this] { return centralBound(); }, central);
        // The docks share what the view leaves.
        area->setOnLeastChanged([this] { refitDocks(); });
        outer->addWidget(area);
    }
    refitDocks();
}

// The contents of each dock keep the form's least size of the dock less its title bar (their scroll area
// holds it to the dock's share); the docks and the view then ask their layouts again.
void MainWindow::refitDocks()
{
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        auto* area = qobject_cast<QScrollArea*>(dock->widget());
        const QSize form = dock->property(formMinimum).toSize();
        measureTitle(*dock);
        if (area && area->widget() && form.isValid()) {
            const QSize floor = (form - QSize(0, titleOf(*dock))).expandedTo(QSize(0, 0));
            if (area->widget()->minimumSize() != floor) area->widget()->setMinimumSize(floor);
        }
        if (area) area->updateGeometry();
    }
    if (centralWidget()) centralWidget()->updateGeometry();
}

QSize MainWindow::roomOnScreen() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // The frame assumed before the first show, not the one reported after it: the shares, and so the
    // window's least size, stay as they were when the window was first placed.
    const QMargins frame = windowplace::assumedFrame();
    return s->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

dockroom::Window MainWindow::dockRoom(std::array<std::vector<QSize>, 4>& groups) const
{
    dockroom::Window w;
    w.room = roomOnScreen();
    if (menuBar()) w.barsHeight += menuBar()->sizeHint().height();
    if (statusBar() && !statusBar()->isHidden()) w.barsHeight += statusBar()->sizeHint().height();
    // The toolbars of each area: where they are laid out, the band they take (several lines where the
    // window is too narrow for one); before that, the thickest bar once per line the form breaks.
    for (Qt::ToolBarArea area :
         {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea}) {
        const bool across = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
        int lines = 0, thickest = 0;
        QRect band;
        for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (bar->isHidden() || bar->isFloating() || toolBarArea(bar) != area) continue;
            const QSize hint = bar->sizeHint();
            thickest = std::max(thickest, across ? hint.height() : hint.width());
            if (lines == 0 || toolBarBreak(bar)) ++lines;
            if (bar->isVisible()) band |= bar->geometry();
        }
        const int estimate = lines * thickest;
        const int laidOut = band.isValid() ? (across ? band.height() : band.width()) : 0;
        (across ? w.barsHeight : w.sideBarsWidth) += std::max(estimate, laidOut);
    }
    w.separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this) + 2;

    // The tab groups and lone docks of each area, each once, with the least size of its contents.
    for (auto& g : groups)
        g.clear();
    const auto contentsLeast = [](const QDockWidget* d) {
        const auto* area = dynamic_cast<const BoundedScrollArea*>(d->widget());
        return area ? area->contentsLeast() : QSize(0, 0);
    };
    QList<const QDockWidget*> counted;
    for (QDockWidget* d : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (d->isHidden() || d->isFloating() || counted.contains(d)) continue;
        counted << d;
        QSize need = contentsLeast(d);
        for (QDockWidget* peer : tabifiedDockWidgets(d)) {
            counted << peer;
            need = need.expandedTo(contentsLeast(peer));
        }
        switch (dockWidgetArea(d)) {
        case Qt::LeftDockWidgetArea: groups[0].push_back(need); break;
        case Qt::RightDockWidgetArea: groups[1].push_back(need); break;
        case Qt::TopDockWidgetArea: groups[2].push_back(need); break;
        case Qt::BottomDockWidgetArea: groups[3].push_back(need); break;
        default: break;
        }
    }
    w.lineAreas = !groups[2].empty() + !groups[3].empty();
    return w;
}

QSize MainWindow::centralBound() const
{
    std::array<std::vector<QSize>, 4> groups;
    QSize bound = dockroom::centralBound(dockRoom(groups));
    // The central widget's margins come on top of its scroll area.
    if (centralWidget() && centralWidget()->layout()) {
        const QMargins m = centralWidget()->layout()->contentsMargins();
        bound -= QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    return bound.expandedTo(QSize(0, 0));
}

QSize MainWindow::dockBound(const QDockWidget& dock) const
{
    std::array<std::vector<QSize>, 4> groups;
    dockroom::Window w = dockRoom(groups);
    if (centralWidget()) w.central = centralWidget()->minimumSizeHint();
    // Every dock's title bar is counted at the tallest one measured: a dock measured while its layout still
    // held its contents' former least size reads too little (nothing, once a file made the Symmetry dock's
    // contents taller), and its share then left no room for the others' titles: the window grew past a
    // 1600 x 900 screen at font 30.
    w.title = titleOf(dock);
    for (const QDockWidget* d : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!d->isHidden() && !d->isFloating()) w.title = std::max(w.title, titleOf(*d));
    const auto widths = [](const std::vector<QSize>& g) {
        std::vector<int> v;
        for (const QSize& s : g)
            v.push_back(s.width());
        return v;
    };
    // A side area is as wide as its widest dock.
    std::vector<int> sides;
    for (int a : {0, 1})
        if (!groups[std::size_t(a)].empty()) {
            const std::vector<int> v = widths(groups[std::size_t(a)]);
            sides.push_back(*std::max_element(v.begin(), v.end()));
        }
    // A dock cut to the width its area gets shows a scroll bar below its contents.
    const auto* own = dynamic_cast<const BoundedScrollArea*>(dock.widget());
    const int bar = own ? own->barThickness() : 0;
    const int sideWidth = dockroom::sideBound(w, {}, sides).width();
    const auto heights = [&](const std::vector<QSize>& g) {
        std::vector<int> h;
        for (const QSize& s : g)
            h.push_back(s.height() + (s.width() > sideWidth ? bar : 0));
        return h;
    };
    if (dock.isFloating()) return dockroom::floatingBound(w);
    switch (dockWidgetArea(const_cast<QDockWidget*>(&dock))) {
    case Qt::LeftDockWidgetArea: return dockroom::sideBound(w, heights(groups[0]), sides);
    case Qt::RightDockWidgetArea: return dockroom::sideBound(w, heights(groups[1]), sides);
    case Qt::TopDockWidgetArea: return dockroom::lineBound(w, widths(groups[2]));
    case Qt::BottomDockWidgetArea: return dockroom::lineBound(w, widths(groups[3]));
    default: return dockroom::floatingBound(w);
    }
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
    // Each asked about its own work above; they end with the program, their places stored.
    closeToolWindowsForReset(true);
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
    if (windowHandle()) {
        windowHandle()->installEventFilter(this); // its first exposure shows the 3-D view
        // Another screen gives the docks other shares.
        connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::refitDocks);
    }
    // The theme of the start (font and style) is set by now.
    showWholeValues();
    // The size the docks and boxes need, which may be more than the stored or default size, is fitted too;
    // the docks' shares with the titles as laid out.
    refitDocks();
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
