#include "message_lines.h"

namespace messagelines {

namespace {

const QString kEllipsis = QString(QChar(0x2026));

// The longest start of `word` within `room`, one character at the least so that every line takes some.
int fittingStart(const QString& word, const std::function<int(const QString&)>& width, int room)
{
    int n = 1;
    while (n < word.size() && width(word.left(n + 1)) <= room) ++n;
    return n;
}

QStringList breakLines(const QString& text, const std::function<int(const QString&)>& width, int room)
{
    QStringList lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (width(longer) <= room) {
            line = longer;
            continue;
        }
        if (!line.isEmpty()) lines << line;
        while (word.size() > 1 && width(word) > room) {
            const int n = fittingStart(word, width, room);
            lines << word.left(n);
            word = word.mid(n);
        }
        line = word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

// `line` cut at a word (at a character where it holds one word) until it and the ellipsis fit.
QString elided(QString line, const std::function<int(const QString&)>& width, int room)
{
    while (!line.isEmpty() && width(line + QLatin1Char(' ') + kEllipsis) > room) {
        const int space = line.lastIndexOf(QLatin1Char(' '));
        line = space > 0 ? line.left(space) : line.left(line.size() - 1);
    }
    return line.isEmpty() ? kEllipsis : line + QLatin1Char(' ') + kEllipsis;
}

} // namespace

Shown fit(const QString& text, const std::function<int(const QString&)>& width, int room, int maxLines)
{
    Shown shown;
    shown.lines = breakLines(text.simplified(), width, room);
    if (shown.lines.size() <= maxLines) return shown;
    shown.lines = shown.lines.mid(0, maxLines);
    shown.lines.last() = elided(shown.lines.last(), width, room);
    shown.whole = false;
    return shown;
}

} // namespace messagelines
