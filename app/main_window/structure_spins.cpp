// The spin table: one row per magnetic site the site labels name, rebuilt whenever the labels or their
// number may have changed; a site keeps its values and irrep assignment when its row moves. The phase's
// magnetic sites follow the table at the commit.
#include "mainwindow.h"

#include "app/document/structure_sites_calc.h"
#include "ui_mainwindow.h"

#include "widgets/customwidgets.h"
#include "widgets/settings_store.h"
#include "model/magmode.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <algorithm>

namespace {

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

// The width `table` needs to show every column at its contents' width, the last one included, beside its
// row header and a vertical scroll bar.
int wholeColumnsWidth(const QTableWidget& table)
{
    const QHeaderView* header = table.horizontalHeader();
    // sizeHintForColumn is public on the base view: the widest cell of the column.
    const QAbstractItemView& view = table;
    int width = 2 * table.frameWidth() + table.verticalScrollBar()->sizeHint().width();
    if (!table.verticalHeader()->isHidden()) width += table.verticalHeader()->sizeHint().width();
    for (int c = 0; c < table.columnCount(); ++c)
        if (!header->isSectionHidden(c)) width += std::max(header->sectionSizeHint(c), view.sizeHintForColumn(c));
    return width;
}

// Keeps `table` at least wholeColumnsWidth wide as its columns follow their contents (rows, font), so a
// narrow dock scrolls rather than squeezing a column below its values. Connected once per table.
void holdWholeColumns(QTableWidget* table)
{
    table->setMinimumWidth(wholeColumnsWidth(*table));
    if (table->property("holdsWholeColumns").toBool()) return;
    table->setProperty("holdsWholeColumns", true);
    // While the columns are laid out together the width is found once, after them, not once per column.
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, [table] {
        if (table->property("layingOutColumns").toBool()) return;
        table->setMinimumWidth(wholeColumnsWidth(*table));
    });
}

} // namespace

void MainWindow::setUpSpinTable()
{
    QTableWidget* t = ui->spinTable;
    spinRows.table = t;
    auto* delegate = new sitetable::Delegate(t);
    delegate->describe = spintable::cell;
    delegate->edited = [this](int row, int column) {
        if (column >= 1 && column <= 6) applyLocalChiConstraints(row, column - 1);
    };
    // A cell the site's symmetry fixes looks like a box that takes no input.
    delegate->disabledColours = [this](QColor* background, QColor* text) {
        // The mode as last stored: a theme switch stores it before the table repaints.
        const bool dark = QSettings()
                              .value(QLatin1String(settingsstore::group()) + QStringLiteral("/view/darkMode"),
                                     settings.darkMode)
                              .toBool();
        *background = dark ? settings.darkDisabled : settings.lightDisabled;
        *text = dark ? settings.darkDisabledText : settings.lightDisabledText;
    };
    t->setItemDelegate(delegate);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(t, &QTableWidget::cellPressed, this, &MainWindow::spinCellPressed);
    // The cell as typed decides which operations keep a site and the local frame of its tensor.
    for (QDoubleSpinBox* box : {ui->cell_a, ui->cell_b, ui->cell_c, ui->cell_alpha, ui->cell_beta, ui->cell_gamma})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &MainWindow::scheduleTypedChiTies);
}

void MainWindow::setSpinColumnLabels(const MagMode& phase)
{
    const QStringList labels = spinColumnLabels(phase);
    for (int c = 0; c < labels.size(); ++c) {
        QTableWidgetItem* item = ui->spinTable->horizontalHeaderItem(c);
        if (!item) ui->spinTable->setHorizontalHeaderItem(c, item = new QTableWidgetItem);
        item->setText(labels[c]);
    }
}

std::vector<double> MainWindow::spinRow(int row) const
{
    return spinRows.values(row);
}

void MainWindow::setSpinRow(int row, const std::vector<double>& values)
{
    spinRows.setValues(row, values);
}

void MainWindow::buildSpinTable()
{
    const MagMode* p = sitePhase();
    if (!p) return;
    const std::vector<int> oldSites = spinTableSites;
    const Eigen::MatrixXi oldIrreps = componentIrreps;
    std::vector<QString> labels = siteLabelTexts();
    labels.resize(std::size_t(std::clamp(ui->sitenum->value(), 0, int(labels.size()))));
    spinTableSites = sitecalc::magneticRows(labels, project.userDefinedElements(), *p);
    const int n = int(spinTableSites.size());
    QTableWidget* t = ui->spinTable;
    // Each column as wide as its header and widest value in the font in use (a stretched column cut the
    // moments of a narrow dock, and a stretched last one took the room of the others), the table never
    // less than all of them.
    const auto layoutColumns = [t] {
        t->setProperty("layingOutColumns", true);
        t->resizeColumnsToContents();
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->horizontalHeader()->setStretchLastSection(false);
        t->setProperty("layingOutColumns", false);
        holdWholeColumns(t);
    };
    const int m = std::min(spinRowCount, spinRows.count());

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
        spinRows.resize(0, false);
        layoutColumns();
        componentIrreps = Eigen::MatrixXi::Zero(0, 6);
        spinRowCount = 0;
        return;
    }

    setSpinColumnLabels(*p);
    QStringList rowNumbers;
    for (int i = 1; i <= n; ++i)
        rowNumbers << QString::number(i);
    // Spherical components: modulus first, then two angles in degrees.
    spinRows.resize(n, !p->useBasisVectors && p->sphericalCoordinates);
    customwidgets::setVerticalHeaderLabels(t, rowNumbers);
    // Every row is labelled from its site's label: a site may lack a record, or have just been retyped.
    for (int i = 0; i < n; ++i) {
        const int site = spinTableSites[std::size_t(i)];
        spinRows.setLabel(i, sitecalc::spinRowLabel(labels[std::size_t(site)]));
        if (m != n || i >= m) setSpinRow(i, values[std::size_t(i)]);
    }
    layoutColumns();
    componentIrreps = irreps;
    spinRowCount = n;
}
