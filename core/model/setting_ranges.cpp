/*
 * Builds the one-line notes for a setting whose value is refused, each naming the setting, the
 * value as text and the default; the range test itself is left to the caller.
 */
#include "setting_ranges.h"

namespace settingranges {

QString outsideNote(const QString& what, const QString& value, const Range& range, double byDefault)
{
    return QStringLiteral("%1 = %2 lies outside %3 to %4; the default %5 is used")
        .arg(what, value)
        .arg(range.lo)
        .arg(range.hi)
        .arg(byDefault);
}

QString noNumberNote(const QString& what, const QString& value, bool whole, double byDefault)
{
    return QStringLiteral("%1 = %2 is no %3; the default %4 is used")
        .arg(what, value, whole ? QStringLiteral("whole number") : QStringLiteral("finite number"))
        .arg(byDefault);
}

QString unknownNote(const QString& what, const QString& value, const QString& kind, const QString& byDefault)
{
    // All four texts go in with one call, so a "%1" inside a value is printed as it stands.
    return QStringLiteral("%1 = %2 is not one of %3; the default %4 is used").arg(what, value, kind, byDefault);
}

} // namespace settingranges
