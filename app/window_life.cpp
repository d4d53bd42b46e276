#include "window_life.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <vector>

namespace windowlife {

namespace {

const char* const endedKey = "windowLifeEnded";
const char* const watchedKey = "windowLifeWatched";

// Sits on a window as its child. The close is handed to the window here, so that its outcome is
// known: the mark is set before the window's own close handling runs (which may drop what its children
// read) and taken back when the close is refused.
class LifeWatch : public QObject
{
public:
    explicit LifeWatch(QWidget& window) : QObject(&window), window(&window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window) return false;
        switch (event->type()) {
        case QEvent::Close: {
            const QPointer<QWidget> alive = window;
            window->setProperty(endedKey, true);
            QObject* const target = window;
            target->event(event);
            if (alive && !event->isAccepted()) alive->setProperty(endedKey, QVariant());
            return true; // handled: the window's close runs once
        }
        case QEvent::Show:
            window->setProperty(endedKey, QVariant());
            return false;
        case QEvent::DeferredDelete:
            deleteChildWindows(*window);
            return false;
        default:
            return false;
        }
    }

private:
    QWidget* window;
};

} // namespace

void watch(QWidget& window)
{
    if (window.property(watchedKey).toBool()) return;
    window.setProperty(watchedKey, true);
    window.installEventFilter(new LifeWatch(window));
}

bool following(const QWidget& window)
{
    for (const QWidget* w = &window; w; w = w->parentWidget())
        if (w->property(endedKey).toBool()) return false;
    return true;
}

void deleteChildWindows(QWidget& owner)
{
    std::vector<QPointer<QWidget>> children;
    for (QWidget* w : owner.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->windowModality() == Qt::NonModal) children.emplace_back(w);
    for (const QPointer<QWidget>& w : children)
        delete w.data(); // one child's end may have taken another with it
}

QMetaObject::Connection follow(QWidget* window, ModelNotifier& notifier,
                               std::function<void(const ModelChange&)> slot)
{
    for (QWidget* w = window; w; w = w->parentWidget())
        if (w->isWindow()) watch(*w);
    return QObject::connect(&notifier, &ModelNotifier::changed, window,
                            [window, slot = std::move(slot)](const ModelChange& change) {
                                if (following(*window)) slot(change);
                            });
}

} // namespace windowlife
