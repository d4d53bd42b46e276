// The lines of a received answer as the version file is read: each entry ends with its line feed (the last
// one may not), is cut at its first zero byte and decoded as UTF-8. Header-only, so code without the
// network module (the fuzz targets) splits exactly as the download does.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

inline QStringList answerLines(const QByteArray& body)
{
    QStringList out;
    int start = 0;
    while (start < body.size()) {
        int end = body.indexOf('\n', start);
        end = end < 0 ? body.size() : end + 1;
        QByteArray line = body.mid(start, end - start);
        const int zero = line.indexOf('\0');
        if (zero >= 0) line.truncate(zero);
        out << QString::fromUtf8(line);
        start = end;
    }
    return out;
}
