/*
 * Works out size limits for docks and the central view by taking bars, titles and gaps off the
 * screen's room. Where several docks share a length, level() cuts the larger needs to a common
 * size. Top and bottom areas get a quarter each: room 1000 high with bars of 100 gives 225.
 */
#include "dock_room.h"

#include <algorithm>
#include <numeric>

namespace dockroom {

namespace {

// A top or bottom area takes no more than a quarter of the height the bars leave.
int lineAreaHeight(const Window& w)
{
    return (w.room.height() - w.barsHeight) / 4;
}

// An empty list counts as one dock, so a title is still taken off.
int count(const std::vector<int>& v)
{
    return std::max(1, int(v.size()));
}

} // namespace

int level(int room, std::vector<int> needs)
{
    room = std::max(0, room);
    if (std::accumulate(needs.begin(), needs.end(), 0LL) <= room) return room;
    // Smallest first: needs 20, 50, 60 in room 100 keep 20, leaving 80 for two; 50 * 2 exceeds 80,
    // so the level is 40.
    std::sort(needs.begin(), needs.end());
    int left = room, n = int(needs.size());
    for (int need : needs) {
        if (need * static_cast<long long>(n) > left) return left / n;
        left -= need;
        --n;
    }
    return room;
}

QSize centralBound(const Window& w)
{
    const int height = w.room.height() - w.barsHeight - w.lineAreas * lineAreaHeight(w);
    return {std::max(0, (w.room.width() - w.sideBarsWidth) / 3), std::max(0, height)};
}

QSize sideBound(const Window& w, const std::vector<int>& stacked, const std::vector<int>& sides)
{
    const int n = count(stacked), areas = count(sides);
    const int width = w.room.width() - w.sideBarsWidth - w.central.width() - areas * w.separator;
    const int height = w.room.height() - w.barsHeight - w.lineAreas * lineAreaHeight(w) - n * w.title -
                       (n - 1) * w.separator;
    return {level(width, sides), level(height, stacked)};
}

QSize lineBound(const Window& w, const std::vector<int>& beside)
{
    const int n = count(beside);
    const int width = w.room.width() - w.sideBarsWidth - (n - 1) * w.separator;
    return {level(width, beside), std::max(0, lineAreaHeight(w) - w.title - w.separator)};
}

QSize floatingBound(const Window& w)
{
    return {std::max(0, w.room.width()), std::max(0, w.room.height() - w.title)};
}

} // namespace dockroom
