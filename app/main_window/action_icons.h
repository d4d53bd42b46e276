#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// The pictures of the main window's actions: which action shows which icon, and where each icon lives
// among the resources. Widget-free, so the paths and the table can be checked without a window.
namespace actionicons {

// One action a toolbar can show, in toolbar order; hover and restore find it by its visible text.
struct ToolbarAction
{
    const char* toolBar;
    const char* action;
    const char* text;
    const char* icon;
};
// The 32 toolbar actions, toolbar by toolbar in the order of toolBarNames().
const std::vector<ToolbarAction>& toolbarActions();

// The seven toolbars' object names, in the order the icons are set.
const QStringList& toolBarNames();

// Menus and menu entries with a picture but no hover form.
struct FixedIcon
{
    const char* object;
    const char* icon;
};
const std::vector<FixedIcon>& fixedIcons();

// The five icon-size entries, smallest first.
struct IconSizeEntry
{
    const char* action;
    int pixels;
};
const std::vector<IconSizeEntry>& iconSizeEntries();

// n x n for the first checked entry (checked[i] belongs to iconSizeEntries()[i]); an invalid size when
// none is checked, so the picture counts at its own size.
QSize iconSizeInEffect(const std::vector<bool>& checked);

// The accents whose folders carry "_dark" pictures; the other four use their normal ones in dark mode.
bool hasDarkVariants(const QString& accent);

// The one place an icon's resource path is formed:
//   ":/resources/icons/" + accent + "/icon_" + name [+ "_hover"] [+ "_dark"] + ".png".
// The dark form is used only where the accent has it.
QString iconPath(const QString& accent, const QString& name, bool hover, bool dark);

// The icon name of the action with `text` on `toolBar`; empty when none matches. The domains action
// changes its text with the number of phases, so it is found by "omains and twins" anywhere in it.
QString iconNameForText(const QString& toolBar, const QString& text);

// Every icon name the table uses, each once, and those that also have a hover form.
QStringList allIconNames();
QStringList hoverIconNames();

} // namespace actionicons
