// The "Space group" label's menu: lowering the symmetry, the supercell of a P1 phase and the reset of a
// setting transformation.
#include "mainwindow.h"

#include "action_hints.h"

#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "model/magmode.h"
#include "app/document/phase_edit.h"
#include "app/document/subgroup_conversion.h"

#include <QMenu>
#include <new>
#include <optional>

namespace {

// P1, supercell and reset live in their own file and may be absent from a build: a menu entry is tied to
// such a slot by its name, and left without a connection when the window has none of that name.
void connectByName(QAction* action, MainWindow* window, const char* slot)
{
    if (window->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot).constData()) < 0) return;
    QObject::connect(action, SIGNAL(triggered()), window, QByteArray("1").append(slot).constData());
}

const char* const resetEntries[] = {"convert lattice", "convert atomic positions", "convert both",
                                    "convert none"};

} // namespace

// Subgroups of the phase's own symbol (another phase may have been entered last), and only while the entry
// shows an understood space group.
bool MainWindow::subgroupsOffered(const MagMode& p) const
{
    if (p.useMSG || p.useMSSG || !groupUnderstood) return false;
    return SpaceGroupSymbols::_spaceGroupTables.contains(p.spaceGroup.toLatin1());
}

void MainWindow::spg_customContextMenuRequested(const QPoint& pos)
{
    const MagMode* p = shownPhase();
    if (!p) return;
    auto* menu = new QMenu(ui->label_spg);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    const bool offered = subgroupsOffered(*p), hasCell = !p->cellAtoms.empty();
    const bool isP1 = p->spaceGroup == QLatin1String("P1");

    const QString noCell = tr("needs a structure: enter one and press Apply, or open a file");
    QAction* toP1 = menu->addAction(tr("convert to P1"));
    QString p1Off;
    if (!hasCell)
        p1Off = noCell;
    else if (isP1)
        p1Off = tr("the phase is in P1 already");
    else if (!offered)
        p1Off = tr("needs a space group of the tables, understood by its entry (not a magnetic one)");
    actionhints::offer(toP1, p1Off);
    connectByName(toP1, this, "convertToP1()");

    if (offered && hasCell)
        for (const subgroups::Kind& kind : subgroups::kinds()) {
            QMenu* sub = menu->addMenu(tr(kind.title));
            sub->menuAction()->setToolTip(tr(kind.toolTip));
            const std::vector<subgroups::Entry> list = subgroups::entries(kind.type, *p);
            for (const subgroups::Entry& e : list)
                connect(sub->addAction(e.text), &QAction::triggered, this, &MainWindow::convertToSubgroup);
            actionhints::offer(sub->menuAction(),
                               list.empty() ? tr("the group has none of these") : QString());
        }

    if (isP1) {
        QAction* supercell = menu->addAction(tr("create supercell"));
        actionhints::offer(supercell, hasCell ? QString() : noCell);
        connectByName(supercell, this, "createSuperCell()");
    }
    if (!subgroups::isIdentitySetting(*p)) {
        QMenu* reset = menu->addMenu(tr("reset transformation"));
        for (const char* text : resetEntries)
            connectByName(reset->addAction(tr(text)), this, "resetTransformation()");
    }
    menu->popup(ui->label_spg->mapToGlobal(pos));
}

void MainWindow::convertToSubgroup()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    auto* action = qobject_cast<QAction*>(sender());
    auto* sub = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    const subgroups::Kind* kind = sub ? subgroups::kindOfTitle(sub->title()) : nullptr;
    const MagMode* p = shownPhase();
    if (!kind || !p) return;
    const int entry = int(sub->actions().indexOf(action));
    const int shown = currentPhase();
    QString why;
    // The shared group follows the phase inside the edit, where the commit reads it; an edit refused after
    // it (the commit, memory run short) leaves the table as it was, with the phase.
    std::optional<SpaceGroupSymbols> groupBefore;
    try {
        groupBefore = spaceGroupSymbols;
    } catch (const std::bad_alloc&) {
        messages::warn(this, phaseedit::outOfMemory(p->sites.size()));
        return;
    }
    // The conversion leaves the phase holding the subgroup and its split sites; the model operation
    // regenerates and shows it.
    const bool taken = changeModel(
        [&](std::vector<MagMode*>& list, std::vector<int>& changed, QString* reason) {
            MagMode& phase = *list[std::size_t(shown)];
            const subgroups::Result r = subgroups::convert(phase, QLatin1String(kind->type), entry, action->text());
            if (!r.ok) {
                *reason = r.message;
                return false;
            }
            // The shared group follows the phase, as after typing the subgroup in.
            spaceGroupSymbols.getGenerators(r.symbol);
            spaceGroupSymbols.convertSG(phase.sgTransformation.rotation, phase.sgTransformation.translation);
            spaceGroupSymbols.valid = true;
            spaceGroupSymbols.symbol = r.symbol;
            changed.push_back(shown);
            return true;
        },
        &why);
    if (taken) return;
    spaceGroupSymbols = std::move(*groupBefore);
    if (!why.isEmpty()) messages::warn(this, why);
}
