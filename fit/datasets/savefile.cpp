#include "savefile.h"

#include "model/regularfile.h"

#include <QSaveFile>

namespace datasets {

bool saveBytes(const QString& path, const QByteArray& bytes, QString* why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why) *why = QStringLiteral("Could not open file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (why) *why = QStringLiteral("Could not write file %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool readBytes(const QString& path, QByteArray& bytes, QString* why)
{
    return regularfile::readRegularFile(path, regularfile::kDataSetLimit, bytes, why);
}

} // namespace datasets
