#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"

#include <QEvent>
#include <QLabel>
#include <QToolBar>
#include <QWindow>

namespace {

Eigen::Vector3d scenePosition(const MainWindow& w, const Eigen::Vector3d& fractional)
{
    const GLWidget& v = *w.structureViewWidget();
    return viewcontrols::scenePosition(fractional, v.cellA, v.cellB, v.cellC, w.cellRange());
}

} // namespace

// Never swallows an event: the watched widget always gets it too.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        // The window is on screen: now the 3-D view may set up its GL context (see createStructureView).
        windowHandle()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { showStructureView(); }, Qt::QueuedConnection);
    }
    if (type == QEvent::Leave || type == QEvent::HoverLeave) {
        auto* bar = qobject_cast<QToolBar*>(watched);
        if (bar && toolBars().contains(bar)) restoreToolbarIcons(bar);
    }
    return QMainWindow::eventFilter(watched, event);
}

// A press on a site's label cell selects its atom.
void MainWindow::siteCellPressed(int row, int column)
{
    const MagMode* p = shownPhase();
    if (!p || column != sitetable::Label || row < 0 || std::size_t(row) >= p->sites.size()) return;
    if (const AtomInfo* site = p->sites[std::size_t(row)])
        structureView->setAtomSelected(scenePosition(*this, site->position));
}

// A press on a spin-table row label selects its moment arrow.
void MainWindow::spinCellPressed(int row, int column)
{
    const MagMode* p = shownPhase();
    if (!p || column != spintable::LabelColumn || row < 0 || std::size_t(row) >= p->magneticSites.size()) return;
    const int site = p->magneticSites[std::size_t(row)];
    if (site >= 0 && site < int(p->sites.size()) && p->sites[std::size_t(site)])
        structureView->setSpinSelected(scenePosition(*this, p->sites[std::size_t(site)]->position));
}
