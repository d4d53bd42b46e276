/*
 * Passes whole-file writes and reads on to filewrite::replace and regularfile::readRegularFile,
 * adding the path to a write's failure text and leaving a read's reason to the reader.
 */
#include "savefile.h"

#include "files/filewrite.h"
#include "model/regularfile.h"


namespace datasets {

bool saveBytes(const QString& path, const QByteArray& bytes, QString* why)
{
    QString reason;
    if (filewrite::replace(path, bytes, &reason)) return true;
    if (why) *why = QStringLiteral("Could not write file %1: %2").arg(path, reason);
    return false;
}

bool readBytes(const QString& path, QByteArray& bytes, QString* why)
{
    return regularfile::readRegularFile(path, regularfile::kDataSetLimit, bytes, why);
}

} // namespace datasets
