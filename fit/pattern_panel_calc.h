#pragma once

// What the fit window's powder panel computes, without widgets: the recalculation sequence with its
// Le Bail cycle and the recovery of a stored Le Bail fit, χ², the split of the data at the excluded
// regions, the background points and the polynomial start fit, the index window of the plot, the
// instrument presets, the answers of the pattern save's questions and the ASCII table of the plot.
//
// Names are the pattern record's: x, y, sigma (data), backgroundX/Counts/Flags (working background
// points), origin (background origin), patternFlags, xAxis (displayed unit 0 native, 1 Q, 2 d). The plot
// boundaries are plotXRange/plotYRange (the sample file's plotBoundaries), the view (zoom) kept between
// redraws is fullXRange/fullYRange; both in the displayed unit.

#include "model/powderpattern.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace patternpanel {

// ---- recalculation

// Le Bail extraction: Iobs shared out (calcIobs), then F2 := Iobs / (corrections · multiplicity) for
// every switched-on Le Bail contribution; a reflection whose product is 0 or not finite keeps its F2.
void leBailExtract(PowderPattern& p);
// Reflections (when asked, else when what reaches the data has changed), corrections, background and calculated pattern; with Le Bail parts one
// extraction and a second calculated pattern (one Le Bail cycle).
void doPatternSequence(PowderPattern& p, bool newReflections);
// Recomputes hasLeBail and hasRietveld from the switched-on contributions.
void updateContributionSummary(PowderPattern& p);

// χ² = Σ r² / (m · weight · powderWeight) over the weighted residuals; false (and 0) when it is not
// defined: no residual, or a zero weight.
bool chiSquare(const PowderPattern& p, double* value);
// The plot's label: χ + "2 = " and the value rounded to 2 decimals, or "–" when undefined.
QString chiSquareLabel(const PowderPattern& p);

// Recovery of a stored Le Bail fit: F2 and Iobs of every Le Bail reflection set to 1, then Le Bail cycles
// until χ² comes within 0.005 of the stored value (at most 1000 cycles). `tick(progress 0…10000)` runs
// after every cycle and returns false to stop. Without a defined χ² (nothing to compare) it runs the
// first cycle only. Returns the number of cycles after the first.
int recoverLeBail(PowderPattern& p, const std::function<bool(int)>& tick);

// ---- excluded regions

// The data split at the excluded regions (sorted, in the native unit): stretches of points outside
// every region (each closed by the neighbouring points on the bounds, for drawing), the points strictly
// inside each region, and the index ranges of the points that enter the fit. Stretches without a point
// that enters the fit are not in `ranges`.
struct RegionSplit
{
    QVector<QVector<double>> includedX, includedY, includedSigma;
    QVector<QVector<double>> excludedX, excludedY, excludedSigma;
    std::vector<std::pair<int, int>> ranges; // first, last (inclusive) data index
    int includedCount = 0;
};
RegionSplit splitRegions(const PowderPattern& p);
// Stores a split in the pattern and sizes its fit vectors.
void applySplit(PowderPattern& p, const RegionSplit& s);

// ---- background

// Inserts a point (native position) after every point at or before it, with its flag also in
// patternFlags (entry 5 + index); returns its index.
int insertBgrPoint(PowderPattern& p, double xNative, double counts, int flag);
// Sorts the working points by position by insertion (equal positions keep their order), each point
// keeping its counts and flag.
void reorderBgrPoints(PowderPattern& p);
// Whether the origin can be used as the background origin (t = x/origin − 1).
bool originUsable(double origin, QString* why = nullptr);
// Start values of the six-coefficient polynomial from the current background curve: done only while
// C0…C5 are all zero and there are points and a curve; the first min(points, 6) coefficients are
// fitted by least squares. False (nothing changed) when it did not apply, with the reason when it could
// not be done (origin 0).
bool polynomialStartFit(PowderPattern& p, QString* why = nullptr);

// ---- plot

// The index window [first, end) of the data points inside the native range [lo, hi], clamped to
// [0, n], and the extremes of the counts inside it (of all data when the window is empty; 0 and 0 for a
// pattern without points).
struct IndexWindow
{
    int first = 0, end = 0;
    double ymin = 0.0, ymax = 0.0;
};
IndexWindow plotIndexWindow(const PowderPattern& p, double lo, double hi);

// The displayed abscissae and ordinates of a curve: points whose conversion is not finite (d or Q at
// 2θ ≤ 0 or a time of flight 0) are dropped.
void displayed(const PowderPattern& p, const QVector<double>& x, const QVector<double>& y,
               QVector<double>* outX, QVector<double>* outY);

// ---- instrument presets

struct Preset
{
    bool timeOfFlight = false;
    // constant wavelength: lambda1, lambda2, ratio, u, v, w, X, Y, SL, DL
    // time of flight: tthM, zeroShift, deltaX, deltaY, peakFunction, u, v, w, Ig, X, Y, Asy1…Asy4
    std::vector<double> values;
    bool setsNeutron = true;
};
struct Instrument
{
    QString institute, name;
    QStringList choices; // action texts in menu order
};
// The menu tree in order.
const std::vector<Instrument>& instruments();
// The preset of a choice: KRN instruments by position, the others by text; null when there is none.
const Preset* findPreset(const QString& institute, const QString& instrument, int position, const QString& text);

// ---- files

// What a save's number question leaves of `proposed`: the proposal in full while the answer is the
// proposal as the question showed it (rounded to `decimals`), else the answer.
double keptAnswer(double proposed, double answer, int decimals);
// The message for a pattern file the reader refused: "Wrong file format!" and, where it gave one, its
// reason.
QString readFailure(const PowderPattern& p);
// The message for a pattern file the reader took with something to tell (the data end before the file,
// points whose sigma is not above 0): the file's name and the reader's notice; empty when it has none.
QString readNotice(const PowderPattern& p);
// The ASCII table of the plot: points and peak marks inside the native range [lo, hi].
QString asciiPlotText(const PowderPattern& p, double lo, double hi);
// Writes `text` as a whole or leaves the old file; false with the reason.
bool writeText(const QString& path, const QString& text, QString* why);

// ---- names

// The part of a path after the last "/" without trailing blanks.
QString displayName(const QString& path);
// "name (weight = 0.333)".
QString listEntry(const PowderPattern& p);

} // namespace patternpanel
