// The single-reflection calculator of the Geometry dock ("Go!"): setting angles with their reachability,
// the vertical axis, the structure-factor reports, the polarisation matrix and the arrows of the
// polarisation frame and the interaction vector in the 3-D view. The sums are the core's (model/hkl.h);
// what is computed around them lives in reflection_calc.h.
#include "mainwindow.h"

#include "widgets/theme.h"

#include "shown_values.h"

#include "ui_mainwindow.h"
#include "app/reflection_animator.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "fit/fit_run.h"
#include "model/hkl.h"
#include "model/hklobs.h"
#include "model/magmode.h"
#include "reflection_absorption.h"
#include "reflection_calc.h"
#include "view3d/glspin.h"
#include "view3d/glwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>

namespace {


void insertPlain(QTextEdit* output, const QString& text)
{
    if (!text.isEmpty()) output->textCursor().insertText(text);
}

// The edited cursor is a copy; setting it back leaves the widget's cursor behind the new text,
// where the next report goes in.
void insertHtml(QTextEdit* output, const QString& html)
{
    QTextCursor cursor = output->textCursor();
    cursor.insertHtml(html);
    output->setTextCursor(cursor);
}

// The settings' instrument with its derived limits, zeros and axis transformation in step.
Instrument instrumentOf(const App_settings& s)
{
    // The derived members are recomputed on a copy: the settings stay as they are, and callers
    // must use the returned object.
    Instrument in = s.instrument;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    return in;
}

// Packs the phase's extinction model into one vector for setdata(). Becker-Coppens takes
// precedence over shelXtype, and any type other than "anisotropic" falls back to the single
// extinctionX.
Eigen::VectorXd extinctionOf(const MagMode& p)
{
    Eigen::VectorXd e;
    if (p.useBeckerCoppens) {
        e.resize(3);
        // The third entry carries the distribution as a sign: 1 for Lorentzian, -1 for any other
        // name.
        e << p.domainRadius, p.mosaicSpread, p.distribution == QLatin1String("Lorentzian") ? 1.0 : -1.0;
    } else if (p.shelXtype == QLatin1String("anisotropic")) {
        e = p.extinctionTensor.transpose();
    } else {
        e.resize(1);
        e << p.extinctionX;
    }
    return e;
}

} // namespace

QString MainWindow::noAnglesText()
{
    return tr("no setting angles without an orientation matrix (Geometry > Orientation matrix)");
}

Eigen::Vector3i MainWindow::typedIndices() const
{
    return Eigen::Vector3i(ui->h->value(), ui->k->value(), ui->l->value());
}

// Covers the five boxes that showSettingAngles() may mark. That method only sets the bad mark and
// does not take it off, so this has to run before it.
void MainWindow::resetAngleColours()
{
    const QString plain = theme::markStyle(theme::Mark::Plain, settings.darkMode);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->theta, ui->omega, ui->cryo_chi, ui->cryo_phi, ui->psi})
            w->setStyleSheet(plain);
}

// Fills the angle boxes, marks those out of range and writes the message. Both results are zero
// without an orientation matrix; the caller then draws no animation. H is the full scattering
// vector, while the messages name the typed integer indices.
void MainWindow::showSettingAngles(const Eigen::Vector3d& H, Eigen::Vector4d* angles, Eigen::Vector3d* scattered)
{
    *scattered = Eigen::Vector3d::Zero();
    const Instrument in = instrumentOf(settings);
    const Eigen::Vector3i t = typedIndices();
    const QString unreachable = theme::markStyle(theme::Mark::Bad, settings.darkMode);
    // Without an orientation matrix the crystal's place on the instrument is unknown: the angles would be
    // numbers of no meaning (180, 180, 360 for any reflection), so the boxes stay empty and say why.
    if (reflectioncalc::isUnset(project.orientationMatrix())) {
        *angles = Eigen::Vector4d::Zero();
        // clear() removes only the text, so 0 is set first; otherwise the previous reflection's
        // angle would remain as the value behind the empty box.
        for (QDoubleSpinBox* b : {ui->theta, ui->omega, ui->cryo_chi, ui->cryo_phi}) {
            b->setValue(0);
            b->clear();
            b->setToolTip(noAnglesText());
        }
        insertPlain(ui->output, QStringLiteral("(%1 %2 %3): %4\n\n").arg(t.x()).arg(t.y()).arg(t.z()).arg(noAnglesText()));
        return;
    }
    // Takes back the explanation that an earlier call without an orientation matrix may have left.
    for (QDoubleSpinBox* b : {ui->theta, ui->omega, ui->cryo_chi, ui->cryo_phi})
        b->setToolTip(QString());
    Hklobs r(H.x(), H.y(), H.z());
    r.psi = ui->psi->value();
    r.UB = project.orientationMatrix();
    r.lambda = project.wavelength();
    r.instrument = in;
    // Fewer than four returned values count as no setting and become four zeros.
    const Eigen::VectorXd a = r.hkl0();
    *angles = a.size() >= 4 ? Eigen::Vector4d(a.head<4>()) : Eigen::Vector4d::Zero();
    // The beam is handed on only if some angle differs from exactly 0; a zero vector tells the
    // caller that there is nothing to animate.
    if (!angles->isZero(0.0)) *scattered = r.scatteredBeam;
    const double a0 = (*angles)(0), a1 = (*angles)(1), a2 = (*angles)(2), a3 = (*angles)(3);
    const QString notReachable = QStringLiteral("(%1 %2 %3) not reachable\n\n").arg(t.x()).arg(t.y()).arg(t.z());

    ui->theta->setValue(a0);
    ui->omega->setValue(a1);
    ui->cryo_chi->setValue(a2);
    // In normal beam the third angle is checked against the nu limits although it is shown in the
    // cryo_chi box. The phi and psi boxes are left alone, and none of the azimuth handling below
    // applies.
    if (in.scattGeom == QLatin1String("normal beam")) {
        const bool bt = reflectioncalc::outside(a0, in.thmin, in.thmax), bo = reflectioncalc::outside(a1, in.ommin, in.ommax),
                   bn = reflectioncalc::outside(a2, in.numin, in.numax);
        if (bt) ui->theta->setStyleSheet(unreachable);
        if (bo) ui->omega->setStyleSheet(unreachable);
        if (bn) ui->cryo_chi->setStyleSheet(unreachable);
        // A first angle of exactly 0 stands for a reflection without a setting, so it is reported
        // even where 0 lies within the theta limits.
        if (bt || bo || bn || a0 == 0.0) insertPlain(ui->output, notReachable);
        return;
    }
    ui->cryo_phi->setValue(a3);
    // The typed azimuth is kept here because the tweak branch below may overwrite the box, and the
    // later test must ask what the user entered.
    const double psi0 = ui->psi->value();
    QString m = reflectioncalc::blindMessage(r, in.blindaction, t.x(), t.y(), t.z());
    // After a tweak the box takes the azimuth held in r, and psi and omega are both marked even if
    // omega is within its limits. Without one, omega is marked by its limits alone.
    if (r.omegaTweakDone) {
        ui->psi->setStyleSheet(unreachable);
        ui->psi->setValue(r.psi);
        ui->omega->setStyleSheet(unreachable);
    } else if (reflectioncalc::outside(a1, in.ommin, in.ommax)) {
        ui->omega->setStyleSheet(unreachable);
    }
    if (reflectioncalc::outside(a2, in.chmin, in.chmax)) ui->cryo_chi->setStyleSheet(unreachable);
    if (reflectioncalc::outside(a3, in.phmin, in.phmax)) ui->cryo_phi->setStyleSheet(unreachable);
    if (psi0 != 0.0) {
        // The angles are turned back into an azimuth, the fourth component, and compared with the
        // box. With 30 in the box, 30.004 passes the 0.01 tolerance, while 30.5 replaces the value
        // and marks it. A typed 0 skips this check.
        const Eigen::Vector4d q = r.anglesToQ(a0, a1, a2, a3);
        if (std::abs(ui->psi->value() - q(3)) > 0.01) {
            m += QStringLiteral(" with specified azimuth\n\n");
            ui->psi->setStyleSheet(unreachable);
            ui->psi->setValue(q(3));
        } else {
            m += QStringLiteral("\n\n");
        }
    } else if (!m.isEmpty()) {
        m += QStringLiteral("\n\n");
    }
    // Tested last because it overrides the rest: a theta that cannot be reached replaces any
    // blind-region or azimuth message collected so far.
    if (a0 == 0.0 || reflectioncalc::outside(a0, in.thmin, in.thmax)) {
        m = notReachable;
        ui->theta->setStyleSheet(unreachable);
    }
    insertPlain(ui->output, m);
}

// Runs the input checks, then shows the setting angles, derives the vertical axis, computes and
// reports the sums, and draws last. The order matters: the vertical axis is read from boxes the
// angle step fills, and the absorption path must precede the sums.
void MainWindow::on_pushButton_clicked()
{
    const MagMode* shown = shownPhase();
    if (!shown || project.phases().empty()) return messages::warn(this, tr("No phase is shown."));
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    const double lambda = shownvalues::exact(ui->lambda);
    if (!(lambda > 0.0)) return messages::warn(this, tr("No wavelength given!"));
    // The calculation takes the boxes as the model's values.
    commitShownInstrument();
    resetAngleColours();

    const Instrument in = instrumentOf(settings);
    const bool normalBeam = in.scattGeom == QLatin1String("normal beam");
    const bool ubSet = !reflectioncalc::isUnset(project.orientationMatrix());
    // Normal beam can go on without a matrix, since the project's vertical sample axis can serve
    // instead; that axis is checked for a direction further down.
    if (!normalBeam && !ubSet) {
        QMessageBox::warning(this, tr("4C/Cryocradle"), tr("UB matrix not set!"), QMessageBox::Ok);
        return;
    }
    const Eigen::Matrix3d TUB = in.trans * project.orientationMatrix();
    // The cubed norm grows with the matrix as the determinant does, so the test does not depend on
    // scale. For 0.1 times a rotation the determinant is 0.001 and the bound about 5e-15.
    if (ubSet && std::abs(TUB.determinant()) <= 1e-12 * std::pow(TUB.norm(), 3))
        return messages::warn(this, tr("The orientation matrix cannot be inverted."));

    // The reflection: indices, +-q and the arm, all checked before anything is written.
    reflectioncalc::Selection sel;
    QString why;
    const int starSize = static_cast<int>(shown->propagationVectorStar.size());
    Eigen::Vector3d H;
    const Eigen::Vector3i t = typedIndices();
    if (!reflectioncalc::parseSelector(ui->pmk->currentText(), starSize, &sel, &why) ||
        !reflectioncalc::scatteringVector(t.cast<double>(), sel, shown->propagationVectorStar, &H, &why))
        return messages::warn(this, why);
    if (normalBeam && !ubSet && project.verticalSampleAxis().norm() < 1e-12)
        return messages::warn(this, tr("The vertical axis (0 0 0) has no direction."));
    // The domain box counts from 1 and the list from 0: domain 1 is index 0, and a box at 0 gives
    // -1, which is refused.
    const int phaseIndex = currentPhase(), domainIndex = ui->domnum->value() - 1;
    if (domainIndex < 0 || static_cast<size_t>(domainIndex) >= shown->magneticDomains.size())
        return messages::warn(this, tr("Domain %1 does not exist.").arg(domainIndex + 1));

    // Both outlive the call because the animation at the end needs them; a zero kf suppresses it.
    Eigen::Vector4d a;
    Eigen::Vector3d kf;
    showSettingAngles(H, &a, &kf);

    Eigen::Vector3d v;
    // The chi and phi boxes are read back here, so showSettingAngles() must already have filled
    // them for this reflection.
    const bool vOk = normalBeam ? reflectioncalc::verticalNormalBeam(TUB, ubSet, project.verticalSampleAxis(), &v, &why)
                                : fitrun::verticalFromSetting(TUB, in, ui->cryo_chi->value(), ui->cryo_phi->value(),
                                                              &v, &why);
    if (!vOk) {
        // The angle message may already be in the output, so the entry is closed with its
        // separator before leaving.
        insertHtml(ui->output, QStringLiteral("<p>____________________</p><br>"));
        return messages::warn(this, why);
    }
    if (!normalBeam) set_vertical(v);

    // The typed integers go in with the type and arm beside them; the absorption path below takes
    // the combined vector H instead.
    hkl R(t.x(), t.y(), t.z(), project.phases(), sel.type, v, sel.arm);
    R.radiation = settings.cstype;
    QString absorptionWhy;
    // The mean path leaves the first phase's absorption sum at this wavelength, which the sums below read.
    project.edit([&](Project::Contents& m, ModelChange&, QString*) {
        // The azimuth is read from the box again, because showSettingAngles() may have replaced
        // the typed value.
        R.Tbar = reflectioncalc::meanAbsorptionPath(*m.phases.front(), in, m.orientationMatrix, H, ui->psi->value(),
                                                    lambda, &absorptionWhy);
        return true;
    });
    const bool neutron = settings.cstype == QLatin1String("neutron");
    const MagMode* first = project.phases().front();
    // Extinction comes from the shown phase, but scale, lambda/2 share and absorption from the
    // first phase. An empty scale list counts as 1.
    R.setdata(extinctionOf(*shown), lambda, first->scale.empty() ? 1.0 : first->scale[0], settings.ignoreSCphases,
              false, true);
    if (!first->lambdaHalf.empty() && first->lambdaHalf[0] > 1e-6) R.calcL2contribution(first->lambdaHalf[0], neutron);
    R.calcFn();
    // the polarisation matrix weighs the analysed polarisation by the cell efficiency
    R.polarisation = settings.celleff;
    insertHtml(ui->output, R.makeFnOutput());
    // A crystal model that gives no path is said, not shown as a crystal without absorption.
    if (!absorptionWhy.isEmpty())
        insertHtml(ui->output, tr("<p>No absorption correction: %1</p>").arg(absorptionWhy.toHtmlEscaped()));

    // Declared outside the neutron branch because the drawing needs it; it stays zero for other
    // radiation or when the phase or domain has no row.
    Eigen::Vector3cd QM = Eigen::Vector3cd::Zero();
    if (neutron) {
        R.calcFm();
        insertHtml(ui->output, R.makeFmOutput());
        // The other domains' populations are set to zero for the active-domain sums and given back at the
        // end of the edit, which therefore reports no change.
        project.edit([&](Project::Contents& m, ModelChange&, QString*) {
            // The guard restores the populations when it goes out of scope, so whatever must see
            // the isolated domain has to stay inside this lambda.
            reflectioncalc::PopulationGuard populations(Project::writablePhases(m));
            if (ui->activeDomain->isChecked()) {
                populations.isolate(phaseIndex, domainIndex);
                // The magnetic report above used the populations of all domains; this repeats the
                // sums for the active one, and the matrix below is built on them.
                R.calcFm();
            }
            R.setCell(phaseIndex);
            const size_t row = static_cast<size_t>(domainIndex); // twin 0
            if (static_cast<size_t>(phaseIndex) < R.QMPerPhase.size() &&
                static_cast<Eigen::Index>(row) < R.QMPerPhase[static_cast<size_t>(phaseIndex)].rows())
                QM = R.QMPerPhase[static_cast<size_t>(phaseIndex)].row(static_cast<Eigen::Index>(row)).transpose();
            // The size of p0 scales only the incoming polarisation, its sign turns both. With p0 =
            // -0.9 the xy element, index 1, pairs (-0.9, 0, 0) with (0, -1, 0).
            const double p0 = settings.p0;
            QDoubleSpinBox* boxes[9] = {ui->P_xx, ui->P_xy, ui->P_xz, ui->P_yx, ui->P_yy,
                                        ui->P_yz, ui->P_zx, ui->P_zy, ui->P_zz};
            hkl::PolarElement elements[9];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    elements[3 * i + j] = {p0 * Eigen::Vector3d::Unit(i),
                                           (p0 < 0 ? -1.0 : 1.0) * Eigen::Vector3d::Unit(j), R.polarisation};
            double values[9], intensities[9];
            R.calcPolar(elements, 9, values, intensities);
            // The zz element's pair is left in R; Pout keeps it, while Pin is replaced below if a
            // direct vertical axis is found.
            R.Pin = elements[8].Pin;
            R.Pout = elements[8].Pout;
            // A reflection that scatters nothing has no polarisation (0/0): the boxes show 0 and say why.
            const reflectioncalc::PolarisationShown polar =
                reflectioncalc::polarisationShown(values, intensities, R.noScatteringBelow(),
                                                  R.hasPolarisationFrame());
            for (int e = 0; e < 9; ++e)
                boxes[e]->setValue(polar.values[e]);
            if (!polar.note.isEmpty()) insertHtml(ui->output, polar.note);
            return true;
        }); // populations written back here
        R.beamPolarisation = settings.p0;
        Eigen::Vector3d d;
        if (directVerticalAxis(project.orientationMatrix(), &d, nullptr)) R.Pin = settings.p0 * d;
        // The populations are back by now, but R still holds the sums of the isolated domain, so
        // they are made anew before calcFe() and calcFR().
        if (ui->activeDomain->isChecked()) R.calcFm(); // the interaction vectors of all domains again
        R.calcFe();
        R.calcFR();
        insertHtml(ui->output, R.makeFROutput());
    }
    insertHtml(ui->output, R.makeAbsOutput());
    insertHtml(ui->output, QStringLiteral("<p>____________________</p><br>"));
    // The cell is selected on a copy, so R keeps its state; with other radiation the neutron
    // branch has not selected it at all.
    hkl current = R;
    current.setCell(phaseIndex);
    drawReflectionFrame(R.getxyz(), current.cellAxisFrame(), QM, neutron);
    // Last: the orientation window turns the crystal to the setting, drawing as it goes.
    ReflectionAnimator* animator = reflectionAnimator();
    // Needs crystal faces on the first phase and a scattered beam; kf is zero without an
    // orientation matrix or a setting.
    if (animator && !first->absorption.planes.empty() && !kf.isZero(0.0)) animator->animateReflection(a, kf);
}

void MainWindow::drawReflectionFrame(const std::vector<Eigen::Vector3d>& frame, const Eigen::Matrix3d& unitAxes,
                                     const Eigen::Vector3cd& QM, bool neutron)
{
    if (!structureView) return;
    // The scene is rebuilt first, which removes the arrows of the previous reflection; otherwise
    // they would pile up with each click.
    redrawStructureScene();
    GLScene* scene = &structureView->scene;
    const bool dark = settings.darkMode;
    const int resolution = settings.objectResolution;
    if (neutron && ui->showaxes->isChecked()) {
        const char* names[3] = {"x", "y", "z"};
        // A scattering vector along the vertical axis leaves y and z without a direction.
        for (size_t i = 0; i < 3 && i < frame.size(); ++i)
            if (frame[i].norm() > 0)
                GLSpin(QString::fromLatin1(names[i]), scene, frame[i], 2.0 * frame[i], 0.05, 0.2, 0.45,
                       Eigen::Vector4d(0.5, 0.5, 0.5, 1), true, QString(), dark, resolution,
                       ArrowRole::CartesianAxis);
    }
    // Drawn whether or not the axes box is ticked, which governs only the frame above.
    for (const reflectioncalc::Arrow& arrow : reflectioncalc::interactionArrows(QM, unitAxes))
        GLSpin(arrow.name, scene, arrow.centre, arrow.vector, 0.0505, 0.2, 0.35, Eigen::Vector4d(0, 0, 1, 1), true,
               QString(), dark, resolution, ArrowRole::Moment);
    structureView->update();
}

// Expects structureView to be set; the caller above tests it.
void MainWindow::redrawStructureScene()
{
    // The selection lists are emptied before the actors go, so that no selection outlives what it
    // refers to.
    structureView->clearSelectionLists();
    structureView->scene.deleteAllActors();
    plot();
    magplot();
}
