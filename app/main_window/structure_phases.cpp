#include "mainwindow.h"

#include "action_hints.h"

#include "shown_values.h"
#include "app/document/structure_calc.h"
#include "tools/crystal/phasetransition_window.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "fit/datasets/rawdata.h"
#include "model/powderpattern.h"
#include "view3d/glwidget.h"

#include <QCheckBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {
// The vertical axis as its three boxes show it.
Eigen::Vector3d shownAxis(const QDoubleSpinBox* x, const QDoubleSpinBox* y, const QDoubleSpinBox* z)
{
    return Eigen::Vector3d(shownvalues::exact(x), shownvalues::exact(y), shownvalues::exact(z));
}
} // namespace

// Phases: the "Phase:" label's menu, adding an empty or a copied phase, deleting one, the reset.

void MainWindow::initStructureEditor()
{
    ui->mode_label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->mode_label, &QWidget::customContextMenuRequested, this,
            &MainWindow::mode_label_customContextMenuRequested);
    for (QDoubleSpinBox* k : {ui->kx, ui->ky, ui->kz})
        connect(k, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &MainWindow::checkKequivalent);
    // The boxes hold every value the sample-file reader takes: it refuses what lies beyond them.
    const std::pair<QDoubleSpinBox*, settingranges::Range> ranges[] = {
        {ui->lambda, settingranges::wavelength},     {ui->vert_x, settingranges::verticalAxis},
        {ui->vert_y, settingranges::verticalAxis},   {ui->vert_z, settingranges::verticalAxis},
        {ui->cell_a, settingranges::cellLength},     {ui->cell_b, settingranges::cellLength},
        {ui->cell_c, settingranges::cellLength},     {ui->cell_alpha, settingranges::cellAngle},
        {ui->cell_beta, settingranges::cellAngle},   {ui->cell_gamma, settingranges::cellAngle},
        {ui->kx, settingranges::propagation},        {ui->ky, settingranges::propagation},
        {ui->kz, settingranges::propagation}};
    for (const auto& [box, range] : ranges)
        box->setRange(range.lo, range.hi);
    // The wavelength and the vertical axis belong to the model, not to a phase. What is typed into their
    // boxes reaches it with the apply step, as the rest of the panels does; the form opens showing a
    // wavelength and an axis, which the model holds from the start.
    keepShownWavelength();
    keepShownVerticalAxis();
    if (siteRowCount == 0) on_sitenum_valueChanged(1); // the first site row
    if (symopRowCount == 0) on_symopnum_valueChanged(1);
}

void MainWindow::keepShownWavelength()
{
    const double lambda = shownvalues::exact(ui->lambda);
    project.edit([lambda](Project::Contents& m, ModelChange&, QString*) {
        m.wavelength = lambda;
        return true;
    }, nullptr, Project::Mark::Keep);
}

void MainWindow::keepShownVerticalAxis()
{
    const Eigen::Vector3d v = shownAxis(ui->vert_x, ui->vert_y, ui->vert_z);
    project.edit([&v](Project::Contents& m, ModelChange&, QString*) {
        m.verticalSampleAxis = v;
        return true;
    }, nullptr, Project::Mark::Keep);
}

void MainWindow::commitShownInstrument()
{
    const double lambda = shownvalues::exact(ui->lambda);
    const Eigen::Vector3d v = shownAxis(ui->vert_x, ui->vert_y, ui->vert_z);
    project.edit([lambda, &v](Project::Contents& m, ModelChange& change, QString*) {
        if (m.wavelength == lambda && m.verticalSampleAxis == v) return true;
        m.wavelength = lambda;
        m.verticalSampleAxis = v;
        change.merge(ModelChange::of(ModelChange::Orientation));
        return true;
    });
}

void MainWindow::mode_label_customContextMenuRequested(const QPoint& position)
{
    auto* menu = new QMenu(ui->mode_label);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QMenu* add = menu->addMenu(tr("Add phase"));
    connect(add->addAction(tr("New phase")), &QAction::triggered, this, &MainWindow::addMode);
    connect(add->addAction(tr("Duplicate current phase")), &QAction::triggered, this, &MainWindow::addMode);
    connect(add->addAction(tr("Load from file")), &QAction::triggered, this, &MainWindow::addModeFromFile);
    QAction* remove = menu->addAction(tr("Delete phase"));
    actionhints::offer(remove, project.phases().size() > 1
                                   ? QString()
                                   : tr("a model keeps one phase at least: add another first"));
    menu->setToolTipsVisible(true);
    connect(remove, &QAction::triggered, this, &MainWindow::deleteMode);
    menu->popup(ui->mode_label->mapToGlobal(position));
}

bool MainWindow::isMultiqStructure() const
{
    return ui->modnum->maximum() >= 2 && structurecalc::isMultiqStructure(project.phases());
}

void MainWindow::setDomainsActionText(bool severalPhases)
{
    const QString text = severalPhases ? tr("Phases, domains and twins") : tr("Domains and twins");
    if (QAction* entry = toolbarEntryFor(ui->actionMagnetic_domains)) entry->setText(text);
    ui->actionMagnetic_domains->setText(text);
}

void MainWindow::addMode()
{
    if (refuseWhileModelHeld()) return;
    ModelNotifier::Batch oneSignal(project.notifier());
    const auto* action = qobject_cast<const QAction*>(sender());
    const int source = currentPhase();
    const bool empty = action && action->text() == tr("New phase");
    if (empty ? addEmptyPhase(source) : duplicatePhase(source)) finishAddingPhase(source, empty);
}

namespace {

// Adds `phase` with `constraints` to the model, the source's own constraints replaced by `sourceOwn`. Room
// is made first: nothing here can fail half-way.
void appendPhase(Project::Contents& m, std::size_t source, std::unique_ptr<MagMode> phase,
                 std::vector<QStringList> sourceOwn, std::vector<QStringList> constraints)
{
    m.phases.reserve(m.phases.size() + 1);
    m.fitConstraints.reserve(m.fitConstraints.size() + 1);
    m.phases.push_back(std::move(phase));
    m.fitConstraints[source].swap(sourceOwn);
    m.fitConstraints.push_back(std::move(constraints));
}

} // namespace

bool MainWindow::addEmptyPhase(int source)
{
    QString why;
    // Everything the new phase needs is made before the list grows: running out of memory leaves the
    // phases as they were.
    const bool added = project.edit(
        [this, source](Project::Contents& m, ModelChange& change, QString*) {
            const std::size_t c = std::size_t(source);
            // Right angles, as the panels show a new phase.
            std::unique_ptr<MagMode> phase = Project::blankPhase();
            phase->propagationVector.setZero();
            phase->absorption.instrument = &settings.instrument;
            phase->absorption.orientationMatrix = &m.orientationMatrix;
            phase->sites.push_back(nullptr);
            std::vector<QStringList> own = m.fitConstraints[c];
            if (m.phases.size() == 1) structurecalc::appendPhaseSuffix(own, 1);
            appendPhase(m, c, std::move(phase), std::move(own), {});
            change.merge(ModelChange::of(ModelChange::PhaseList));
            return true;
        },
        &why);
    if (!added) {
        messages::warn(this, why);
        return false;
    }
    ui->modnum->setMaximum(ui->modnum->maximum() + 1);
    {
        const QSignalBlocker quiet(ui->sitenum);
        ui->sitenum->setMaximum(sitetable::kTypedSites);
        ui->sitenum->setValue(1);
        buildSiteTable(1);
    }
    buildSpinTable();
    ui->irrepnum->setValue(1);
    ui->symopnum->setValue(1);
    {
        const QSignalBlocker quiet(ui->modnum);
        ui->modnum->setValue(ui->modnum->maximum());
    }
    ui->space_group->setText(QStringLiteral("P1"));
    ui->space_group->setText(QString());
    for (QDoubleSpinBox* b : {ui->cell_a, ui->cell_b, ui->cell_c, ui->kx, ui->ky, ui->kz})
        b->setValue(0);
    for (QDoubleSpinBox* b : {ui->cell_alpha, ui->cell_beta, ui->cell_gamma})
        b->setValue(90);
    if (siteRows.count() > 0) {
        siteRows.setLabel(0, QString());
        siteLabelTyped(0, QString());
        siteRows.setPosition(0, Eigen::Vector3d::Zero());
        siteRows.setValue(0, sitetable::B, 0);
        siteRows.setValue(0, sitetable::Occupancy, 1);
    }
    structureView->scene.deleteAllActors();
    structureView->clearSelectionLists();
    structureView->reorderRequested = true;
    ui->statusBar->showMessage(QString());
    structureView->update();
    return true;
}

bool MainWindow::duplicatePhase(int source)
{
    QString why;
    // The copy (a large phase's cells with it) and its constraints are made before the list grows.
    const bool added = project.edit(
        [source](Project::Contents& m, ModelChange& change, QString*) {
            const std::size_t c = std::size_t(source);
            auto phase = std::make_unique<MagMode>(*m.phases[c]);
            std::vector<QStringList> own = m.fitConstraints[c], copy = m.fitConstraints[c];
            const int number = int(m.phases.size()) + 1;
            if (number == 2) {
                structurecalc::appendPhaseSuffix(own, 1);
                structurecalc::appendPhaseSuffix(copy, 2);
            } else {
                structurecalc::repointPhase(copy, source + 1, number);
            }
            for (auto& link : phase->constraintLinks)
                if (link.first == source) link.first = number - 1;
            appendPhase(m, c, std::move(phase), std::move(own), std::move(copy));
            change.merge(ModelChange::of(ModelChange::PhaseList));
            return true;
        },
        &why);
    if (!added) {
        messages::warn(this, why);
        return false;
    }
    // No event pass between the edit and showing the phase: a File > Open or Reset delivered there would
    // have the rest of the add (finishAddingPhase) write into the model that replaced this one.
    ui->modnum->setMaximum(ui->modnum->maximum() + 1);
    ui->modnum->setValue(ui->modnum->maximum());
    return true;
}

void MainWindow::finishAddingPhase(int source, bool empty)
{
    project.edit([source, empty](Project::Contents& m, ModelChange& change, QString*) {
        m.phases.back()->volumeFraction = 0;
        m.fitResults = ErrorPos();
        for (PowderPattern* pattern : m.powderPatterns) {
            pattern->addMode(source);
            if (!empty) continue;
            if (!pattern->phaseConstraints.empty()) pattern->phaseConstraints.back().clear();
            if (!pattern->phaseFlags.empty()) std::fill(pattern->phaseFlags.back().begin(), pattern->phaseFlags.back().end(), 0);
        }
        change.merge(ModelChange::of(ModelChange::PhaseList | ModelChange::FitResults));
        return true;
    });
    setDomainsActionText(true);
    ui->actionMulti_q_structure->setEnabled(isMultiqStructure());
    ui->actionPhase_transitions->setEnabled(true);
}

void MainWindow::deleteMode()
{
    if (refuseWhileModelHeld()) return;
    if (project.phases().size() < 2) return;
    ModelNotifier::Batch oneSignal(project.notifier());
    const int c = currentPhase();
    const Eigen::Vector4i counts = updateFitConstraints(QStringLiteral("generateCell"), -1, -1, c);
    if (counts.sum() > 0)
        messages::warn(this, QStringLiteral("Number of phases changed, %1 fit constraints deleted, %2 modified!")
                                 .arg(counts[0])
                                 .arg(counts[1]));
    // The phase goes first and its neighbour is shown once, from the list without it: the following one,
    // or the previous one for the last.
    const bool wasLast = c == int(project.phases().size()) - 1;
    project.edit([c](Project::Contents& m, ModelChange& change, QString*) {
        m.phases.erase(m.phases.begin() + c);
        m.fitConstraints.erase(m.fitConstraints.begin() + c);
        for (const std::unique_ptr<MagMode>& p : m.phases)
            p->volumeFraction = 1.0 / double(m.phases.size());
        m.fitResults = ErrorPos();
        for (PowderPattern* pattern : m.powderPatterns)
            pattern->deleteMode(c);
        change.merge(ModelChange::of(ModelChange::PhaseList | ModelChange::FitResults));
        return true;
    });
    const int neighbour = wasLast ? c - 1 : c;
    {
        const QSignalBlocker quiet(ui->modnum);
        ui->modnum->setMaximum(int(project.phases().size()));
        ui->modnum->setValue(neighbour + 1);
    }
    on_modnum_valueChanged(neighbour + 1);
    if (project.phases().size() == 1) {
        setDomainsActionText(false);
        ui->actionPhase_transitions->setEnabled(false);
    }
    ui->actionMulti_q_structure->setEnabled(isMultiqStructure());
    const MagMode& shown = *shownPhase();
    const bool analysed = !shown.irreps.irrepMatrices.empty();
    for (QAction* a : {ui->actionMultiplication_table, ui->actionBasis_vector_table, ui->actionIrreps_table})
        a->setEnabled(analysed);
    for (QAction* a : {ui->actionMagnetic_structure_table, ui->actionBasis_vectors, ui->actionMultipoles})
        a->setEnabled(!shown.magneticSites.empty());
    explainActions();
    // The detached views follow their phases (one whose phase went says so), the plotter its phase list:
    // the edit above told them, once this command ends.
}

void MainWindow::on_actionReset_triggered()
{
    if (refuseWhileModelHeld()) return;
    if (!settleUnsavedChanges()) return;
    QString why;
    if (!resetModel(nullptr, &why) && !why.isEmpty()) messages::warn(this, why);
}

bool MainWindow::resetModel(Project::Contents* aside, QString* why)
{
    if (refuseWhileModelHeld()) return false;
    // A file read into the model closes them once it is in (installFromFile): a refused one leaves them open.
    // File > Reset asked each about its own work first (settleUnsavedChanges): none asks again of a model
    // that goes.
    if (!aside) closeToolWindowsForReset(true);
    const auto freshPhases = [] {
        std::vector<std::unique_ptr<MagMode>> fresh;
        fresh.push_back(Project::blankPhase());
        fresh.back()->sites.push_back(nullptr);
        return fresh;
    };
    // The model kept whole for a file that may yet not go in: set aside before the panels are cleared,
    // which writes the shown phase.
    if (aside && !project.edit(
                     [aside, &freshPhases](Project::Contents& m, ModelChange& change, QString*) {
                         std::vector<std::unique_ptr<MagMode>> fresh = freshPhases();
                         *aside = std::move(m);
                         m = Project::Contents();
                         m.phases = std::move(fresh);
                         m.fitConstraints.emplace_back();
                         change.merge(ModelChange::of(ModelChange::PhaseList));
                         return true;
                     },
                     why, Project::Mark::Keep))
        return false;
    resetPanels();

    // A fresh model: one empty phase, no fit setup, no orientation, no user elements; nothing to save.
    const bool reset = project.edit(
        [this, &freshPhases](Project::Contents& m, ModelChange& change, QString*) {
            // The new phase first: running short of memory for it leaves the model as it was.
            m.phases = freshPhases();
            MagMode* phase = m.phases.back().get();
            phase->propagationVector = Eigen::Vector3d(ui->kx->value(), ui->ky->value(), ui->kz->value());
            phase->absorption.instrument = &settings.instrument;
            phase->absorption.orientationMatrix = &m.orientationMatrix;
            m.orientationMatrix.setZero();
            m.fitConstraints.assign(1, {});
            m.fitResults = ErrorPos();
            m.fliFile.clear();
            m.intFile.clear();
            m.userDefinedElements.clear();
            Project::clearOwned(m.fliFiles);
            Project::clearOwned(m.intFiles);
            m.refineFlippingRatios = m.useMultipoles = m.refineNuclear = m.purelyMagnetic = false;
            std::fill(std::begin(m.fitWeights), std::end(m.fitWeights), -1.0); // the data sets they weighed are gone
            Project::clearOwned(m.powderPatterns);
            m.batchFitResults.clear();
            change.merge(ModelChange::of(ModelChange::PhaseList | ModelChange::FitResults | ModelChange::Orientation |
                                         ModelChange::UserElements));
            return true;
        },
        why, Project::Mark::Keep);
    if (!reset) return false;
    project.setFileName(opendir);
    project.markSaved();
    setDomainsActionText(false);
    readSymmetryOperators(0);

    for (QAction* a : {ui->actionSave, ui->actionSave_as, ui->actionFit, ui->actionBatch_fit,
                       ui->actionReflection_list, ui->actionIntensity_map, ui->actionSample_info,
                       ui->actionPowder_pattern, ui->actionMagnetization_density_map, ui->actionIrreps,
                       ui->actionBonds, ui->actionMulti_q_structure, ui->actionSpin_correlations,
                       ui->actionGuides_to_the_eye, ui->actionPhase_transitions, ui->actionBasis_vectors,
                       ui->actionMultipoles, ui->actionMagnetic_domains, ui->actionCif, ui->actionMcif,
                       ui->actionCrystal_calculator})
        a->setEnabled(false);
    ui->pushButton->setEnabled(false);
    ui->detach->setEnabled(false);
    ui->menuLaTeX_export->setEnabled(false);
    explainActions();
    ui->statusBar->showMessage(QString());
    ui->domnum->setMaximum(1);
    ui->modnum->setMaximum(1);
    resetViewAndGeometry();

    BVswitch(false);
    // No repaint here: a load that follows would draw the whole window through GL mid-way; the view draws
    // once the new model is in and the event loop runs.
    return true;
}

void MainWindow::resetPanels()
{
    ui->domnum->setValue(1);
    ui->space_group->clear();
    for (QDoubleSpinBox* b : {ui->cell_a, ui->cell_b, ui->cell_c})
        b->setValue(0);
    for (QDoubleSpinBox* b : {ui->cell_alpha, ui->cell_beta, ui->cell_gamma})
        b->setValue(90);
    // One row first, then that row cleared: clearing the first of many rows would rebuild the spin table
    // from every other row, which goes the moment after.
    ui->sitenum->setValue(1);
    if (siteRows.count() > 0) {
        siteRows.clear(0, colorList.front());
        siteLabelTyped(0, QString());
    }
    ui->symopnum->setValue(1);
    for (QDoubleSpinBox* k : {ui->kx, ui->ky, ui->kz})
        k->setValue(0);
    ui->irrepnum->setValue(1);
    const QSignalBlocker quiet(ui->modnum);
    ui->modnum->setValue(1);
    ui->modnum->setMaximum(1);
}

void MainWindow::resetViewAndGeometry()
{
    structureView->clearSelectionLists();
    structureView->scene.deleteAllActors();
    structureView->update();
    for (QDoubleSpinBox* b : {ui->box_amin, ui->box_bmin, ui->box_cmin}) {
        const QSignalBlocker quiet(b);
        b->setMaximum(0.99);
        b->setValue(0);
        b->setEnabled(false);
    }
    for (QDoubleSpinBox* b : {ui->box_amax, ui->box_bmax, ui->box_cmax}) {
        const QSignalBlocker quiet(b);
        b->setMinimum(0.01);
        b->setValue(1);
        b->setEnabled(false);
    }
    (perspectiveSelector ? perspectiveSelector : ui->perspective)->setEnabled(false);
    structureView->cellBoundaryA = structureView->cellBoundaryB = structureView->cellBoundaryC = {0, 1};
    structureView->setbox(0, 0, 0, 0, 0, 0);
    structureView->trackball.setRotationMatrix(Eigen::Affine3d::Identity());
    structureView->trackball.setLightRotationMatrix(Eigen::Affine3d::Identity());
    structureView->setViewRotation(Eigen::Matrix3d::Identity());
    customRotation.setIdentity();
    showFreeViewInBox();

    ui->lambda->setValue(1);
    keepShownWavelength(); // also when the box showed 1 already
    ui->vert_x->setValue(0);
    ui->vert_y->setValue(0);
    ui->vert_z->setValue(1);
    keepShownVerticalAxis(); // also when they showed it already
    ui->showaxes->setChecked(false);
    for (QSpinBox* b : {static_cast<QSpinBox*>(ui->h), static_cast<QSpinBox*>(ui->k), static_cast<QSpinBox*>(ui->l)})
        b->setValue(0);
    for (QDoubleSpinBox* b : {ui->theta, ui->omega, ui->cryo_chi, ui->cryo_phi})
        b->setValue(0);
    for (QDoubleSpinBox* b : {ui->P_xx, ui->P_xy, ui->P_xz, ui->P_yx, ui->P_yy, ui->P_yz, ui->P_zx, ui->P_zy, ui->P_zz})
        b->setValue(0);
    ui->activeDomain->setChecked(false);
    ui->output->clear();
}
