#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Where the detached structure windows keep their size and position: one row per window in the settings
// group "Quorvex", read when a window is built and written when it closes.
namespace detachedgeometry {

enum class Window { UnitCell, MultiQ, SpinCorrelation };

struct Keys
{
    Window window;
    const char* size;
    const char* position;
    QSize firstOpen; // what a first run shows
};

// The rows, in the order of the enumeration.
const Keys& keysOf(Window window);

// What a first run shows: 900 x 720 pixels at (200, 80), a view in which the structure and its legend
// have room (at 700 x 350 the view was 100 pixels high); the spin-correlation window, whose plots sit
// beside that view, 1300 x 780.
QSize defaultSize(Window window = Window::UnitCell);
QPoint defaultPosition();

// Resizes and moves `w` to the stored geometry of `window` (the defaults when none is stored, or when a
// stored size is not a usable one), within the available area of the screen it opens on.
void restore(QWidget& w, Window window);
// Stores the size and position of `w` under the keys of `window`.
void store(const QWidget& w, Window window);

} // namespace detachedgeometry
