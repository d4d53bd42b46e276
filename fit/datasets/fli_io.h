#pragma once

// Polarimetry list files (.fli): the SNP variant (one polarisation-matrix element per line, with 3He
// cell lines) and the flipping-ratio variant; their writers, and the flipping-ratio .int writer.

#include "datasets_common.h"
#include "he3cell.h"

#include <ctime>

struct FliRead
{
    Outcome outcome;
    QString variant;            // "SNP" or "FR"
    Dataset records;            // per-set values applied; datasetIndex left to the registration
    std::vector<He3Cell> cells; // SNP cell lines
    QStringList reflections;    // distinct "(h k l)" of the kept SNP records, in order of appearance
    int outsideStar = 0;        // SNP reflections dropped because no arm of the star indexes them
};

namespace datasets {

// Reads a .fli file. SNP records are checked against the star of `phase` (none when null). The file is
// refused at its first malformed line, and when no record is left.
FliRead readFli(const QByteArray& bytes, const QString& path, const SetValues& set, const MagMode* phase);

// One SNP line per record; refused when a direction is not along an axis, a date is outside 2000-2099
// or a field would run into its neighbour beyond repair.
Outcome writeFliSnp(const Dataset& set, QByteArray& out);
// One 15-word flipping-ratio line per record (counting time included; an empty note is written "-").
Outcome writeFliFr(const Dataset& set, QByteArray& out);
// The flipping-ratio variant of the .int layout: wavelength, p0 and UB of the first record; sin^2 of the
// angle between each scattering vector and the set's vertical axis in `phase`.
Outcome writeIntFr(const Dataset& set, const MagMode* phase, QByteArray& out);

// The polarisation-set save: by the suffix of the target in flipping-ratio mode (".fli" or ".int";
// any other is refused before anything is written), SNP lines otherwise.
Outcome writePolarisationSet(const Dataset& set, bool flippingRatios, const QString& target,
                             const MagMode* phase, QByteArray& out);

// An SNP line's date and time, "dd/mm/yy" and "hh:mm:ss" (20yy), as the local time they name; false
// for any other text or a date or time that does not exist.
bool snpDateTime(const QString& date, const QString& time, std::time_t& out);

// "%8i"-style fields with at least one blank before each: a value that fills its width gets one more.
QString field(const char* format, double value);
QString field(const char* format, int value);

} // namespace datasets
