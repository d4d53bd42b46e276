#include "window_place.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace windowplace {

void place(QWidget& w, QSize size, QPoint at)
{
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        w.resize(size);
        w.move(at);
        return;
    }
    const QRect room = screen->availableGeometry();
    w.resize(size.boundedTo(room.size()));
    // The window's least size may still pass the screen: then its top left corner stays on it.
    const QSize shown = w.size();
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - shown.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - shown.height())));
    w.move(at);
}

} // namespace windowplace
