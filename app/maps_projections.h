#pragma once

// A small non-modal plot dialog with two uses. The quick plot: one graph per series with the y uncertainties
// as error bars (series in, ranges as the caller asks), used by the result viewers. The projection of a
// colour map: the cells inside a rectangle summed across it and drawn along its longer side. Both save the
// plot as PDF and the columns as text.
//
// A colour map's plot opens the projection for a Ctrl-drag once enableRectangleProjections() was called
// (every map window calls it when it is built); openProjection() opens one for a given rectangle.

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <QVector>
#include <functional>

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

// The text columns of a quick plot: the first series' x, then every series' y, as "%.6g"; a series
// shorter than the first leaves its column empty where it has no point.
QByteArray columns(const QString& xLabel, const QString& yLabel, const QVector<QVector<double>>& x,
                   const QVector<QVector<double>>& y);

} // namespace quickplot

class CustomPlotZoom;
class QCPColorMapData;

namespace mapprojection {

// (The map data are not changed; the library reads cells through a non-const call.)
// Sums of the cells of `data` across a rectangle of cells (key cells k0..k1, value cells v0..v1, both
// ends included, in any order), along the key axis (sum over value cells at each key cell) or along
// the value axis. Cells outside the map count 0 while the positions run on.
struct Profile
{
    QVector<double> positions, sums;
};
Profile project(QCPColorMapData& data, int k0, int k1, int v0, int v1, bool alongKey);

// The two columns of a profile with their labels, as "%.6g".
QByteArray columns(const QString& xLabel, const QString& yLabel, const Profile& profile);

} // namespace mapprojection

class Maps_projections : public QDialog
{
    Q_OBJECT

public:
    Maps_projections(QWidget* parent, const QVector<QVector<double>>& x, const QVector<QVector<double>>& y,
                     const QVector<QVector<double>>& dy, bool markers, bool lines, const QString& title,
                     const QString& xLabel, const QString& yLabel, bool legend, const QStringList& names,
                     bool autoMin, bool autoMax, double fixedMin, double fixedMax, bool sameX);
    // The projection of the colour map of `plot` across the rectangle [xLeft, xRight] x [yBottom, yTop]
    // (plot coordinates): along x when the rectangle is wider than tall on screen, else along y.
    Maps_projections(CustomPlotZoom* plot, double xLeft, double xRight, double yTop, double yBottom);
    ~Maps_projections() override;

    // Opens (shows and raises) the projection of the rectangle on the plot's colour map, with the plot's
    // fonts; null, opening nothing, when the plot's first plottable is not a colour map.
    static Maps_projections* openProjection(CustomPlotZoom* plot, double xLeft, double xRight, double yTop,
                                            double yBottom);
    // A Ctrl-drag over any colour map of the program opens its projection from now on.
    static void enableRectangleProjections();

    // File names of the two exports; the file dialog when not set (tests set it).
    std::function<QString(const QString& caption, const QString& filter)> askSaveName;

    // Axis-label, tick-label and tool-tip font sizes in points.
    void setFontLabels(int axisLabel, int tickLabel, int toolTip);

    Ui::Maps_projections* ui;
    quickplot::Ranges shownRanges;
    int toolTipFontSize = 12;
    // What the exports write: the quick plot's series, or the projection's profile.
    QVector<QVector<double>> xData, yData;
    mapprojection::Profile profile;

private slots:
    void on_pushButton_clicked();   // Save as PDF
    void on_pushButton_2_clicked(); // Save as ASCII

private:
    void setUpButtons();
};
