/*
 * Screens a path before opening it, then checks the size against a byte limit. The whole-file
 * reader opens through the same function as piecewise readers, so both give the same refusals.
 * Failures come back as false plus a message.
 */
#include "regularfile.h"

#include <QFile>
#include <QFileInfo>

namespace regularfile {

QString limitText(qint64 limit)
{
    // Only whole multiples of 2^20 are shown in MB: 67108864 gives "64 MB", while 1572864 stays
    // "1572864 bytes" rather than being rounded.
    if (limit >= (1LL << 20) && limit % (1LL << 20) == 0) return QStringLiteral("%1 MB").arg(limit >> 20);
    return QStringLiteral("%1 bytes").arg(limit);
}

QString notRegular(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) return QString();
    if (info.isDir()) return QStringLiteral("%1 is a directory, not a file").arg(path);
    return QStringLiteral("%1 is not a regular file (a device, pipe or socket)").arg(path);
}

namespace {

// Always returns false, so a caller can store the message and fail in one statement; why may be
// null.
bool refused(QString* why, const QString& message)
{
    if (why) *why = message;
    return false;
}

} // namespace

QString tooLarge(const QString& path, qint64 limit)
{
    return QStringLiteral("%1 is larger than %2, the limit for this kind of file")
        .arg(path, limitText(limit));
}

bool openRegularFile(const QString& path, qint64 limit, QFile& file, QString* why)
{
    const auto fail = [why](const QString& message) { return refused(why, message); };
    const QString refusal = notRegular(path);
    if (!refusal.isEmpty()) return fail(refusal);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Could not open file %1: %2").arg(path, file.errorString()));
    // A file of exactly limit bytes passes. A larger one is closed again, so the caller does not
    // get an open file with a refusal.
    if (file.size() > limit) {
        file.close();
        return fail(tooLarge(path, limit));
    }
    return true;
}

bool readRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString* why)
{
    const auto fail = [why](const QString& message) { return refused(why, message); };
    QFile file;
    if (!openRegularFile(path, limit, file, why)) return false;
    // Read in pieces against the limit: the size may be 0 for files the system fills while they are
    // read, and a file may grow after its size was taken.
    QByteArray read;
    read.reserve(static_cast<int>(file.size()));
    char piece[1 << 16];
    for (;;) {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0) return fail(QStringLiteral("Could not read file %1: %2").arg(path, file.errorString()));
        if (n == 0) break;
        // Tested before appending, so read never holds more than limit bytes.
        if (read.size() + n > limit) return fail(tooLarge(path, limit));
        read.append(piece, static_cast<int>(n));
    }
    // Assigned only after the end of the file is reached; on failure the caller's bytes keep their
    // old content.
    bytes = std::move(read);
    return true;
}

} // namespace regularfile
