#include "memory_guard.h"

#include "messages.h"

#include <QTimer>
#include <new>

namespace memoryguard {

namespace {
bool boxPending = false;

void sayLater()
{
    if (boxPending) return;
    boxPending = true;
    // Out of the failed handler first: the box needs memory of its own, and a handler half run may be
    // on the stack of a paint.
    QTimer::singleShot(0, qApp, [] {
        try {
            messages::warn(QApplication::activeWindow(), outOfMemoryText());
        } catch (const std::bad_alloc&) {
        }
        boxPending = false;
    });
}
} // namespace

QString outOfMemoryText()
{
    return QApplication::translate(
        "memoryguard", "There was not enough memory to finish handling the last input or drawing a window; "
                       "that step was not finished, and the program goes on. Closing windows or large views "
                       "frees memory.");
}

bool deliver(const std::function<bool()>& handle)
{
    try {
        return handle();
    } catch (const std::bad_alloc&) {
        try {
            sayLater();
        } catch (const std::bad_alloc&) {
            boxPending = false;
        }
        return false;
    }
}

} // namespace memoryguard

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    return memoryguard::deliver([&] { return QApplication::notify(receiver, event); });
}
