#pragma once

// Intensity and flipping-ratio list files (.int): the reader of both variants and the intensity writer.

#include "datasets_common.h"

struct IntRead
{
    Outcome outcome;
    Dataset records;
    bool starMismatch = false; // records with propagation-vector number -1 were dropped
};

namespace datasets {

// Reads an intensity list (flippingRatios false) or a flipping-ratio list. `source` empty is a user load
// (the main window's source, weight 1); otherwise the given source, weight and pure-magnetic flag of a
// restored set. Refused at the first malformed line, for counts beyond the first phase's star, and when
// no record is left.
IntRead readInt(const QByteArray& bytes, const QString& path, bool flippingRatios, const QString& source,
                double weight, bool pureMagnetic, const MainValues& main);

// An intensity list of the set at the set's own wavelength; with propagation vectors (those of
// `firstPhase`) when a record carries a propagation-vector number.
Outcome writeInt(const Dataset& set, const MagMode* firstPhase, QByteArray& out);

// A record's intensity or uncertainty in a field `width` wide, as both intensity writers give it: seven
// significant figures where the field holds them with a blank before it, never fewer than `least`
// decimals (the format line's, which a reader applies only to a field without a decimal point), and
// always with the point. recordDecimals is the number of decimals recordField writes.
int recordDecimals(double value, int width, int least);
QString recordField(double value, int width, int least);

// A propagation-vector component of an intensity list's header in a field 10 wide: four decimals as
// ever where they give the value back, otherwise as many more as reading it back exactly needs.
QString propagationField(double value);

} // namespace datasets
