#include "mainwindow.h"

#include "structure_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/domain.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "view3d/glwidget.h"

#include <QCheckBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>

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
    if (i < 0 || i >= int(phases.size())) return;
    phases[std::size_t(i)]->magneticDomains = std::move(domains);
    if (const MagMode* shown = shownPhase())
        ui->domnum->setMaximum(std::max(1, int(shown->magneticDomains.size())));
}

void MainWindow::set_twin(int i, std::vector<Domain> twins, double tolerance)
{
    if (i < 0 || i >= int(phases.size())) return;
    phases[std::size_t(i)]->twins = std::move(twins);
    phases[std::size_t(i)]->twinTolerance = tolerance;
}

// ---- reading the panels into the shown phase

void MainWindow::readModeInfo()
{
    wavelength = ui->lambda->value();
    verticalSampleAxis = Eigen::Vector3d(ui->vert_x->value(), ui->vert_y->value(), ui->vert_z->value());
    MagMode* phase = shownPhase();
    if (!phase) return;

    plotControls& plot = phase->plotControls;
    plot.show.clear();
    plot.colors.clear();
    plot.atomScale.clear();
    plot.spinScale.clear();
    const int rows = std::min(ui->sitenum->value(), int(siteLabels.size()));
    for (int i = 0; i < rows; ++i) {
        const std::size_t r = std::size_t(i);
        checkAtomLabel(siteLabels[r]->text(), i);
        plot.show.push_back(sitePlotChecks[r]->isChecked());
        const QColor colour = siteButtonColor(siteColorButtons[r]);
        plot.colors.emplace_back(colour.red(), colour.green(), colour.blue(), colour.alpha());
        plot.atomScale.push_back(siteAtomSizes[r]->value());
        plot.spinScale.push_back(siteSpinSizes[r]->value());
    }

    const Eigen::Matrix<double, 6, 1> cell = getcell();
    phase->setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);

    const Eigen::Vector3d k = structurecalc::snapPropagationVector(
        Eigen::Vector3d(ui->kx->value(), ui->ky->value(), ui->kz->value()));
    phase->propagationVector = k;
    if (phase->propagationVectorStar.empty())
        phase->propagationVectorStar.push_back(k);
    else
        phase->propagationVectorStar.front() = k;
    phase->inBrillouinZone = ui->inBZ->isChecked();

    readSymmetryOperators(currentPhase());
    phase->numberOfOperators = ui->symopnum->value();
    phase->numberOfIrreps = ui->irrepnum->value();
    phase->basisVectors.resize(phase->magneticSites.size());

    identifyWyckoffPositions(wyckoffSource(false));
    phase->irrepOfComponent = componentIrreps;
    readSpinRows();
    // An open fit window locks again the coefficients no magnetic site of its shown phase uses.
    disableFitBVcoefficients();
}

// The magnetic-group record whose Wyckoff positions name the sites: the phase's magnetic group or
// superspace group, else the group of the typed space-group symbol in the phase's setting. `forApply`
// (the special-position check) takes the superspace group as it is and looks the symbol up directly.
MagneticSpaceGroups::MagneticSpaceGroup MainWindow::wyckoffSource(bool forApply)
{
    MagMode& phase = *shownPhase();
    if (phase.useMSG) return phase.magneticSpaceGroup;
    if (phase.useMSSG) {
        if (!forApply) phase.magneticSuperSpaceGroup.createBasisVectors(phase.propagationVector);
        return phase.magneticSuperSpaceGroup.basicGroup;
    }
    QString symbol = ui->space_group->text();
    if (symbol.endsWith(QLatin1Char('_'))) symbol.chop(1);
    QString label = forApply ? magneticSpaceGroups.symbolByPlainSymbol.value(symbol)
                             : magneticSpaceGroups.getMSGfromSGlabel(symbol);
    const bool firstChoice = originChoiceBox && originChoiceBox->currentIndex() == 0;
    if (SpaceGroupSymbols::hasOriginChoice(symbol) && firstChoice) label += QStringLiteral("_OC1");
    if (SpaceGroupSymbols::hasAxesChoice(symbol) && firstChoice) label += QStringLiteral("_RH1");
    const Eigen::MatrixXd setting =
        makeAugmented(phase.sgTransformation.rotation, phase.sgTransformation.translation).inverse();
    return magneticSpaceGroups.getMSG(label, setting.topLeftCorner<3, 3>(), setting.block<3, 1>(0, 3));
}

namespace {

// One basis vector of unit Cartesian length per free moment direction of the site's orbit member (rows of
// the member's moment matrix whose first-member row is not zero).
Eigen::MatrixXd groupBasisVectors(const MagMode& phase, const MagneticSpaceGroups::WyckoffPosition& wp,
                                  int member)
{
    Eigen::MatrixXd vectors(0, 6);
    if (wp.momentMatrices.isEmpty() || member < 0 || member >= wp.momentMatrices.size()) return vectors;
    const Eigen::Matrix3d& first = wp.momentMatrices.front();
    const Eigen::Matrix3d& own = wp.momentMatrices[member];
    const auto& d = phase.realBasisVectors;
    for (int j = 0; j < 3; ++j) {
        if (!(first.row(j).norm() > 1e-6)) continue;
        const Eigen::Vector3d r = own.row(j).transpose();
        const double length =
            (r[0] * d[0].normalized() + r[1] * d[1].normalized() + r[2] * d[2].normalized()).norm();
        if (!(length > 1e-12)) continue;
        vectors.conservativeResize(vectors.rows() + 1, 6);
        vectors.row(vectors.rows() - 1) << r.transpose() / length, 0, 0, 0;
    }
    return vectors;
}

} // namespace

void MainWindow::identifyWyckoffPositions(const MagneticSpaceGroups::MagneticSpaceGroup& source)
{
    MagMode& phase = *shownPhase();
    const auto& positions = source.bnsWyckoffPositions;
    if (positions.isEmpty()) return;
    std::vector<Eigen::MatrixXd> groupVectors;
    QStringList unidentified;
    for (std::size_t i = 0; i < phase.sites.size(); ++i) {
        AtomInfo* site = phase.sites[i];
        if (!site) continue; // a row whose label was never recognised
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        phase.getSpecialPositionOperator(R, t, site->position, 1e-5);
        Eigen::Vector3i index;
        const QStringList texts = phase.getWyckoffString(R, t, positions, index);
        site->wyckoffCoordinates = texts.value(0);
        site->wyckoffSymbol = texts.value(1);
        site->wyckoffIndex = index[0];
        site->wyckoffOrbitIndex = index[1];
        site->wyckoffCentringIndex = index[2];
        const auto& magnetic = phase.magneticSites;
        if (std::find(magnetic.begin(), magnetic.end(), int(i)) == magnetic.end()) continue;
        if (index[0] < 0) {
            unidentified << QString::number(i + 1);
            groupVectors.emplace_back();
        } else if (phase.useMSG) {
            groupVectors.push_back(groupBasisVectors(phase, positions[index[0]], index[1]));
        } else if (phase.useMSSG) {
            const auto& all = phase.magneticSuperSpaceGroup.basisVectors;
            groupVectors.push_back(index[0] < all.size() ? all[index[0]] : Eigen::MatrixXd());
        }
    }
    if (!(phase.useMSG || phase.useMSSG)) return;
    phase.msgBasisVectors = std::move(groupVectors);
    if (!unidentified.isEmpty())
        messages::warn(this, QStringLiteral("Wyckoff position of site%1 %2 could not be identified!\n"
                                            "Basis vectors cannot be assigned!")
                                 .arg(unidentified.size() > 1 ? QStringLiteral("s") : QString(),
                                      unidentified.join(QStringLiteral(", "))));
}

void MainWindow::readSpinRows()
{
    MagMode& phase = *shownPhase();
    const std::size_t rows = std::min({phase.magneticSites.size(), spinRx.size(), spinRy.size(), spinRz.size(),
                                       spinIx.size(), spinIy.size(), spinIz.size(), spinPhase.size()});
    for (std::size_t j = 0; j < rows; ++j) {
        const int s = phase.magneticSites[j];
        if (s < 0 || std::size_t(s) >= phase.sites.size() || !phase.sites[std::size_t(s)]) continue;
        AtomInfo& site = *phase.sites[std::size_t(s)];
        QDoubleSpinBox* boxes[] = {spinRx[j], spinRy[j], spinRz[j], spinIx[j], spinIy[j], spinIz[j], spinPhase[j]};
        double v[7];
        const bool same = j < shownSpinRows.size() && shownSpinRows[j].phase == currentPhase() &&
                          shownSpinRows[j].site == s && shownSpinRows[j].mode == spinMode(phase);
        for (int c = 0; c < 7; ++c) {
            v[c] = boxes[c]->value();
            if (same && shownSpinRows[j].shown[c] == v[c]) v[c] = shownSpinRows[j].exact[c];
        }
        const Eigen::Vector3d re(v[0], v[1], v[2]);
        const Eigen::Vector3d im(v[3], v[4], v[5]);
        if (phase.localSusceptibility) {
            site.localChi << re[0], im[0], im[1], im[0], re[1], im[2], im[1], im[2], re[2];
            // A vertical axis without direction (or no cell) gives no field rather than a NaN.
            phase.appliedField = v[6] * structurecalc::fieldDirection(phase, verticalSampleAxis);
        } else {
            const bool spherical = !phase.useBasisVectors && phase.sphericalCoordinates;
            site.momentReal = spherical ? phase.sph2xyz(re) : re;
            site.momentImag = spherical ? phase.sph2xyz(im) : im;
            site.phase = v[6];
        }
        phase.calcMoment(int(j));
    }
}

// ---- the apply step

bool MainWindow::applyIsPossible(QString* why) const
{
    const QString red = QStringLiteral("color: red;");
    const MagMode* phase = shownPhase();
    if (ui->space_group->styleSheet() == red) {
        *why = QStringLiteral("Space group unknown!");
        return false;
    }
    if (!phase || phase->sites.empty() || (phase->sites.size() == 1 && !phase->sites.front())) {
        *why = QStringLiteral("No atoms entered!");
        return false;
    }
    const int rows = std::min(ui->sitenum->value(), int(siteLabels.size()));
    for (int i = 0; i < rows; ++i)
        if (siteLabels[std::size_t(i)]->styleSheet() == red) {
            *why = QStringLiteral("Wrong atom name!");
            return false;
        }
    return structurecalc::cellIsUsable(getcell(), why);
}

MainWindow::ModelCounts MainWindow::countModel(const MagMode& phase) const
{
    const auto magnetic = [this](const AtomInfo* a) {
        return a && structurecalc::isMagneticLabel(a->label, userDefinedElements);
    };
    ModelCounts n;
    n.sites = int(phase.sites.size());
    n.magneticSites = int(std::count_if(phase.sites.begin(), phase.sites.end(), magnetic));
    n.cellAtoms = int(phase.cellAtoms.size());
    n.magneticCellAtoms = int(std::count_if(phase.cellAtoms.begin(), phase.cellAtoms.end(), magnetic));
    return n;
}

void MainWindow::on_actionTest_action_triggered()
{
    if (refuseWhileFitting()) return;
    QString why;
    if (!applyIsPossible(&why)) {
        messages::warn(this, why);
        return;
    }
    MagMode* phase = shownPhase();
    const Eigen::Vector3d kOld = phase->propagationVector;
    const ModelCounts before = countModel(*phase);
    const int magneticSitesBefore = int(phase->magneticSites.size());

    readModeInfo();
    if ((phase->propagationVector - kOld).norm() > 1e-6 && !phase->irreps.irrepMatrices.empty()) {
        phase->irreps = Irreps();
        phase->useIrrepsBasisVectors = phase->useBasisVectors = false;
        BVswitch(false);
        messages::warn(this, QStringLiteral("Propagation vector changed, irreps reset!"));
        readModeInfo();
    }
    phase->rebuildCell = true;
    phase->gencell();
    const ModelCounts after = countModel(*phase);
    if ((magneticSitesBefore != after.magneticSites || before.magneticCellAtoms != after.magneticCellAtoms) &&
        !phase->irreps.irrepMatrices.empty()) {
        phase->irreps = Irreps();
        if (phase->useIrrepsBasisVectors) {
            phase->useIrrepsBasisVectors = phase->useBasisVectors = false;
            BVswitch(false);
        }
        messages::warn(this, QStringLiteral("Number of magnetic atoms changed, irreps cleared!"));
        readModeInfo();
        phase->gencell();
    }
    if (before.sites != after.sites || magneticSitesBefore != after.magneticSites ||
        before.cellAtoms != after.cellAtoms || before.magneticCellAtoms != after.magneticCellAtoms)
        fitResults = ErrorPos();
    if (settings.checkspecial) {
        checkSpecialPositions();
        for (AtomInfo* site : phase->sites)
            if (site) site->betaConstraint = phase->getBetaConstraint(site->position);
        wireSpinBoxes();
    }
    phase->genmagcell();
    phase->rebuildCell = false;
    const Eigen::Vector4i counts = updateFitConstraints(QStringLiteral("generateCell"), -1, -1, -1);
    if (counts.sum() > 0) {
        if (counts[2] + counts[3] > 0)
            messages::warn(this, QStringLiteral("Number of domains or twins changed, %1 fit constraints deleted!")
                                     .arg(counts[2] + counts[3]));
        else
            messages::warn(this, QStringLiteral("Number of atoms changed, %1 fit constraints deleted, %2 modified!")
                                     .arg(counts[0])
                                     .arg(counts[1]));
    }

    rebuildStructureScene();
    // Open detached views (unit cell, multi-q, spin correlations) are refreshed here once they exist.
    refreshQSelector();
    preparePerspectiveSelector();
    enableModelActions();
    const bool noMenu = phase->useBasisVectors && phase->useIrrepsBasisVectors;
    for (auto* column : {&spinRx, &spinRy, &spinRz, &spinIx, &spinIy, &spinIz})
        for (QDoubleSpinBox* box : *column) {
            box->setContextMenuPolicy(Qt::CustomContextMenu);
            if (noMenu)
                disconnect(box, &QWidget::customContextMenuRequested, this, &MainWindow::M_customContextMenuRequested);
            else
                connect(box, &QWidget::customContextMenuRequested, this, &MainWindow::M_customContextMenuRequested,
                        Qt::UniqueConnection);
        }
    for (std::size_t j = 0; j < phase->magneticSites.size(); ++j) {
        const QStringList tips = phase->getMomentToolTips(int(j));
        QDoubleSpinBox* boxes[] = {spinRx.size() > j ? spinRx[j] : nullptr, spinRy.size() > j ? spinRy[j] : nullptr,
                                   spinRz.size() > j ? spinRz[j] : nullptr, spinIx.size() > j ? spinIx[j] : nullptr,
                                   spinIy.size() > j ? spinIy[j] : nullptr, spinIz.size() > j ? spinIz[j] : nullptr};
        for (int c = 0; c < 6; ++c)
            if (boxes[c]) boxes[c]->setToolTip(tips.value(c));
    }
    // The phase-transition window and the latest powder window recalculate here once they exist.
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
    if (fitResults.values.size() > 0 && !powderPatterns.empty()) ui->actionBatch_fit->setEnabled(true);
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
}

// ---- the special-position check and the susceptibility boxes (preference refinement/checkspecial)

void MainWindow::checkSpecialPositions()
{
    MagMode& phase = *shownPhase();
    const MagneticSpaceGroups::MagneticSpaceGroup source = wyckoffSource(true);
    const double tol = settings.shortestDistance;
    const QString angstrom(QChar(0x212b));
    const auto text = [](double v) { return v < 0.001 ? QStringLiteral("< 0.001") : QString::number(v, 'g', 6); };
    Eigen::Matrix3d C;
    C << phase.realBasisVectors[0], phase.realBasisVectors[1], phase.realBasisVectors[2];
    for (std::size_t i = 0; i < phase.sites.size(); ++i) {
        const AtomInfo* site = phase.sites[i];
        if (!site) continue;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        const double shortest = phase.getSpecialPositionOperator(R, t, site->position, tol);
        Eigen::Vector3d p = site->position;
        bringToCell(p);
        const Eigen::Vector3d q = R * p + t;
        const double d = std::round((C * q - C * p).norm() * 1000.0) / 1000.0;
        const double s = std::round(shortest * 1000.0) / 1000.0;
        Eigen::Vector3i index;
        const QStringList wyckoff = phase.getWyckoffString(R, t, source.bnsWyckoffPositions, index);
        if (s < tol + 1e-6 && (q - p).norm() >= 5e-6)
            messages::warn(this, QStringLiteral("Atomic position %1 very close (%2 ").arg(i + 1).arg(text(d)) +
                                     angstrom +
                                     QStringLiteral(") to\nspecial position %1 (%2)%3!\nShortest atomic distance: %4 ")
                                         .arg(wyckoff.value(1), QString(wyckoff.value(0)).remove(QLatin1Char(',')),
                                              index[2] > 0 ? QStringLiteral("+") : QString(), text(s)) +
                                     angstrom);
    }
}

namespace {

// Local-susceptibility boxes of one site-symmetry code: set to zero, tied to others, watched for changes
// (box order Rx..Iz = chi11, chi22, chi33, chi12, chi13, chi23).
struct ChiPattern
{
    int code;
    std::vector<int> zero, tied, watched;
};
enum { X11, X22, X33, X12, X13, X23 };
const std::vector<ChiPattern> chiPatterns = {
    {1, {X12, X23}, {}, {}},
    {2, {X13, X23}, {}, {}},
    {3, {X12, X13}, {}, {}},
    {4, {X12, X13, X23}, {}, {}},
    {5, {X13, X23}, {X22}, {X11}},
    {6, {}, {X22, X13}, {X11, X23}},
    {7, {}, {X22, X13}, {X11, X23}},
    {8, {X12, X13, X23}, {X22}, {X11}},
    {9, {X12, X13}, {X33}, {X22}},
    {10, {}, {X33, X12}, {X22, X13}},
    {11, {}, {X33, X12}, {X22, X13}},
    {12, {X12, X13, X23}, {X33}, {X22}},
    {13, {}, {X12, X23}, {X11, X22, X13}},
    {14, {X13, X23}, {X12}, {X11, X22}},
    {15, {}, {X12, X13}, {X11, X22, X23}},
    {16, {X12, X13, X23}, {X22}, {X11}},
    {17, {X12, X13, X23}, {X22, X33}, {X11}},
    {18, {}, {X22, X33, X13, X23}, {X11, X12}},
};

} // namespace

void MainWindow::wireSpinBoxes()
{
    const MagMode& phase = *shownPhase();
    const std::size_t rows =
        std::min({phase.magneticSites.size(), spinRx.size(), spinRy.size(), spinRz.size(), spinIx.size(),
                  spinIy.size(), spinIz.size()});
    for (std::size_t j = 0; j < rows; ++j) {
        QDoubleSpinBox* boxes[] = {spinRx[j], spinRy[j], spinRz[j], spinIx[j], spinIy[j], spinIz[j]};
        const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
        for (QDoubleSpinBox* b : boxes) {
            b->setEnabled(true);
            disconnect(b, changed, this, &MainWindow::applyLocalChiConstraints);
        }
        if (!phase.localSusceptibility) continue;
        const int s = phase.magneticSites[j];
        if (s < 0 || std::size_t(s) >= phase.sites.size() || !phase.sites[std::size_t(s)]) continue;
        const int code = phase.sites[std::size_t(s)]->betaConstraint;
        for (const ChiPattern& p : chiPatterns) {
            if (p.code != code) continue;
            for (int z : p.zero) {
                boxes[z]->setValue(0);
                boxes[z]->setEnabled(false);
            }
            for (int t : p.tied)
                boxes[t]->setEnabled(false);
            for (int w : p.watched)
                connect(boxes[w], changed, this, &MainWindow::applyLocalChiConstraints, Qt::UniqueConnection);
        }
    }
}
