#pragma once

// The correlation viewer's table without widgets: header labels of the refined parameters, cell texts,
// which cells are marked as strong (anti)correlations, and the two background colours.

#include <Eigen/Dense>
#include <QColor>
#include <QString>
#include <QStringList>

class App_settings;

namespace correlations {

// The name without its markup: every span from "<" to the next ">" goes ("B<sub>ov</sub>" gives "Bov").
QString stripMarkup(QString name);

// One label per refined position (flag 1) of `flags`, in order: the run's name of that position.
QStringList headerLabels(const Eigen::VectorXi& flags, const QStringList& names);

// Matrix element as the table shows it: general format, six significant digits.
QString cellText(double value);

// A cell is marked when the correlation matrix is shown and the number its text shows exceeds the
// threshold (percent) in magnitude, strictly; a text that is no number reads as 0.
bool isMarked(const QString& text, double thresholdPercent, bool correlationShown);

// The marking colour (the theme's accent, alpha 50 light and 100 dark) and the plain one (opaque white,
// or 49, 51, 55 when dark).
QColor markColour(const App_settings& p, const QString& themeColor, bool dark);
QColor plainColour(bool dark);

} // namespace correlations
