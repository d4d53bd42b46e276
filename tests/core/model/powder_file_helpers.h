#pragma once

// Reading the small pattern files that the reader tests use.
#include <QFile>
#include <QString>

namespace powdertest {

inline QString dataFile(const char* name)
{
    return QString(QUORVEX_TEST_DATA) + "/" + name;
}

inline QByteArray readAll(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

} // namespace powdertest
