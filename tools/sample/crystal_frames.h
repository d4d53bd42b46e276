#pragma once

// The index of a series of camera photographs of the mounted crystal, one frame per phi angle:
// crystalFrames.info in the directory of the images. Plain text, one item a line:
//   " <instrument name> "
//   " Quorvex crystal frame file"
//   "  omega :   0.00 chi : <chi> phi : <first phi>"
//   " camera: <camera word> / source: <source word>"
//   "phi :   <phi>   <file name>"            one line per frame, in frame order
// File names are stored without their directory (UTF-8) and read back in the index's directory.
//
// No widgets: the crystal-faces window calls these and shows what they report.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace crystalframes {

inline const QString kIndexName = QStringLiteral("crystalFrames.info");
// The largest index read: some 10^4 frame lines, more than any series of photographs.
constexpr qint64 kIndexLimit = 4LL << 20;

struct Series
{
    QString instrument;
    int chi = 0;                // whole degrees
    QString camera, source;     // "under"/"up", "under"/"down" or "na"/"na"
    QStringList files;          // full paths, frame order
    std::vector<double> angles; // phi of each frame (degrees)
    int lower = 0, upper = 0;   // first and last phi, rounded
};

// Path of the index beside the first image.
QString indexPathFor(const QString& firstImage);

// Whole degrees per frame, (upper - lower) / (frames - 1) truncated. False with the reason for fewer than
// two frames or a range narrower than one degree per frame.
bool angleStep(int lower, int upper, int frames, int& step, QString* why);

// The camera and source words of the axis choices, and back: false (and the axes left alone) for words
// that name no pair.
void cameraWords(const QString& right, const QString& up, QString& camera, QString& source);
bool axesFromWords(const QString& camera, const QString& source, QString& right, QString& up);

// The index text of the images `files` over lower..upper. False with the reason when angleStep() refuses.
bool indexText(const QString& instrument, int chi, int lower, int upper, const QStringList& files,
               const QString& right, const QString& up, QByteArray& text, QString* why);

// Writes the index at `path` whole or not at all (a good file there stays as it was on failure).
bool writeIndex(const QString& path, const QByteArray& text, QString* why);

// Reads an index text whose frames lie in `directory`. False with the line and reason for a header that
// is short or holds no numbers, frame lines without angle or name, fewer than two frames, or a range
// angleStep() refuses. Only the file-name part of a stored name is kept. readIndex() reads a regular
// file of at most kIndexLimit bytes and refuses anything else.
bool parseIndex(const QByteArray& text, const QString& directory, Series& series, QString* why);
bool readIndex(const QString& path, Series& series, QString* why);

} // namespace crystalframes
