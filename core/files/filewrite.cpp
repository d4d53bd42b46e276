#include "filewrite.h"

#include <QSaveFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace filewrite {

namespace {

QString reasonOf(const QSaveFile& file)
{
    // A write that stops part-way can leave no error behind (the system took some bytes, then none).
    const QString why = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    if (why.isEmpty() || why == QLatin1String("Unknown error")) return QStringLiteral("the disk took only part of it");
    return why;
}

// What the disk may still refuse at the end (a quota, a network file system) is asked before the rename.
bool synced(QSaveFile& file, QString* why)
{
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    if (fd < 0) return true;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno == EINVAL || errno == EROFS) return true; // a file that cannot be synced, not a failure
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#else
    Q_UNUSED(file);
    Q_UNUSED(why);
#endif
    return true;
}

} // namespace

bool replace(const QString& path, const QByteArray& bytes, QString* why, LineEnds ends)
{
    QString reason;
    auto fail = [&](const QString& r) {
        if (why) *why = r;
        return false;
    };
    QSaveFile file(path);
    // Unbuffered: each write reaches the system at once, so a refusal shows in its count and error.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (ends == LineEnds::Text) mode |= QIODevice::Text;
    if (!file.open(mode)) return fail(file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        // A short write is tried again with the rest: the second attempt carries the system's reason.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) break;
        done += n;
    }
    if (done != bytes.size() || file.error() != QFileDevice::NoError || !file.flush()) {
        reason = reasonOf(file);
        file.cancelWriting(); // the temporary file goes with the object, the old file stays
        return fail(reason);
    }
    if (!synced(file, &reason)) {
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit()) return fail(reasonOf(file));
    return true;
}

} // namespace filewrite
