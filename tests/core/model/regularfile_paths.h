#pragma once

// Paths no reader may read as a file, for the readers' tests: a folder, a pipe, a device and a sparse
// file one byte over a limit (its size is set, nothing is written). Everything but the device is made
// inside the given temporary folder.

#include "model/regularfile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace oddpaths {

struct OddPath
{
    const char* what;
    QString path;
    QString says; // a part of the refusal
};

inline std::vector<OddPath> make(const QTemporaryDir& dir, qint64 limit)
{
    const QString folder = dir.filePath(QStringLiteral("folder.dat"));
    const QString pipe = dir.filePath(QStringLiteral("pipe.dat"));
    const QString large = dir.filePath(QStringLiteral("large.dat"));
    std::vector<OddPath> out;
    if (dir.isValid() && QDir().mkpath(folder)) out.push_back({"a folder", folder, QStringLiteral("directory")});
    if (mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0)
        out.push_back({"a pipe", pipe, QStringLiteral("not a regular file")});
    out.push_back({"a device", QStringLiteral("/dev/zero"), QStringLiteral("not a regular file")});
    QFile f(large);
    if (f.open(QIODevice::WriteOnly) && f.resize(limit + 1))
        out.push_back({"a file over the limit", large,
                       QStringLiteral("larger than %1").arg(regularfile::limitText(limit))});
    return out;
}

} // namespace oddpaths
