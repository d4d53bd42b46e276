// The spin table's moment representations and irrep assignment: captions and tool tips per representation,
// the header menu that converts between them, the ties of local-susceptibility elements, and the irrep menu
// of each moment cell. The values each conversion gives are in magnetic_spins_calc.h.
#include "mainwindow.h"

#include "app/document/magnetic_spins_calc.h"
#include "app/document/phase_edit.h"
#include "shown_values.h"
#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/site_symmetrise.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

void MainWindow::setUpSpinTableMenus()
{
    ui->spinTable->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = ui->spinTable->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &MainWindow::spinTableMenuRequested,
            Qt::UniqueConnection);
    connect(ui->spinTable, &QWidget::customContextMenuRequested, this, &MainWindow::showIrrepMenu,
            Qt::UniqueConnection);
}

void MainWindow::BVswitch(bool basisVectors)
{
    const MagMode* p = shownPhase();
    if (!p) return;
    const spincalc::Representation r =
        spincalc::representation(p->localSusceptibility, basisVectors, p->sphericalCoordinates);
    QTableWidget* t = ui->spinTable;
    if (r == spincalc::Representation::Spherical || r == spincalc::Representation::Cartesian)
        t->setColumnCount(8);
    const spincalc::ColumnHeaders h = spincalc::columnHeaders(r);
    for (int c = 0; c < h.labels.size() && c < t->columnCount(); ++c) {
        QTableWidgetItem* item = t->horizontalHeaderItem(c);
        if (!item) t->setHorizontalHeaderItem(c, item = new QTableWidgetItem);
        item->setText(h.labels[c]);
        item->setToolTip(h.tips.value(c));
    }
}

void MainWindow::spinTableMenuRequested(const QPoint& pos)
{
    QHeaderView* header = ui->spinTable->horizontalHeader();
    if (header->logicalIndexAt(pos) != 0) return;
    const MagMode* p = shownPhase();
    if (!p || p->magneticSites.empty() || p->useBasisVectors) return;
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& text : spincalc::headerMenuEntries(p->localSusceptibility, p->sphericalCoordinates))
        connect(menu->addAction(text), &QAction::triggered, this, &MainWindow::convertSpinCoefficients);
    menu->popup(header->mapToGlobal(pos));
}

std::array<double, 7> MainWindow::exactSpinRow(int row) const
{
    std::array<double, 7> v{};
    for (int c = 0; c < 7; ++c)
        v[std::size_t(c)] = spinRows.value(row, c);
    return v;
}

void MainWindow::convertSpinCoefficients()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    ModelNotifier::Batch oneSignal(project.notifier()); // the commit and what follows it: one change
    const MagMode* p = shownPhase();
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!p || !action) return;
    const spincalc::Conversion conversion = spincalc::conversionOf(action->text());
    // The panels' record with the converted rows, committed with the representation they are written in.
    phaseedit::PhaseEdit record = readForm();
    const std::size_t rows =
        std::min({std::size_t(spinRowCount), spinTableSites.size(), record.spins.size()});
    std::vector<spincalc::RowSetting> converted(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const int s = spinTableSites[r];
        const AtomInfo* site =
            s >= 0 && std::size_t(s) < p->sites.size() ? p->sites[std::size_t(s)] : nullptr;
        converted[r] = spincalc::convertedRow(*p, conversion, record.spins[r], site);
        for (std::size_t c = 0; c < 7; ++c)
            if (converted[r][c].touched) record.spins[r][c] = converted[r][c].value;
    }
    if (const QString why = phaseedit::check(record, phaseedit::holdsSites(record, *p)); !why.isEmpty())
        return messages::warn(this, why);
    // The constraints follow the new representation in the same edit, so the windows hear of them.
    Eigen::Vector4i generated = Eigen::Vector4i::Zero(), counts = Eigen::Vector4i::Zero();
    // The rows show the moments as the model now holds them, in the ranges of its representation (the
    // range first: a value shown before would be bounded by the range it is leaving).
    const auto showRows = [&] {
        const MagMode& held = *shownPhase();
        const phaseedit::PhaseEdit shown = recordOfPhase(held);
        for (std::size_t r = 0; r < rows && r < shown.spins.size() && int(r) < spinRows.count(); ++r) {
            for (int c = 0; c < 7; ++c)
                if (converted[r][std::size_t(c)].touched)
                    spinRows.setRange(int(r), c, converted[r][std::size_t(c)].lo,
                                      converted[r][std::size_t(c)].hi);
            spinRows.showValues(int(r), std::vector<double>(shown.spins[r].begin(), shown.spins[r].end()));
        }
        BVswitch(held.useBasisVectors);
        wireSpinBoxes();
        followShownCommit(generated);
    };
    if (!commitShownRecord(
            record, &generated, [conversion](MagMode& q) { spincalc::setFlags(q, conversion); }, &counts,
            showRows))
        return; // refused and said: the model as it was, the rows as they were or refilled from it
    if (counts.sum() > 0)
        messages::warn(this, tr("Spin coordinates changed, %1 fit constraints deleted, %2 modified!")
                                 .arg(counts[0])
                                 .arg(counts[1]));
}

void MainWindow::applyLocalChiConstraints(int row, int column)
{
    const MagMode* p = shownPhase();
    // A tensor's ties hold only while the rows hold tensors.
    if (!p || !p->localSusceptibility || row < 0 || column < 0 || column >= 6) return;
    const std::size_t r = std::size_t(row);
    if (r >= spinTableSites.size() || row >= spinRows.count()) return;
    const int s = spinTableSites[r];
    if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) return;
    // An element the site's symmetry ties to nothing changes nothing else. The ties of the fit rows and
    // Apply: the operations that keep the site of the operator table as typed, which Apply commits and
    // averages the tensor over (a scratch phase of the cell and that table; the model is not touched).
    MagMode table;
    typedOperatorPhase(*p, table);
    const AtomInfo site = typedSite(*p, s);
    spincalc::Chi chi;
    for (int c = 0; c < 6; ++c)
        chi[std::size_t(c)] = spinRows.value(row, c);
    const spincalc::Chi tied = spincalc::tiedChi(spincalc::siteChiLocks(table, site), column, chi);
    for (int c = 0; c < 6; ++c)
        if (tied[std::size_t(c)] != chi[std::size_t(c)]) spinRows.setValue(row, c, tied[std::size_t(c)]);
    lockTiedChiCells(row, table, site, false); // the marks follow the mended values
}

AtomInfo MainWindow::typedSite(const MagMode& shown, int s) const
{
    AtomInfo site = *shown.sites[std::size_t(s)];
    // Site row s is the phase's site s (the apply step writes them in order).
    if (s < siteRows.count() && s < ui->sitenum->value()) site.position = siteRows.position(s);
    return site;
}

void MainWindow::typedOperatorPhase(const MagMode& shown, MagMode& table)
{
    phaseedit::PhaseEdit typed;
    typed.operatorCount = ui->symopnum->value();
    typed.irrepCount = ui->irrepnum->value();
    typed.operators = operatorRows(shown, currentPhase());
    table.setCell(shownvalues::exact(ui->cell_a), shownvalues::exact(ui->cell_b), shownvalues::exact(ui->cell_c),
                  shownvalues::exact(ui->cell_alpha), shownvalues::exact(ui->cell_beta),
                  shownvalues::exact(ui->cell_gamma));
    table.operators = shown.operators;
    table.centringLetter = shown.centringLetter;
    table.propagationVector = shown.propagationVector;
    phaseedit::writeOperators(table, typed);
}

void MainWindow::scheduleTypedChiTies()
{
    // One table edit sends a signal per box it sets (a row's mirrored partner, a rebuilt block): the cells
    // follow once, after it.
    if (typedChiTiesPending) return;
    typedChiTiesPending = true;
    QTimer::singleShot(0, this, [this] { followTypedChiTies(); });
}

void MainWindow::followTypedChiTies()
{
    typedChiTiesPending = false;
    const MagMode* p = shownPhase();
    if (!p || !p->localSusceptibility) return;
    MagMode table;
    typedOperatorPhase(*p, table);
    // Only which cells take an edit changes: the values stay as typed until Apply, which says what it averages.
    const int rows = std::min(int(spinTableSites.size()), spinRows.count());
    for (int j = 0; j < rows; ++j) {
        const int s = spinTableSites[std::size_t(j)];
        if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) continue;
        lockTiedChiCells(j, table, typedSite(*p, s), false);
    }
}

void MainWindow::showIrrepMenu(const QPoint& pos)
{
    QTableWidget* t = ui->spinTable;
    const QModelIndex index = t->indexAt(pos);
    const int row = index.row(), column = index.column() - 1;
    if (!index.isValid() || column < 0 || column >= 6) return;
    const MagMode* p = shownPhase();
    // Irreps that give the basis vectors leave no choice per component.
    if (p && p->useBasisVectors && p->useIrrepsBasisVectors) return;
    const int irrep =
        row < componentIrreps.rows() && componentIrreps.cols() == 6 ? componentIrreps(row, column) : 0;
    auto* menu = new QMenu(t);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int count = ui->irrepnum->value() == 2 ? 2 : 1;
    for (int k = 0; k < count; ++k) {
        QAction* entry = menu->addAction(tr("irrep %1").arg(k + 1));
        entry->setCheckable(true);
        entry->setChecked(irrep == k);
        connect(entry, &QAction::triggered, this, [this, row, column, k] {
            // The table may have been rebuilt while the menu was open.
            if (row < componentIrreps.rows() && componentIrreps.cols() == 6) componentIrreps(row, column) = k;
        });
    }
    menu->popup(t->viewport()->mapToGlobal(pos));
}
