/*
 * Shows and edits the basis vectors of one magnetic site at a time, working on copies of all
 * phases until OK. The widgets hold just the current screen, addressed by phaseIndex and
 * atomIndex; saveCurrentScreen moves it into the copies and loadCurrentScreen fills it from them.
 * A change of phase or atom therefore saves under the old indices, changes them, then loads.
 * Copies and phase ids share their index, and the ids find the phases again when OK writes
 * everything back in one model change.
 */
#include "bv_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "app/snapshot_notice.h"
#include "app/tool_windows.h"
#include "structure_windows.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "model/site_symmetrise.h"
#include "ui_bv_window.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

BV_window::BV_window(QWidget* parent, int phase) : QDialog(parent), ui(new Ui::BV_window)
{
    // setupUi also connects the on_... slots by object name, so widget changes made in code can
    // run them too. That is why several places below block signals.
    ui->setupUi(this);
    // Widget names count rows from 1 and the lists from 0: BV1_rx becomes bvRx[0].
    for (int r = 1; r <= basisvectors::shownRows; ++r) {
        auto box = [&](const char* c) { return findChild<CustomDoubleSpinBox*>(QStringLiteral("BV%1_%2").arg(r).arg(QLatin1String(c))); };
        bvRx.push_back(box("rx"));
        bvRy.push_back(box("ry"));
        bvRz.push_back(box("rz"));
        bvIx.push_back(box("ix"));
        bvIy.push_back(box("iy"));
        bvIz.push_back(box("iz"));
        bvLabels.push_back(findChild<QLabel*>(QStringLiteral("bvlabel%1").arg(r)));
        iLabels.push_back(findChild<QLabel*>(QStringLiteral("ilabel%1").arg(r)));
    }
    for (int r = 0; r < basisvectors::shownRows; ++r)
        for (QWidget* w : std::initializer_list<QWidget*>{bvLabels[r], bvRx[r], bvRy[r], bvRz[r], iLabels[r], bvIx[r], bvIy[r], bvIz[r]})
            w->hide();
    // The boxes hold the range the sample-file reader holds a file's coefficients to.
    for (const auto* column : {&bvRx, &bvRy, &bvRz, &bvIx, &bvIy, &bvIz})
        for (QDoubleSpinBox* b : *column)
            if (b) b->setRange(settingranges::basisVectorCoefficient.lo, settingranges::basisVectorCoefficient.hi);
    // This limit keeps the row count within the widget lists, which are indexed with it unchecked.
    ui->numBV->setMaximum(basisvectors::shownRows);
    ui->moreLabel->hide();

    // Created before the first takeCopies, which ends by calling it.
    notice = new SnapshotNotice(this);
    if (AppHost* m = host()) {
        // Every phase is copied: any change of one may make the copies old.
        notice->watch(m->modelNotifier(), [](const ModelChange& c) {
            return c.has(ModelChange::PhaseList) || c.has(ModelChange::PhaseContent);
        });
    }
    // A reload takes the copies anew without saving the screen, so edits not yet confirmed by OK
    // are dropped.
    connect(notice, &SnapshotNotice::reloadRequested, this, [this] {
        // The shown phase stays shown where it still is.
        const unsigned long long shown =
            std::size_t(phaseIndex) < openedIds.size() ? openedIds[std::size_t(phaseIndex)] : 0;
        AppHost* m = host();
        // If the shown phase is no longer found, the first one is shown.
        takeCopies(m ? std::max(0, phaseIndexOfId(m->phaseList(), shown)) : 0);
    });
    takeCopies(phase);
    resize(433, 50);
}

// Starts the dialog afresh from the model, at opening and on a reload. The phases, ids and copies
// are rebuilt together because one index serves all three.
void BV_window::takeCopies(int phase)
{
    openedPhases.clear();
    openedIds.clear();
    AppHost* m = host();
    if (m) openedPhases = m->phaseList().toVector();
    for (const MagMode* p : openedPhases)
        openedIds.push_back(p->id);
    copies = basisvectors::workingCopies(openedPhases);
    // Without phases this gives 0, which is no valid index; the users of copies test for an empty
    // list first.
    phaseIndex = std::clamp(phase, 0, std::max(0, int(openedPhases.size()) - 1));
    atomIndex = 0;
    {
        // Unblocked, clearing and filling the box would run the phase-change slot, which would
        // save the old screen into the new copies.
        const QSignalBlocker block(ui->selectedPhase);
        ui->selectedPhase->clear();
        const bool several = openedPhases.size() > 1;
        ui->phaseLabel->setVisible(several);
        ui->selectedPhase->setVisible(several);
        if (several) {
            for (std::size_t i = 0; i < openedPhases.size(); ++i) {
                ui->selectedPhase->addItem(tr("phase %1").arg(i + 1));
                // A phase without magnetic sites stays in the list, greyed out, so that the row
                // number remains the phase index.
                if (openedPhases[i]->magneticSites.empty())
                    if (auto* model = qobject_cast<QStandardItemModel*>(ui->selectedPhase->model()))
                        model->item(int(i))->setEnabled(false);
            }
            ui->selectedPhase->setCurrentIndex(phaseIndex);
        }
    }
    fillAtoms();
    loadCurrentScreen();
    notice->reloaded();
}

BV_window::~BV_window()
{
    delete ui;
}

AppHost* BV_window::host() const
{
    return appHostOf(parentWidget());
}

// Null when the phase is gone or there is no host, so callers have to test the result.
const MagMode* BV_window::phaseAt(int i) const
{
    // By identity: a phase deleted since the opening is gone, whatever now lives at its address.
    AppHost* m = host();
    if (!m || i < 0 || std::size_t(i) >= openedIds.size()) return nullptr;
    for (const MagMode* p : m->phaseList())
        if (p->id == openedIds[std::size_t(i)]) return p;
    return nullptr;
}

void BV_window::fillAtoms()
{
    const QSignalBlocker block(ui->atom);
    ui->atom->clear();
    // A missing site gets an empty entry instead of being skipped, which keeps the box's row equal
    // to the index into magneticSites and the copies. The first entry added becomes current,
    // matching the atomIndex of 0 set beforehand.
    if (const MagMode* p = phaseAt(phaseIndex))
        for (int s : p->magneticSites)
            ui->atom->addItem(s >= 0 && std::size_t(s) < p->sites.size() && p->sites[std::size_t(s)]
                                  ? QString::fromStdString(p->sites[std::size_t(s)]->label)
                                  : QString());
}

// Fills the widgets from the copy at phaseIndex and atomIndex. Unsaved contents of the boxes are
// lost, so the callers store them first where they matter.
void BV_window::loadCurrentScreen()
{
    if (copies.empty()) return;
    basisvectors::PhaseCopy& c = copies[std::size_t(phaseIndex)];
    const MagMode* p = phaseAt(phaseIndex);
    {
        // The slider's own slot stores the boxes and calls this method again, hence the block.
        const QSignalBlocker block(ui->bvSlider);
        ui->bvSlider->setValue(c.useIrreps ? 1 : 0);
    }
    const bool irreps = ui->bvSlider->value() == 1;
    ui->moreLabel->hide();
    if (!c.user.empty() && std::size_t(atomIndex) < c.user.size()) {
        const Eigen::MatrixXd& M = irreps ? c.irreps[std::size_t(atomIndex)] : c.user[std::size_t(atomIndex)];
        const int n = std::min<int>(int(M.rows()), basisvectors::shownRows);
        ui->numBV->setValue(n);
        // Called directly because the spin box signals only a changed value: going from one site
        // with 3 vectors to another with 3 would send nothing.
        on_numBV_valueChanged(n);
        for (int k = 0; k < n; ++k) {
            bvRx[k]->setValue(M(k, 0));
            bvRy[k]->setValue(M(k, 1));
            bvRz[k]->setValue(M(k, 2));
            bvIx[k]->setValue(M(k, 3));
            bvIy[k]->setValue(M(k, 4));
            bvIz[k]->setValue(M(k, 5));
            bvLabels[k]->setToolTip(irreps ? QString(QChar(0x0393)) +
                                                 QString::number(1 + c.irrepOfRow[std::size_t(atomIndex)](k))
                                           : QString());
        }
        if (M.rows() > basisvectors::shownRows) {
            ui->moreLabel->setText(tr("This site has %1 basis vectors; the first %2 are shown, the others are kept.")
                                       .arg(M.rows())
                                       .arg(basisvectors::shownRows));
            ui->moreLabel->show();
        }
    }
    ui->useBVs->setChecked(c.useBVs);
    const QString text = p ? basisvectors::irrepsText(p->irreps) : QString();
    ui->irreps_label->setText(text);
    const bool msg = p && p->useMSG, mssg = p && p->useMSSG;
    ui->userdefined_label->setText(msg ? QStringLiteral("MSG  ") : (mssg ? QStringLiteral("MSSG  ") : tr("user defined  ")));
    ui->useBVs->setEnabled(!msg && !mssg);
    // Choosing between user vectors and irreps needs at least one chosen irrep, seen as a text
    // that is not empty.
    const bool switchable = c.useBVs && !text.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->userdefined_label, ui->irreps_label, ui->bvSlider})
        w->setEnabled(switchable);
    // Irreps and magnetic-group vectors can be looked at but not typed over.
    const bool editable = c.useBVs && !c.useIrreps && !msg && !mssg;
    ui->numBV->setEnabled(editable);
    for (int r = 0; r < basisvectors::shownRows; ++r) {
        bvLabels[r]->setEnabled(c.useBVs);
        iLabels[r]->setEnabled(c.useBVs);
        for (QWidget* w : std::initializer_list<QWidget*>{bvRx[r], bvRy[r], bvRz[r], bvIx[r], bvIy[r], bvIz[r]})
            w->setEnabled(editable);
    }
}

void BV_window::storeShownValues()
{
    if (copies.empty()) return;
    basisvectors::PhaseCopy& c = copies[std::size_t(phaseIndex)];
    // With the slider at 1 the boxes show irreps vectors, which must not land in the user matrix.
    if (ui->bvSlider->value() != 0 || c.user.empty() || std::size_t(atomIndex) >= c.user.size()) return;
    const int n = ui->numBV->value();
    Eigen::MatrixXd shown(n, 6);
    for (int k = 0; k < n; ++k)
        shown.row(k) << bvRx[k]->value(), bvRy[k]->value(), bvRz[k]->value(), bvIx[k]->value(), bvIy[k]->value(),
            bvIz[k]->value();
    Eigen::MatrixXd& stored = c.user[std::size_t(atomIndex)];
    const Eigen::MatrixXd next = basisvectors::merged(stored, shown);
    // Sizes are compared first, since Eigen's == requires equal dimensions. A screen left as it
    // was is not marked edited, and writeBack then leaves that site's matrix in the phase alone.
    const bool same = next.rows() == stored.rows() && next.cols() == stored.cols() && next == stored;
    if (!same) {
        stored = next;
        c.edited[std::size_t(atomIndex)] = true;
    }
}

// Writes under the current phaseIndex and atomIndex, so it has to run before either of them
// changes.
void BV_window::saveCurrentScreen()
{
    if (copies.empty()) return;
    storeShownValues();
    copies[std::size_t(phaseIndex)].useBVs = ui->useBVs->isChecked();
    copies[std::size_t(phaseIndex)].useIrreps = ui->bvSlider->value() != 0;
}

// Boxes of hidden rows keep their numbers; storing reads just the first n rows.
void BV_window::on_numBV_valueChanged(int n)
{
    for (int r = 0; r < basisvectors::shownRows; ++r)
        for (QWidget* w : std::initializer_list<QWidget*>{bvLabels[r], bvRx[r], bvRy[r], bvRz[r], iLabels[r], bvIx[r], bvIy[r], bvIz[r]})
            w->setVisible(r < n);
    resize(433, 50);
}

// Reacts to clicked, which setChecked does not send, so the reload here cannot call the slot
// again.
void BV_window::on_useBVs_clicked(bool)
{
    saveCurrentScreen();
    loadCurrentScreen();
}

void BV_window::on_selectedPhase_currentIndexChanged(int i)
{
    if (i < 0 || std::size_t(i) >= copies.size()) return;
    saveCurrentScreen();
    phaseIndex = i;
    // The old atom index may not exist in the new phase.
    atomIndex = 0;
    fillAtoms();
    loadCurrentScreen();
}

void BV_window::on_atom_currentIndexChanged(int i)
{
    if (i < 0) return;
    saveCurrentScreen();
    atomIndex = i;
    loadCurrentScreen();
}

void BV_window::on_bvSlider_valueChanged(int value)
{
    if (copies.empty()) return;
    if (value == 1) {
        // The slider already stands at 1 when this runs, and storeShownValues would refuse. It is
        // set back to 0 for the moment of storing, with signals blocked so that the slot does not
        // re-enter.
        const QSignalBlocker block(ui->bvSlider);
        ui->bvSlider->setValue(0); // the boxes still show the user's values
        storeShownValues();
        ui->bvSlider->setValue(1);
    }
    // Set before loading, because loadCurrentScreen puts the slider where the copy says and would
    // otherwise move it back.
    copies[std::size_t(phaseIndex)].useIrreps = value != 0;
    loadCurrentScreen();
}

void BV_window::on_buttonBox_accepted()
{
    // The last screen exists only in the widgets until now.
    saveCurrentScreen();
    AppHost* m = host();
    const int shown = phaseIndex;
    // Kept for the warning at the end, when the dialog itself may no longer exist.
    QWidget* asking = parentWidget();
    close();
    if (!m) return;
    // Phases removed while the dialog was open are skipped; the others are found by identity, wherever
    // they are now (a later phase at a freed address is none of them).
    const std::vector<basisvectors::PhaseCopy> written = copies;
    // close() deletes by way of the event loop, so the members can still be read here; what the
    // steps after the edit need is held in locals.
    const std::vector<unsigned long long> ids = openedIds;
    // Stays -1 if the phase shown in the dialog has been removed, and the main window then keeps
    // its current phase.
    int shownPlace = -1;
    QStringList projected;
    {
        // Only around the edit: the closed window may be deleted by the message's event loop below.
        const SnapshotNotice::OwnEdit mine(notice);
        m->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            std::vector<basisvectors::PhaseCopy> kept;
            std::vector<MagMode*> targets;
            // Pairs copies with phases by id. Opened with ids 11, 12, 13 and 12 since deleted, the
            // copy of 13 goes to place 1. kept and targets grow together, as writeBack matches
            // them by index.
            for (std::size_t i = 0; i < ids.size() && i < written.size(); ++i)
                for (std::size_t j = 0; j < phases.size(); ++j)
                    if (phases[j]->id == ids[i]) {
                        kept.push_back(written[i]);
                        targets.push_back(phases[j]);
                        changed.push_back(int(j));
                        if (int(i) == shown) shownPlace = int(j);
                    }
            basisvectors::writeBack(kept, targets);
            // A vector (or, switched back, a moment) against its site is projected as on every other road.
            for (MagMode* p : targets)
                projected << sitesymmetry::symmetriseMoments(*p);
            return true;
        });
    }
    if (!projected.isEmpty()) messages::warn(asking, projected.join(QLatin1Char('\n')));
    // The main window follows the dialog to the phase that was selected in it.
    if (shownPlace >= 0 && shownPlace != m->currentPhase()) m->showPhase(shownPlace);
}

void BV_window::on_buttonBox_rejected()
{
    // The edits live in the copies alone, so closing discards them and the model is untouched.
    close();
}

void BV_window::closeEvent(QCloseEvent* event)
{
    // OK and Cancel both close through here, so the host drops its entry before the window is
    // deleted.
    if (AppHost* m = host()) m->forgetToolWindow(this);
    event->accept();
}

void addStructureWindows(toolwindows::Factories& table)
{
    // The dialog works on copies of the phases as they are when it opens.
    table.add({QStringLiteral("actionBasis_vectors"), toolwindows::Instances::RaiseOpen,
               [](QWidget* main, int) {
                   AppHost* host = appHostOf(main);
                   // The parent has to be the main window, as host() finds the application through
                   // it.
                   auto* w = new BV_window(main, host ? host->currentPhase() : 0);
                   // Frees the dialog on closing; on_buttonBox_accepted is written with this in
                   // mind.
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               {}});
}
