/*
 * Builds, writes and reads back the text index of a photo series. Writing goes from angleStep()
 * and cameraWords() through indexText() to writeIndex(). Reading goes from readIndex() to
 * parseIndex(), which runs angleStep() again on the angles it found. The functions share no state:
 * each returns false with a reason through refuse() or a callee, and fills its result on success.
 */
#include "crystal_frames.h"
#include "files/filewrite.h"

#include "model/regularfile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace crystalframes {

namespace {

// Returns false whatever it is given, so a caller can report and leave in one statement; a null
// `why` drops the text.
bool refuse(QString* why, const QString& text)
{
    if (why != nullptr) *why = text;
    return false;
}

// The directory part of a path, up to and including its last slash.
QString directoryOf(const QString& path)
{
    // Without a slash the result is empty, so the index name stays relative, as the image's was:
    // "a/b/1.jpg" gives "a/b/", "1.jpg" gives "".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

int roundHalfAway(double v)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(std::lround(v));
}

} // namespace

QString indexPathFor(const QString& firstImage)
{
    return directoryOf(firstImage) + kIndexName;
}

bool angleStep(int lower, int upper, int frames, int& step, QString* why)
{
    // This test must precede the division below, which would divide by zero for a single frame.
    if (frames < 2) return refuse(why, QStringLiteral("A photo series needs at least 2 frames, not %1.").arg(frames));
    // Integer division: 0 to 100 over 8 frames gives 100 / 7 = 14, so the last frame lies at 98.
    // An upper bound below the lower one gives a negative step, which is accepted.
    const int s = (upper - lower) / (frames - 1);
    if (s == 0)
        return refuse(why, QStringLiteral("The rotation range %1 to %2 is too narrow for %3 frames: at least one "
                                          "degree per frame.")
                               .arg(lower)
                               .arg(upper)
                               .arg(frames));
    step = s;
    return true;
}

void cameraWords(const QString& right, const QString& up, QString& camera, QString& source)
{
    if (right == QLatin1String("+x") && up == QLatin1String("-y")) {
        camera = QStringLiteral("under");
        source = QStringLiteral("up");
    } else if (right == QLatin1String("-x") && up == QLatin1String("+y")) {
        camera = QStringLiteral("under");
        source = QStringLiteral("down");
    } else {
        camera = source = QStringLiteral("na");
    }
}

bool axesFromWords(const QString& camera, const QString& source, QString& right, QString& up)
{
    // The outputs are assigned only once a pair is recognised, so a caller's present axes survive
    // unknown words.
    if (camera != QLatin1String("under")) return false;
    if (source == QLatin1String("up")) {
        right = QStringLiteral("+x");
        up = QStringLiteral("-y");
        return true;
    }
    if (source == QLatin1String("down")) {
        right = QStringLiteral("-x");
        up = QStringLiteral("+y");
        return true;
    }
    return false;
}

bool indexText(const QString& instrument, int chi, int lower, int upper, const QStringList& files,
               const QString& right, const QString& up, QByteArray& text, QString* why)
{
    int step = 0;
    if (!angleStep(lower, upper, int(files.size()), step, why)) return false;
    QString camera, source;
    cameraWords(right, up, camera, source);
    QByteArray t;
    t += " " + instrument.toUtf8() + " \n";
    t += " Quorvex crystal frame file\n";
    // parseIndex() splits this line at blanks and reads chi as item 5 and phi as item 8, so adding
    // or removing a word here shifts what it reads.
    t += QString::asprintf("  omega :   0.00 chi : %7.2f phi : %7.2f\n", double(chi), double(lower)).toUtf8();
    t += " camera: " + camera.toUtf8() + " / source: " + source.toUtf8() + "\n";
    // Angles follow the truncated step, not `upper`: 0 to 100 over 8 frames writes 0, 14, ... 98.
    // Read back, 98 / 7 is again 14.
    for (int i = 0; i < files.size(); ++i)
        t += QString::asprintf("phi :   %8.3f   ", double(lower) + double(i) * double(step)).toUtf8() +
             QFileInfo(files[i]).fileName().toUtf8() + "\n";
    text = t;
    return true;
}

bool writeIndex(const QString& path, const QByteArray& text, QString* why)
{
    QString reason;
    if (filewrite::replace(path, text, &reason)) return true;
    return refuse(why, QStringLiteral("Could not write %1: %2").arg(path, reason));
}

bool parseIndex(const QByteArray& text, const QString& directory, Series& series, QString* why)
{
    QList<QByteArray> lines = text.split('\n');
    // The newline ending the last line leaves one empty item after the split.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < 4) return refuse(why, QStringLiteral("The frame index ends within its four header lines."));
    Series s;
    s.instrument = QString::fromUtf8(lines[0]).trimmed();

    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList head = QString::fromUtf8(lines[2]).split(blanks, Qt::SkipEmptyParts);
    bool okChi = false, okPhi = false;
    double chi = 0, phi = 0;
    if (head.size() >= 9) {
        chi = head[5].toDouble(&okChi);
        phi = head[8].toDouble(&okPhi);
    }
    // Both flags start false, so a line with fewer than nine items fails here too. The phi read
    // here is checked but not kept; the angles come from the frame lines.
    if (!okChi || !okPhi || !std::isfinite(chi) || !std::isfinite(phi) || std::abs(chi) > 360.0)
        return refuse(why, QStringLiteral("Line 3 of the frame index holds no chi and phi."));
    s.chi = int(chi); // truncated, as the box takes whole degrees

    // A shorter camera line is no error: the two words stay empty.
    const QStringList camera = QString::fromUtf8(lines[3]).split(blanks, Qt::SkipEmptyParts);
    if (camera.size() >= 5) {
        s.camera = camera[1];
        s.source = camera[4];
    }

    // The name runs to the last non-blank character and may hold blanks itself: "phi : 10.000 my
    // photo.jpg" gives "10.000" and "my photo.jpg".
    static const QRegularExpression frame(QStringLiteral("^phi\\s*:\\s*(\\S+)\\s+(.*\\S)\\s*$"));
    for (int i = 4; i < lines.size(); ++i) {
        // The first line that does not start with "phi" ends the list; whatever follows it is
        // ignored.
        if (!lines[i].startsWith("phi")) break;
        const QRegularExpressionMatch m = frame.match(QString::fromUtf8(lines[i]));
        bool ok = false;
        const double angle = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(angle) || std::abs(angle) > 360.0)
            return refuse(why, QStringLiteral("Line %1 of the frame index holds no angle and file name.").arg(i + 1));
        // The file-name part only: a stored name never leads out of the index's directory.
        const QString name = QFileInfo(m.captured(2)).fileName().trimmed();
        if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
            return refuse(why, QStringLiteral("Line %1 of the frame index names no file.").arg(i + 1));
        // The name is appended directly, so `directory` has to end in a slash or be empty, as
        // directoryOf() returns it.
        s.files << directory + name;
        s.angles.push_back(angle);
    }
    if (s.files.size() < 2)
        return refuse(why, QStringLiteral("The frame index lists %1 frames; a series needs at least 2.")
                               .arg(s.files.size()));
    s.lower = roundHalfAway(s.angles.front());
    s.upper = roundHalfAway(s.angles.back());
    int step = 0;
    // The step itself is dropped; the call only applies the same limits as on writing.
    if (!angleStep(s.lower, s.upper, int(s.files.size()), step, why)) return false;
    series = std::move(s);
    return true;
}

bool readIndex(const QString& path, Series& series, QString* why)
{
    QByteArray text;
    if (!regularfile::readRegularFile(path, kIndexLimit, text, why)) return false;
    return parseIndex(text, directoryOf(path), series, why);
}

} // namespace crystalframes
