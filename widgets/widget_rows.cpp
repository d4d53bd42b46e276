/*
 * Cuts a table down to one notice row; its columns must be set beforehand, because the span counts
 * them.
 */
#include "widget_rows.h"

#include <QHeaderView>
#include <QTableWidget>

namespace widgetrows {

void showUnlisted(QTableWidget* table, const QString& reason)
{
    table->setRowCount(1);
    auto* item = new QTableWidgetItem(reason);
    // Enabled alone, so the notice can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    table->setItem(0, 0, item);
    table->setSpan(0, 0, 1, table->columnCount());
    table->setVerticalHeaderLabels({QString()});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setWordWrap(true);
    // Measured last, since the wrapping set above affects the height.
    table->resizeRowToContents(0);
}

} // namespace widgetrows
