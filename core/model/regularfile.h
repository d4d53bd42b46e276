#pragma once

// Opening an input file for a reader: only a regular file is read (a directory, a device or a pipe
// would be read without end or not at all), and no more than a stated number of bytes, so that a wrong
// path costs a message instead of the machine's memory.
//
// Calling order: pick the limit of the kind of file, then readRegularFile(path, limit, bytes, &why).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace regularfile {

// Limits per kind of file, in bytes. A measured pattern holds up to some million points (a few tens of
// MB of text); reflection lists, integration files and raw runs are far smaller. A structure's CIF,
// powder loops and embedded reflection files included, stays below a few MB; its reader keeps every
// value as text, some 30 bytes over its own length, so its limit is the lowest.
constexpr qint64 kPatternLimit = 256LL << 20;
constexpr qint64 kDataSetLimit = 128LL << 20;
constexpr qint64 kCifLimit = 32LL << 20;
constexpr qint64 kSampleFileLimit = 256LL << 20;

// The limit as the messages show it ("64 MB").
QString limitText(qint64 limit);

// The refusal of a path that names something other than a regular file; empty for a regular file and
// for a missing path, whose opening then gives the system's reason. The check runs before opening:
// opening a pipe would wait for a writer.
QString notRegular(const QString& path);

// The whole file into bytes, or false with the reason in *why: not a regular file ("... is a directory,
// not a file"), larger than limit ("... is larger than 64 MB, the limit for this kind of file"), or the
// system's reason. The size is checked before reading and again while reading, since a file may grow.
bool readRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString* why);

// The file opened for reading by a reader that takes it piece by piece, with the same refusals before
// anything is read (the reader keeps to the limit while it reads).
bool openRegularFile(const QString& path, qint64 limit, QFile& file, QString* why);

// The refusal of a file past the limit ("... is larger than 64 MB, the limit for this kind of file").
QString tooLarge(const QString& path, qint64 limit);

} // namespace regularfile
