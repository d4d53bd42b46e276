/*
 * Keeps the list of open tool windows by kind and works out the frames they get when gathered. The
 * list holds guarded pointers, so a window deleted elsewhere turns null in place; the lookups skip
 * such entries and forget() drops them. The placement is pure geometry and moves no widget:
 * gatherPlacement() orders the items and tries corners from cascadeSteps(), while frameAt() sizes
 * each frame and uses fitInto() to pull it back into the room.
 */
#include "window_registry.h"

#include "widgets/window_place.h"

#include <optional>

namespace windowregistry {

void OpenWindows::add(const QString& kind, QWidget* window)
{
    if (window) windows.emplace_back(kind, window);
}

void OpenWindows::forget(const QWidget* window)
{
    // Entries whose window was already deleted go out in the same pass; nothing else removes them.
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const auto& w) { return w.second.isNull() || w.second == window; }),
                  windows.end());
}

QWidget* OpenWindows::latest(const QString& kind) const
{
    // Searched from the newest end, past deleted windows, so an older one of the kind that is
    // still open is found.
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

namespace {

constexpr int cascadeStep = 30;

// The places a window may take once its own step is taken: the steps of cascades over the room, the one
// from its corner first, then those beside it.
std::vector<QPoint> cascadeSteps(const QRect& room)
{
    // A 90 by 60 room has across 3 and down 2: shift 0 gives (0,0), (1,1), (2,2), shift 1 gives
    // (1,0), (2,1), (3,2), then (0,1), (1,2), until each of the 12 grid points has come once.
    std::vector<QPoint> out;
    const int across = room.width() / cascadeStep, down = room.height() / cascadeStep;
    for (int shift = 0; shift <= std::max(across, down); ++shift)
        for (int side = 0; side < (shift ? 2 : 1); ++side)
            for (int n = 0;; ++n) {
                const int x = side ? n : n + shift, y = side ? n + shift : n;
                if (x > across || y > down) break;
                out.push_back(room.topLeft() + QPoint(x, y) * cascadeStep);
            }
    return out;
}

// The frame of `item` with its corner at `at`, moved back into `room` where it would pass it; with `cut`,
// no larger than the room leaves it there, yet not below its least frame.
QRect frameAt(const GatherItem& item, QPoint at, const QRect& room, bool cut)
{
    QSize size = item.frame;
    if (cut) {
        const QSize left(room.right() + 1 - std::max(at.x(), room.left()),
                         room.bottom() + 1 - std::max(at.y(), room.top()));
        // In a room 1000 wide from 0, a corner at 900 leaves 100: a frame of 400 with least 250
        // becomes 250 wide and is then moved back to 750. Without a valid least the full frame
        // returns.
        size = size.boundedTo(left.expandedTo(QSize(1, 1))).expandedTo(item.least.isValid() ? item.least : item.frame);
    }
    // Only the corner comes from fitInto(); taking its shrunk size too would let an oversized
    // frame pass the caller's fits() test.
    return QRect(fitInto(QRect(at, size), room).topLeft(), size);
}

} // namespace

std::vector<std::pair<int, QRect>> gatherPlacement(const std::vector<GatherItem>& items, const GatherRoom& room)
{
    std::vector<int> order;
    for (int i = 0; i < int(items.size()); ++i) {
        // Inserting before the first item that is no wider puts widths 400, 600, 400 in the order
        // 1, 2, 0.
        auto at = std::find_if(order.begin(), order.end(), [&](int j) {
            return items[std::size_t(j)].frame.width() <= items[std::size_t(i)].frame.width();
        });
        order.insert(at, i);
    }
    const QRect area = windowplace::below(room.screen, room.menuLine);
    const QPoint corner = room.main.topLeft();
    const std::vector<QPoint> steps = items.size() > 1 ? cascadeSteps(area) : std::vector<QPoint>();
    std::vector<std::pair<int, QRect>> placed;
    const auto taken = [&placed](QPoint at) {
        return std::any_of(placed.begin(), placed.end(), [at](const auto& p) { return p.second.topLeft() == at; });
    };
    const auto fits = [&area](const QRect& r) { return area.contains(r); };
    int onTopOffset = cascadeStep, offset = cascadeStep;
    for (int i : order) {
        const GatherItem& item = items[std::size_t(i)];
        QPoint own;
        if (item.staysOnTop) {
            // The two kinds count their offsets separately: with a main window 800 wide at
            // (100,100), the first stay-on-top frame aims at (530,130), the first ordinary one at
            // (130,130).
            own = corner + QPoint(room.main.width() / 2 + onTopOffset, onTopOffset);
            onTopOffset += cascadeStep;
        } else {
            own = corner + QPoint(offset, offset);
            offset += cascadeStep;
        }
        std::vector<QPoint> tries{own};
        tries.insert(tries.end(), steps.begin(), steps.end());
        // Whole and free at its size; else cut to a free step; else (a frame larger than the room) on a
        // free corner within the room all the same.
        std::optional<QRect> frame;
        for (bool cut : {false, true}) {
            // Corners are compared after the move back, since several steps near an edge can end
            // on the same one.
            for (QPoint at : tries) {
                const QRect r = frameAt(item, at, area, cut);
                if (fits(r) && !taken(r.topLeft())) {
                    frame = r;
                    break;
                }
            }
            if (frame) break;
        }
        if (!frame)
            for (QPoint at : tries) {
                const QRect r = frameAt(item, at, area, true);
                // The step itself, clamped into the room: used when the moved-back corner is
                // taken, so the frame may then run past the edge.
                const QPoint onRoom(std::max(area.left(), std::min(at.x(), area.right())),
                                    std::max(area.top(), std::min(at.y(), area.bottom())));
                if (taken(r.topLeft()) && taken(onRoom)) continue;
                frame = taken(r.topLeft()) ? QRect(onRoom, r.size()) : r;
                break;
            }
        placed.emplace_back(i, frame ? *frame : frameAt(item, own, area, true));
    }
    return placed;
}

QRect fitInto(const QRect& frame, const QRect& available)
{
    // Shrinking comes first, so that a move to one edge cannot push the frame past the opposite
    // one. In a 1000 by 800 area at (0,0), a 400 by 300 frame at (900,-50) ends at (600,0).
    QRect r(frame.topLeft(),
            QSize(std::min(frame.width(), available.width()), std::min(frame.height(), available.height())));
    if (r.right() > available.right()) r.moveRight(available.right());
    if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
    if (r.left() < available.left()) r.moveLeft(available.left());
    if (r.top() < available.top()) r.moveTop(available.top());
    return r;
}

} // namespace windowregistry
