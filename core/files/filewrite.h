#pragma once

// Writing a whole file so that a failure never costs the old one: the bytes go to a temporary file
// beside the target, which replaces it only when every byte reached the disk. Every writer of the
// program goes through here.
//
// A plain QSaveFile is not enough: a write below its buffer's size fails only when the buffer is
// flushed, and commit() then still puts the short file in place of the old one and says it succeeded.

#include <QByteArray>
#include <QString>

namespace filewrite {

// How line ends are written: as the bytes hold them, or in the system's text convention (QIODevice::Text,
// "\r\n" on Windows, unchanged elsewhere).
enum class LineEnds { AsGiven, Text };

// Replaces the file at path by bytes, or returns false with the system's reason in *why ("No space left
// on device", "File too large") and leaves the old file as it was, with no temporary file beside it.
bool replace(const QString& path, const QByteArray& bytes, QString* why, LineEnds ends = LineEnds::AsGiven);

} // namespace filewrite
