#include "window_room.h"

#include "bounded_scroll_area.h"
#include "window_place.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>

namespace windowroom {

namespace {

constexpr const char* scrollName = "windowRoomScroll";
// What the window holds around the scroll area (a main window's bars), measured when it is wrapped and
// whenever wholeOnScreen is asked again.
constexpr const char* chromeKey = "windowRoomChrome";
constexpr const char* followerName = "windowRoomFontFollower";

QSize leastOf(const QWidget& w) { return w.minimumSizeHint().expandedTo(w.minimumSize()); }

QSize borderOf(const QWidget& w)
{
    const QMargins f = windowplace::frameOf(w);
    return {f.left() + f.right(), f.top() + f.bottom()};
}

// The client area the window's screen leaves it.
QSize spaceOf(const QWidget& w)
{
    const QRect room = windowplace::roomOf(w);
    if (room.isEmpty()) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return (room.size() - borderOf(w)).expandedTo(QSize(1, 1));
}

BoundedScrollArea* areaOf(const QWidget& w)
{
    return w.findChild<BoundedScrollArea*>(QLatin1String(scrollName));
}

BoundedScrollArea::Bound boundFor(QWidget& w)
{
    return [window = QPointer<QWidget>(&w)] {
        if (!window) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return (spaceOf(*window) - window->property(chromeKey).toSize()).expandedTo(QSize(0, 0));
    };
}

void wrap(QWidget& w)
{
    BoundedScrollArea* area = nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(&w)) {
        QWidget* central = main->centralWidget();
        if (!central) return;
        w.setProperty(chromeKey, (leastOf(w) - leastOf(*central)).expandedTo(QSize(0, 0)));
        main->takeCentralWidget();
        area = BoundedScrollArea::around(*central, boundFor(w), main);
        main->setCentralWidget(area);
    } else if (QLayout* layout = w.layout()) {
        auto* contents = new QWidget;
        contents->setObjectName(w.objectName() + QStringLiteral("_contents"));
        contents->setLayout(layout); // taken from the window with the widgets it lays out
        auto* outer = new QVBoxLayout(&w);
        outer->setContentsMargins(0, 0, 0, 0);
        w.setProperty(chromeKey, QSize(0, 0));
        area = BoundedScrollArea::around(*contents, boundFor(w), &w);
        outer->addWidget(area);
    }
    if (area) area->setObjectName(QLatin1String(scrollName));
}

// The window's size at the font it was last fitted to: a size a person gives it at that font is kept,
// the one the layouts force on it while the font changes is not.
class FontFollower : public QObject
{
public:
    explicit FontFollower(QWidget& w) : QObject(&w), window(w)
    {
        setObjectName(QLatin1String(followerName));
        remember();
    }
    void remember()
    {
        font = QApplication::font();
        hint = window.sizeHint().expandedTo(leastOf(window));
        size = window.size();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window) return false;
        if (event->type() == QEvent::Resize && !refitting && QApplication::font() == font) size = window.size();
        // The contents may grow at any time (a font, a longer table): once laid out, the window is put
        // back on its screen, its contents scrolling where they need more.
        if (event->type() == QEvent::LayoutRequest && !pending) {
            pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending = false;
                    wholeOnScreen(window);
                    windowplace::keepOnScreen(window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    QWidget& window;
    QFont font;
    QSize hint, size;
    bool refitting = false;
    bool pending = false;
};

FontFollower* followerOf(QWidget& w)
{
    return dynamic_cast<FontFollower*>(w.findChild<QObject*>(QLatin1String(followerName), Qt::FindDirectChildrenOnly));
}

} // namespace

void wholeOnScreen(QWidget& w)
{
    if (!w.isWindow()) return;
    w.ensurePolished();
    if (w.layout()) w.layout()->activate();
    if (BoundedScrollArea* area = areaOf(w)) {
        if (qobject_cast<QMainWindow*>(&w))
            w.setProperty(chromeKey, (leastOf(w) - leastOf(*area)).expandedTo(QSize(0, 0)));
        area->updateGeometry();
        return;
    }
    const QSize least = leastOf(w), space = spaceOf(w);
    if (least.width() <= space.width() && least.height() <= space.height()) return;
    wrap(w);
    if (w.layout()) w.layout()->activate();
}

bool scrolls(const QWidget& w) { return areaOf(w) != nullptr; }

void followFont(QWidget& w)
{
    if (!w.isWindow() || followerOf(w)) return;
    w.installEventFilter(new FontFollower(w));
}

void refitToFont(QWidget& w)
{
    FontFollower* f = followerOf(w);
    if (!f || f->font == QApplication::font()) return;
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        f->remember();
        return;
    }
    wholeOnScreen(w);
    if (w.layout()) w.layout()->activate();
    const QSize least = leastOf(w);
    const QSize hint = w.sizeHint().expandedTo(least);
    const QSize target = (f->size + hint - f->hint).expandedTo(least);
    f->refitting = true;
    const QRect room = windowplace::roomOf(w);
    if (room.isEmpty()) {
        w.resize(target);
    } else {
        const windowplace::Placement p = windowplace::fit(target, w.pos(), least, windowplace::frameOf(w), room);
        w.resize(p.size);
        w.move(p.frameAt);
    }
    f->refitting = false;
    f->remember();
}

} // namespace windowroom
