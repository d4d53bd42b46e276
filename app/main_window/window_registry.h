#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

// Book-keeping of the open tool windows and where "Gather open windows" puts them.
namespace windowregistry {

// The open tool windows, each under the name of its kind (the action that asked for it), in opening
// order. A window is in it from its opening until its close is handled; one deleted without a close
// leaves it by itself.
class OpenWindows
{
public:
    void add(const QString& kind, QWidget* window);
    // Takes `window` out, wherever it stands (nothing when it is not in).
    void forget(const QWidget* window);
    // The last opened window of a kind, or null.
    QWidget* latest(const QString& kind) const;
    std::vector<QWidget*> all(const QString& kind) const;
    // Every open window with its kind, in opening order.
    std::vector<std::pair<QString, QWidget*>> everyOpen() const;

private:
    std::vector<std::pair<QString, QPointer<QWidget>>> windows;
};

// "Gather open windows": an open tool window by its frame size, whether it stays on top, and the least
// frame it may be given (its contents scroll below that size; empty: no less than its frame).
struct GatherItem
{
    QSize frame;
    bool staysOnTop;
    QSize least = {};
};

// Where they gather: over the main window's frame, within the screen's available area and below the line
// under the main window's menus (a window over them would hide them; one kept on top would also take the
// clicks meant for them).
struct GatherRoom
{
    QRect main;
    QRect screen;
    int menuLine;
};

// Where each window's frame goes and how large it is, in the order they are moved and raised (indices into
// `items`, which are in the gathering order): widest first, and among equal widths the later one first.
// Ordinary windows cascade from the main window's corner in steps of 30 pixels; stay-on-top ones likewise
// from its middle, so they do not hide the others. Each frame lies whole below the menus on the screen, moved
// back where it would pass them, and no two frames share a corner: one whose place is taken goes to the next
// free step of a cascade over the room, and only where no step holds its frame is it cut (not below its
// least) to fit the step.
std::vector<std::pair<int, QRect>> gatherPlacement(const std::vector<GatherItem>& items, const GatherRoom& room);

// A window's frame moved (and, only if it is larger, shrunk) so that it lies inside the available area of
// its screen: a stored position from another screen, or a first start on a small one, never leaves the
// window partly out of reach.
QRect fitInto(const QRect& frame, const QRect& available);

} // namespace windowregistry
