#pragma once

// How long a window follows the model, and the order its own windows go in. A window whose close is
// under way tears down what its children read through their hosts (the fit window drops its session,
// then tells its host), and its children are deleted only once its own members are gone. So:
//  - a window stops being told of model changes the moment its close starts (unless the close is
//    refused), and so does every window it owns, however deep: none reads a host or a window that went;
//  - a watched window's child windows are deleted while it is still whole, before its own destructor.
// Every window that listens to the model does so through follow(); the windows it belongs to are watched
// then, the listener itself too.
// A window's own calculation that lets events through (a progress dialog) runs on the window's stack, with
// pointers into the model it read. While one runs (a Calculation lives), nothing is ended or changed under
// it: a close or a deletion of the window is held and asks the calculation to stop, and so is a model
// change told through follow(); once it has returned, the held close and deletion are done, else the held
// changes are told, merged, from the event loop.

#include "app/document/model_change.h"

#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <vector>

namespace windowlife {

// Watches the closes and the deferred deletion of `window` (once; a second call does nothing).
void watch(QWidget& window);

// False from the start of a close of `window`, or of any window it belongs to, that was not refused;
// true again once that window is shown again.
bool following(const QWidget& window);

// Deletes the child windows of `owner` that are not modal (a modal box runs on someone's stack and
// is deleted by it), so they go while `owner` is whole. A destructor that hands itself out as a host
// calls it first.
void deleteChildWindows(QWidget& owner);

// A calculation of `window` while it lives (they may nest), holding the window and the windows it belongs
// to. Made before its first event pass.
class Calculation
{
public:
    // `model`: the notifier of the model the calculation reads, when it reads one: any change of it stops
    // the calculation, and what it made belongs to a model that is gone.
    explicit Calculation(QWidget& window, ModelNotifier* model = nullptr);
    ~Calculation();
    Calculation(const Calculation&) = delete;
    Calculation& operator=(const Calculation&) = delete;

    // True once the window or the model asked the calculation to stop; it then returns at once.
    bool stopAsked() const;
    // True once the model it reads changed: its results (and the pointers it holds) are not to be used.
    bool modelChanged() const { return changed; }
    // True once a close or deletion of the window was held: nothing is to be shown when it returns.
    bool windowEnding() const;

private:
    std::vector<QObject*> held; // the watches of the window and of the windows it belongs to
    QMetaObject::Connection watchModel;
    bool changed = false;
};

// Whether a running calculation holds `widget` or a window it belongs to.
bool calculating(const QWidget& widget);

// `then` now, or, while a calculation holds `widget`, from the event loop once it has returned (after the
// close it held).
void whenCalculated(const QWidget& widget, std::function<void()> then);

// `slot` on each model change `notifier` tells while `window` follows (see following); the connection
// ends with `window`.
QMetaObject::Connection follow(QWidget* window, ModelNotifier& notifier,
                               std::function<void(const ModelChange&)> slot);

// The same for a member slot of the window, with or without the change.
template <class Win, class W, class R, class... A>
QMetaObject::Connection follow(Win* window, ModelNotifier& notifier, R (W::*slot)(A...))
{
    static_assert(std::is_base_of_v<W, Win>, "the slot is the window's");
    static_assert(sizeof...(A) <= 1, "a model slot takes the change or nothing");
    return follow(static_cast<QWidget*>(window), notifier, [window, slot](const ModelChange& change) {
        if constexpr (sizeof...(A) == 0)
            (window->*slot)();
        else
            (window->*slot)(change);
    });
}

// A slot that does not ask for the change.
template <class F, std::enable_if_t<!std::is_invocable_v<F, const ModelChange&> && std::is_invocable_v<F>, int> = 0>
QMetaObject::Connection follow(QWidget* window, ModelNotifier& notifier, F slot)
{
    return follow(window, notifier, [slot](const ModelChange&) { slot(); });
}

} // namespace windowlife
