#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class App_settings;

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

// The 49 arguments, in placeholder order, for the accent `name` in light or dark mode and font size `fontSize`.
QStringList styleSheetArguments(const App_settings& p, const QString& name, bool dark, int fontSize);

// The template filled with those arguments, one placeholder at a time from %1 to %49.
QString styleSheet(const App_settings& p, const QString& name, bool dark, int fontSize);

// Applies the theme to the running program: the application font's pixel size, then the style sheet.
void apply(const App_settings& p, const QString& name, bool dark, int fontSize);

} // namespace theme
