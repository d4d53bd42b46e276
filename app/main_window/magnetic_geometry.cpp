// Around the reflection calculator: "calculate hkl" from the angle boxes, the vertical sample axis as a
// direct-lattice direction, moments turned along it, and the angle boxes relabelled per geometry. The
// arithmetic is in reflection_calc.h.
#include "mainwindow.h"

#include "action_hints.h"

#include "shown_values.h"

#include "magnetic_operator_texts.h"
#include "ui_mainwindow.h"

#include "app/document/phase_edit.h"
#include "fit/fit_run.h"
#include "model/magmode.h"
#include "reflection_calc.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>

// The four angle boxes share one slot. popUpOneEntry finds the clicked box through sender(), so
// the menu slots have to be reached by these signals and not by a plain call.
void MainWindow::setUpGeometryMenus()
{
    for (QWidget* box : std::initializer_list<QWidget*>{ui->theta, ui->omega, ui->cryo_chi, ui->cryo_phi}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, &MainWindow::inv_customContextMenuRequested);
    }
    ui->label_14->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->label_14, &QWidget::customContextMenuRequested, this, &MainWindow::vertical_customContextMenuRequested);
    // The labels and hidden boxes depend on the geometry, so they are brought in line with the
    // stored setting here, before the first switch.
    instrumentSwitch(settings.instrument.scattGeom == QLatin1String("normal beam"));
}

// Pops up a menu with a single entry at pos, given in the coordinates of the widget that sent the
// signal. Called outside a slot there is no sender: nothing is shown and the result is null. An
// empty whyOff means there is no reason against the entry.
QMenu* MainWindow::popUpOneEntry(const QString& text, const QString& whyOff, const QPoint& pos,
                                 void (MainWindow::*slot)())
{
    auto* widget = qobject_cast<QWidget*>(sender());
    if (!widget) return nullptr;
    auto* menu = new QMenu(widget);
    // popup() returns at once, so the menu cannot be a local object. It deletes itself when
    // closed, and the returned pointer must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A QMenu does not show the tooltips of its actions unless this is set.
    menu->setToolTipsVisible(true);
    QAction* entry = menu->addAction(text);
    actionhints::offer(entry, whyOff);
    connect(entry, &QAction::triggered, this, slot);
    menu->popup(widget->mapToGlobal(pos));
    return menu;
}

void MainWindow::inv_customContextMenuRequested(const QPoint& pos)
{
    popUpOneEntry(tr("calculate hkl"), QString(), pos, &MainWindow::calcInv);
}

void MainWindow::vertical_customContextMenuRequested(const QPoint& pos)
{
    const MagMode* p = shownPhase();
    // The null test comes first because the later conditions read the phase. A phase without
    // magnetic sites gets the first reason, even if a magnetic space group describes it too.
    const QString whyOff = !p || p->magneticSites.empty() ? tr("needs magnetic sites in the shown phase")
                           : p->useMSG || p->useMSSG
                               ? tr("the shown phase is described by a magnetic space group: its "
                                    "operations fix the moments' directions")
                               : QString();
    popUpOneEntry(tr("set moments parallel"), whyOff, pos, &MainWindow::setMomentsVertical);
}

// Turns the typed angles into indices and writes them into the output text at its cursor. A failed
// conversion shows its reason and leaves the output alone.
void MainWindow::calcInv()
{
    // A copy: the three set calls work on it, and the instrument in the settings stays as it is.
    Instrument in = settings.instrument;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    // the Cryocradle has no inverse here: nothing is written
    if (in.scattGeom == QLatin1String("Cryocradle")) return;
    reflectioncalc::Indices r;
    QString why;
    // The order theta, omega, chi, phi is fixed by position, and psi goes separately. The boxes
    // are read whatever their current labels say, so in normal beam the first and third hold the
    // values shown as γ and ν.
    const Eigen::Vector4d angles(ui->theta->value(), ui->omega->value(), ui->cryo_chi->value(), ui->cryo_phi->value());
    if (!reflectioncalc::anglesToIndices(in, project.orientationMatrix(), project.wavelength(), ui->psi->value(), angles, &r, &why))
        return messages::warn(this, why);
    // textCursor() returns a copy, but inserting through it edits the document itself. Selected
    // text is replaced.
    ui->output->textCursor().insertText(reflectioncalc::indicesText(r));
}

// Gathers the two bases of the shown phase, the instrument's trans and the three axis boxes for
// the calculation in fitrun. The axis is taken as typed in the boxes, not from the project.
// Without a phase the result is false and d is not touched; why may be null.
bool MainWindow::directVerticalAxis(const Eigen::Matrix3d& UB, Eigen::Vector3d* d, QString* why) const
{
    const MagMode* p = shownPhase();
    if (!p) {
        if (why) *why = tr("No phase is shown.");
        return false;
    }
    Eigen::Matrix3d A, B;
    for (int i = 0; i < 3; ++i) {
        // Basis vector i becomes column i, so a matrix times a coordinate triple gives the sum of
        // the basis vectors weighted by it.
        A.col(i) = p->realBasisVectors[static_cast<size_t>(i)];
        B.col(i) = p->reciprocalBasisVectors[static_cast<size_t>(i)];
    }
    Instrument in = settings.instrument;
    // trans is read from this copy just below, so it has to be set first.
    in.setTrans();
    const Eigen::Vector3d boxes(ui->vert_x->value(), ui->vert_y->value(), ui->vert_z->value());
    return fitrun::directVerticalAxis(UB, in.trans, boxes, A, B, d, why);
}

// For callers that need no reason: it is dropped, and without a shown phase the result is the zero
// vector. A caller that normalises the result has to test for that.
Eigen::Vector3d MainWindow::getDirectVerticalAxis(const Eigen::Matrix3d& UB) const
{
    Eigen::Vector3d d = Eigen::Vector3d::Zero();
    directVerticalAxis(UB, &d, nullptr);
    return d;
}

// The panels' record with the moments along the vertical axis and the operator rows the group's
// generators, committed as one edit; the spin rows and the operator table then show the model. Refused
// (held model, a record the apply step cannot take, no axis, cells past the budget): said once, model and
// panels as they were.
void MainWindow::setMomentsVertical()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    ModelNotifier::Batch oneSignal(project.notifier()); // the commit and what follows it: one change
    const MagMode* p = shownPhase();
    if (!p) return messages::warn(this, tr("No phase is shown."));
    // The record starts from the panels as typed, so values not yet applied are checked here and
    // go into the same commit.
    const phaseedit::PhaseEdit typed = readForm();
    if (const QString why = phaseedit::check(typed, phaseedit::holdsSites(typed, *p)); !why.isEmpty())
        return messages::warn(this, why);
    // With a local susceptibility no axis is looked up: d stays zero, and a missing axis is no
    // ground for refusal.
    Eigen::Vector3d d = Eigen::Vector3d::Zero();
    if (QString why; !p->localSusceptibility && !directVerticalAxis(project.orientationMatrix(), &d, &why))
        return messages::warn(this, why);
    QStringList unreadable;
    const std::vector<phaseedit::OperatorRow> generators = generatorRows(*p, &unreadable);
    // Generators the table would read back as other operations leave the operator rows as they are.
    const phaseedit::ParallelMoments parallel =
        phaseedit::momentsAlong(*p, typed, d, unreadable.isEmpty() ? &generators : nullptr);
    // Stays empty unless the moments come from basis vectors. It refers to parallel, which
    // therefore has to live until the commit has returned.
    std::function<void(MagMode&)> basisVectors;
    if (p->useBasisVectors && !p->localSusceptibility)
        basisVectors = [&parallel](MagMode& q) { q.basisVectors = parallel.basisVectors; };
    // Shared by two steps: the commit gets its address, and showPanels, also handed to the commit,
    // passes it on to followShownCommit. Hence the capture by reference.
    Eigen::Vector4i generated = Eigen::Vector4i::Zero();
    const auto showPanels = [&] {
        // The phase is asked for again because p was taken before the commit.
        const MagMode& held = *shownPhase();
        const phaseedit::PhaseEdit shown = recordOfPhase(held);
        for (std::size_t r = 0; r < shown.spins.size() && int(r) < spinRows.count(); ++r)
            spinRows.showValues(int(r), std::vector<double>(shown.spins[r].begin(), shown.spins[r].end()));
        // The counts go first: their change slots build the table rows that fillOperatorRows then
        // fills.
        ui->symopnum->setValue(shown.operatorCount);
        ui->irrepnum->setValue(shown.irrepCount);
        fillOperatorRows(held);
        if (settings.checkspecial) wireSpinBoxes();
        followShownCommit(generated);
    };
    if (!commitShownRecord(parallel.record, &generated, basisVectors, nullptr, showPanels))
        return; // refused and said: the model as it was, the panels as they were or refilled from it
    if (!unreadable.isEmpty())
        messages::warn(this, tr("The operator table cannot show the generators %1 of the space group; it "
                                "keeps its operators.")
                                 .arg(unreadable.join(QStringLiteral(", "))));
}

// Parses the generators of the phase's space group, applies the phase's own transformation if it
// has one, and returns one row per generator. Generators whose texts do not read back are also
// listed in unreadable, but their rows are returned all the same: the caller decides whether to
// use them.
std::vector<phaseedit::OperatorRow> MainWindow::generatorRows(const MagMode& p, QStringList* unreadable)
{
    const QStringList generators =
        QString::fromLatin1(spaceGroupSymbols.getGenerators(p.spaceGroup)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const Symmetry_operator& T = p.sgTransformation;
    const Eigen::Matrix3d& Rt = T.rotation;
    // The rotation is compared with a tolerance, the translation exactly. One entry off by 1e-7
    // gives 1e-14, below the limit of about 3e-12, and counts as the identity; one off by 1e-5
    // gives 1e-10 and does not.
    const bool transformed = (Rt - Eigen::Matrix3d::Identity()).squaredNorm() > 1e-12 * std::min(Rt.squaredNorm(), 3.0) ||
                             !T.translation.isZero(0.0);
    const QString xyz = QStringLiteral("xyz");
    std::vector<phaseedit::OperatorRow> rows;
    for (QString g : generators) {
        g.remove(QLatin1Char(' '));
        Symmetry_operator op(g.split(QLatin1Char(',')), xyz);
        if (transformed) op = T * op;
        const QStringList texts = operatortexts::rowTexts(op.rotation, op.translation, xyz);
        if (!operatortexts::readsBack(texts, op.rotation, op.translation, xyz))
            *unreadable << operatortexts::joined(texts);
        // As the table reads its texts: exact fractions rather than the product's rounding.
        const Symmetry_operator read(texts, xyz);
        // Only the spatial part is filled in; the other members keep their initial values.
        phaseedit::OperatorRow row;
        row.rotation = read.rotation;
        row.translation = read.translation;
        rows.push_back(row);
    }
    return rows;
}

void MainWindow::set_vertical(const Eigen::Vector3d& v)
{
    shownvalues::show(ui->vert_x, v.x());
    shownvalues::show(ui->vert_y, v.y());
    shownvalues::show(ui->vert_z, v.z());
    project.edit([&v](Project::Contents& m, ModelChange& change, QString*) {
        // An equal axis ends the edit without reporting a changed orientation. The comparison is
        // exact, so the smallest difference counts as a change.
        if (m.verticalSampleAxis == v) return true;
        m.verticalSampleAxis = v;
        change.merge(ModelChange::of(ModelChange::Orientation));
        return true;
    });
}

// Normal beam reuses the theta and chi boxes under the names γ and ν and hides phi and psi. The
// flag decides before the stored geometry is looked at, so psi stays hidden in normal beam even if
// the settings say "4 circle".
void MainWindow::instrumentSwitch(bool normalBeam)
{
    const QString geometry = settings.instrument.scattGeom;
    const QString chi(QChar(0x03c7)), phi(QChar(0x03c6)), theta(QChar(0x03b8));
    ui->cryo_chi->show();
    ui->label_chi->show();
    ui->cryo_phi->setVisible(!normalBeam);
    ui->label_phi->setVisible(!normalBeam);
    const bool fourCircle = !normalBeam && geometry == QLatin1String("4 circle");
    ui->psi->setVisible(fourCircle);
    ui->label_psi->setVisible(fourCircle);
    if (normalBeam) {
        ui->label_chi->setText(QString(QChar(0x03bd)) + QStringLiteral(" ="));
        ui->label_theta->setText(QString(QChar(0x03b3)) + QStringLiteral(" ="));
        return;
    }
    // Normal beam may have overwritten this label and the chi label, so the other geometries set
    // them anew each time.
    ui->label_theta->setText(QStringLiteral("2") + theta + QStringLiteral(" ="));
    if (geometry == QLatin1String("minimum tilt")) {
        ui->label_chi->setText(QStringLiteral("gl = "));
        ui->label_phi->setText(QStringLiteral("gu = "));
    } else {
        ui->label_chi->setText(chi + QStringLiteral(" = "));
        ui->label_phi->setText(phi + QStringLiteral(" = "));
    }
}
