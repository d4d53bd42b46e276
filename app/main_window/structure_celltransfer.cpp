// Cell and propagation vector to and from the per-phase copies the stored powder patterns keep.
#include "mainwindow.h"

#include "action_hints.h"

#include "shown_values.h"

#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <utility>
#include <vector>

namespace {

// The pattern's per-phase lists of one kind, writable only from a writable pattern (the edit's); all of
// them must hold an entry for the phase.
template <class Pattern>
std::vector<decltype(&std::declval<Pattern&>().a)> transferLists(Pattern& p, bool cell)
{
    // The order is a contract: transferLatticeConstants pairs these lists by index with its input
    // boxes and with the arguments of setCell.
    if (cell) return {&p.a, &p.b, &p.c, &p.alpha, &p.beta, &p.gamma};
    return {&p.qx, &p.qy, &p.qz};
}

bool holdsPhase(const std::vector<const std::vector<double>*>& lists, int phase)
{
    // The negative test must precede the cast, which would turn -1 into a huge index. One list
    // that is too short is enough to refuse the phase.
    for (const std::vector<double>* l : lists)
        if (phase < 0 || std::size_t(phase) >= l->size()) return false;
    return true;
}

} // namespace

void MainWindow::setUpCellTransferMenus()
{
    for (QLabel* label : {ui->label_cell, ui->label_q}) {
        // Without this policy the label would not emit customContextMenuRequested, and the
        // connection below would never fire.
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this, &MainWindow::cell_customContextMenuRequested);
    }
}

void MainWindow::cell_customContextMenuRequested(const QPoint& pos)
{
    // Both labels share this slot, so the sender's text decides between cell and propagation
    // vector.
    auto* label = qobject_cast<QLabel*>(sender());
    if (!label) return;
    const bool cell = label->text().contains(QLatin1String("Cell"));
    const QString kind = cell ? QStringLiteral("cell") : QStringLiteral("q");
    const MagMode* phase = shownPhase();
    const QString whyOff = actionhints::transferOff(!project.powderPatterns().empty(), cell,
                                                    phase && !phase->magneticSites.empty());
    auto* menu = new QMenu(label);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    for (const QString& way : {QStringLiteral("to"), QStringLiteral("from")}) {
        // The title is also data: transferLatticeConstants reads the quantity and the direction
        // back from it, so the wording here and the tests there must change together.
        QMenu* sub = menu->addMenu(tr("transfer %1 %2 powder model").arg(kind, way));
        actionhints::offer(sub->menuAction(), whyOff);
        // With a reason for being off, the submenu stays without pattern entries, so no transfer
        // can be started from it.
        if (!whyOff.isEmpty()) continue;
        for (std::size_t i = 0; i < project.powderPatterns().size(); ++i)
            connect(sub->addAction(tr("pattern %1").arg(i + 1)), &QAction::triggered, this,
                    &MainWindow::transferLatticeConstants);
    }
    // popup returns at once, which is why the menu lives on the heap and deletes itself on
    // closing.
    menu->popup(label->mapToGlobal(pos));
}

void MainWindow::transferLatticeConstants()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    // The entry was created by its submenu and so has it as parent; that is how the title is
    // reached.
    auto* entry = qobject_cast<QAction*>(sender());
    auto* sub = entry ? qobject_cast<QMenu*>(entry->parent()) : nullptr;
    if (!sub) return;
    const QString title = sub->title();
    // "pattern " is eight characters long, so "pattern 3" gives index 2. Text without a number
    // converts to 0, giving -1, which the range check below refuses.
    const int i = entry->text().mid(8).toInt() - 1, k = currentPhase();
    const MagMode* phase = shownPhase();
    if (!phase || i < 0 || std::size_t(i) >= project.powderPatterns().size() || !project.powderPatterns()[std::size_t(i)]) return;
    const bool cell = title.contains(QLatin1String("cell"));
    const std::vector<const std::vector<double>*> lists =
        transferLists(*project.powderPatterns()[std::size_t(i)], cell);
    // Checked before either direction, because both index the lists with the phase number without
    // a further test.
    if (!holdsPhase(lists, k)) {
        messages::warn(this, tr("Pattern %1 keeps no values for phase %2.").arg(i + 1).arg(k + 1));
        return;
    }
    QDoubleSpinBox* const cellBoxes[6] = {ui->cell_a, ui->cell_b, ui->cell_c, ui->cell_alpha, ui->cell_beta, ui->cell_gamma};
    const std::size_t n = lists.size(), at = std::size_t(k);
    // The spaces matter: they match the separate word in "transfer q to powder model", while the
    // "from" title falls through to the second half.
    if (title.contains(QLatin1String(" to "))) {
        std::vector<double> values;
        // Cell values come from the input boxes in full precision, whereas the propagation vector
        // is read from the phase itself.
        for (std::size_t j = 0; j < n; ++j)
            values.push_back(cell ? shownvalues::exact(cellBoxes[j]) : phase->propagationVector[int(j)]);
        // Only the pattern's copy changes: no apply, no redraw.
        project.edit([&](Project::Contents& m, ModelChange&, QString*) {
            // The lists fetched earlier are read-only, so writable ones are taken again from the
            // contents being edited. They have the same order, which lets the values match by
            // index.
            const std::vector<std::vector<double>*> copy = transferLists(*m.powderPatterns[std::size_t(i)], cell);
            for (std::size_t j = 0; j < n; ++j)
                (*copy[j])[at] = values[j];
            return true;
        });
        return;
    }
    // The pattern's values go into the phase through the model operation, each as the pattern holds it.
    std::vector<double> values;
    // The values are copied out first, so the model change below does not depend on pointers into
    // the pattern.
    for (std::size_t j = 0; j < n; ++j)
        values.push_back((*lists[j])[at]);
    changeModel([&](std::vector<MagMode*>& list, std::vector<int>& changed, QString*) {
        MagMode& p = *list[at];
        if (cell)
            p.setCell(values[0], values[1], values[2], values[3], values[4], values[5]);
        else
            p.propagationVector = Eigen::Vector3d(values[0], values[1], values[2]);
        // Reports the phase as altered to changeModel; without it the new values would be set but
        // not announced.
        changed.push_back(k);
        return true;
    });
}
