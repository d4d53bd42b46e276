#include "window_registry.h"

#include "widgets/window_place.h"

namespace windowregistry {

void OpenWindows::add(const QString& kind, QWidget* window)
{
    if (window) windows.emplace_back(kind, window);
}

void OpenWindows::forget(const QWidget* window)
{
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const auto& w) { return w.second.isNull() || w.second == window; }),
                  windows.end());
}

QWidget* OpenWindows::latest(const QString& kind) const
{
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if (w->first == kind && w->second) return w->second;
    return nullptr;
}

std::vector<QWidget*> OpenWindows::all(const QString& kind) const
{
    std::vector<QWidget*> out;
    for (const auto& w : windows)
        if (w.first == kind && w.second) out.push_back(w.second);
    return out;
}

std::vector<std::pair<QString, QWidget*>> OpenWindows::everyOpen() const
{
    std::vector<std::pair<QString, QWidget*>> out;
    for (const auto& w : windows)
        if (w.second) out.emplace_back(w.first, w.second);
    return out;
}

std::vector<std::pair<int, QPoint>> gatherPlacement(const std::vector<GatherItem>& items, const GatherRoom& room)
{
    std::vector<int> order;
    for (int i = 0; i < int(items.size()); ++i) {
        auto at = std::find_if(order.begin(), order.end(), [&](int j) {
            return items[std::size_t(j)].frame.width() <= items[std::size_t(i)].frame.width();
        });
        order.insert(at, i);
    }
    const QRect belowMenus = windowplace::below(room.screen, room.menuLine);
    const QPoint corner = room.main.topLeft();
    std::vector<std::pair<int, QPoint>> placed;
    int onTopOffset = 30, offset = 30;
    for (int i : order) {
        const GatherItem& item = items[std::size_t(i)];
        QPoint at;
        if (item.staysOnTop) {
            at = corner + QPoint(room.main.width() / 2 + onTopOffset, onTopOffset);
            onTopOffset += 30;
        } else {
            at = corner + QPoint(offset, offset);
            offset += 30;
        }
        placed.emplace_back(i, fitInto(QRect(at, item.frame), item.staysOnTop ? belowMenus : room.screen).topLeft());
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
