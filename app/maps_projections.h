#pragma once

// A small non-modal XY plot: one graph per series with the y uncertainties as error bars. This is the
// quick-plot part used by the result viewers (series in, ranges as the caller asks).

#include <QDialog>
#include <QStringList>
#include <QVector>

namespace Ui {
class Maps_projections;
}

namespace quickplot {

struct Ranges
{
    double xLower = 0, xUpper = 1, yLower = 0, yUpper = 1;
};
// x from the smallest to the largest x of the first series (the y range with sameX); y from the
// smallest 0.9 × min(y) (or the fixed minimum) to the largest 1.1 × max(y) (or the fixed maximum).
Ranges ranges(const QVector<QVector<double>>& x, const QVector<QVector<double>>& y, bool autoMin, bool autoMax,
              double fixedMin, double fixedMax, bool sameX);

} // namespace quickplot

class Maps_projections : public QDialog
{
    Q_OBJECT

public:
    Maps_projections(QWidget* parent, const QVector<QVector<double>>& x, const QVector<QVector<double>>& y,
                     const QVector<QVector<double>>& dy, bool markers, bool lines, const QString& title,
                     const QString& xLabel, const QString& yLabel, bool legend, const QStringList& names,
                     bool autoMin, bool autoMax, double fixedMin, double fixedMax, bool sameX);
    ~Maps_projections() override;

    // Axis-label, tick-label and tool-tip font sizes in points.
    void setFontLabels(int axisLabel, int tickLabel, int toolTip);

    Ui::Maps_projections* ui;
    quickplot::Ranges shownRanges;
    int toolTipFontSize = 12;
};
