/*
 * Lets the application's text carets stop blinking after a time without input by setting Qt's
 * cursor flash time to 0, and restores the earlier time at the next input. A single object, a
 * child of the application found again by its name, holds the countdown and filters the
 * application's events.
 */
#include "caret_rest.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTimer>

namespace caretrest {

namespace {

constexpr const char* restName = "caretRest";

class Rest : public QObject
{
public:
    // The flash time is read before the first rest sets it to 0, since it is the value restored
    // later.
    explicit Rest(int restAfterMs) : QObject(qApp), blinking(QGuiApplication::styleHints()->cursorFlashTime())
    {
        setObjectName(QLatin1String(restName));
        timer.setSingleShot(true);
        timer.setInterval(restAfterMs);
        connect(&timer, &QTimer::timeout, this, [this] { setFlash(0); });
        qApp->installEventFilter(this);
        timer.start();
    }
    // Starting with a value also changes the timer's interval, so later restarts on input use the
    // new delay.
    void setDelay(int ms) { timer.start(ms); }
    // Where the desktop's own flash time is 0, a 0 is no sign of rest.
    bool resting() const { return QGuiApplication::styleHints()->cursorFlashTime() == 0 && blinking != 0; }
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
        case QEvent::TouchBegin:
            // The carets blink again, each from the shown state (the line boxes follow the change).
            if (resting()) setFlash(blinking);
            timer.start();
            break;
        default:
            break;
        }
        // The event is only observed and goes on to its receiver.
        return false;
    }

private:
    static void setFlash(int ms) { QGuiApplication::styleHints()->setCursorFlashTime(ms); }
    const int blinking; // the desktop's flash time; 0 where it has carets that never blink
    QTimer timer;
};

Rest* installed()
{
    return qApp ? qApp->findChild<Rest*>(QLatin1String(restName), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void install(int restAfterMs)
{
    if (!qApp) return;
    if (Rest* r = installed())
        r->setDelay(restAfterMs);
    else
        new Rest(restAfterMs);
}

bool resting()
{
    const Rest* r = installed();
    return r && r->resting();
}

} // namespace caretrest
