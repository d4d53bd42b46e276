#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// A window opened at a stored or first-run size must lie whole on the screen it opens on, its window
// manager's frame (title bar and borders) included: a size kept from a larger screen, or a first-run size
// for a large one, is cut down to the screen's available area less the frame and the window moved onto it.
namespace windowplace {

// The frame a window manager puts around a window, assumed until the window system reports it (before
// the first show): a generous title bar and borders.
QMargins assumedFrame();

// Where a window goes, widget-free: the client area of `size` whose frame (the client area grown by
// `frame`) has its top left corner at `at`, kept inside `room`. The client is cut to the room less the
// frame, but not below `least`; a window whose least size passes the room keeps its frame's top left
// corner on it. Returns the client area's size and the frame's top left corner.
struct Placement
{
    QSize size;
    QPoint frameAt;
};
Placement fit(QSize size, QPoint at, QSize least, const QMargins& frame, const QRect& room);

// The frame margins of `w`: those the window system reports once it has been shown, else assumedFrame().
QMargins frameOf(const QWidget& w);

// Resizes `w` to `size` and moves its frame to `at`, both kept within the available area of the screen at
// `at` (the primary screen when no screen is there); fitted once more when first shown (onScreenWhenShown).
void place(QWidget& w, QSize size, QPoint at);

// Moves (and, only if it is larger, shrinks) the window `w` so that its frame lies inside its screen's
// available area; nothing when it does already.
void keepOnScreen(QWidget& w);

// The available area of the screen the window `w` is on (the one at its place before it has a screen),
// less the part above the line it is kept below (keepBelow); empty without a screen.
QRect roomOf(const QWidget& w);

// The part of `room` at and below the line `top` (all of it when `top` is above it).
QRect below(const QRect& room, int top);

// Keeps the window `w` (its frame) at and below the screen line `top` as well as on the screen, now and
// at its first exposure: a window that stays on top opens below the main window's menu bar, not over it.
void keepBelow(QWidget& w, int top);

// Keeps the window `w` above its parent (the main window) while one works there, yet below every dialog
// opened later: a tool window of its parent, which the window manager stacks over the parent alone. A
// window that stays on top of all windows would hide the dialogs opened after it and take their input.
void keepOnTop(QWidget& w);
bool keptOnTop(const QWidget& w);

// keepOnScreen now and once more when `w` is first on screen: only then does its frame geometry hold the
// window manager's real frame. A window that is on screen already is only fitted now.
void onScreenWhenShown(QWidget& w);

} // namespace windowplace
