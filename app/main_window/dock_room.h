#pragma once

#include <QSize>
#include <vector>

// How much of the screen one dock of the main window may ask for, widget-free: the window's least size
// (its bars, the central view's least size and the docks beside and above one another) then stays within
// the screen, whatever the font. A dock whose contents need more scrolls them.
namespace dockroom {

struct Window
{
    QSize room;             // the screen's available area less the window manager's frame
    int barsHeight = 0;     // menu bar, toolbars above and below, status bar
    int sideBarsWidth = 0;  // toolbars left and right of the central view
    QSize central;          // the central view's least size
    int separator = 0;      // the gap between two docks or a dock and the view
    int title = 0;          // a dock's title bar, frame included
    int lineAreas = 0;      // top and bottom dock areas that hold a dock
};

// The level that `needs` are cut to so that they share `room`: each keeps its need where that is below
// the level, the others get the level. No cut (the room itself) where all needs fit.
int level(int room, std::vector<int> needs);

// The largest size the central view's contents may take: a third of the width, so that the docks at
// its sides keep a share, and the height the bars and the top and bottom docks leave.
QSize centralBound(const Window& w);

// The largest size the contents of one dock at the left or right may take. `stacked` holds the least
// heights of the docks (or tab groups) one above another in its area, `sides` the least widths of the
// left and right areas that hold docks.
QSize sideBound(const Window& w, const std::vector<int>& stacked, const std::vector<int>& sides);

// The same for a dock at the top or bottom: `beside` holds the least widths of the docks side by side.
QSize lineBound(const Window& w, const std::vector<int>& beside);

// A floating dock: the room less its title.
QSize floatingBound(const Window& w);

} // namespace dockroom
