#include "window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace windowplace {

QMargins assumedFrame()
{
    return {8, 40, 8, 8};
}

Placement fit(QSize size, QPoint at, QSize least, const QMargins& frame, const QRect& room)
{
    const QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize most = (room.size() - border).expandedTo(QSize(1, 1));
    const QSize client = size.boundedTo(most).expandedTo(least);
    const QSize outer = client + border;
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
    return {client, at};
}

QMargins frameOf(const QWidget& w)
{
    const QWindow* handle = w.windowHandle();
    if (!handle || !w.testAttribute(Qt::WA_WState_Visible) || !handle->isExposed()) return assumedFrame();
    return handle->frameMargins();
}

namespace {

// The line a window is kept below (keepBelow), as a property of the window.
constexpr const char* keptBelowKey = "windowplaceKeptBelow";
// The size `place` was asked for: cut for the assumed frame before the show, it is fitted again with the
// real one at the first exposure (a frame thinner than assumed leaves it its whole size).
constexpr const char* askedKey = "windowplaceAsked";

const QScreen* screenAt(QPoint at)
{
    const QScreen* screen = QGuiApplication::screenAt(at);
    return screen ? screen : QGuiApplication::primaryScreen();
}

void apply(QWidget& w, const Placement& p)
{
    if (w.size() != p.size) w.resize(p.size);
    if (w.pos() != p.frameAt) w.move(p.frameAt);
}

// Fits the window once more at its first exposure; a window manager may map it a little later than the
// show, so the fit is queued behind the exposure. The native window exists from the show on: it is
// watched from then.
class FitWhenExposed : public QObject
{
public:
    explicit FitWhenExposed(QWidget& w) : QObject(&w), window(&w) {}
    void watchHandle()
    {
        QWindow* handle = window ? window->windowHandle() : nullptr;
        if (!handle || watchingHandle) return;
        watchingHandle = true;
        handle->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = window ? window->windowHandle() : nullptr;
        if (watched == window && event->type() == QEvent::Show) {
            watchHandle();
        } else if (event->type() == QEvent::Expose && watched == handle && handle->isExposed()) {
            handle->removeEventFilter(this);
            window->removeEventFilter(this);
            QMetaObject::invokeMethod(
                window,
                [w = window] {
                    if (w) keepOnScreen(*w);
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window;
    bool watchingHandle = false;
};

} // namespace

void place(QWidget& w, QSize size, QPoint at)
{
    const QScreen* screen = screenAt(at);
    if (!screen) {
        w.resize(size);
        w.move(at);
        return;
    }
    apply(w, fit(size, at, w.minimumSize(), frameOf(w), screen->availableGeometry()));
    if (w.size() != size) w.setProperty(askedKey, size);
    onScreenWhenShown(w);
}

QRect below(const QRect& room, int top)
{
    QRect r = room;
    if (top > r.top()) r.setTop(std::min(top, r.bottom()));
    return r;
}

QRect roomOf(const QWidget& w)
{
    const QScreen* screen =
        w.windowHandle() && w.windowHandle()->screen() ? w.windowHandle()->screen() : screenAt(w.pos());
    if (!screen) return {};
    const QVariant top = w.property(keptBelowKey);
    return top.isValid() ? below(screen->availableGeometry(), top.toInt()) : screen->availableGeometry();
}

void keepOnScreen(QWidget& w)
{
    if (!w.isWindow() || (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QRect room = roomOf(w);
    if (room.isEmpty()) return;
    QSize size = w.size();
    const QVariant asked = w.property(askedKey);
    if (asked.isValid() && frameOf(w) != assumedFrame()) {
        size = asked.toSize();
        w.setProperty(askedKey, QVariant());
    }
    apply(w, fit(size, w.pos(), w.minimumSize(), frameOf(w), room));
}

void keepBelow(QWidget& w, int top)
{
    w.setProperty(keptBelowKey, top);
    onScreenWhenShown(w);
}

void keepOnTop(QWidget& w)
{
    w.setWindowFlags((w.windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowStaysOnTopHint)) | Qt::Tool);
}

bool keptOnTop(const QWidget& w) { return w.windowType() == Qt::Tool; }

void onScreenWhenShown(QWidget& w)
{
    if (!w.isWindow()) return;
    keepOnScreen(w);
    QWindow* handle = w.windowHandle();
    const bool exposed = handle && w.testAttribute(Qt::WA_WState_Visible) && handle->isExposed();
    if (exposed || w.property("fitWhenExposed").toBool()) return;
    w.setProperty("fitWhenExposed", true);
    auto* fitter = new FitWhenExposed(w);
    w.installEventFilter(fitter);
    // Shown already but not yet exposed (a window manager maps it later): the native window is watched now.
    if (w.testAttribute(Qt::WA_WState_Visible)) fitter->watchHandle();
}

} // namespace windowplace
