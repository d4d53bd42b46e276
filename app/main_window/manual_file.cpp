/*
 * Puts a given byte array under a file name in a folder closed to other users, and asks the
 * desktop whether a program is set for a MIME type. install settles the folder first, then
 * compares the file already there, and writes only when the two differ; the first step that fails
 * ends it with a message. desktopViewer shares no state with it and changes nothing on disk
 * itself.
 */
#include "manual_file.h"
#include "files/filewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace manualfile {
namespace {

constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

Result failure(const QString& message) { return {false, QString(), message}; }

// A folder this user owns and alone may enter; made if missing.
bool makePrivate(const QString& folder, QString* why)
{
    QFileInfo info(folder);
    // Tested before anything else, because the directory test, mkpath and setPermissions follow a
    // link and would act on the folder it points to.
    if (info.isSymLink()) {
        *why = QStringLiteral("%1 is a link; the manual is written only into a real folder.").arg(folder);
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        *why = QStringLiteral("The folder %1 cannot be made.").arg(folder);
        return false;
    }
    // QFileInfo may keep what it read before mkpath ran; without the refresh a folder just made
    // could still count as missing.
    info.refresh();
    if (!info.isDir() || info.ownerId() != ::getuid()) {
        *why = QStringLiteral("%1 is not a folder of this user.").arg(folder);
        return false;
    }
    if (!QFile::setPermissions(folder, ownerOnlyFolder)) {
        *why = QStringLiteral("The folder %1 cannot be closed to other users.").arg(folder);
        return false;
    }
    return true;
}

bool holds(const QString& path, const QByteArray& content)
{
    const QFileInfo info(path);
    // The size is compared before the file is opened, so a file of another length is told apart
    // without reading it.
    if (info.isSymLink() || !info.isFile() || info.size() != content.size()) return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == content;
}

} // namespace

QString privateFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/manual");
}

Result install(const QByteArray& content, const QString& folder, const QString& fileName)
{
    QString why;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return failure(QStringLiteral("No folder for the manual was found."));
    if (!makePrivate(folder, &why)) return failure(why);
    const QString path = QDir(folder).filePath(fileName);
    if (holds(path, content)) return {true, path, QString()};

    // Whatever sits under the name (an old manual, a link) goes; the save would write through a link.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return failure(QStringLiteral("The old file %1 cannot be removed.").arg(path));
    if (!filewrite::replace(path, content, &why))
        return failure(QStringLiteral("The manual cannot be written to %1: %2").arg(path, why));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return {true, path, QString()};
}

Viewer desktopViewer(const QString& mimeType)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty()) return Viewer::Unknown;
    QProcess query;
    query.setProcessChannelMode(QProcess::SeparateChannels);
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mimeType}, QIODevice::ReadOnly);
    if (!query.waitForStarted(5000)) return Viewer::Unknown;
    // The tool gets no input: with the channel closed, a read from it ends at once instead of
    // waiting.
    query.closeWriteChannel();
    // The calling thread waits here. With both limits used up and a slow end after kill, that is 5
    // + 5 + 1 = 11 seconds at most in these waits.
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return Viewer::Unknown;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return Viewer::Unknown;
    // A normal exit with nothing but white space printed means that no program is set for the
    // type, which differs from a query that failed.
    return query.readAllStandardOutput().trimmed().isEmpty() ? Viewer::None : Viewer::Found;
#else
    Q_UNUSED(mimeType);
    return Viewer::Unknown;
#endif
}

} // namespace manualfile
