/*
 * Answers which geometries an instrument name can be used in, from one constant table; offers()
 * and listed() both go through of(), whose empty list means the name has no row.
 */
#include "instrument_geometries.h"

#include "instrument.h"

namespace instrumentgeometries {

namespace {

struct Row
{
    const char* name;
    const char* geometries; // the first is the one it starts in
};

const Row kRows[] = {
    {"Q8", "normal beam|Cryocradle"},
    {"Q71", "4 circle|normal beam"},
    {"Q42", "4 circle|normal beam|minimum tilt"},
    {"Q64", "4 circle|normal beam"},
    {"Q58", "4 circle|normal beam"},
    {"custom", "4 circle|normal beam"},
};

} // namespace

QStringList names()
{
    QStringList out;
    for (const Row& r : kRows)
        out << QLatin1String(r.name);
    return out;
}

QStringList of(const QString& name)
{
    for (const Row& r : kRows)
        if (name == QLatin1String(r.name)) return QString::fromLatin1(r.geometries).split(QLatin1Char('|'));
    return QStringList();
}

bool offers(const QString& name, const QString& geometry)
{
    const QStringList list = of(name);
    // A name without a row may use any geometry that isGeometry() knows.
    return list.isEmpty() ? Instrument::isGeometry(geometry) : list.contains(geometry);
}

QString listed(const QString& name)
{
    QStringList list = of(name);
    // With fewer than two entries there is nothing to join, and takeLast() below needs a non-empty
    // list.
    if (list.size() < 2) return list.join(QString());
    const QString last = list.takeLast();
    // Q42 gives "4 circle, normal beam and minimum tilt".
    return list.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace instrumentgeometries
