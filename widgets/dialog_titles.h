#pragma once

class QFont;
class QObject;
class QString;

// A window manager cuts a title that is wider than its frame ("Export…on list"); the small dialogs
// (QInputDialog and the like) are sized to their fields, not to their titles.
namespace dialogtitles {

// The width a top-level window needs for `title` to be shown whole: the text in the bold title font plus
// room for the frame's icon and buttons.
int widthFor(const QString& title, const QFont& font);

// Widens each dialog, as it is shown, to the width its title needs; lives as long as `owner`.
void install(QObject* owner);

} // namespace dialogtitles
