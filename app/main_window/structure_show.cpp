#include "mainwindow.h"

#include "app/document/phase_edit.h"
#include "app/document/spacegroup_entry.h"
#include "shown_values.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <algorithm>
#include <new>
#include <QSignalBlocker>
#include <QToolButton>

// Showing a phase: fillModeInfo writes its record into the panels and nothing into the phase; the phase
// box's slot switches without a commit.

void MainWindow::fillModeInfo(const MagMode& phase, const phaseedit::PhaseEdit& record)
{
    const int n = std::max(1, int(record.sites.size()));
    {
        const QSignalBlocker quiet(ui->sitenum);
        // A file's phase may hold more sites than a person types: the box shows them all.
        ui->sitenum->setMaximum(std::max(sitetable::kTypedSites, n));
        ui->sitenum->setValue(n);
        buildSiteTable(n);
    }
    for (std::size_t k = 0; k < record.sites.size() && int(k) < siteRows.count(); ++k) {
        const phaseedit::SiteRow& row = record.sites[k];
        const int r = int(k);
        siteRows.setLabel(r, row.label);
        markSiteLabel(r, row.label);
        showSiteLabel(r);
        siteRows.setPosition(r, row.position);
        siteRows.setValue(r, sitetable::Occupancy, row.occupancy);
        siteRows.setValue(r, sitetable::B, row.B);
        siteRows.setPlotted(r, row.show);
        const RgbaColor& c = row.colour;
        siteRows.setColour(r, c.isValid() ? QColor(c.red, c.green, c.blue) : colorList[k % colorList.size()]);
        siteRows.setValue(r, sitetable::AtomSize, row.atomSize);
        siteRows.setValue(r, sitetable::SpinSize, row.spinSize);
    }
    // The table keeps the assignments it holds when the row count stays: they must be the shown phase's
    // own, not those of the phase shown before.
    componentIrreps = record.componentIrreps;
    spinTableSites = phase.magneticSites;
    buildSpinTable();
    // The spin table follows the labels as the record's spin rows do.
    for (std::size_t r = 0; r < record.spins.size() && int(r) < spinRows.count(); ++r) {
        const std::array<double, 7>& v = record.spins[r];
        spinRows.showValues(int(r), std::vector<double>(v.begin(), v.end()));
    }

    QString symbol = phaseedit::entrySymbol(phase);
    // Only a name the tables do not hold stands for the listed operations; asked of the table's keys, so
    // that the fill generates no group.
    filledListedGroup = {};
    if (!phase.useMSG && !phase.useMSSG && !phase.operators.empty() &&
        !SpaceGroupSymbols::_spaceGroupTables.contains(phase.spaceGroup.toUtf8()))
        filledListedGroup = {phase.spaceGroup, phase.operators};
    {
        const QSignalBlocker quiet(ui->space_group);
        ui->space_group->setText(record.groupSymbol);
        setOriginChoice(symbol);
    }
    // The entry's mark belongs to the text shown: a stored group was understood when it was typed, while
    // the mark left by another phase (an empty one is red) would refuse the apply that follows.
    markGroupEntry(record.groupKnown);
    QDoubleSpinBox* const cellBoxes[6] = {ui->cell_a, ui->cell_b, ui->cell_c, ui->cell_alpha, ui->cell_beta, ui->cell_gamma};
    for (int j = 0; j < 6; ++j)
        shownvalues::show(cellBoxes[j], record.cell[j]);
    setCellConstraints(phase.crystalSystem);
    {
        const QSignalBlocker qx(ui->kx), qy(ui->ky), qz(ui->kz);
        shownvalues::show(ui->kx, record.k[0]);
        shownvalues::show(ui->ky, record.k[1]);
        shownvalues::show(ui->kz, record.k[2]);
    }
    ui->inBZ->setChecked(record.inBrillouinZone);
    ui->symopnum->setValue(record.operatorCount);
    ui->irrepnum->setValue(record.irrepCount);
    // The operator texts: the stored operations, also those the lists cannot show.
    fillOperatorRows(phase);
    componentIrreps = record.componentIrreps;
}

// fillOperatorRows, with the stored operations its lists cannot show: magnetic_operators.cpp

// A phase switch shows the other phase as the model holds it: nothing is committed. Panels that cannot
// take it (the rows of a large phase on a machine short of memory) show the phase they showed before again,
// whole: an Apply must never commit a half-filled table.
void MainWindow::on_modnum_valueChanged(int n)
{
    const int i = n - 1;
    const int phases = int(project.phases().size());
    if (i < 0 || i >= phases) return;
    try {
        fillForm(*project.phases()[std::size_t(i)]);
        wireSpinBoxes();
    } catch (const std::bad_alloc&) {
        const int back = panelsPhase >= 0 && panelsPhase < phases && panelsPhase != i ? panelsPhase : 0;
        {
            const QSignalBlocker quiet(ui->modnum);
            ui->modnum->setValue(back + 1);
        }
        try {
            fillForm(*project.phases()[std::size_t(back)]);
            wireSpinBoxes();
        } catch (const std::bad_alloc&) {
            // Its rows were in the table before: refilled in place, with what runs short said below.
        }
        refreshShownPhase();
        messages::warn(this, tr("There is not enough memory to show phase %1 in the panels: phase %2 is shown "
                                "again, and nothing was changed.")
                                 .arg(i + 1)
                                 .arg(back + 1));
        return;
    }
    panelsPhase = i;
    disableFitBVcoefficients();
    refreshShownPhase();
    // Only the view changed: the windows that follow the shown phase hear of it, nothing is marked.
    project.edit([](Project::Contents&, ModelChange& change, QString*) {
        change.merge(ModelChange::of(ModelChange::ShownPhase));
        return true;
    });
}
