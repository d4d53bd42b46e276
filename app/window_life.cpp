#include "window_life.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace windowlife {

namespace {

const char* const endedKey = "windowLifeEnded";
const char* const watchedKey = "windowLifeWatched";
const char* const watchName = "windowLifeWatch";

class LaterDeletion : public QObject
{
public:
    explicit LaterDeletion(QWidget& w) : window(&w) {}
    ~LaterDeletion() override;

private:
    QPointer<QWidget> window;
};

// Sits on a window as its child. The close is handed to the window here, so that its outcome is
// known: the mark is set before the window's own close handling runs (which may drop what its children
// read) and taken back when the close is refused.
class LifeWatch : public QObject
{
public:
    explicit LifeWatch(QWidget& window) : QObject(&window), window(&window) { setObjectName(watchName); }

    // The calculations running on the stack of the window or of a window of it, and what they hold until
    // they have returned.
    int running = 0;
    bool stop = false;
    bool closeHeld = false;
    bool deleteHeld = false;
    bool closing = false; // a held close or deletion is still to come: a calculation begun now stops at once
    std::vector<std::function<void()>> afterwards;

    void calculationEnded()
    {
        if (--running > 0) return;
        stop = closing;
        if (deleteHeld) {
            deleteHeld = false;
            // A second deleteLater() of the window may be dropped (Qt keeps the first as pending):
            // the deletion comes through a fresh object's, at the same point of the event loop.
            (new LaterDeletion(*window))->deleteLater();
        }
        if (closeHeld) {
            closeHeld = false;
            QTimer::singleShot(0, window, [this] {
                closing = deleteHeld;
                // The stop was for the close that comes now: a refused one (a question cancelled) leaves
                // the window's later calculations free to run.
                if (running == 0) stop = closing;
                window->close();
            });
        }
        std::vector<std::function<void()>> held;
        held.swap(afterwards);
        for (std::function<void()>& f : held)
            QTimer::singleShot(0, window, std::move(f));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window) return false;
        const bool underCalculation = running > 0;
        switch (event->type()) {
        case QEvent::Close:
            if (underCalculation) {
                event->ignore();
                closeHeld = stop = closing = true;
                return true;
            }
            return closeWindow(event);
        case QEvent::KeyPress:
            // Esc would hide a dialog at once (reject) while its calculation goes on for nobody: it is
            // the close of the title bar, held and asking the calculation to stop.
            if (underCalculation && qobject_cast<QDialog*>(window) &&
                static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
                event->accept();
                closeHeld = stop = closing = true;
                return true;
            }
            return false;
        case QEvent::Show:
            window->setProperty(endedKey, QVariant());
            return false;
        case QEvent::Hide:
            // Hidden by the program (Esc, a dialog's end), not minimised: nobody waits for the result.
            if (underCalculation && !event->spontaneous()) stop = true;
            return false;
        case QEvent::DeferredDelete:
            if (underCalculation) {
                deleteHeld = stop = closing = true;
                return true;
            }
            deleteChildWindows(*window);
            return false;
        default:
            return false;
        }
    }

private:
    bool closeWindow(QEvent* event)
    {
        const QPointer<QWidget> alive = window;
        window->setProperty(endedKey, true);
        QObject* const target = window;
        target->event(event);
        if (alive && !event->isAccepted()) alive->setProperty(endedKey, QVariant());
        return true; // handled: the window's close runs once
    }

    QWidget* window;
};

LifeWatch* watchOf(const QWidget& window)
{
    return static_cast<LifeWatch*>(window.findChild<QObject*>(QLatin1String(watchName), Qt::FindDirectChildrenOnly));
}

// Deletes its window when it is deleted itself, as the window's own deferred deletion would: held again
// should a calculation run in the window by then.
LaterDeletion::~LaterDeletion()
{
    if (!window) return;
    if (LifeWatch* life = watchOf(*window); life && life->running > 0) {
        life->deleteHeld = life->stop = life->closing = true;
        return;
    }
    deleteChildWindows(*window);
    delete window.data();
}

// The watch of the innermost window under `widget` that a running calculation holds.
LifeWatch* calculationOver(const QWidget& widget)
{
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (LifeWatch* watch = w->property(watchedKey).toBool() ? watchOf(*w) : nullptr; watch && watch->running > 0)
            return watch;
    return nullptr;
}

using Slot = std::function<void(const ModelChange&)>;
using Held = std::optional<ModelChange>;

// Tells `slot` of `change` now, or holds it, merged with what is held already, until the calculation that
// runs under `listener` has returned.
void tellOrHold(QWidget* listener, const std::shared_ptr<const Slot>& slot, const std::shared_ptr<Held>& held,
                const ModelChange& change)
{
    if (!following(*listener)) return;
    LifeWatch* busy = calculationOver(*listener);
    if (busy) busy->stop = true;
    if (*held) { // a change held before is still to be told: this one goes with it
        (*held)->merge(change);
        return;
    }
    if (!busy) {
        (*slot)(change);
        return;
    }
    *held = change;
    busy->afterwards.push_back([listener = QPointer<QWidget>(listener), slot, held] {
        if (!listener || !*held) return;
        const ModelChange merged = std::move(**held);
        held->reset();
        tellOrHold(listener, slot, held, merged);
    });
}

} // namespace

Calculation::Calculation(QWidget& w, ModelNotifier* model)
{
    // The windows the calculating one belongs to are held too: their end would take it with them.
    for (QWidget* up = &w; up; up = up->parentWidget())
        if (up->isWindow()) {
            watch(*up);
            LifeWatch* life = watchOf(*up);
            ++life->running;
            if (life->closing) life->stop = true;
            held.push_back(life);
        }
    if (model)
        watchModel = QObject::connect(model, &ModelNotifier::changed, [this] { changed = true; });
}

Calculation::~Calculation()
{
    QObject::disconnect(watchModel);
    for (QObject* life : held)
        static_cast<LifeWatch*>(life)->calculationEnded();
}

bool Calculation::stopAsked() const
{
    return changed || std::any_of(held.begin(), held.end(), [](QObject* l) { return static_cast<LifeWatch*>(l)->stop; });
}

bool Calculation::windowEnding() const
{
    return std::any_of(held.begin(), held.end(), [](QObject* l) { return static_cast<LifeWatch*>(l)->closing; });
}

bool calculating(const QWidget& widget) { return calculationOver(widget) != nullptr; }

void whenCalculated(const QWidget& widget, std::function<void()> then)
{
    if (LifeWatch* busy = calculationOver(widget))
        busy->afterwards.push_back(std::move(then));
    else
        then();
}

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
    auto told = std::make_shared<const Slot>(std::move(slot));
    auto held = std::make_shared<Held>();
    return QObject::connect(&notifier, &ModelNotifier::changed, window,
                            [window, told, held](const ModelChange& change) { tellOrHold(window, told, held, change); });
}

} // namespace windowlife
