#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class App_settings;
class QWidget;

// The program's theme: one of seven accent colours, light or dark palette, font sizes from the user's size.
namespace theme {

// "Blue", "Red", "Green", "Orange", "Purple", "Pink", "Yellow": the accents, each also an icon folder.
const QStringList& accentNames();

// A name outside the seven (only an edited store holds one) is taken as "Blue", folder included, so every
// icon the style sheet names exists.
QString knownAccent(const QString& name);

struct Accent
{
    QColor colour;
    QString suffix; // "_dark" for the dark variants of "Red", "Purple" and "Yellow"; else empty
};
Accent accent(const App_settings& p, const QString& name, bool dark);

// The 52 arguments, in placeholder order, for the accent `name` in light or dark mode and font size `fontSize`.
QStringList styleSheetArguments(const App_settings& p, const QString& name, bool dark, int fontSize);

// The template filled with those arguments, one placeholder at a time from %1 to %52.
QString styleSheet(const App_settings& p, const QString& name, bool dark, int fontSize);

// WCAG 2 contrast ratio of two opaque colours, (L1 + 0.05) / (L2 + 0.05) with L1 the lighter relative
// luminance: 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);
// The least ratio every text colour of a theme reaches against the background it is drawn on (WCAG 2 AA).
constexpr double minimumContrast = 4.5;

// The accent as a text colour (the selected tab, an open combo box): mixed towards the mode's text colour
// just enough to read at minimumContrast on every background it is drawn on.
QColor accentText(const App_settings& p, const QString& name, bool dark);

// Texts that mark an entry: a recognised one (Good, green), a refused or held one (Bad, red) or none
// (Plain, the mode's text colour), in colours that read at minimumContrast on the input background of the
// mode.
enum class Mark { Plain, Good, Bad };
QColor markColour(Mark mark, bool dark);
// The widget style sheet of a mark, "color: #rrggbb;"; `onBase` also paints the widget with the input
// background, for combo boxes, whose own background is the accent's tint.
QString markStyle(Mark mark, bool dark, bool onBase = false);
// After a change of mode: every widget under `root` whose style sheet is a mark of the other mode takes the
// same mark in `dark`.
void restyleMarks(QWidget* root, bool dark);

// Applies the theme to the running program: the application font's pixel size, then the style sheet.
void apply(const App_settings& p, const QString& name, bool dark, int fontSize);

} // namespace theme
