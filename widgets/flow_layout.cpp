/*
 * Places blocks from left to right at their size hints and starts a new line when the next one
 * does not fit. The same walk, arrange, serves heightForWidth, which moves nothing, and
 * setGeometry, which places the items and keeps the resulting height in linesHeight. The size
 * functions report that stored height, so when it changes the layout invalidates itself to be
 * asked again. A static helper swaps such a flow in for an existing row.
 */
#include "flow_layout.h"

#include <QBoxLayout>
#include <QLayoutItem>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    if (QLayout* inner = item->layout()) addChildLayout(inner); // its widgets under this layout's widget
    items.append(item);
}
int FlowLayout::count() const
{
    return items.size();
}
QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items[index] : nullptr;
}
QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}
Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}
bool FlowLayout::hasHeightForWidth() const
{
    return true;
}
int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // All blocks on one line.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        // The gap is added only before the second and later visible blocks, so hidden ones leave
        // no space.
        width += item->sizeHint().width() + (shown++ > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width, std::max(height, linesHeight)) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    QSize least;
    for (const QLayoutItem* item : items)
        if (!item->isEmpty()) least = least.expandedTo(item->minimumSize());
    if (linesHeight >= 0) least.setHeight(linesHeight);
    const QMargins m = contentsMargins();
    return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::maximumSize() const
{
    return QSize(QWIDGETSIZE_MAX, minimumSize().height());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int height = arrange(rect, true);
    // Stops the cycle: without this test each layout pass would queue another one.
    if (height == linesHeight) return;
    linesHeight = height;
    // The least height changed with the number of lines: the layouts above ask again, after this pass.
    QMetaObject::invokeMethod(
        this, [this] { invalidate(); }, Qt::QueuedConnection);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int gap = std::max(0, spacing());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : items) {
        if (item->isEmpty()) continue;
        // A block wider than the area shrinks to it, but not below its own minimum: in 300 pixels,
        // a hint of 400 becomes 300 with a minimum of 250, and 350 with a minimum of 350.
        const QSize size = item->sizeHint().boundedTo(
            QSize(std::max(area.width(), item->minimumSize().width()), item->sizeHint().height()));
        // The first block of a line never wraps, however wide. With an area of 300, a gap of 6 and
        // blocks of 120, the third would end at 372 and so opens the second line.
        if (x > area.x() && x + size.width() > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + gap;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight - area.y();
}

namespace {

// Takes every item out of `layout` and its inner layouts; the widgets stay.
void empty(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // An inner layout is its own item, so it is emptied first and then deleted once.
        if (QLayout* inner = item->layout()) {
            empty(inner);
            delete inner;
        } else {
            delete item;
        }
    }
}

} // namespace

FlowLayout* FlowLayout::instead(QLayout* old, const std::function<void(FlowLayout&)>& fill)
{
    auto* parent = old ? qobject_cast<QBoxLayout*>(old->parent()) : nullptr;
    if (!parent) return nullptr;
    const int at = parent->indexOf(old);
    if (at < 0) return nullptr;
    auto* flow = new FlowLayout;
    flow->setSpacing(old->spacing());
    flow->setContentsMargins(old->contentsMargins());
    // The spacing and margins are copied before this, because `old` is deleted on the next line.
    empty(old);
    delete parent->takeAt(at); // `old` itself
    parent->insertLayout(at, flow);
    fill(*flow);
    return flow;
}
