#pragma once

#include <QSize>
#include <functional>

class QWidget;

// A tool window at any font size the settings offer: its frame stays within its screen and it follows a
// change of font. Calling order: wholeOnScreen before the first show (and again whenever its contents
// may have grown), followFont once it is shown, refitToFont after each change of the application font.
namespace windowroom {

// Puts the window's contents (a main window's central widget, or all a dialog's layout holds) inside a
// bounded scroll area once its least size passes its screen's available area less the frame: the frame then
// fits the screen and the contents scroll where they need more. A dialog's own buttons (the row of buttons
// at the bottom of its layout, else its button box) stay below the scroll area, in view. A window that
// fits is left as it is; one already wrapped has its bound measured again.
void wholeOnScreen(QWidget& w);

// Whether the window's contents were put inside such a scroll area.
bool scrolls(const QWidget& w);

// Every widget's and layout's measure taken anew, those of hidden pages included: a page a tab hides tells
// nobody when its contents change with the font (its layouts are laid out again only once shown), and a
// least size read from it would be the old font's.
void measureAnew(QWidget& w);

// Remembers the window's size and the size it asks for at the font in use, and from then on the sizes a
// person gives it at that font.
void followFont(QWidget& w);

// For a window whose own code picks the size it opens at (a map that keeps its plane's aspect): `size`
// gives that size at the font in use, and refitToFont takes it in place of the rule of its hint and least
// size.
void setOpeningSize(QWidget& w, std::function<QSize()> size);

// After a change of the application font: every part of the window is measured anew (hidden tabs too), and
// the window changes its size by as much as the size it asks for changed, never below the size it would
// open at with this font nor below a size a person gave it at this font or a smaller one, and lies whole on
// its screen. Nothing for a window not followed, maximized, or already fitted to this font.
void refitToFont(QWidget& w);

} // namespace windowroom
