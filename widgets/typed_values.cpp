#include "typed_values.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace typedvalues {

namespace {

constexpr const char* marked = "typedValuesAtEditingFinished";
constexpr const char* watcherName = "typedValuesFocus";

QAbstractSpinBox* boxOf(QObject* o)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(o)) return box;
    return o ? qobject_cast<QAbstractSpinBox*>(o->parent()) : nullptr; // the box's own line edit
}

// The box the last key went to: Return reaches the window after the box took it.
QPointer<QAbstractSpinBox>& keyedBox()
{
    static QPointer<QAbstractSpinBox> box;
    return box;
}

bool inMarkedWindow(const QWidget* w) { return w && w->window() && takesAtEditingFinished(*w->window()); }

// A box made after the window was marked (a table's rows) is set as it takes the focus or a key, before the
// key acts. A click elsewhere in the window takes what the box last typed into holds before the click acts:
// a click on OK while the window was not active moves no focus, and OK read the value from before.
class FocusWatcher : public QObject
{
public:
    FocusWatcher() : QObject(qApp)
    {
        setObjectName(QLatin1String(watcherName));
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
        if (!watched->isWidgetType()) return false;
        QAbstractSpinBox* box = boxOf(watched);
        if (type == QEvent::MouseButtonPress) {
            QAbstractSpinBox* typed = lastTyped;
            if (typed && typed != box && typed->window() == static_cast<QWidget*>(watched)->window()) {
                lastTyped = nullptr;
                typed->interpretText();
            }
            return false;
        }
        if (!box || !inMarkedWindow(box)) {
            // A key to another widget; the key a box passed on reaches the box's parents after it.
            const QAbstractSpinBox* keyed = keyedBox();
            if (type == QEvent::KeyPress && keyed && !static_cast<QWidget*>(watched)->isAncestorOf(keyed))
                keyedBox() = nullptr;
            return false;
        }
        if (box->keyboardTracking()) box->setKeyboardTracking(false);
        if (type == QEvent::KeyPress) lastTyped = keyedBox() = box;
        return false;
    }

private:
    QPointer<QAbstractSpinBox> lastTyped;
};

// Return or Enter that a box has taken (it finished its editing and passed the key on) stops at the window.
class ReturnStop : public QObject
{
public:
    explicit ReturnStop(QWidget& window) : QObject(&window) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        const QAbstractSpinBox* box = keyedBox();
        return box && box->window() == parent();
    }
};

} // namespace

void takeAtEditingFinished(QWidget& window)
{
    if (takesAtEditingFinished(window)) return;
    window.setProperty(marked, true);
    for (QAbstractSpinBox* box : window.findChildren<QAbstractSpinBox*>())
        if (box->window() == &window) box->setKeyboardTracking(false);
    window.installEventFilter(new ReturnStop(window));
    if (qApp && !qApp->findChild<QObject*>(QLatin1String(watcherName), Qt::FindDirectChildrenOnly))
        new FocusWatcher;
}

bool takesAtEditingFinished(const QWidget& window) { return window.property(marked).toBool(); }

} // namespace typedvalues
