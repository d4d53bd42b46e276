/*
 * An event filter on the application catches the ShortcutOverride that Qt sends to the focused
 * widget before it decides who gets a key. When the key matches a shortcut of the watched window,
 * the editor's text is committed and the event ends here, ignored. commitEditor serves this path
 * and commitFocusedEditor alike.
 */
#include "shortcut_commit.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QWidget>

namespace shortcutcommit {

namespace {

QKeySequence sequenceOf(const QKeyEvent& key)
{
    // Masking drops the keypad flag, so a key on the number pad compares equal to the same key in
    // a stored sequence.
    const Qt::KeyboardModifiers m =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return QKeySequence(int(m) | key.key());
}

class Filter : public QObject
{
public:
    explicit Filter(QWidget* window) : QObject(window), window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window) return false;
        // The match comes before the commit: ordinary typing also raises ShortcutOverride and must
        // not end the edit.
        if (!isWindowShortcut(window, *static_cast<QKeyEvent*>(event))) return false;
        commitEditor(widget);
        // Not accepted: the key goes to the shortcut, not to the editor.
        event->ignore();
        // True stops delivery, so the widget never gets to accept the override and claim the key.
        return true;
    }

private:
    QWidget* window;
};

} // namespace

bool isWindowShortcut(const QWidget* window, const QKeyEvent& key)
{
    if (!window || key.key() == 0 || key.key() == Qt::Key_unknown) return false;
    const QKeySequence pressed = sequenceOf(key);
    for (const QAction* a : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (a->isEnabled() && a->shortcuts().contains(pressed)) return true;
    for (const QShortcut* s : window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (s->isEnabled() && s->key() == pressed) return true;
    return false;
}

void commitEditor(QObject* editor)
{
    // The focus is on the spin box's own line edit or on the box; two steps up reach the box.
    QObject* o = editor;
    for (int i = 0; o && i < 3; ++i, o = o->parent())
        if (auto* box = qobject_cast<QAbstractSpinBox*>(o)) {
            // Interpreted before the signal, so that slots of editingFinished read the typed
            // number.
            box->interpretText();
            emit box->editingFinished();
            return;
        }
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        if (!edit->isReadOnly() && edit->hasAcceptableInput()) emit edit->editingFinished();
}

void commitFocusedEditor(QWidget* window)
{
    QWidget* focused = QApplication::focusWidget();
    if (window && focused && focused->window() == window) commitEditor(focused);
}

void install(QWidget* window)
{
    qApp->installEventFilter(new Filter(window));
}

} // namespace shortcutcommit
