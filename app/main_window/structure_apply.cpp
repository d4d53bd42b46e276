#include "mainwindow.h"

#include "tools/crystal/phasetransition_window.h"

#include "widgets/theme.h"

#include "app/document/constraint_upkeep.h"
#include "app/document/magnetic_spins_calc.h"
#include "action_hints.h"
#include "app/document/phase_edit.h"
#include "model/site_symmetrise.h"
#include "app/document/structure_calc.h"
#include "app/document/structure_sites_calc.h"
#include "phase_backup.h"
#include "shown_values.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/domain.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"
#include "tools/powder/powder_window.h"
#include "tools/spincorr/spincorr_window.h"
#include "view3d/glwidget.h"

#include <QCheckBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

// ---- accessors: the selection is read from the spin boxes each time

void MainWindow::setCurrentPhase(int i)
{
    ui->modnum->setValue(i + 1);
}

int MainWindow::getCurrentDomain() const
{
    return ui->domnum->value() - 1;
}

Eigen::Matrix<double, 6, 1> MainWindow::getcell() const
{
    Eigen::Matrix<double, 6, 1> cell;
    cell << ui->cell_a->value(), ui->cell_b->value(), ui->cell_c->value(), ui->cell_alpha->value(),
        ui->cell_beta->value(), ui->cell_gamma->value();
    return cell;
}

void MainWindow::increaseSitenum()
{
    ui->sitenum->setValue(ui->sitenum->value() + 1);
}

void MainWindow::set_dom(int i, std::vector<Domain> domains)
{
    if (i < 0 || i >= int(project.phases().size())) return;
    project.edit([&](Project::Contents& m, ModelChange& change, QString*) {
        m.phases[std::size_t(i)]->magneticDomains = std::move(domains);
        change.merge(ModelChange::ofPhases({i}));
        return true;
    });
    if (const MagMode* shown = shownPhase())
        ui->domnum->setMaximum(std::max(1, int(shown->magneticDomains.size())));
}

void MainWindow::set_twin(int i, std::vector<Domain> twins, double tolerance)
{
    if (i < 0 || i >= int(project.phases().size())) return;
    project.edit([&](Project::Contents& m, ModelChange& change, QString*) {
        m.phases[std::size_t(i)]->twins = std::move(twins);
        m.phases[std::size_t(i)]->twinTolerance = tolerance;
        change.merge(ModelChange::ofPhases({i}));
        return true;
    });
}

// ---- reading the panels into an edit record

phaseedit::PhaseEdit MainWindow::readForm()
{
    phaseedit::PhaseEdit e;
    e.wavelength = shownvalues::exact(ui->lambda);
    e.verticalAxis = Eigen::Vector3d(shownvalues::exact(ui->vert_x), shownvalues::exact(ui->vert_y),
                                     shownvalues::exact(ui->vert_z));
    e.groupSymbol = ui->space_group->text();
    e.groupKnown = groupUnderstood;
    e.firstChoice = originChoiceBox && originChoiceBox->currentIndex() == 0;
    e.cell << shownvalues::exact(ui->cell_a), shownvalues::exact(ui->cell_b), shownvalues::exact(ui->cell_c),
        shownvalues::exact(ui->cell_alpha), shownvalues::exact(ui->cell_beta), shownvalues::exact(ui->cell_gamma);
    e.k = Eigen::Vector3d(shownvalues::exact(ui->kx), shownvalues::exact(ui->ky), shownvalues::exact(ui->kz));
    e.inBrillouinZone = ui->inBZ->isChecked();

    const int rows = std::min(ui->sitenum->value(), siteRows.count());
    e.sites.reserve(std::size_t(std::max(rows, 0)));
    for (int r = 0; r < rows; ++r) {
        phaseedit::SiteRow row;
        row.label = siteRows.label(r);
        row.recognised = sitecalc::labelIsRecognised(row.label, project.userDefinedElements());
        row.siteLabel = siteRows.siteLabel(r);
        row.position = siteRows.position(r);
        row.occupancy = siteRows.value(r, sitetable::Occupancy);
        row.B = siteRows.value(r, sitetable::B);
        row.show = siteRows.plotted(r);
        const QColor colour = siteRows.colour(r);
        row.colour = RgbaColor(colour.red(), colour.green(), colour.blue(), colour.alpha());
        row.atomSize = int(siteRows.value(r, sitetable::AtomSize));
        row.spinSize = siteRows.value(r, sitetable::SpinSize);
        e.sites.push_back(std::move(row));
    }

    e.operatorCount = ui->symopnum->value();
    e.irrepCount = ui->irrepnum->value();
    if (const MagMode* phase = shownPhase()) {
        e.operators = operatorRows(*phase, currentPhase());
        // The rows the table cannot show go with the rows it shows, as long as these are as stored.
        phaseedit::keepOperatorsBeyondTable(*phase, e, ui->symopnum->maximum());
        const std::size_t spins = std::min(spinTableSites.size(), std::size_t(spinRows.count()));
        for (std::size_t j = 0; j < spins; ++j)
            e.spins.push_back(exactSpinRow(int(j)));
    }
    e.componentIrreps = componentIrreps;
    return e;
}

phaseedit::PhaseEdit MainWindow::recordOfPhase(const MagMode& phase) const
{
    return phaseedit::recordOf(phase, modelSurroundings());
}

phaseedit::Surroundings MainWindow::modelSurroundings() const
{
    phaseedit::Surroundings around;
    around.elements = &project.userDefinedElements();
    around.wavelength = project.wavelength();
    around.verticalAxis = project.verticalSampleAxis();
    around.palette.reserve(colorList.size());
    for (const QColor& c : colorList)
        around.palette.emplace_back(c.red(), c.green(), c.blue(), 255);
    return around;
}

// The magnetic-group record whose Wyckoff positions the special-position check names: the phase's
// magnetic group or superspace group, else the group of the record's space-group symbol.
MagneticSpaceGroups::MagneticSpaceGroup MainWindow::wyckoffSource(const MagMode& phase,
                                                                  const phaseedit::PhaseEdit& edit)
{
    if (phase.useMSG) return phase.magneticSpaceGroup;
    if (phase.useMSSG) return phase.magneticSuperSpaceGroup.basicGroup;
    // The symbol's group is not the phase's: none of its positions is a site's.
    if (phaseedit::holdsListedOperations(phase)) return {};
    QString symbol = edit.groupSymbol;
    if (symbol.endsWith(QLatin1Char('_'))) symbol.chop(1);
    // Through the table's own reading of a symbol, which knows the e-glide symbols (Cmce, ...).
    if (SpaceGroupSymbols::hasOriginChoice(symbol) && edit.firstChoice) symbol += QStringLiteral("_OC1");
    if (SpaceGroupSymbols::hasAxesChoice(symbol) && edit.firstChoice) symbol += QStringLiteral("_RH1");
    const Eigen::MatrixXd setting =
        makeAugmented(phase.sgTransformation.rotation, phase.sgTransformation.translation).inverse();
    return wyckoff::spaceGroupRecord(magneticSpaceGroups, symbol, setting.topLeftCorner<3, 3>(),
                                     setting.block<3, 1>(0, 3));
}

MagneticSpaceGroups::MagneticSpaceGroup MainWindow::wyckoffGroupOf(const MagMode& phase)
{
    return wyckoffSource(phase, recordOfPhase(phase));
}

// ---- the apply step

void MainWindow::on_actionTest_action_triggered()
{
    applyPanels();
}

bool MainWindow::applyPanels()
{
    if (refuseWhileModelHeld()) return false;
    const MagMode* shown = shownPhase();
    if (!shown) return false;
    phaseedit::PhaseEdit edit;
    QString why;
    try {
        // The record of a large phase's panels is an allocation of its own, before anything is written.
        edit = readForm();
        why = phaseedit::check(edit, phaseedit::holdsSites(edit, *shown));
    } catch (const std::bad_alloc&) {
        why = phaseedit::outOfMemory(std::size_t(std::max(ui->sitenum->value(), 0)));
    }
    if (!why.isEmpty()) {
        messages::warn(this, why);
        return false;
    }
    return commitForm(edit);
}

bool MainWindow::commitForm(const phaseedit::PhaseEdit& edit)
{
    // The colour marks follow what the record found.
    for (std::size_t r = 0; r < edit.sites.size() && int(r) < siteRows.count(); ++r)
        siteRows.setMark(int(r), edit.sites[r].recognised, settings.darkMode);
    return commitShown(edit);
}

bool MainWindow::commitShown(const phaseedit::PhaseEdit& edit)
{
    Eigen::Vector4i constraints = Eigen::Vector4i::Zero();
    return commitShownRecord(edit, &constraints, {}, nullptr, [&] {
        // The spin boxes follow the restrictions the special-position check gave the committed phase.
        if (settings.checkspecial) wireSpinBoxes();
        // A moment the commit projected onto its site's directions is shown as it is now held.
        if (const MagMode* p = shownPhase();
            p &&
            (sitesymmetry::momentsFollowMagneticGroup(*p) || sitesymmetry::momentsFollowOperatorTable(*p) ||
             sitesymmetry::momentsFollowSuperspaceGroup(*p)) &&
            !p->sphericalCoordinates) {
            const int rows = std::min(int(p->magneticSites.size()), spinRows.count());
            for (int j = 0; j < rows; ++j) {
                const int s = p->magneticSites[std::size_t(j)];
                if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) continue;
                for (int c = 0; c < 3; ++c) {
                    spinRows.setValue(j, c, p->sites[std::size_t(s)]->momentReal[c]);
                    spinRows.setValue(j, c + 3, p->sites[std::size_t(s)]->momentImag[c]);
                }
            }
        }
        followShownCommit(constraints);
    });
}

bool MainWindow::commitShownRecord(const phaseedit::PhaseEdit& edit, Eigen::Vector4i* constraints,
                                   const std::function<void(MagMode&)>& beforeWrite,
                                   Eigen::Vector4i* spinConstraints, const std::function<void()>& follow)
{
    const int index = currentPhase();
    const MagMode* phase = shownPhase();
    phaseedit::Hooks hooks;
    hooks.beforeWrite = beforeWrite;
    QWidget* asking = askingWindow();
    hooks.warn = [this, asking](const QString& text) { warnOrHold(asking, text); };
    hooks.basisVectorsDropped = [this] { BVswitch(false); };
    hooks.betweenCells = [this, &edit](MagMode& p) {
        if (settings.checkspecial) checkSpecialPositions(p, wyckoffSource(p, edit));
        // The codes describe the site as it now stands, the check on or off: the windows lock and tie by
        // them what Apply averages over the site's operations either way.
        const std::vector<int> codes = sitesymmetry::betaCodes(p);
        for (std::size_t s = 0; s < p.sites.size() && s < codes.size(); ++s)
            if (p.sites[s]) p.sites[s]->betaConstraint = codes[s];
    };
    constraintupkeep::Request upkeep;
    upkeep.phase = index;
    QString refused, said;
    bool undone = false;
    const Eigen::Vector4i constraintsBefore = constraints ? *constraints : Eigen::Vector4i::Zero();
    const Eigen::Vector4i spinConstraintsBefore = spinConstraints ? *spinConstraints : Eigen::Vector4i::Zero();
    const bool done = project.edit(
        [&](Project::Contents& m, ModelChange& change, QString* why) {
            // What the commit and its upkeep write, kept (without cells) for memory that runs out after
            // the write: the model is then put back, so that "nothing was changed" is true.
            std::vector<phasebackup::PhaseBackup> backups = phasebackup::backupsOf(m);
            // The phase as a record before and after: a commit of what it already held leaves nothing to
            // save.
            const phaseedit::PhaseEdit before = recordOfPhase(*phase);
            const double wavelength = m.wavelength;
            const Eigen::Vector3d verticalAxis = m.verticalSampleAxis;
            ErrorPos fitResults = m.fitResults;
            std::vector<std::vector<QStringList>> fitConstraints = m.fitConstraints;
            const phaseedit::CommitResult result = phaseedit::commit(
                *m.phases[std::size_t(index)], edit, {&m.userDefinedElements, &magneticSpaceGroups}, hooks);
            if (!result.refused.isEmpty()) {
                // Said through the hook. The record's wavelength and vertical axis stay out of the model too.
                *why = said = result.refused;
                return false;
            }
            try {
                const bool recordChanged = !phaseedit::sameRecord(before, recordOfPhase(*phase));
                // Of the model, not the phase: the record above reads them from the model on both sides.
                if (edit.wavelength != wavelength || edit.verticalAxis != verticalAxis)
                    change.merge(ModelChange::of(ModelChange::Orientation));
                m.wavelength = edit.wavelength;
                m.verticalSampleAxis = edit.verticalAxis;
                if (beforeWrite || recordChanged) change.merge(ModelChange::ofPhases({index}));
                if (result.atomCountsChanged) {
                    m.fitResults = ErrorPos();
                    change.merge(ModelChange::of(ModelChange::FitResults));
                }
                std::vector<int> constrained;
                const Eigen::Vector4i kept = keepFitConstraints(m, upkeep, &constrained);
                if (constraints) *constraints += kept;
                if (spinConstraints) {
                    constraintupkeep::Request representation = upkeep;
                    representation.edit = constraintupkeep::Edit::SpinCoordinates;
                    *spinConstraints += keepFitConstraints(m, representation, &constrained);
                }
                if (!constrained.empty()) change.merge(ModelChange::ofPhases(constrained));
                // The panels show the phase again, changed or not: the views of the shown phase hear it in
                // this signal.
                change.merge(ModelChange::of(ModelChange::ShownPhase));
                // The panels and the view follow within the edit: running short there undoes it too.
                if (follow) follow();
            } catch (const std::bad_alloc&) {
                phasebackup::restore(m, backups);
                m.wavelength = wavelength;
                m.verticalSampleAxis = verticalAxis;
                std::swap(m.fitResults, fitResults);
                std::swap(m.fitConstraints, fitConstraints);
                if (constraints) *constraints = constraintsBefore;
                if (spinConstraints) *spinConstraints = spinConstraintsBefore;
                undone = true;
                throw; // said by the edit call: nothing was changed
            }
            return true;
        },
        &refused);
    // Running out of memory once the commit was made is said here (the commit said its own refusals).
    if (!done && refused != said) warnOrHold(asking, refused);
    // Panels the follow-up began to fill show the model again.
    if (undone && follow) {
        fillForm(*shownPhase());
        wireSpinBoxes();
        refreshShownPhase();
    }
    return done;
}

void MainWindow::warnOrHold(QWidget* parent, const QString& text)
{
    if (heldWarnings)
        heldWarnings->push_back(text);
    else
        messages::warn(parent, text);
}

void MainWindow::followShownCommit(const Eigen::Vector4i& counts)
{
    QWidget* asking = askingWindow();
    // An open fit window locks again the coefficients no magnetic site of its shown phase uses.
    disableFitBVcoefficients();
    if (counts.sum() > 0) {
        if (counts[2] + counts[3] > 0)
            messages::warn(asking, QStringLiteral("Number of domains or twins changed, %1 fit constraints deleted!")
                                     .arg(counts[2] + counts[3]));
        else
            messages::warn(asking, QStringLiteral("Number of atoms changed, %1 fit constraints deleted, %2 modified!")
                                     .arg(counts[0])
                                     .arg(counts[1]));
    }
    refreshShownPhase();
}

void MainWindow::refreshShownPhase()
{
    const MagMode* phase = shownPhase();
    if (!phase) return;
    // A phase never applied (no cell yet) draws nothing and offers no model actions.
    if (phase->cellAtoms.empty()) {
        structureView->scene.deleteAllActors();
        structureView->clearSelectionLists();
        structureView->update();
        return;
    }
    rebuildStructureScene();
    refreshQSelector();
    preparePerspectiveSelector();
    keepViewAlongInStep();
    enableModelActions();
    const int spins = std::min(int(phase->magneticSites.size()), spinRows.count());
    // A susceptibility cell's tip says what ties it (lockTiedChiCells).
    for (int j = 0; j < spins && !phase->localSusceptibility; ++j) {
        const QStringList tips = phase->getMomentToolTips(j);
        for (int c = 0; c < 6; ++c)
            spinRows.setToolTip(j, c, tips.value(c));
    }
}

void MainWindow::rebuildStructureScene()
{
    structureView->scene.deleteAllActors();
    structureView->clearSelectionLists();
    structureView->reorderRequested = true;
    ui->statusBar->showMessage(QString());
    plot();
    magplot();
    structureView->update();
}

void MainWindow::refreshQSelector()
{
    if (!qSelector) {
        qSelector = ui->pmk;
        qSelector->setMinimumSize(0, 0);
        qSelector->setMaximumSize(55, QWIDGETSIZE_MAX);
        qSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        qSelector->setFrame(true);
    }
    const MagMode* phase = shownPhase();
    const int arms = std::max<int>(1, int(phase->propagationVectorStar.size()));
    qSelector->clear();
    qSelector->insertItem(0, QString());
    for (int j = 0; j < arms; ++j) {
        const QString name = arms == 1 ? QStringLiteral("q") : QStringLiteral("q%1").arg(j + 1);
        qSelector->insertItem(0, QStringLiteral("-") + name);
        qSelector->addItem(QStringLiteral("+") + name);
    }
    qSelector->setCurrentIndex(arms);
    // The 55 pixels hold "-q" at the start font only.
    customwidgets::showWholeText(qSelector);
}

void MainWindow::preparePerspectiveSelector()
{
    if (perspectiveSelector) return;
    perspectiveSelector = ui->perspective;
    const QSignalBlocker quiet(perspectiveSelector);
    perspectiveSelector->clear();
    perspectiveSelector->addItems({"a", "b", "c", "a*", "b*", "c*", "custom"});
    perspectiveSelector->setCurrentIndex(6);
    perspectiveSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    structureView->perspectiveBox = perspectiveSelector;
}

void MainWindow::enableModelActions()
{
    const MagMode* phase = shownPhase();
    ui->pushButton->setEnabled(true);
    ui->actionSave_as->setEnabled(true);
    ui->actionFit->setEnabled(true);
    for (QAction* a : {ui->actionReflection_list, ui->actionIntensity_map, ui->actionSample_info,
                       ui->actionPowder_pattern, ui->actionBonds, ui->actionMagnetic_domains, ui->actionCif,
                       ui->actionCrystal_calculator})
        a->setEnabled(true);
    const bool magnetic = !phase->magneticSites.empty();
    ui->actionMagnetization_density_map->setEnabled(magnetic);
    ui->actionIrreps->setEnabled(magnetic && !phase->useMSG && !phase->useMSSG);
    for (QAction* a : {ui->actionSpin_correlations, ui->actionMagnetic_structure_table, ui->actionBasis_vectors,
                       ui->actionMultipoles, ui->actionMcif})
        a->setEnabled(magnetic);
    ui->detach->setEnabled(true);
    ui->actionMulti_q_structure->setEnabled(isMultiqStructure());
    for (QWidget* w : std::initializer_list<QWidget*>{ui->box_amin, ui->box_amax, ui->box_bmin, ui->box_bmax,
                                                      ui->box_cmin, ui->box_cmax, perspectiveSelector})
        w->setEnabled(true);
    ui->menuLaTeX_export->setEnabled(true);
    const bool analysed = !phase->irreps.irrepMatrices.empty();
    for (QAction* a : {ui->actionMultiplication_table, ui->actionBasis_vector_table, ui->actionIrreps_table})
        a->setEnabled(analysed);
    ui->actionGuides_to_the_eye->setEnabled(true);
    followFitResults();
}

void MainWindow::followFitResults()
{
    // A fit's accept stores the pattern and the results: the batch fit waits for both, not for an apply.
    ui->actionBatch_fit->setEnabled(
        actionhints::whyOff(ui->actionBatch_fit->objectName(), modelFacts()).isEmpty());
    explainActions();
}

QAction* MainWindow::explainedAction(const QString& name) const
{
    if (auto* menu = findChild<QMenu*>(name)) return menu->menuAction();
    return findChild<QAction*>(name);
}

actionhints::ModelFacts MainWindow::modelFacts() const
{
    const MagMode* phase = shownPhase();
    actionhints::ModelFacts facts;
    facts.hasModel = phase && !phase->cellAtoms.empty();
    facts.magnetic = phase && !phase->magneticSites.empty();
    facts.magneticGroup = phase && (phase->useMSG || phase->useMSSG);
    facts.analysed = phase && !phase->irreps.irrepMatrices.empty();
    facts.fitResults = project.fitResults().values.size() > 0;
    facts.patterns = !project.powderPatterns().empty();
    facts.phases = int(project.phases().size());
    facts.multiq = isMultiqStructure();
    return facts;
}

void MainWindow::explainActions()
{
    if (explainingActions) return; // the tips' own change signals
    explainingActions = true;
    const actionhints::ModelFacts facts = modelFacts();
    for (const auto& [name, a] : explainedList) {
        const QString tip = actionhints::tip(a->text(), a->isEnabled(), actionhints::whyOff(name, facts));
        a->setToolTip(tip);
        a->setStatusTip(tip);
    }
    explainingActions = false;
}

// ---- the special-position check and the susceptibility boxes (preference refinement/checkspecial)

// One box for the whole apply: a phase of thousands of sites near symmetry elements gave a box per site.
void MainWindow::checkSpecialPositions(const MagMode& phase, const MagneticSpaceGroups::MagneticSpaceGroup& source)
{
    const QStringList lines = structurecalc::specialPositionWarnings(phase, source, settings.shortestDistance,
                                                                     &magneticSpaceGroups);
    if (lines.isEmpty()) return;
    constexpr int listed = 20;
    QString text = lines.size() == 1 ? QString()
                                     : QStringLiteral("%1 atomic positions are very close to special positions:\n\n")
                                           .arg(lines.size());
    text += QStringList(lines.mid(0, listed)).join(QLatin1Char('\n'));
    if (lines.size() > listed) text += QStringLiteral("\n... and %1 more.").arg(lines.size() - listed);
    // A tool window that changed the model is asked, not the main window under it; a file's install holds
    // the box until its model is on the panels.
    warnOrHold(askingWindow(), text);
}

void MainWindow::wireSpinBoxes()
{
    const MagMode& phase = *shownPhase();
    // The ties themselves follow a person's edit (applyLocalChiConstraints).
    const int rows = std::min(int(phase.magneticSites.size()), spinRows.count());
    for (int j = 0; j < rows; ++j) {
        for (int c = 0; c < 6; ++c) {
            spinRows.setEnabled(j, c, true);
            spinRows.setMarked(j, c, false, settings.darkMode);
        }
        const int s = phase.magneticSites[std::size_t(j)];
        if (s < 0 || std::size_t(s) >= phase.sites.size() || !phase.sites[std::size_t(s)]) continue;
        if (!phase.localSusceptibility) {
            // Components along the cell axes that the site's magnetic symmetry (a magnetic or superspace
            // group's, the operator table's) holds at zero take no edit (Apply would project them away).
            if (phase.sphericalCoordinates) continue;
            const std::array<bool, 6> free = sitesymmetry::freeMomentComponents(phase, j);
            for (int c = 0; c < 6; ++c)
                if (!free[std::size_t(c)]) spinRows.setEnabled(j, c, false);
            continue;
        }
        lockTiedChiCells(j, phase, *phase.sites[std::size_t(s)], true);
    }
}

void MainWindow::lockTiedChiCells(int row, const MagMode& table, const AtomInfo& site, bool zeroHeld)
{
    static const char* const names[6] = {"11", "22", "33", "12", "13", "23"};
    const auto name = [](int c) { return QString(QChar(0x03c7)) + QLatin1String(names[c]); };
    const spincalc::ChiLocks locks = spincalc::siteChiLocks(table, site);
    std::array<QString, 6> tips;
    for (int c = 0; c < 6; ++c) {
        if (locks.free[std::size_t(c)]) continue;
        if (locks.heldAtZero(c)) {
            tips[std::size_t(c)] = tr("%1 is held at 0 by the symmetry of the site in the operator table").arg(name(c));
            if (zeroHeld) spinRows.setValue(row, c, 0);
            continue;
        }
        // The cells a change of which moves this one.
        QStringList by;
        for (int f = 0; f < 6; ++f)
            if (locks.free[std::size_t(f)] && locks.ties(c, f) != 0) by << name(f);
        tips[std::size_t(c)] = tr("%1 follows %2 by the symmetry of the site in the operator table")
                                   .arg(name(c), by.join(QStringLiteral(", ")));
    }
    // What Apply makes of the row: the tensor averaged over the operations that keep the site. A value it
    // would change (one typed before the table took its ties) is marked until a person mends it or Apply.
    Eigen::Matrix3d chi, averaged;
    chi << spinRows.value(row, 0), spinRows.value(row, 3), spinRows.value(row, 4), spinRows.value(row, 3),
        spinRows.value(row, 1), spinRows.value(row, 5), spinRows.value(row, 4), spinRows.value(row, 5),
        spinRows.value(row, 2);
    averaged = chi;
    std::size_t keeping = 0;
    const bool breaks = sitesymmetry::averagedLocalChi(table, site.position, chi, averaged, keeping) &&
                        sitesymmetry::breaksLocalChi(chi, averaged);
    static const int at[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    for (int c = 0; c < 6; ++c) {
        const double was = chi(at[c][0], at[c][1]), gives = averaged(at[c][0], at[c][1]);
        const bool moves = breaks && std::abs(gives - was) > 1e-12 * (1 + chi.norm());
        QString tip = tips[std::size_t(c)];
        if (moves)
            tip = (tip.isEmpty() ? QString() : tip + QLatin1Char('\n')) +
                  tr("%1 = %2 breaks the symmetry of the site in the operator table (%3 operations keep it): Apply "
                     "averages the tensor over them and makes it %4")
                      .arg(name(c))
                      .arg(was, 0, 'g', 6)
                      .arg(keeping)
                      .arg(gives, 0, 'g', 6);
        spinRows.setEnabled(row, c, locks.free[std::size_t(c)]);
        spinRows.setToolTip(row, c, tip);
        spinRows.setMarked(row, c, moves, settings.darkMode);
    }
}
