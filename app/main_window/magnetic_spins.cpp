// The spin table's moment representations and irrep assignment: captions and tool tips per representation,
// the header menu that converts between them, the ties of local-susceptibility elements, and the irrep menu
// of each moment box. The values each conversion gives are in magnetic_spins_calc.h.
#include "mainwindow.h"

#include "magnetic_spins_calc.h"
#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "model/atominfo.h"
#include "model/magmode.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>

void MainWindow::setUpSpinTableMenus()
{
    ui->spinTable->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = ui->spinTable->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &MainWindow::spinTableMenuRequested,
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
    const std::vector<double> shown = spinRow(row);
    std::array<double, 7> v{};
    const MagMode* p = shownPhase();
    const std::size_t r = std::size_t(row);
    const bool same = p && r < shownSpinRows.size() && r < spinTableSites.size() &&
                      shownSpinRows[r].phase == currentPhase() &&
                      shownSpinRows[r].site == spinTableSites[r] && shownSpinRows[r].mode == spinMode(*p);
    for (std::size_t c = 0; c < 7; ++c)
        v[c] = same && shownSpinRows[r].shown[c] == shown[c] ? shownSpinRows[r].exact[c] : shown[c];
    return v;
}

void MainWindow::convertSpinCoefficients()
{
    if (refuseWhileModelHeld()) return; // the phase must not change under a running refinement
    MagMode* p = shownPhase();
    const auto* action = qobject_cast<const QAction*>(sender());
    if (!p || !action) return;
    const spincalc::Conversion conversion = spincalc::conversionOf(action->text());
    const std::size_t rows =
        std::min({std::size_t(spinRowCount), spinTableSites.size(), spinRx.size(), spinRy.size(),
                  spinRz.size(), spinIx.size(), spinIy.size(), spinIz.size(), spinPhase.size()});
    std::vector<spincalc::RowSetting> converted(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const int s = spinTableSites[r];
        const AtomInfo* site =
            s >= 0 && std::size_t(s) < p->sites.size() ? p->sites[std::size_t(s)] : nullptr;
        converted[r] = spincalc::convertedRow(*p, conversion, exactSpinRow(int(r)), site);
    }
    spincalc::setFlags(*p, conversion);
    shownSpinRows.resize(std::max(shownSpinRows.size(), rows));
    for (std::size_t r = 0; r < rows; ++r) {
        QDoubleSpinBox* boxes[] = {spinRx[r], spinRy[r], spinRz[r],   spinIx[r],
                                   spinIy[r], spinIz[r], spinPhase[r]};
        ShownSpinRow& shown = shownSpinRows[r];
        const bool wasShown = shown.phase == currentPhase() && shown.site == spinTableSites[r];
        ShownSpinRow now;
        now.phase = currentPhase();
        now.site = spinTableSites[r];
        now.mode = spinMode(*p);
        for (std::size_t c = 0; c < 7; ++c) {
            const spincalc::BoxSetting& b = converted[r][c];
            // The range first: a value set before would be clamped by the range it is leaving.
            // No ties between susceptibility elements while a row is written whole.
            if (b.touched) {
                const QSignalBlocker quiet(boxes[c]);
                boxes[c]->setRange(b.lo, b.hi);
                boxes[c]->setValue(b.value);
            }
            // The apply reads the converted values in full, not as the boxes round them.
            now.exact[c] = b.touched ? b.value
                                     : (wasShown && shown.shown[c] == boxes[c]->value() ? shown.exact[c]
                                                                                        : boxes[c]->value());
            now.shown[c] = boxes[c]->value();
        }
        shown = now;
    }
    BVswitch(p->useBasisVectors);
    on_actionTest_action_triggered();
    const Eigen::Vector4i counts = updateFitConstraints(QStringLiteral("spinCoordinates"), -1, -1, -1);
    if (counts.sum() > 0)
        messages::warn(this, tr("Spin coordinates changed, %1 fit constraints deleted, %2 modified!")
                                 .arg(counts[0])
                                 .arg(counts[1]));
}

void MainWindow::applyLocalChiConstraints()
{
    const MagMode* p = shownPhase();
    int row = -1, column = -1;
    // Connections left from a tensor phase tie nothing once the rows hold moments again.
    if (!p || !p->localSusceptibility || !spinBoxPlace(sender(), &row, &column)) return;
    const std::size_t r = std::size_t(row);
    if (r >= spinTableSites.size()) return;
    const int s = spinTableSites[r];
    if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) return;
    QDoubleSpinBox* boxes[] = {spinRx[r], spinRy[r], spinRz[r], spinIx[r], spinIy[r], spinIz[r]};
    spincalc::Chi chi;
    for (std::size_t c = 0; c < 6; ++c)
        chi[c] = boxes[c]->value();
    const spincalc::Chi tied = spincalc::tieChi(p->sites[std::size_t(s)]->betaConstraint, column, chi);
    for (std::size_t c = 0; c < 6; ++c)
        if (tied[c] != chi[c]) boxes[c]->setValue(tied[c]);
}

bool MainWindow::spinBoxPlace(const QObject* box, int* row, int* column) const
{
    if (!box) return false;
    const std::vector<QDoubleSpinBox*>* columns[] = {&spinRx, &spinRy, &spinRz, &spinIx, &spinIy, &spinIz};
    for (int c = 0; c < 6; ++c) {
        const auto& list = *columns[c];
        for (std::size_t r = 0; r < list.size(); ++r)
            if (list[r] == box) {
                *row = int(r);
                *column = c;
                return true;
            }
    }
    return false;
}

void MainWindow::M_customContextMenuRequested(const QPoint& pos)
{
    if (auto* box = qobject_cast<QDoubleSpinBox*>(sender())) showIrrepMenu(pos, box);
}

void MainWindow::showIrrepMenu(const QPoint& pos, QDoubleSpinBox* box)
{
    int row = -1, column = -1;
    if (!spinBoxPlace(box, &row, &column)) return;
    const int irrep =
        row < componentIrreps.rows() && componentIrreps.cols() == 6 ? componentIrreps(row, column) : 0;
    auto* menu = new QMenu(box);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* first = menu->addAction(tr("irrep 1"));
    first->setCheckable(true);
    first->setChecked(irrep == 0);
    connect(first, &QAction::triggered, this, &MainWindow::setIrrep);
    if (ui->irrepnum->value() == 2) {
        QAction* second = menu->addAction(tr("irrep 2"));
        second->setCheckable(true);
        second->setChecked(irrep == 1);
        connect(second, &QAction::triggered, this, &MainWindow::setIrrep);
    }
    menu->popup(box->mapToGlobal(pos));
}

void MainWindow::setIrrep()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    int row = -1, column = -1;
    if (!menu || !spinBoxPlace(menu->parent(), &row, &column)) return;
    if (row >= componentIrreps.rows() || componentIrreps.cols() != 6) return;
    componentIrreps(row, column) = action == menu->actions().value(0) ? 0 : 1;
}
