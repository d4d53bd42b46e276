#include "mainwindow.h"

#include "widgets/theme.h"

#include "baniso_window.h"
#include "mainwindow_batch.h"
#include "app/document/phase_edit.h"
#include "model/magmode_exchange.h"
#include "phase_backup.h"
#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "widgets/settings_store.h"
#include "tools/orientation/instrument_presets.h"
#include "tools/orientation/ub_calc.h"
#include "fit/fit_windows.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glwidget.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

// The one model operation of the program's windows, and showing a phase.

QWidget* MainWindow::askingWindow() const
{
    // Only this window's own tool windows are asked whether they are the active one.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible() && w->isActiveWindow()) return w;
    return const_cast<MainWindow*>(this);
}

bool MainWindow::refuseWhileModelHeld(QString* why)
{
    QString text;
    if (fitwindows::fitRunning(openFitWindow()))
        text = tr("A refinement is running: stop it in the fit window before changing the model.");
    else if (batchRunHoldsModel(*this))
        text = tr("A batch refinement is running: stop it in the batch window before changing the model.");
    else
        return false;
    messages::warn(askingWindow(), text);
    if (why) *why = text;
    return true;
}

namespace {

bool hasSites(const MagMode& p)
{
    return std::any_of(p.sites.begin(), p.sites.end(), [](const AtomInfo* s) { return s != nullptr; });
}

} // namespace

bool MainWindow::changeModel(const ModelEdit& edit, QString* why)
{
    return changeContents([&edit](Project::Contents& m, std::vector<int>& changed,
                                  QString* reason) { return Project::editPhases(m, edit, changed, reason); },
                          why);
}

namespace phasebackup {

std::vector<PhaseBackup> backupsOf(const Project::Contents& m)
{
    std::vector<PhaseBackup> out;
    out.reserve(m.phases.size());
    for (const std::unique_ptr<MagMode>& p : m.phases)
        out.push_back({p.get(), phaseexchange::copyWithoutCells(*p),
                       p->cellAtoms.empty() ? nullptr : p->cellAtoms.data(), p->magneticCellAtoms.data()});
    return out;
}

// Each phase still in the list gets back what it held, with the cells it has (those it had: the cells are
// swapped in only once every phase is built). A phase whose cells the edit replaced itself (a transfer
// builds them on its copy) gets its own built again; should that run short too, it keeps the edit's.
void restore(Project::Contents& m, std::vector<PhaseBackup>& backups)
{
    for (PhaseBackup& b : backups) {
        const bool listed =
            std::any_of(m.phases.begin(), m.phases.end(),
                        [&b](const std::unique_ptr<MagMode>& p) { return p.get() == b.phase; });
        if (!listed) continue;
        phaseexchange::swapDescription(*b.phase, *b.before);
        std::swap(b.phase->cellAtoms, b.before->cellAtoms);
        std::swap(b.phase->magneticCellAtoms, b.before->magneticCellAtoms);
        const bool replaced =
            b.phase->cellAtoms.data() != b.cells || b.phase->magneticCellAtoms.data() != b.magneticCells;
        if (!replaced || !b.cells) continue;
        try {
            phaseedit::regenerate(*b.phase);
        } catch (const std::bad_alloc&) {
        }
    }
}

} // namespace phasebackup

namespace {

std::size_t siteCount(const Project::Contents& m)
{
    std::size_t sites = 0;
    for (const std::unique_ptr<MagMode>& p : m.phases)
        sites += p->sites.size();
    return sites;
}

} // namespace

bool MainWindow::changeContents(const ContentsEdit& edit, QString* why)
{
    using phasebackup::PhaseBackup;
    if (refuseWhileModelHeld(why)) return false;
    ModelNotifier::Batch oneSignal(project.notifier());
    int shown = -1;
    bool shownChanged = false, shownCommitted = false, shownRefused = false;
    Eigen::Vector4i constraints = Eigen::Vector4i::Zero();
    QString memory;
    // One edit, all or nothing: the edit, the cells of every phase it changed, and the shown phase's
    // record committed again. What runs out of memory or is refused puts the phases back as they were.
    const bool done = project.edit(
        [&](Project::Contents& m, ModelChange& change, QString* reason) {
            std::vector<int> changed;
            std::vector<PhaseBackup> backups;
            std::vector<PhaseBackup> built; // the phase and its rebuilt copy
            const auto undo = [&] {
                for (PhaseBackup& b : built) // back to what the edit wrote, with the cells it had
                    phaseexchange::swapDescription(*b.phase, *b.before);
                phasebackup::restore(m, backups);
                // A phase the edit made is taken out again by whoever put it in, who shows the model
                // then: the panels are not filled with it first.
                const MagMode* now =
                    shown >= 0 && shown < int(m.phases.size()) ? m.phases[std::size_t(shown)].get() : nullptr;
                return std::any_of(backups.begin(), backups.end(),
                                   [now](const PhaseBackup& b) { return b.phase == now; });
            };
            try {
                backups = phasebackup::backupsOf(m);
                // The crystal's faces are stored in its own frame: the planes that bound it follow them.
                const MagMode* first = m.phases.empty() ? nullptr : m.phases.front().get();
                const Eigen::MatrixXd facesBefore = first ? first->absorption.faces : Eigen::MatrixXd();
                const QString rightBefore = first ? first->absorption.frameRight : QString();
                const QString upBefore = first ? first->absorption.frameUp : QString();
                if (!edit(m, changed, reason)) return false;
                shown = currentPhase(); // the edit may show another phase
                std::sort(changed.begin(), changed.end());
                changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
                if (!m.phases.empty() && m.phases.front()) {
                    AbsorptionCorrection& crystal = m.phases.front()->absorption;
                    const bool sameFaces =
                        m.phases.front().get() == first && crystal.faces.rows() == facesBefore.rows() &&
                        crystal.faces.cols() == facesBefore.cols() && crystal.faces == facesBefore &&
                        crystal.frameRight == rightBefore && crystal.frameUp == upBefore;
                    if (!sameFaces) crystal.calculatePlanes();
                }
                // Every changed phase is built beside the model first; the cells go in once all are built.
                std::vector<PhaseBackup> made;
                for (int i : changed) {
                    if (i < 0 || i >= int(m.phases.size())) continue;
                    if (i == shown) {
                        shownChanged = true;
                        continue;
                    }
                    MagMode& phase = *m.phases[std::size_t(i)];
                    if (!hasSites(phase)) continue;
                    made.push_back({&phase, phaseexchange::copyWithoutCells(phase)});
                    phaseedit::regenerate(*made.back().before);
                }
                for (PhaseBackup& b : made)
                    phaseexchange::swapDescription(*b.phase, *b.before);
                built = std::move(made);
                // An edit that changes no phase (preferences) only redraws and leaves nothing to save.
                change.merge(changed.empty() ? ModelChange::of(ModelChange::Preferences)
                                             : ModelChange::ofPhases(changed));
                // The panels show the shown phase again, as the model now holds it.
                change.merge(ModelChange::of(ModelChange::ShownPhase));
                if (!shownChanged) return true;
                // The panels show the changed phase, and its own record, committed again, regenerates it
                // with the apply step's upkeep of Wyckoff positions, fit results and constraints.
                const MagMode& phase = *m.phases[std::size_t(shown)];
                fillForm(phase);
                wireSpinBoxes();
                const phaseedit::PhaseEdit e = recordOfPhase(phase);
                if (!phaseedit::check(e, phaseedit::holdsSites(e, phase)).isEmpty()) return true;
                shownCommitted = commitShownRecord(e, &constraints);
                // Also for a phase the edit made (a file read): its refused commit refuses the edit, so that
                // whoever put it in takes it out again, rather than keeping what the message says is gone.
                if (shownCommitted) return true;
            } catch (const std::bad_alloc&) {
                // Also once the panels began to show the changed phase: they show the old one again.
                shownRefused = undo() && shownChanged;
                memory = phaseedit::outOfMemory(siteCount(m));
                if (reason) *reason = memory;
                return false;
            }
            // Refused, and said so through the commit.
            shownRefused = undo();
            return false;
        },
        why);
    if (!done) {
        // Refusals of the edit itself are said by whoever wrote it; running out of memory is said here
        // unless the caller asked for the reason to say it.
        if (!memory.isEmpty() && !why) messages::warn(askingWindow(), memory);
        if (shownRefused) {
            fillForm(*shownPhase());
            wireSpinBoxes();
            refreshShownPhase();
        }
        return false;
    }
    if (shownCommitted) {
        if (settings.checkspecial) wireSpinBoxes();
        followShownCommit(constraints);
    } else {
        refreshShownPhase();
    }
    return true;
}

bool MainWindow::changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB, QString* why)
{
    if (instrument) {
        const QString problem = instrumentpresets::check(*instrument);
        if (!problem.isEmpty()) {
            messages::warn(askingWindow(), problem);
            if (why) *why = problem;
            return false;
        }
    }
    Eigen::Vector3d probe;
    if (UB && (!UB->allFinite() || (!UB->isZero(0.0) && !ubcalc::verticalAxis(*UB, Eigen::Matrix3d::Identity(), probe)))) {
        // all zero means "not set"; any other matrix must turn indices into scattering vectors one to one
        const QString problem = UB->allFinite() ? tr("The orientation matrix is singular: it cannot be stored.")
                                                : tr("The orientation matrix holds a value that is not a number.");
        messages::warn(askingWindow(), problem);
        if (why) *why = problem;
        return false;
    }
    if (refuseWhileModelHeld(why)) return false;
    ModelNotifier::Batch oneSignal(project.notifier());
    // The sample file stores both.
    const bool changes = instrument || (UB && *UB != project.orientationMatrix());
    if (instrument) {
        settings.instrument = *instrument;
        QSettings s;
        s.beginGroup(QLatin1String(settingsstore::group()));
        settingsstore::writePreferences(s, settings);
        s.endGroup();
    }
    const bool normalBeam = settings.instrument.scattGeom == QLatin1String("normal beam");
    project.edit(
        [UB](Project::Contents& m, ModelChange& change, QString*) {
            if (UB) m.orientationMatrix = *UB;
            change.merge(ModelChange::of(ModelChange::Orientation));
            return true;
        },
        nullptr, changes ? Project::Mark::FollowChange : Project::Mark::Keep);
    instrumentSwitch(normalBeam);
    Eigen::Vector3d v;
    if (normalBeam && !project.orientationMatrix().isZero(0.0) &&
        ubcalc::verticalAxis(project.orientationMatrix(), settings.instrument.trans, v))
        set_vertical(v);
    // The faces are stored in the crystal's frame: their planes follow the new axes and matrix.
    project.edit(
        [](Project::Contents& m, ModelChange&, QString*) {
            if (!m.phases.empty() && m.phases.front() && m.phases.front()->absorption.faces.rows() > 0)
                m.phases.front()->absorption.calculatePlanes();
            return true;
        },
        nullptr, Project::Mark::Keep);
    return true;
}

void MainWindow::fillForm(const MagMode& phase)
{
    const int i = project.phases().indexOf(&phase);
    if (i < 0) return;
    ui->domnum->setValue(1);
    ui->domnum->setMaximum(std::max(1, int(phase.magneticDomains.size())));
    {
        const QSignalBlocker quiet(ui->modnum);
        ui->modnum->setValue(i + 1);
    }
    // Rows without a record show an empty label (and stay without one).
    fillModeInfo(phase, recordOfPhase(phase));
    BVswitch(phase.useBasisVectors);
}

void MainWindow::showPhase(int index)
{
    if (index < 0 || index >= int(project.phases().size())) return;
    setCurrentPhase(index);
}

Eigen::Matrix3d MainWindow::structureRotation() const
{
    return structureView ? Eigen::Matrix3d(structureView->scene.sceneRotation) : Eigen::Matrix3d::Identity();
}

AppHost::ViewSelection MainWindow::structureSelection() const
{
    ViewSelection s;
    if (!structureView) return s;
    for (const GLSphere* atom : structureView->selectedSpheres)
        if (atom) s.atoms.push_back(structureView->convertToCrystalCoordinates(atom->getPos(), false));
    // The head's direction points against the arrow; the conversion turns it round.
    for (const GLCone* head : structureView->selectedCones)
        if (head) s.spins.push_back(structureView->convertToCrystalCoordinates(head->direction, true));
    return s;
}

void MainWindow::markGroupEntry(bool understood)
{
    groupUnderstood = understood;
    ui->space_group->setStyleSheet(theme::markStyle(understood ? theme::Mark::Good : theme::Mark::Bad, settings.darkMode));
}

bool MainWindow::changeUserElements(const std::map<std::string, Element>& elements, QString* why)
{
    if (refuseWhileModelHeld(why)) return false;
    return project.edit([&elements](Project::Contents& m, ModelChange& change, QString*) {
        m.userDefinedElements = elements;
        change.merge(ModelChange::of(ModelChange::UserElements));
        return true;
    });
}
