#pragma once

// The polarised scan converter without widgets: one raw scan file ("numor") of the triple-axis layout or
// of the zero-field polarimetry layout read into its polarisation settings, each with the polarisation
// and the flipping ratio from background-corrected counts of its two flipper channels; and the lines of
// the polarimetry list (.fli) the fit window reads.
//
// Calling order: readScan() per file (its log says what was skipped), the rows shown and edited, then
// fliLine() per row or writeFli() for all of them.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace fliconv {

enum class Layout { TripleAxis, Polarimetry }; // "KRN TAS", "PSI muPAD"

// One polarisation setting of one scan.
struct Pal
{
    QString pIn, pOut, date, time;
    int bg1Same = -1, bg1Opp = -1, peakSame = -1, peakOpp = -1, bg2Same = -1, bg2Opp = -1; // -1: not measured
    int numor = 0;
    double pol = 0, dpol = 0, i1 = 0, i2 = 0, R = 0, dR = 0, h = 0, k = 0, l = 0, T = 0;

    // The flipper values on the same side of zero: the same-sign channel.
    bool sameChannel() const { return (i1 > 0 && i2 > 0) || (i1 <= 0 && i2 <= 0); }
    // "xy" when i1 > 0, else "-x-y".
    QString key() const;
    bool complete() const;
    // pol, dpol, R, dR from the six counts; false (nothing set) when the background-corrected counts
    // give no real polarisation or ratio.
    bool calcPol();
};

// A direction text of a unit vector along x, y or z; empty for any other vector.
QString direction(int x, int y, int z);

// "DD-Mon-YY" as "DD/MM/YY"; a month other than Jan..Dec leaves the month empty.
QString getDate(const QString& word);

struct ScanRead
{
    std::vector<Pal> settings; // the complete settings of the scan, in key order
    QString log;               // one line per message, each ending with a line break
};
ScanRead readScan(const QByteArray& bytes, Layout layout);

// One table row as the user may have edited it.
struct Row
{
    QString numor, h, k, l, date, time, T, Pi, Pf, pol, dpol, R, dR;
};
// The row of a setting: "+" or "-" (the sign of i1) before each direction, numbers in the shortest form,
// pol..dR rounded to 4 decimals.
Row rowOf(const Pal& p);
// The .fli line of a row, each number with the column's decimals or every decimal its cell holds (a
// typed value is never rounded); false with the reason when a field is not what the reader needs.
bool fliLine(const Row& row, QString& line, QString* why);
// All rows; false with the row that stopped it. No row gives an empty file.
bool writeFli(const std::vector<Row>& rows, QByteArray& out, QString* why);

} // namespace fliconv
