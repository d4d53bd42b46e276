// Around the reflection calculator: "calculate hkl" from the angle boxes, the vertical sample axis as a
// direct-lattice direction, moments turned along it, and the angle boxes relabelled per geometry. The
// arithmetic is in reflection_calc.h.
#include "mainwindow.h"

#include "shown_values.h"

#include "magnetic_operator_texts.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "fit/fit_run.h"
#include "model/magmode.h"
#include "reflection_calc.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>

void MainWindow::setUpGeometryMenus()
{
    for (QWidget* box : std::initializer_list<QWidget*>{ui->theta, ui->omega, ui->cryo_chi, ui->cryo_phi}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, &MainWindow::inv_customContextMenuRequested);
    }
    ui->label_14->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->label_14, &QWidget::customContextMenuRequested, this, &MainWindow::vertical_customContextMenuRequested);
    instrumentSwitch(settings.instrument.scattGeom == QLatin1String("normal beam"));
}

QMenu* MainWindow::popUpOneEntry(const QString& text, bool enabled, const QPoint& pos, void (MainWindow::*slot)())
{
    auto* widget = qobject_cast<QWidget*>(sender());
    if (!widget) return nullptr;
    auto* menu = new QMenu(widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* entry = menu->addAction(text);
    entry->setEnabled(enabled);
    connect(entry, &QAction::triggered, this, slot);
    menu->popup(widget->mapToGlobal(pos));
    return menu;
}

void MainWindow::inv_customContextMenuRequested(const QPoint& pos)
{
    popUpOneEntry(tr("calculate hkl"), true, pos, &MainWindow::calcInv);
}

void MainWindow::vertical_customContextMenuRequested(const QPoint& pos)
{
    const MagMode* p = shownPhase();
    const bool enabled = p && !p->magneticSites.empty() && !p->useMSG && !p->useMSSG;
    popUpOneEntry(tr("set moments parallel"), enabled, pos, &MainWindow::setMomentsVertical);
}

void MainWindow::calcInv()
{
    Instrument in = settings.instrument;
    in.setZeros();
    in.setLimits();
    in.setTrans();
    // the Cryocradle has no inverse here: nothing is written
    if (in.scattGeom == QLatin1String("Cryocradle")) return;
    reflectioncalc::Indices r;
    QString why;
    const Eigen::Vector4d angles(ui->theta->value(), ui->omega->value(), ui->cryo_chi->value(), ui->cryo_phi->value());
    if (!reflectioncalc::anglesToIndices(in, project.orientationMatrix(), project.wavelength(), ui->psi->value(), angles, &r, &why))
        return messages::warn(this, why);
    ui->output->textCursor().insertText(reflectioncalc::indicesText(r));
}

bool MainWindow::directVerticalAxis(const Eigen::Matrix3d& UB, Eigen::Vector3d* d, QString* why) const
{
    const MagMode* p = shownPhase();
    if (!p) {
        if (why) *why = tr("No phase is shown.");
        return false;
    }
    Eigen::Matrix3d A, B;
    for (int i = 0; i < 3; ++i) {
        A.col(i) = p->realBasisVectors[static_cast<size_t>(i)];
        B.col(i) = p->reciprocalBasisVectors[static_cast<size_t>(i)];
    }
    Instrument in = settings.instrument;
    in.setTrans();
    const Eigen::Vector3d boxes(ui->vert_x->value(), ui->vert_y->value(), ui->vert_z->value());
    return fitrun::directVerticalAxis(UB, in.trans, boxes, A, B, d, why);
}

Eigen::Vector3d MainWindow::getDirectVerticalAxis(const Eigen::Matrix3d& UB) const
{
    Eigen::Vector3d d = Eigen::Vector3d::Zero();
    directVerticalAxis(UB, &d, nullptr);
    return d;
}

void MainWindow::setMomentsVertical()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    ModelNotifier::Batch oneSignal(project.notifier()); // the basis vectors and the apply: one change
    const MagMode* p = shownPhase();
    if (!p) return messages::warn(this, tr("No phase is shown."));
    if (!p->localSusceptibility) {
        Eigen::Vector3d d;
        QString why;
        if (!directVerticalAxis(project.orientationMatrix(), &d, &why)) return messages::warn(this, why);
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = p->realBasisVectors[static_cast<size_t>(i)];
        const Eigen::Vector3d u = reflectioncalc::unitAxisComponents(A, d);
        const size_t rows = std::min(p->magneticSites.size(), size_t(spinRows.count()));
        std::vector<Eigen::MatrixXd> basisVectors = p->basisVectors;
        for (size_t i = 0; i < rows; ++i) {
            Eigen::Matrix<double, 6, 1> value = Eigen::Matrix<double, 6, 1>::Zero();
            if (p->useBasisVectors && i < p->basisVectors.size()) {
                Eigen::MatrixXd& bv = basisVectors[i];
                Eigen::Matrix<double, 1, 6> M = Eigen::Matrix<double, 1, 6>::Zero();
                for (Eigen::Index j = 0; j < bv.rows() && j < 6 && bv.cols() >= 6; ++j)
                    M += spinRows.value(int(i), int(j)) * bv.row(j).head<6>();
                double m = reflectioncalc::cartesianLength(A, M.head<3>().transpose());
                if (m < 0.001) m = 1.0;
                if (bv.rows() == 0 || bv.cols() < 6) bv = Eigen::MatrixXd::Zero(1, 6);
                bv.row(0).setZero();
                bv.row(0).head<3>() = (u / reflectioncalc::cartesianLength(A, u)).transpose();
                value(0) = m;
            } else {
                const AtomInfo* site = p->sites[static_cast<size_t>(p->magneticSites[i])];
                const Eigen::Vector3d R = site ? site->momentReal : Eigen::Vector3d::Zero();
                Eigen::Vector3d m = reflectioncalc::momentAlong(A, R, u);
                if (p->sphericalCoordinates) m = p->xyz2sph(m);
                value.head<3>() = m;
            }
            for (int j = 0; j < 6; ++j)
                spinRows.setValue(int(i), j, value(j));
        }
        // The first basis vector along the axis goes in with the rows, which the apply below commits.
        if (p->useBasisVectors)
            editShownPhase([&basisVectors](MagMode& q) { q.basisVectors = std::move(basisVectors); });
    }
    resetOperatorTableToGenerators(*p);
    on_actionTest_action_triggered();
}

void MainWindow::resetOperatorTableToGenerators(const MagMode& p)
{
    const QStringList generators =
        QString::fromLatin1(spaceGroupSymbols.getGenerators(p.spaceGroup)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const Symmetry_operator& T = p.sgTransformation;
    const Eigen::Matrix3d& Rt = T.rotation;
    const bool transformed = (Rt - Eigen::Matrix3d::Identity()).squaredNorm() > 1e-12 * std::min(Rt.squaredNorm(), 3.0) ||
                             !T.translation.isZero(0.0);
    const QString xyz = QStringLiteral("xyz");
    std::vector<QStringList> rows;
    QStringList unreadable;
    for (QString g : generators) {
        g.remove(QLatin1Char(' '));
        Symmetry_operator op(g.split(QLatin1Char(',')), xyz);
        if (transformed) op = T * op;
        const QStringList texts = operatortexts::rowTexts(op.rotation, op.translation, xyz);
        if (!operatortexts::readsBack(texts, op.rotation, op.translation, xyz))
            unreadable << operatortexts::joined(texts);
        rows.push_back(texts);
    }
    // Texts the parser reads as other operations would store those at the apply: the table stays as it is.
    if (!unreadable.isEmpty())
        return messages::warn(this, tr("The operator table cannot show the generators %1 of the space group; it "
                                       "keeps its operators.")
                                        .arg(unreadable.join(QStringLiteral(", "))));
    ui->irrepnum->setValue(1);
    ui->symopnum->setValue(static_cast<int>(rows.size()) + 1);
    // The table holds the generators now, also where it kept stored operators it could not show.
    for (std::size_t row = 0; row < symopPhase.size(); ++row) {
        unmarkOperatorBoxes(row, 0);
        unmarkOperatorBoxes(row, 3);
    }
    heldOperations.clear();
    const QStringList moment = {QStringLiteral("u"), QStringLiteral("v"), QStringLiteral("w")};
    for (std::size_t i = 0; i < rows.size() && i + 1 < symopPhase.size(); ++i) {
        selectOperatorTexts(i + 1, 0, int(i) + 1, rows[i]);
        selectOperatorTexts(i + 1, 3, int(i) + 1, moment);
    }
}

void MainWindow::set_vertical(const Eigen::Vector3d& v)
{
    shownvalues::show(ui->vert_x, v.x());
    shownvalues::show(ui->vert_y, v.y());
    shownvalues::show(ui->vert_z, v.z());
    project.edit([&v](Project::Contents& m, ModelChange& change, QString*) {
        if (m.verticalSampleAxis == v) return true;
        m.verticalSampleAxis = v;
        change.merge(ModelChange::of(ModelChange::Orientation));
        return true;
    });
}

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
    ui->label_theta->setText(QStringLiteral("2") + theta + QStringLiteral(" ="));
    if (geometry == QLatin1String("minimum tilt")) {
        ui->label_chi->setText(QStringLiteral("gl = "));
        ui->label_phi->setText(QStringLiteral("gu = "));
    } else {
        ui->label_chi->setText(chi + QStringLiteral(" = "));
        ui->label_phi->setText(phi + QStringLiteral(" = "));
    }
}
