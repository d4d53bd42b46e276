#include "correlation_table.h"

#include "widgets/app_settings.h"
#include "widgets/theme.h"

#include <cmath>

namespace correlations {

QString stripMarkup(QString name)
{
    for (int open = name.indexOf(QLatin1Char('<')); open >= 0; open = name.indexOf(QLatin1Char('<'))) {
        const int close = name.indexOf(QLatin1Char('>'), open);
        if (close < 0) {
            name.truncate(open); // an unclosed tag runs to the end
            break;
        }
        name.remove(open, close - open + 1);
    }
    return name;
}

QStringList headerLabels(const Eigen::VectorXi& flags, const QStringList& names)
{
    QStringList labels;
    for (int i = 0; i < flags.size(); ++i)
        if (flags(i) == 1) labels << (i < names.size() ? stripMarkup(names.at(i)) : QString());
    return labels;
}

QString cellText(double value)
{
    return QString::number(value, 'g', 6);
}

bool isMarked(const QString& text, double thresholdPercent, bool correlationShown)
{
    if (!correlationShown) return false;
    const double v = text.toDouble(); // 0 for a text that is no number
    // The spin box holds two decimals: the threshold as the decimal the user typed, so 99.99 % is 0.9999.
    const double limit = std::round(thresholdPercent * 100.0) / 10000.0;
    return v > limit || v < -limit;
}

QColor markColour(const App_settings& p, const QString& themeColor, bool dark)
{
    QColor c = theme::accent(p, themeColor, dark).colour;
    c.setAlpha(dark ? 100 : 50);
    return c;
}

QColor plainColour(bool dark)
{
    return dark ? QColor(49, 51, 55) : QColor(255, 255, 255);
}

} // namespace correlations
