#pragma once

#include <QByteArray>
#include <QString>

namespace datasets {

// Writes the bytes to path through a temporary file that replaces the target only when everything was
// written: a failure leaves the old file as it was and says why.
bool saveBytes(const QString& path, const QByteArray& bytes, QString* why);

// Reads a whole file; false with the reason when it cannot be opened ("Could not open file <path>: <why>").
bool readBytes(const QString& path, QByteArray& bytes, QString* why);

} // namespace datasets
