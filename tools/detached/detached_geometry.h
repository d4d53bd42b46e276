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
};

// The rows, in the order of the enumeration.
const Keys& keysOf(Window window);

// What a first run shows: 700 x 350 pixels at (200, 200).
QSize defaultSize();
QPoint defaultPosition();

// Resizes and moves `w` to the stored geometry of `window` (the defaults when none is stored, or when a
// stored size is not a usable one).
void restore(QWidget& w, Window window);
// Stores the size and position of `w` under the keys of `window`.
void store(const QWidget& w, Window window);

} // namespace detachedgeometry
