#pragma once

#include <QByteArray>
#include <QString>

namespace datasets {

// Writes the bytes to path through a temporary file that replaces the target only when everything was
// written: a failure leaves the old file as it was and says why.
bool saveBytes(const QString& path, const QByteArray& bytes, QString* why);

// Reads a whole regular file of at most regularfile::kDataSetLimit bytes; false with the reason when it
// is no regular file, too large or cannot be opened ("Could not open file <path>: <why>").
bool readBytes(const QString& path, QByteArray& bytes, QString* why);

} // namespace datasets
