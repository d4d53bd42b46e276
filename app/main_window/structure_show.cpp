#include "mainwindow.h"

#include "shown_values.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <algorithm>
#include <QSignalBlocker>
#include <QToolButton>

// Showing a phase: fillModeInfo writes it into the panels and nothing into the phase; the phase box's slot
// switches without a commit.

namespace {

template <class T> T valueAt(const std::vector<T>& list, std::size_t i, T fallback)
{
    return i < list.size() ? list[i] : fallback;
}

} // namespace

void MainWindow::fillModeInfo(int i, std::vector<AtomInfo> sites)
{
    if (i < 0 || i >= int(project.phases().size())) return;
    const MagMode& phase = *project.phases()[std::size_t(i)];
    const int n = std::max(1, int(sites.size()));
    {
        const QSignalBlocker quiet(ui->sitenum);
        // A file's phase may hold more sites than a person types: the box shows them all.
        ui->sitenum->setMaximum(std::max(sitetable::kTypedSites, n));
        ui->sitenum->setValue(n);
        buildSiteTable(n);
    }
    const plotControls& plot = phase.plotControls;
    for (std::size_t k = 0; k < sites.size() && int(k) < siteRows.count(); ++k) {
        const AtomInfo& record = sites[k];
        const int r = int(k);
        const QString label = QString::fromStdString(record.label);
        siteRows.setLabel(r, label);
        markSiteLabel(r, label);
        showSiteLabel(r);
        siteRows.setPosition(r, record.position);
        siteRows.setValue(r, sitetable::Occupancy, record.occupancy);
        siteRows.setValue(r, sitetable::B, record.B);
        siteRows.setPlotted(r, valueAt<bool>(plot.show, k, true));
        const RgbaColor c = valueAt(plot.colors, k, RgbaColor());
        siteRows.setColour(r, c.isValid() ? QColor(c.red, c.green, c.blue) : colorList[k % colorList.size()]);
        siteRows.setValue(r, sitetable::AtomSize, valueAt(plot.atomScale, k, 10));
        siteRows.setValue(r, sitetable::SpinSize, valueAt(plot.spinScale, k, 1.0));
    }
    // The table keeps the assignments it holds when the row count stays: they must be the shown phase's
    // own, not those of the phase shown before.
    componentIrreps = phase.irrepOfComponent;
    spinTableSites = phase.magneticSites;
    buildSpinTable();
    fillSpinRows(phase, sites);

    QString symbol = phase.spaceGroup;
    if (phase.useMSG) {
        symbol = phase.magneticSpaceGroup.bnsSymbol;
        if (!symbol.contains(QLatin1Char('\'')) && !symbol.contains(QLatin1Char('_'))) symbol += QLatin1Char('_');
    } else if (phase.useMSSG) {
        symbol = phase.magneticSuperSpaceGroup.label;
    }
    {
        const QSignalBlocker quiet(ui->space_group);
        ui->space_group->setText(symbol);
        setOriginChoice(symbol);
    }
    // The entry's mark belongs to the text shown: a stored group was understood when it was typed, while
    // the mark left by another phase (an empty one is red) would refuse the apply that follows.
    markGroupEntry(!symbol.isEmpty());
    shownvalues::show(ui->cell_a, phase.a);
    shownvalues::show(ui->cell_b, phase.b);
    shownvalues::show(ui->cell_c, phase.c);
    shownvalues::show(ui->cell_alpha, phase.alpha);
    shownvalues::show(ui->cell_beta, phase.beta);
    shownvalues::show(ui->cell_gamma, phase.gamma);
    setCellConstraints(phase.crystalSystem);
    {
        const QSignalBlocker qx(ui->kx), qy(ui->ky), qz(ui->kz);
        shownvalues::show(ui->kx, phase.propagationVector[0]);
        shownvalues::show(ui->ky, phase.propagationVector[1]);
        shownvalues::show(ui->kz, phase.propagationVector[2]);
    }
    ui->inBZ->setChecked(phase.inBrillouinZone);
    ui->symopnum->setValue(std::max(1, phase.numberOfOperators));
    ui->irrepnum->setValue(std::max(1, phase.numberOfIrreps));
    fillOperatorRows(phase);
    componentIrreps = phase.irrepOfComponent;
}

void MainWindow::fillSpinRows(const MagMode& phase, const std::vector<AtomInfo>& sites)
{
    const std::size_t rows = std::min(spinTableSites.size(), std::size_t(spinRows.count()));
    for (std::size_t r = 0; r < rows; ++r) {
        const int s = spinTableSites[r];
        if (s < 0 || std::size_t(s) >= sites.size()) continue;
        const AtomInfo& site = sites[std::size_t(s)];
        Eigen::Vector3d re = site.momentReal, im = site.momentImag;
        double seventh = site.phase;
        if (phase.localSusceptibility) {
            const Eigen::Matrix3d& chi = site.localChi;
            re = Eigen::Vector3d(chi(0, 0), chi(1, 1), chi(2, 2));
            im = Eigen::Vector3d(chi(0, 1), chi(0, 2), chi(1, 2));
            seventh = phase.appliedField.norm();
        } else if (!phase.useBasisVectors && phase.sphericalCoordinates) {
            re = phase.xyz2sph(re);
            im = phase.xyz2sph(im);
        }
        spinRows.setValues(int(r), {re[0], re[1], re[2], im[0], im[1], im[2], seventh});
    }
}

// fillOperatorRows, with the stored operations its lists cannot show: magnetic_operators.cpp

// A phase switch shows the other phase as the model holds it: nothing is committed.
void MainWindow::on_modnum_valueChanged(int n)
{
    const int i = n - 1;
    if (i < 0 || i >= int(project.phases().size())) return;
    fillForm(*project.phases()[std::size_t(i)]);
    wireSpinBoxes();
    disableFitBVcoefficients();
    refreshShownPhase();
}
