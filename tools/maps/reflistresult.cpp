/*
 * Shows a generated reflection list in a table, sorts it and exports it. setColumns() fixes the
 * flags and geometry and empties the table, addPeaks() then fills rows by those same settings, and
 * format() fits columns and window once the rows are in. Sorting goes through sortColumn(),
 * whether it starts from a header click or the header's menu. Exports read the table back, so
 * sorted order and edited cells reach the file.
 */
#include "reflistresult.h"
#include "ui_reflistresult.h"

#include "reflist_export.h"

#include "app/app_host.h"
#include "app/snapshot_notice.h"
#include "widgets/messages.h"
#include "widgets/window_place.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <algorithm>

Reflistresult::Reflistresult(QWidget* parent, bool polarisation, bool angles, QStringList headerLines,
                             const QString& geom)
    : QDialog(parent), ui(new Ui::Reflistresult)
{
    ui->setupUi(this);
    notice = new SnapshotNotice(this);
    QTableWidget* t = ui->tableWidget;
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* h = t->horizontalHeader();
    h->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(h, &QHeaderView::customContextMenuRequested, this, &Reflistresult::on_customHHeaderContextMenuRequested);
    // Column widths from every row, not from the first thousand: after a sort the widest value may be anywhere.
    h->setResizeContentsPrecision(-1);
    // A click on a header sorts by its column (again: the other way); the list keeps its order until then.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setSortIndicatorShown(true);
    h->setSectionsClickable(true);
    // Connected after the indicator was set to no column, so opening the window does not start a
    // sort.
    connect(h, &QHeaderView::sortIndicatorChanged, this, &Reflistresult::sortColumn);
    setColumns(polarisation, angles, std::move(headerLines), geom);
}

void Reflistresult::setColumns(bool polarisation, bool angles, QStringList headerLines, const QString& geom)
{
    showPolarisation = polarisation;
    showAngles = angles;
    // The geometry is kept only with angle columns shown. addPeaks() passes these stored values to
    // cells(), so its cells match the titles made here.
    geometry = angles ? geom : QString();
    header = std::move(headerLines);
    QTableWidget* t = ui->tableWidget;
    // Old rows were built for the old columns and cannot stay under the new titles.
    t->setRowCount(0);
    QStringList titles;
    for (const reflist::Column& c : reflist::columns(showPolarisation, showAngles, geometry))
        titles << c.title;
    t->setColumnCount(titles.size());
    t->setHorizontalHeaderLabels(titles);
}

Reflistresult::~Reflistresult() { delete ui; }

void Reflistresult::addPeaks(const std::vector<reflist::Row>& rows, int arms)
{
    QTableWidget* t = ui->tableWidget;
    const bool sorting = t->isSortingEnabled();
    // With sorting on, the table could move a row as soon as its sort cell is set, and the
    // remaining cells would land in other rows. The earlier setting comes back after the last
    // cell.
    t->setSortingEnabled(false);
    t->setUpdatesEnabled(false);
    // New rows go below the present ones: with 10 rows in the table, the first new one gets index
    // 10.
    const int first = t->rowCount();
    t->setRowCount(first + int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<QVariant> values = reflist::cells(rows[r], arms, showPolarisation, showAngles, geometry);
        for (std::size_t c = 0; c < values.size(); ++c) {
            auto* item = new QTableWidgetItem;
            // The value is stored as a QVariant and not as text, so numbers compare as numbers: 9
            // sorts before 10. A value without a number leaves the cell empty.
            item->setData(Qt::DisplayRole, values[c]);
            t->setItem(first + int(r), int(c), item);
        }
    }
    t->setUpdatesEnabled(true);
    t->setSortingEnabled(sorting);
}

void Reflistresult::format()
{
    QTableWidget* t = ui->tableWidget;
    t->horizontalHeader()->setStretchLastSection(false); // the last column measured at its contents too
    t->resizeColumnsToContents();
    // The size is taken while the last column is unstretched; stretching resumes only after the
    // window has been placed.
    windowplace::place(*this, wholeListSize().expandedTo(minimumSizeHint()), pos());
    t->horizontalHeader()->setStretchLastSection(true);
}

QSize Reflistresult::wholeListSize() const
{
    const QTableWidget* t = ui->tableWidget;
    // 3 rows get the room of 10, 15 rows the room of 15, and 500 rows the room of 24, with the
    // rest reached by scrolling. Row 0 stands for the height of the others.
    const int rows = std::clamp(t->rowCount(), 10, shownRows);
    const int rowHeight = t->rowCount() > 0 ? t->rowHeight(0) : t->verticalHeader()->defaultSectionSize();
    // Each column at its widest cell or title, whatever the stretch of the last one has made of it.
    const QAbstractItemView& view = *t; // sizeHintForColumn is public on the base view
    int columns = 0;
    for (int c = 0; c < t->columnCount(); ++c)
        columns += std::max(t->horizontalHeader()->sectionSizeHint(c), view.sizeHintForColumn(c));
    const QSize table(columns + t->verticalHeader()->sizeHint().width() + 2 * t->frameWidth() +
                          t->verticalScrollBar()->sizeHint().width(),
                      t->horizontalHeader()->sizeHint().height() + rows * rowHeight + 2 * t->frameWidth());
    return table + (layout()->sizeHint() - t->sizeHint()); // the margins and the button row around it
}

void Reflistresult::sortColumn(int column, Qt::SortOrder order)
{
    QTableWidget* t = ui->tableWidget;
    // A right click beside the last column gives -1 from logicalIndexAt(), which ends here without
    // sorting.
    if (column < 0 || column >= t->columnCount()) return;
    QHeaderView* h = t->horizontalHeader();
    // After a header click the indicator already matches. From the menu it does not, and setting
    // it would emit sortIndicatorChanged and enter this method a second time, so the header's
    // signals are blocked meanwhile.
    if (h->sortIndicatorSection() != column || h->sortIndicatorOrder() != order) {
        const QSignalBlocker quiet(h);
        h->setSortIndicator(column, order);
    }
    t->sortItems(column, order);
    // The rows now on screen are others: the columns as wide as their widest value.
    t->resizeColumnsToContents();
}

void Reflistresult::on_customHHeaderContextMenuRequested(const QPoint& pos)
{
    QHeaderView* h = ui->tableWidget->horizontalHeader();
    const int column = h->logicalIndexAt(pos);
    // popup() returns at once, so the menu must outlive this method; it is on the heap and deletes
    // itself when closed. The actions hold the column by value for the same reason.
    auto* menu = new QMenu(h);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("ascending")), &QAction::triggered, this,
            [this, column] { sortColumn(column, Qt::AscendingOrder); });
    connect(menu->addAction(tr("descending")), &QAction::triggered, this,
            [this, column] { sortColumn(column, Qt::DescendingOrder); });
    menu->popup(h->mapToGlobal(pos));
}

bool Reflistresult::exportTo(const QString& fileName, reflist::Format format, QString* why) const
{
    const QTableWidget* t = ui->tableWidget;
    reflist::Table table;
    for (int c = 0; c < t->columnCount(); ++c)
        table.titles << t->horizontalHeaderItem(c)->text();
    table.rows.reserve(std::size_t(t->rowCount()));
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c) {
            // Row r is the row as displayed now, not as generated. A position without an item
            // counts as an empty text.
            const QTableWidgetItem* item = t->item(r, c);
            cells << (item ? item->text() : QString());
        }
        table.rows.push_back(cells);
    }
    return reflist::writeFile(fileName, reflist::exportText(format, header, table), why);
}

void Reflistresult::on_pushButton_clicked()
{
    const QString full = tr("full output"), qlanex = tr("Q8 qlanex");
    QString chosen;
    if (askFormat) {
        chosen = askFormat();
    } else {
        bool ok = false;
        chosen = QInputDialog::getItem(this, tr("Export reflection list"), tr("Format:"), {full, qlanex}, 0,
                                       false, &ok);
        // On cancel getItem() still returns the preselected entry, so only ok tells a cancel from
        // a choice.
        if (!ok) chosen.clear();
    }
    if (chosen.isEmpty()) return;
    // Any answer other than the qlanex text, compared in its translated form, means full output.
    const bool isQlanex = chosen == qlanex;
    const QString caption = isQlanex ? tr("Save qlanex-file...") : tr("Save hkl-file...");
    const QString filter = isQlanex ? QStringLiteral("*.xbu") : QStringLiteral("*.hkl");
    QString start;
    if (AppHost* app = appHostOf(parentWidget())) start = app->openDirectory();
    const QString name =
        askFileName ? askFileName(caption, filter) : QFileDialog::getSaveFileName(this, caption, start, filter);
    if (name.isEmpty()) return;
    QString why;
    if (!exportTo(name, isQlanex ? reflist::Format::Qlanex : reflist::Format::Full, &why))
        messages::error(this, why);
}

void Reflistresult::on_pushButton_2_clicked() { close(); }

void Reflistresult::closeEvent(QCloseEvent* event)
{
    // The parent is the generator window, which becomes visible again whichever way this close was
    // started.
    if (QWidget* generator = parentWidget()) generator->show();
    event->accept();
}
