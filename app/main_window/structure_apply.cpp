#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "model/domain.h"
#include "model/magmode.h"

#include <algorithm>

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
