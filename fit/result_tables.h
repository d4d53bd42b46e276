#pragma once

// The rows of the fit-results viewer's tables without widgets: from one history entry (the run's data
// sets, stored reflections and value lists) or one powder pattern to header labels and rows of cell
// texts. Counts of twins and domains are taken from the stored reflections' own arrays, and every
// computed value uses the stored reflection's own wavelength, polarisation and vertical axis, so the
// rows stay right after the model changed.

#include "model/powderpattern.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

class MagMode;
class ParameterState;
class hkl;

namespace resulttables {

struct Cell
{
    QString text;
    QString toolTip;
};
using Row = std::vector<Cell>; // column order; a row may end early

struct Table
{
    QStringList headers;
    std::vector<Row> rows;
};

// Text forms: G (general, at most six significant digits) and Rn (rounded to n decimals, then G).
QString general(double v);
QString rounded(double v, int decimals);
// The file name of a data-set path: after the last "/", trailing blanks cut.
QString dataSetName(const QString& path);
// "+x" ... "-z" of the first non-zero component; empty for a zero vector.
QString axisText(const Eigen::Vector3d& v);
// The q column of an intensity record: "" for 0, "+q"/"-q" for 2i+1/2i+2 (with i+1 when the star has
// several vectors), "?" for a code outside the star.
QString qText(int kCode, int starSize);
// A powder reflection is a magnetic satellite by its type, not by its label.
bool isSatellite(const PowderPattern::Reflection& r);
// Twins and domains of a stored reflection's first phase, from its arrays.
int twinCount(const hkl& H);
int domainCount(const hkl& H);

// First row of data set `set` in the entry's observation list (polarisation sets first, then intensity).
int setOffset(const ParameterState& E, bool intensities, int set);

// The tables of one data set; an index outside the entry's sets gives headers and no rows.
Table polarimetryTable(const ParameterState& E, int set);
Table flippingRatioTable(const ParameterState& E, int set, bool centrosymmetric);
Table intensityTable(const ParameterState& E, int set, bool hasLambdaHalf);
Table powderTable(const PowderPattern& P, int phase);

// Calculated intensity of a powder reflection.
double powderIcal(const PowderPattern::Reflection& r);

// Whether the phase's operations hold the inversion.
bool centrosymmetric(const MagMode& phase);
// Whether some lambda/2 fraction of the phase exceeds 1e-6.
bool hasLambdaHalf(const MagMode& phase);

} // namespace resulttables
