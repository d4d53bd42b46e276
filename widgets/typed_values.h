#pragma once

// A tool window's number boxes take what a person types when the editing finishes (Return, Tab, a click
// elsewhere), not at each key: a box that moves the model or recomputes at every key wrote its own value
// back half typed ("5" of "5.6" showed 5.00000). Return in a box only finishes it: it never presses the
// window's default button behind it (a reset, or an OK that takes nothing of what was typed).
class QWidget;

namespace typedvalues {

// From now on for `window` and every box it holds, also boxes made later (table rows).
void takeAtEditingFinished(QWidget& window);

// Whether `window` takes its boxes' values so.
bool takesAtEditingFinished(const QWidget& window);

} // namespace typedvalues
