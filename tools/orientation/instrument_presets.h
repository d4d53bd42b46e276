#pragma once

// The diffractometers the instrument dialog offers by name, as one table: chi quadrant, axis definition,
// rotation senses, side and the limits of the five circles. A preset leaves the offsets and the
// blind-reflection action alone.

#include "model/instrument.h"

#include <QString>
#include <QStringList>

namespace instrumentpresets {

// "Q8", "Q71", "Q42", "Q64", "Q58", "custom", in the dialog's order.
QStringList names();

// The geometries a preset offers, the first the one it selects (model/instrument_geometries.h, which the
// sample-file reader and the settings store hold files and stores to); empty for an unknown name.
QStringList geometries(const QString& name);

// Fills geometry (the first offered), chi quadrant, axes, senses, side and limits of the preset into
// `in` and recomputes its derived members; false (nothing changed) for an unknown name.
bool apply(const QString& name, Instrument& in);

// The limits of omega, chi and phi in the minimum-tilt geometry (lower and upper tilt in place of chi, phi).
void applyMinimumTiltLimits(Instrument& in);

// Why an instrument cannot be stored, empty when it can: its geometry must be one its name offers
// (instrumentgeometries::offers) or none, its three axis texts must name three different axes, its
// senses must be +-1 and each lower limit must not exceed its upper one.
QString check(const Instrument& in);

// What OK stores when the instrument may have been changed elsewhere while the dialog was open: each value
// the form still shows as at opening (`opened`, read from the form then) takes the stored instrument's
// (`now`), the others the form's; derived members recomputed. `clashes` gets the names of the values changed
// in the form that were changed otherwise elsewhere since.
Instrument merged(const Instrument& opened, const Instrument& form, const Instrument& now,
                  QStringList* clashes);

} // namespace instrumentpresets
