#pragma once

// The diffractometers known by name and the geometries each offers, the first the one it starts in. One
// table for the instrument window (its geometry list), the sample-file reader and the settings store, so
// that neither accepts a pairing the window cannot show.

#include <QString>
#include <QStringList>

namespace instrumentgeometries {

// "Q8", "Q71", "Q42", "Q64", "Q58", "custom", in the instrument window's order.
QStringList names();

// The geometries the named instrument offers, the first the one it starts in; empty for a name not listed.
QStringList of(const QString& name);

// The geometry can go with the instrument: one of its list, or, for a name not listed (a file written on
// another instrument), one of the geometries the program knows (Instrument::isGeometry).
bool offers(const QString& name, const QString& geometry);

// "normal beam and Cryocradle": the list of the name, for messages.
QString listed(const QString& name);

} // namespace instrumentgeometries
