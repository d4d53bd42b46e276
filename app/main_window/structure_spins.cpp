// The spin table: one row per magnetic site the site labels name, rebuilt whenever the labels or their
// number may have changed; a site keeps its values and irrep assignment when its row moves. The phase's
// magnetic sites follow the table at the commit.
#include "mainwindow.h"

#include "structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "model/magmode.h"

#include <QHeaderView>
#include <QLabel>
#include <algorithm>

namespace {

CustomDoubleSpinBox* spinBox(double lo, double hi)
{
    auto* box = new CustomDoubleSpinBox;
    box->setRange(lo, hi);
    box->setDecimals(3);
    box->setSingleStep(0);
    box->setValue(0);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setMinimumWidth(10);
    return box;
}

QStringList spinColumnLabels(const MagMode& phase)
{
    const QString chi(QChar(0x03c7)), phi(QChar(0x03c6)), theta(QChar(0x03b8)), varphi(QChar(0x03d5));
    if (phase.localSusceptibility)
        return {"Spin", chi + "11", chi + "22", chi + "33", chi + "12", chi + "13", chi + "23", "H"};
    if (phase.useBasisVectors) return {"Spin", "C1", "C2", "C3", "C4", "C5", "C6", phi};
    if (phase.sphericalCoordinates)
        return {"Spin", "Rm", "R" + theta, "R" + varphi, "Im", "I" + theta, "I" + varphi, phi};
    return {"Spin", "Rx", "Ry", "Rz", "Ix", "Iy", "Iz", phi};
}

} // namespace

void MainWindow::setSpinColumnLabels(const MagMode& phase)
{
    const QStringList labels = spinColumnLabels(phase);
    for (int c = 0; c < labels.size(); ++c) {
        QTableWidgetItem* item = ui->spinTable->horizontalHeaderItem(c);
        if (!item) ui->spinTable->setHorizontalHeaderItem(c, item = new QTableWidgetItem);
        item->setText(labels[c]);
    }
}

void MainWindow::makeSpinRow(int row)
{
    const MagMode* p = sitePhase();
    const bool spherical = p && !p->useBasisVectors && p->sphericalCoordinates;
    auto* label = new QLabel;
    label->setMinimumWidth(10);
    label->setMaximumWidth(50);
    label->installEventFilter(this);
    spinLabels.push_back(label);
    ui->spinTable->setCellWidget(row, 0, label);
    std::vector<QDoubleSpinBox*>* columns[] = {&spinRx, &spinRy, &spinRz, &spinIx, &spinIy, &spinIz};
    for (int c = 0; c < 6; ++c) {
        // Spherical components: modulus first, then two angles in degrees.
        const double lo = spherical ? (c == 0 ? 0.0 : -180.0) : -99.99;
        const double hi = spherical && c != 0 ? 180.0 : 99.99;
        QDoubleSpinBox* box = spinBox(lo, hi);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, &MainWindow::M_customContextMenuRequested,
                Qt::UniqueConnection);
        columns[c]->push_back(box);
        ui->spinTable->setCellWidget(row, c + 1, box);
    }
    QDoubleSpinBox* phase = spinBox(-10, 10);
    phase->setMaximumWidth(phase->sizeHint().width()); // not across the whole last column
    spinPhase.push_back(phase);
    ui->spinTable->setCellWidget(row, 7, phase);
}

std::vector<double> MainWindow::spinRow(int row) const
{
    const auto r = std::size_t(row);
    return {spinRx[r]->value(), spinRy[r]->value(), spinRz[r]->value(),   spinIx[r]->value(),
            spinIy[r]->value(), spinIz[r]->value(), spinPhase[r]->value()};
}

void MainWindow::setSpinRow(int row, const std::vector<double>& values)
{
    const auto r = std::size_t(row);
    QDoubleSpinBox* boxes[] = {spinRx[r], spinRy[r], spinRz[r],   spinIx[r],
                               spinIy[r], spinIz[r], spinPhase[r]};
    for (std::size_t c = 0; c < 7 && c < values.size(); ++c)
        boxes[c]->setValue(values[c]);
}

void MainWindow::buildSpinTable()
{
    const MagMode* p = sitePhase();
    if (!p) return;
    const std::vector<int> oldSites = spinTableSites;
    const Eigen::MatrixXi oldIrreps = componentIrreps;
    std::vector<QString> labels = siteLabelTexts();
    labels.resize(std::size_t(std::clamp(ui->sitenum->value(), 0, int(labels.size()))));
    spinTableSites = sitecalc::magneticRows(labels, userDefinedElements, *p);
    const int n = int(spinTableSites.size());
    QTableWidget* t = ui->spinTable;
    // Each column as wide as its widest value in the font in use (a stretched column cut the moments of a
    // narrow dock); the last one takes what room is left.
    const auto layoutColumns = [t] {
        t->resizeColumnsToContents();
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->horizontalHeader()->setStretchLastSection(true);
    };
    const int m = std::min(spinRowCount, int(spinRx.size()));

    // Values each row takes, read before any row is dropped; a source row must exist among the m shown
    // and in the old assignment.
    std::vector<int> sources = sitecalc::spinRowSources(oldSites, spinTableSites, m);
    std::vector<std::vector<double>> values(std::size_t(n), std::vector<double>(7, 0.0));
    Eigen::MatrixXi irreps = Eigen::MatrixXi::Zero(n, 6);
    for (int i = 0; i < n; ++i) {
        const int k = sources[std::size_t(i)];
        if (m == n) {
            // Same count: the rows keep their values and assignments where they are.
            values[std::size_t(i)] = spinRow(i);
            if (i < componentIrreps.rows() && componentIrreps.cols() == 6)
                irreps.row(i) = componentIrreps.row(i);
        } else if (k >= 0) {
            values[std::size_t(i)] = spinRow(k);
            if (k < oldIrreps.rows() && oldIrreps.cols() == 6) irreps.row(i) = oldIrreps.row(k);
        }
    }

    if (n == 0) {
        t->setRowCount(0);
        for (auto* list : {&spinRx, &spinRy, &spinRz, &spinIx, &spinIy, &spinIz, &spinPhase})
            list->clear();
        spinLabels.clear();
        layoutColumns();
        componentIrreps = Eigen::MatrixXi::Zero(0, 6);
        spinRowCount = 0;
        return;
    }

    setSpinColumnLabels(*p);
    QStringList rowNumbers;
    for (int i = 1; i <= n; ++i)
        rowNumbers << QString::number(i);
    t->setRowCount(n);
    t->setVerticalHeaderLabels(rowNumbers);
    if (n < m) {
        for (auto* list : {&spinRx, &spinRy, &spinRz, &spinIx, &spinIy, &spinIz, &spinPhase})
            list->resize(std::size_t(n));
        spinLabels.resize(std::size_t(n));
    }
    for (int r = int(spinLabels.size()); r < n; ++r)
        makeSpinRow(r);
    // Every row is labelled from its site's label edit: a site may lack a record, or have just been retyped.
    for (int i = 0; i < n; ++i) {
        const int site = spinTableSites[std::size_t(i)];
        spinLabels[std::size_t(i)]->setText(sitecalc::spinRowLabel(labels[std::size_t(site)]));
        if (m != n || i >= m) setSpinRow(i, values[std::size_t(i)]);
    }
    layoutColumns();
    componentIrreps = irreps;
    spinRowCount = n;
}
