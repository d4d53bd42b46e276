#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// A window opened at a stored or first-run size must lie whole on the screen it opens on: a size kept
// from a larger screen, or a first-run size for a large one, is cut down to the screen's available area
// and the window moved onto it.
namespace windowplace {

// Resizes `w` to `size` and moves it to `at`, both kept within the available area of the screen at `at`
// (the primary screen when no screen is there).
void place(QWidget& w, QSize size, QPoint at);

} // namespace windowplace
