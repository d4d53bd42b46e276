#include "typed_values.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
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

// A box made after the window was marked (a table's rows) is set as it takes the focus, before a key.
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
        if (event->type() != QEvent::FocusIn) return false;
        QAbstractSpinBox* box = boxOf(watched);
        if (box && box->keyboardTracking() && box->window() && takesAtEditingFinished(*box->window()))
            box->setKeyboardTracking(false);
        return false;
    }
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
        // The window's own focus: it holds where a person types also while another window is active.
        const QAbstractSpinBox* box = boxOf(static_cast<QWidget*>(parent())->focusWidget());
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
