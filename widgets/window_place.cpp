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
    if (screen) {
        const QRect room = screen->availableGeometry();
        size = size.boundedTo(room.size());
        at.setX(std::clamp(at.x(), room.left(), room.right() + 1 - size.width()));
        at.setY(std::clamp(at.y(), room.top(), room.bottom() + 1 - size.height()));
    }
    w.resize(size);
    w.move(at);
}

} // namespace windowplace
