#pragma once

#include <QByteArray>
#include <QString>

// Where Help > Manual puts its copy of the built-in manual before the desktop opens it. The copy lives in
// a folder only this user can enter, never under a fixed name in a shared folder, where another account
// could have planted a file of that name first.
namespace manualfile {

struct Result
{
    bool ok = false;
    QString path;    // the file written or found up to date
    QString message; // why it failed
};

// The per-user data folder of the program with "manual" appended.
QString privateFolder();

// Writes `content` as `fileName` in `folder`: the folder is created readable by its owner only (and
// tightened to that if it exists), a file whose bytes differ is replaced, an identical one is left alone.
Result install(const QByteArray& content, const QString& folder, const QString& fileName);

// What the desktop tells of a program for a kind of file before one is asked to open it.
enum class Viewer { Found, None, Unknown };

// The opener of the free desktops starts, and so reports success, whether or not any program takes the
// file: there the desktop's MIME handler is asked first ("xdg-mime query default <mimeType>", run
// directly with that fixed argument list). Unknown on other systems, and where the tool is missing,
// fails or does not answer.
Viewer desktopViewer(const QString& mimeType);

} // namespace manualfile
