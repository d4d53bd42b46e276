/*
 * Fills one table from the fit window's data when the dialog is built and later passes deletions
 * back. `kind` and `index` choose the source at each access, and the fit window is held through a
 * guarded pointer that turns null when it is destroyed. The row menu stores the clicked row; its
 * actions read it afterwards and hand a row list to removeRows, which keeps table and data set in
 * step.
 */
#include "viewdata.h"

#include "fit_window.h"
#include "ui_viewdata.h"

#include "fit/datasets/registry.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <algorithm>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>

namespace {

// Six significant digits: 0.1234567 becomes 0.123457 and 1234567 becomes 1.23457e+06.
// delete_alldata compares these texts, so indices that agree to this precision count as equal.
QTableWidgetItem* numberItem(double v)
{
    return new QTableWidgetItem(QString::number(v, 'g', 6));
}

} // namespace

// A parent that is no Fit_window gives a null `fit`, and fill then returns without adding rows.
ViewData::ViewData(QWidget* parent, std::string kind_, int index_)
    : QDialog(parent), index(index_), kind(std::move(kind_)), ui(new Ui::ViewData),
      fit(qobject_cast<Fit_window*>(parent))
{
    ui->setupUi(this);
    if (kind != "pattern") {
        ui->table->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ui->table->verticalHeader(), &QWidget::customContextMenuRequested, this,
                &ViewData::on_customVHeaderContextMenuRequested);
    }
    fill();
    ui->table->resizeColumnsToContents();
    // Before the first show the header reports no width yet; long tables (patterns) also need room
    // for their scroll bar.
    const int w = ui->table->horizontalHeader()->length() +
                  std::max(ui->table->verticalHeader()->width(), ui->table->verticalHeader()->sizeHint().width()) +
                  2 * ui->table->frameWidth() + 40 + ui->table->verticalScrollBar()->sizeHint().width();
    resize(w, height());
}

ViewData::~ViewData()
{
    delete ui;
}

void ViewData::fill()
{
    QTableWidget* t = ui->table;
    if (!fit) return;
    // A null entry leaves its cell without an item but still takes up a column, so the entries
    // after it stay in place. The table takes ownership of the others.
    auto setRow = [t](int row, const std::vector<QTableWidgetItem*>& items) {
        for (std::size_t c = 0; c < items.size(); ++c)
            if (items[c]) t->setItem(row, int(c), items[c]);
    };
    if (kind == "pattern") {
        const auto& patterns = fit->workingModel().patterns();
        if (index < 0 || std::size_t(index) >= patterns.size()) return;
        const PowderPattern& p = *patterns[std::size_t(index)];
        t->setColumnCount(3);
        t->setHorizontalHeaderLabels({QStringLiteral("2") + QChar(0x03b8), QStringLiteral("counts"),
                                      QStringLiteral("sigma")});
        // The x values set the number of rows; a shorter y or sigma is filled up with 0.
        t->setRowCount(int(p.x.size()));
        for (int i = 0; i < int(p.x.size()); ++i)
            setRow(i, {numberItem(p.x[i]), numberItem(i < int(p.y.size()) ? p.y[i] : 0),
                       numberItem(i < int(p.sigma.size()) ? p.sigma[i] : 0)});
        return;
    }
    // Polarimetry and flipping ratios share the polarisation list; "int" alone reads the intensity
    // sets.
    const bool ints = kind == "int";
    const std::vector<Dataset>& sets = ints ? fit->intensitySets() : fit->polarisationSets();
    if (index < 0 || std::size_t(index) >= sets.size()) return;
    const Dataset& set = sets[std::size_t(index)];
    t->setRowCount(int(set.size()));
    if (kind == "fli") {
        t->setColumnCount(7);
        t->setHorizontalHeaderLabels({"h", "k", "l", "Pi", "Pf", "pol", "dpol"});
    } else if (kind == "FRs") {
        t->setColumnCount(5);
        t->setHorizontalHeaderLabels({"h", "k", "l", "R", "dR"});
    } else {
        // One record with a non-zero kCode is enough for the q column. The intensity is then in
        // column 4, otherwise in column 3.
        const bool q = std::any_of(set.begin(), set.end(), [](const Rawdata& r) { return r.kCode != 0; });
        t->setColumnCount(q ? 6 : 5);
        t->setHorizontalHeaderLabels(q ? QStringList{"h", "k", "l", "q", "I", "dI"}
                                       : QStringList{"h", "k", "l", "I", "dI"});
    }
    // Six columns occur only for intensities with q; the other layouts have five or seven.
    const bool qColumn = t->columnCount() == 6;
    // Reads the star of the first phase, so the working model must hold at least one phase here.
    const int arms = int(fit->workingModel().phases().front()->propagationVectorStar.size());
    for (int i = 0; i < int(set.size()); ++i) {
        const Rawdata& r = set[std::size_t(i)];
        QTableWidgetItem* measured = nullptr;
        if (kind == "fli") {
            measured = numberItem(r.pol);
            setRow(i, {numberItem(r.h), numberItem(r.k), numberItem(r.l),
                       new QTableWidgetItem(datasets::directionLabel(r.Pin)),
                       new QTableWidgetItem(datasets::directionLabel(r.Pout)), measured, numberItem(r.dpol)});
        } else if (kind == "FRs") {
            measured = numberItem(r.R);
            setRow(i, {numberItem(r.h), numberItem(r.k), numberItem(r.l), measured, numberItem(r.dR)});
        } else {
            measured = numberItem(r.I);
            std::vector<QTableWidgetItem*> row{numberItem(r.h), numberItem(r.k), numberItem(r.l)};
            if (qColumn)
                row.push_back(r.kCode != 0 ? new QTableWidgetItem(datasets::propagationLabel(r.kCode, arms))
                                           : nullptr);
            row.push_back(measured);
            row.push_back(numberItem(r.dI));
            setRow(i, row);
        }
        if (r.numor != 0) measured->setToolTip(QStringLiteral("Numor: %1").arg(r.numor));
    }
}

void ViewData::on_customVHeaderContextMenuRequested(QPoint pos)
{
    QHeaderView* header = ui->table->verticalHeader();
    // popup returns at once, so the row is kept in menuRow for the action that fires later. Below
    // the last row it is -1, which the delete slots ignore.
    menuRow = header->logicalIndexAt(pos);
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this, &ViewData::delete_data);
    connect(menu->addAction(tr("Delete all")), &QAction::triggered, this, &ViewData::delete_alldata);
    menu->popup(header->mapToGlobal(pos));
}

void ViewData::delete_data(bool)
{
    if (menuRow < 0 || menuRow >= ui->table->rowCount()) return;
    removeRows({menuRow});
}

void ViewData::delete_alldata(bool)
{
    const int r = menuRow;
    QTableWidget* t = ui->table;
    if (r < 0 || r >= t->rowCount()) return;
    auto text = [t](int row, int c) { return t->item(row, c) ? t->item(row, c)->text() : QString(); };
    std::vector<int> rows;
    // Counting down gives the descending order that removeRows needs. If rows 0, 2 and 5 share h,
    // k and l, the list is 5, 2, 0; the other columns play no part.
    for (int n = t->rowCount() - 1; n >= 0; --n)
        if (text(n, 0) == text(r, 0) && text(n, 1) == text(r, 1) && text(n, 2) == text(r, 2)) rows.push_back(n);
    removeRows(rows);
}

void ViewData::removeRows(const std::vector<int>& rows)
{
    if (!fit || kind == "pattern") return;
    const bool ints = kind == "int";
    const std::vector<Dataset>& sets = ints ? fit->intensitySets() : fit->polarisationSets();
    if (index < 0 || std::size_t(index) >= sets.size()) return;
    const Dataset& set = sets[std::size_t(index)];
    // The table and the set must still be one: a set that changed meanwhile is left alone.
    if (int(set.size()) != ui->table->rowCount()) return;
    // A set keeps a first record: its label, menus and writers read it.
    if (rows.size() >= set.size()) {
        messages::warn(this, tr("A data set keeps at least one record; delete the whole set from its list."));
        return;
    }
    // Going from the bottom up matters: removing row 2 first would move row 5 to 4, and the next
    // removal would hit the wrong one.
    for (int n : rows) // descending
        ui->table->removeRow(n);
    fit->removeRecords(ints, index, rows);
}

void ViewData::closeEvent(QCloseEvent* event)
{
    // Frees the items at close. With no rows left, a stored menuRow fails the range checks of the
    // delete slots.
    ui->table->clear();
    ui->table->setRowCount(0);
    ui->table->setColumnCount(0);
    event->accept();
}
