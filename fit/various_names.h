#pragma once

// The names the "Set various" picker offers for one phase, and the stored form of a picked entry:
// the name, "_ph" and the 1-based phase number ("A1x_ph2").

#include <QString>
#include <QStringList>

class MagMode;

namespace variousnames {

// Site (with `refineNuclear`), moment, domain, moment-size and (with `formFactors`) form-factor names
// of the phase, in the picker's order.
QStringList phaseNames(const MagMode& phase, bool refineNuclear, bool formFactors);

struct Entry
{
    QString name;
    int phase = 1; // 1-based; 0 when the text after "_ph" is no number
};
// "A1x_ph2" gives (A1x, 2); an entry without "_" or ending in "pop" is a name of phase 1.
Entry splitEntry(const QString& entry);
QString joinEntry(const QString& name, int phase);

} // namespace variousnames
