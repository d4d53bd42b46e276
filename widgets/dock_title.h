#pragma once

class QDockWidget;

// A dock draws its title in the font the application had when the dock was made, as long as the dock's
// own font equals the application's; where that first font was set explicitly (under X11 the desktop's)
// the title kept it through every later font while its bar grew with the new one (small text in a bar
// of 40). A dock font apart from the application's is what it draws instead.
namespace docktitle {

// From now on the dock's font is the application's at every change of it, set apart by a style
// strategy that changes no glyph of a scalable font: its title follows the font as its bar does.
void follow(QDockWidget& dock);

} // namespace docktitle
