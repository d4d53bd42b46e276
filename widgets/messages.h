#pragma once

#include <QString>

class QProgressDialog;
class QWidget;

// The one place windows show problems: a box titled "Warning" or "Error" with the reason the failing
// function gave. Only slots call these.
namespace messages {
void warn(QWidget* parent, const QString& text);
void error(QWidget* parent, const QString& text);
// A plain-text information box titled "Information": a state to know of, not a fault.
void inform(QWidget* parent, const QString& text);
// An information box without title for rich text whose links the user can follow and whose text can be
// selected; the caller escapes whatever it did not write itself.
void note(QWidget* parent, const QString& richText);
// A warning that shows `path` in text the user can select, with the buttons "Open folder", "Copy path"
// (puts the path on the clipboard) and "Close". True when "Open folder" was chosen.
bool fileNotShown(QWidget* parent, const QString& text, const QString& path);
// Shows a long run's progress dialog at once, window-modal, in front and painted before the run starts.
void showProgress(QProgressDialog& dialog, int minimumWidth = 300);
} // namespace messages
