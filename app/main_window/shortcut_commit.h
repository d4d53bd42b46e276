#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

// The keys of a window's shortcuts reach the shortcut wherever the focus is. Left alone, a focused line
// edit takes some of them for itself (Ctrl+U deletes its line), so Ctrl+U in a cell box emptied the box
// and applied nothing. The focused editor's text is committed first, as leaving the box would commit
// it, and then the shortcut runs.
namespace shortcutcommit {

// Whether `key` (its key and modifiers) is the shortcut of an enabled action or shortcut object that is
// a direct child of `window`.
bool isWindowShortcut(const QWidget* window, const QKeyEvent& key);

// Commits what was typed into `editor`: a spin box (or the line edit inside one) interprets its text, a
// line edit ends its edit; both then say the edit is finished. Anything else is left alone.
void commitEditor(QObject* editor);

// Commits the editor that holds the focus in `window`, as the key of one of its shortcuts does; for a
// shortcut that fires without a key (from a menu or a program), whose work would otherwise reset the
// open editor to what the table held.
void commitFocusedEditor(QWidget* window);

// Watches the application's shortcut checks for the widgets of `window`; lives as long as `window`.
void install(QWidget* window);

} // namespace shortcutcommit
