#include "window_registry.h"

namespace windowregistry {

std::vector<std::pair<int, QPoint>> gatherPlacement(const std::vector<GatherItem>& items, QPoint mainPos,
                                                    int mainWidth)
{
    std::vector<int> order;
    for (int i = 0; i < int(items.size()); ++i) {
        auto at = std::find_if(order.begin(), order.end(), [&](int j) {
            return items[std::size_t(j)].width <= items[std::size_t(i)].width;
        });
        order.insert(at, i);
    }
    std::vector<std::pair<int, QPoint>> placed;
    int onTopOffset = 30, offset = 30;
    for (int i : order) {
        if (items[std::size_t(i)].staysOnTop) {
            placed.emplace_back(i, mainPos + QPoint(mainWidth / 2 + onTopOffset, onTopOffset));
            onTopOffset += 30;
        } else {
            placed.emplace_back(i, mainPos + QPoint(offset, offset));
            offset += 30;
        }
    }
    return placed;
}

QRect fitInto(const QRect& frame, const QRect& available)
{
    QRect r(frame.topLeft(),
            QSize(std::min(frame.width(), available.width()), std::min(frame.height(), available.height())));
    if (r.right() > available.right()) r.moveRight(available.right());
    if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
    if (r.left() < available.left()) r.moveLeft(available.left());
    if (r.top() < available.top()) r.moveTop(available.top());
    return r;
}

} // namespace windowregistry
