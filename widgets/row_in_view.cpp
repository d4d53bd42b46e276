#include "row_in_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QMetaObject>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace rowinview {

int leastHeight(int frame, int header, int row, int bar)
{
    return 2 * frame + header + row + bar;
}

namespace {

constexpr const char* keeperName = "rowInViewKeeper";

class Keeper : public QObject
{
public:
    explicit Keeper(QTableView& table) : QObject(&table), table(table), formLeast(table.minimumHeight())
    {
        setObjectName(QLatin1String(keeperName));
        table.installEventFilter(this);
        const auto again = [this] { later(); };
        connect(table.horizontalHeader(), &QHeaderView::geometriesChanged, this, again);
        connect(table.verticalHeader(), &QHeaderView::sectionResized, this, again);
        connect(table.verticalHeader(), &QHeaderView::sectionCountChanged, this, again);
        connect(table.horizontalScrollBar(), &QScrollBar::rangeChanged, this, again);
        fitRows();
        update();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &table && (event->type() == QEvent::FontChange ||
                                  event->type() == QEvent::StyleChange || event->type() == QEvent::Show)) {
            if (event->type() != QEvent::Show) fitRows();
            later();
        }
        return false;
    }

private:
    // After the change is through: a header tells of its geometry while the table is being taken apart
    // too, and a call then would reach a table that is gone (the posted one goes with this keeper).
    void later()
    {
        if (pending) return;
        pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending = false;
                fitRows();
                update();
            },
            Qt::QueuedConnection);
    }
    // Rows keep the height they were made with, which a larger font outgrows: every row takes the
    // height of a line of the font as it is now, at least the style's own.
    void fitRows()
    {
        QHeaderView* rows = table.verticalHeader();
        const int line = std::max(table.fontMetrics().height(), rows->fontMetrics().height());
        const int margin = 2 * table.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, rows);
        const int styled = table.style()->pixelMetric(QStyle::PM_HeaderDefaultSectionSizeVertical, nullptr, rows);
        const int height = std::max(styled, line + margin);
        if (rows->defaultSectionSize() != height) rows->setDefaultSectionSize(height);
        // A row made while the default still read the old font's height keeps it when the default is
        // already the new one (the symmetry table's phase box at 40 in a row of 31 pixels, at times).
        for (int r = 0; r < rows->count(); ++r) {
            const QHeaderView::ResizeMode mode = rows->sectionResizeMode(r);
            const bool set = mode == QHeaderView::Interactive || mode == QHeaderView::Fixed;
            if (set && !rows->isSectionHidden(r) && rows->sectionSize(r) < height) rows->resizeSection(r, height);
        }
    }
    // The horizontal bar while it shows: its height is taken from the rows otherwise.
    int bar() const
    {
        const QScrollBar* b = table.horizontalScrollBar();
        switch (table.horizontalScrollBarPolicy()) {
        case Qt::ScrollBarAlwaysOff:
            return 0;
        case Qt::ScrollBarAlwaysOn:
            return b->sizeHint().height();
        default:
            return b->maximum() > b->minimum() ? b->sizeHint().height() : 0;
        }
    }
    void update()
    {
        const QHeaderView* header = table.horizontalHeader();
        const QHeaderView* rows = table.verticalHeader();
        const int first = rows->count() > 0 ? rows->sectionSize(rows->logicalIndex(0)) : 0;
        const int row = first > 0 ? first : rows->defaultSectionSize();
        const int least = std::max(
            formLeast, leastHeight(table.frameWidth(), header->isHidden() ? 0 : header->sizeHint().height(),
                                   row, bar()));
        if (table.minimumHeight() != least) table.setMinimumHeight(least);
    }

    QTableView& table;
    int formLeast;
    bool pending = false;
};

} // namespace

void keep(QTableView& table)
{
    if (table.findChild<QObject*>(QLatin1String(keeperName), Qt::FindDirectChildrenOnly)) return;
    new Keeper(table);
}

} // namespace rowinview
