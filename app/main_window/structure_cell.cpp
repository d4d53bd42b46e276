// Cell inputs and their locking by crystal system.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "cell_locks.h"
#include "model/magmode.h"
#include "shown_values.h"

#include <QDoubleSpinBox>

namespace {

// A tied box takes the whole value it is tied to, not the rounded one a box shows: the apply reads it back
// in full, so tied edges and angles stay equal to the last digit.
void applyInput(QDoubleSpinBox* box, const celllocks::Input& input, double a, double alpha)
{
    switch (input.kind) {
    case celllocks::Input::Free:
        return;
    case celllocks::Input::Fixed:
        shownvalues::show(box, input.value);
        break;
    case celllocks::Input::FromA:
        shownvalues::show(box, a);
        break;
    case celllocks::Input::FromAlpha:
        shownvalues::show(box, alpha);
        break;
    }
    box->setEnabled(false);
}

} // namespace

void MainWindow::setCellConstraints(const QString& system)
{
    for (QDoubleSpinBox* box : {ui->cell_b, ui->cell_c, ui->cell_alpha, ui->cell_beta, ui->cell_gamma})
        box->setEnabled(true);
    setCellLinks(false, false);

    const celllocks::Row row = celllocks::rowFor(system);
    // Alpha first: beta and gamma may copy it.
    applyInput(ui->cell_alpha, row.alpha, shownvalues::exact(ui->cell_a), shownvalues::exact(ui->cell_alpha));
    const double a = shownvalues::exact(ui->cell_a), alpha = shownvalues::exact(ui->cell_alpha);
    applyInput(ui->cell_b, row.b, a, alpha);
    applyInput(ui->cell_c, row.c, a, alpha);
    applyInput(ui->cell_beta, row.beta, a, alpha);
    applyInput(ui->cell_gamma, row.gamma, a, alpha);
    setCellLinks(row.aLink, row.alphaLink);
}

// Connections are made unique and removed before they are made again, so repeated locking never leaves a
// second copy that would fire twice.
void MainWindow::setCellLinks(bool aLink, bool alphaLink)
{
    const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
    disconnect(ui->cell_a, changed, this, &MainWindow::on_cell_a_valueChanged);
    disconnect(ui->cell_alpha, changed, this, &MainWindow::on_cell_alpha_valueChanged);
    if (aLink) connect(ui->cell_a, changed, this, &MainWindow::on_cell_a_valueChanged, Qt::UniqueConnection);
    if (alphaLink)
        connect(ui->cell_alpha, changed, this, &MainWindow::on_cell_alpha_valueChanged, Qt::UniqueConnection);
}

// The system is taken from the phase's group itself, not from its stored name: a link left in place
// then does nothing in a system that does not tie the inputs.
QString MainWindow::lockingSystem() const
{
    const MagMode* p = shownPhase();
    if (!p) return QStringLiteral("none");
    if (p->useMSG) return p->magneticSpaceGroup.system;
    if (p->useMSSG) return p->magneticSuperSpaceGroup.basicGroup.system;
    return spaceGroupSymbols.getSystem(p->spaceGroup, p->sgTransformation.rotation);
}

void MainWindow::on_cell_a_valueChanged(double)
{
    const QString system = lockingSystem();
    const double a = shownvalues::exact(ui->cell_a);
    if (celllocks::bTiedToA(system)) shownvalues::show(ui->cell_b, a);
    if (celllocks::cTiedToA(system)) shownvalues::show(ui->cell_c, a);
}

void MainWindow::on_cell_alpha_valueChanged(double)
{
    if (!celllocks::anglesTiedToAlpha(lockingSystem())) return;
    const double alpha = shownvalues::exact(ui->cell_alpha);
    shownvalues::show(ui->cell_beta, alpha);
    shownvalues::show(ui->cell_gamma, alpha);
}
