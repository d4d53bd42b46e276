// Conversion to P1, supercell and reset of a setting transformation: each is an edit of the document. The
// settings it writes and the record it commits come from cell_rewrite.h; the panels are then filled from
// the phase, as after showing it.
#include "mainwindow.h"

#include "phase_backup.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "app/document/cell_rewrite.h"
#include "model/magmode.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <new>
#include <utility>
#include <vector>

namespace {

// A value the input can hold exactly as it is (spin boxes clamp silently).
bool fits(const QDoubleSpinBox* box, double value)
{
    return value >= box->minimum() - 1e-9 && value <= box->maximum() + 1e-9;
}

} // namespace

// One of the commands: what it writes into the phase and the record it commits (false, why: refused),
// whether it writes the group itself, whether it drops the fit results, and why the panels could not show
// its record (empty: they can).
struct MainWindow::CellCommand
{
    std::function<bool(MagMode& phase, phaseedit::PhaseEdit& record, QString* why)> rewrite;
    bool replacesGroup = false;
    bool clearsFitResults = false;
    std::function<QString(const phaseedit::PhaseEdit& record)> panelsRefuse;
};

bool MainWindow::runCellCommand(const CellCommand& command)
{
    if (refuseWhileModelHeld()) return false; // the phase must not change under a running refinement
    const MagMode* shown = shownPhase();
    if (!shown) return false;
    const int index = currentPhase();
    const std::map<std::string, Element>& elements = project.userDefinedElements();
    const phaseedit::PhaseEdit stored = recordOfPhase(*shown);
    // What was typed and not applied goes in first, as Apply would take it; the rows the command replaces
    // are the phase's own. A phase without sites has nothing to rewrite: the command says so itself.
    const phaseedit::PhaseEdit typed = cellrewrite::keptPanels(readForm(), stored, command.replacesGroup);
    const bool pending = !phaseedit::sameRecord(typed, stored) && phaseedit::holdsSites(stored, *shown);
    QString why;
    try {
        // The whole command on a copy first: a refused one leaves model, mark and panels as they were.
        MagMode trial(*shown);
        if (pending) {
            why = phaseedit::check(typed, phaseedit::holdsSites(typed, trial));
            if (why.isEmpty()) why = phaseedit::commit(trial, typed, {&elements, &magneticSpaceGroups}).refused;
        }
        phaseedit::PhaseEdit record;
        if (why.isEmpty() && !command.rewrite(trial, record, &why) && why.isEmpty())
            why = tr("The phase cannot be rewritten.");
        if (why.isEmpty() && command.panelsRefuse) why = command.panelsRefuse(record);
        if (why.isEmpty()) why = phaseedit::check(record, phaseedit::holdsSites(record, trial));
        // Built on the copy too: cells too large or a machine short of memory refuse it here, before the
        // phase is rewritten.
        if (why.isEmpty()) why = phaseedit::commit(trial, record, {&elements, &magneticSpaceGroups}).refused;
    } catch (const std::bad_alloc&) {
        why = phaseedit::outOfMemory(shown->sites.size());
    }
    if (!why.isEmpty()) {
        messages::warn(this, why);
        return false;
    }

    ModelNotifier::Batch oneSignal(project.notifier()); // the panels' apply and the command: one change
    const bool wasModified = project.isModified();
    Eigen::Vector4i constraints = Eigen::Vector4i::Zero();
    bool said = false; // a commit that refused said why itself
    // One edit, all or nothing: the typed values, the command, its record committed and the panels that
    // show it. Memory that runs out on the way (the panels of a large supercell are most of it) puts the
    // model back as it was.
    const bool done = project.edit(
        [&](Project::Contents& m, ModelChange& change, QString* reason) {
            std::vector<phasebackup::PhaseBackup> backups = phasebackup::backupsOf(m);
            const double wavelength = m.wavelength;
            const Eigen::Vector3d verticalAxis = m.verticalSampleAxis;
            ErrorPos fitResults = m.fitResults;
            std::vector<std::vector<QStringList>> fitConstraints = m.fitConstraints;
            const auto undo = [&] {
                phasebackup::restore(m, backups);
                m.wavelength = wavelength;
                m.verticalSampleAxis = verticalAxis;
                std::swap(m.fitResults, fitResults);
                std::swap(m.fitConstraints, fitConstraints);
            };
            try {
                if (pending && !commitShownRecord(typed, &constraints)) {
                    said = true;
                    undo();
                    return false;
                }
                phaseedit::PhaseEdit record;
                if (!command.rewrite(*m.phases[std::size_t(index)], record, reason)) {
                    undo();
                    return false;
                }
                change.merge(ModelChange::ofPhases({index}));
                if (command.clearsFitResults) {
                    m.fitResults = ErrorPos();
                    change.merge(ModelChange::of(ModelChange::FitResults));
                }
                if (!commitShownRecord(record, &constraints)) {
                    said = true;
                    undo();
                    return false;
                }
                // The panels show the phase as the document holds it now.
                fillForm(*shownPhase());
                wireSpinBoxes();
                followShownCommit(constraints);
            } catch (const std::bad_alloc&) {
                undo();
                throw; // said below: nothing was changed
            }
            return true;
        },
        &why);
    if (done) return true;
    if (!said) messages::warn(this, why.isEmpty() ? tr("The phase cannot be rewritten.") : why);
    // The commits inside marked the document; it holds what it held.
    if (!wasModified) project.markSaved();
    try {
        fillForm(*shownPhase());
        wireSpinBoxes();
        refreshShownPhase();
    } catch (const std::bad_alloc&) {
        // The panels held this phase before the command: they are refilled in place, and what runs short
        // here has been said.
    }
    return false;
}

void MainWindow::convertToP1()
{
    CellCommand c;
    c.rewrite = [this](MagMode& phase, phaseedit::PhaseEdit& record, QString* why) {
        return cellrewrite::p1Edit(phase, modelSurroundings(),
                                   {spaceGroupSymbols, magneticSpaceGroups, magneticSuperSpaceGroups()}, record, why);
    };
    c.replacesGroup = true;
    c.clearsFitResults = true;
    runCellCommand(c);
}

void MainWindow::createSuperCell()
{
    if (refuseWhileModelHeld()) return; // asked before the question
    if (!shownPhase()) return;
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Create supercell"), tr("Multiples of present cell:"),
                                               QLineEdit::Normal, QStringLiteral("2 x 2 x 1"), &ok);
    if (!ok || text.isEmpty()) return;
    cellrewrite::Multiples m;
    QString why;
    if (!cellrewrite::parseMultiples(text, m, &why)) {
        messages::warn(this, why);
        return;
    }
    CellCommand c;
    c.rewrite = [this, m](MagMode& phase, phaseedit::PhaseEdit& record, QString* reason) {
        return cellrewrite::supercellEdit(phase, modelSurroundings(), m, record, reason);
    };
    c.panelsRefuse = [this](const phaseedit::PhaseEdit& record) {
        const QDoubleSpinBox* const cellBoxes[3] = {ui->cell_a, ui->cell_b, ui->cell_c};
        const QDoubleSpinBox* const kBoxes[3] = {ui->kx, ui->ky, ui->kz};
        for (int i = 0; i < 3; ++i) {
            if (!fits(cellBoxes[i], record.cell[i]))
                return tr("The supercell's cell constant of %1 Å is beyond the largest the cell inputs take (%2 Å).")
                    .arg(record.cell[i])
                    .arg(cellBoxes[i]->maximum());
            if (!fits(kBoxes[i], record.k[i]))
                return tr("In the supercell's units the propagation vector would be (%1 %2 %3), beyond what its "
                          "inputs take.")
                    .arg(record.k[0])
                    .arg(record.k[1])
                    .arg(record.k[2]);
        }
        return QString();
    };
    if (runCellCommand(c)) messages::note(this, tr("%1 x %2 x %3 supercell created!").arg(m.na).arg(m.nb).arg(m.nc));
}

void MainWindow::resetTransformation()
{
    const auto* entry = qobject_cast<const QAction*>(sender());
    const cellrewrite::ResetMode mode = cellrewrite::resetModeFromText(entry ? entry->text() : QString());
    CellCommand c;
    c.rewrite = [this, mode](MagMode& phase, phaseedit::PhaseEdit& record, QString* why) {
        return cellrewrite::resetEdit(phase, modelSurroundings(),
                                      {spaceGroupSymbols, magneticSpaceGroups, magneticSuperSpaceGroups()}, mode,
                                      record, why);
    };
    runCellCommand(c);
}
