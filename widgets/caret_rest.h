#pragma once

// A text caret blinks while a person works and rests (shown, no longer blinking) once the program has had
// no input for a while, as desktop toolkits do. A blinking caret repaints its box twice a second, and in a
// window that holds a 3-D view every repaint composes the whole window again: under software OpenGL an
// idle window with the caret in a box took a good part of a core for it, without end.
namespace caretrest {

constexpr int defaultRestMs = 10000;

// From now on the application's carets rest `restAfterMs` after the last key, click, wheel turn or change
// of focus, and blink again at the next. Installed once; a later call only sets the delay.
void install(int restAfterMs = defaultRestMs);

// Whether the carets rest now.
bool resting();

} // namespace caretrest
