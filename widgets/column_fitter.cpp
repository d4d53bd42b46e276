#include "widgets/column_fitter.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace {

// Equal shares alone cut a header whose font is larger than the cells' ("Wyckoff site" at font 40), and a
// stretched section elides a row label at that size.
class ColumnFitter : public QObject
{
public:
    explicit ColumnFitter(QTableView& view) : QObject(&view), table(view), cells(view.viewport())
    {
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        cells->installEventFilter(this);
        table.installEventFilter(this);
        table.horizontalHeader()->installEventFilter(this);
        const QAbstractItemModel* model = table.model();
        auto again = [this] { remeasure(); };
        connect(model, &QAbstractItemModel::modelReset, this, again);
        connect(model, &QAbstractItemModel::rowsInserted, this, again);
        connect(model, &QAbstractItemModel::rowsRemoved, this, again);
        connect(model, &QAbstractItemModel::columnsInserted, this, again);
        connect(model, &QAbstractItemModel::columnsRemoved, this, again);
        connect(model, &QAbstractItemModel::headerDataChanged, this, again);
        connect(model, &QAbstractItemModel::dataChanged, this, again);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::FontChange || t == QEvent::StyleChange || t == QEvent::Polish || t == QEvent::Show)
            remeasure();
        else if (watched == cells && t == QEvent::Resize) // kept: the view may be half gone by then
            later();
        return false;
    }

private:
    void remeasure()
    {
        needs.clear();
        later();
    }
    // Queued: a style sheet reaches the header and the cells one after the other, and a table being filled
    // changes many cells at once.
    void later()
    {
        if (pending) return;
        pending = true;
        QMetaObject::invokeMethod(this, [this] { fit(); }, Qt::QueuedConnection);
    }
    void fit()
    {
        pending = false;
        const QAbstractItemModel* model = table.model();
        QHeaderView* across = table.horizontalHeader();
        const int columns = model->columnCount();
        if (int(needs.size()) != columns) {
            needs.assign(std::size_t(columns), 0);
            const QAbstractItemView& view = table; // its measure of a column is public there
            for (int c = 0; c < columns; ++c)
                needs[std::size_t(c)] = std::max(across->sectionSizeHint(c), view.sizeHintForColumn(c));
        }
        int total = 0;
        for (int need : needs)
            total += need;
        const int spare = columns > 0 ? std::max(0, table.viewport()->width() - total) / columns : 0;
        for (int c = 0; c < columns; ++c)
            across->resizeSection(c, needs[std::size_t(c)] + spare);
    }

    QTableView& table;
    QWidget* const cells;
    std::vector<int> needs; // empty: to be measured
    bool pending = false;
};

} // namespace

namespace columnfitter {

void fit(QTableView& view)
{
    new ColumnFitter(view);
}

} // namespace columnfitter
