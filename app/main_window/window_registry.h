#pragma once

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <utility>
#include <vector>

// Book-keeping of the tool windows the main window opens several times (pattern editors, powder
// simulators, ...): every open window of a kind in opening order, and a pointer to the latest. The pointer
// is null exactly when the list is empty and otherwise names the last element. Works on incomplete window
// types: only pointers are compared.
namespace windowregistry {

template <class W> void addInstance(std::vector<W*>& list, W*& latest, W* window)
{
    list.push_back(window);
    latest = window;
}

// A closing window leaves its list; the latest pointer then names the new last element, or null.
template <class W> void removeInstance(std::vector<W*>& list, W*& latest, const W* window)
{
    list.erase(std::remove_if(list.begin(), list.end(), [window](W* w) { return w == window; }), list.end());
    latest = list.empty() ? nullptr : list.back();
}

// Closes every window of a kind, not only the latest: each close takes its window out of the list (through
// the window's close handling), so the windows are taken from a copy.
template <class W> void closeAll(const std::vector<W*>& list)
{
    const std::vector<W*> open = list;
    for (W* w : open)
        w->close();
}

// "Gather open windows": an open tool window by its frame width and whether it stays on top.
struct GatherItem
{
    int width;
    bool staysOnTop;
};

// Where each window goes, in the order they are moved and raised (indices into `items`, which are in the
// gathering order): widest first, and among equal widths the later one first. Ordinary windows cascade
// from the main window's corner in steps of 30 pixels; stay-on-top ones likewise from its middle, so they
// do not hide the others.
std::vector<std::pair<int, QPoint>> gatherPlacement(const std::vector<GatherItem>& items, QPoint mainPos,
                                                    int mainWidth);

// A window's frame moved (and, only if it is larger, shrunk) so that it lies inside the available area of
// its screen: a stored position from another screen, or a first start on a small one, never leaves the
// window partly out of reach.
QRect fitInto(const QRect& frame, const QRect& available);

} // namespace windowregistry
