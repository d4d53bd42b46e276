/*
 * Draws one or more x-y series, or the profile summed out of a colour map rectangle, in a small
 * dialog and exports either as PDF or text columns. The free functions compute ranges, sums and
 * text without touching a widget; the two constructors feed their results to the plot. A rectangle
 * drag reaches openProjection() through the factory installed by enableRectangleProjections(), and
 * from there project() by way of the second constructor. Both constructors store the ranges they
 * show as the zoom's reset ranges and keep the data in members, from which the export slots write.
 */
#include "maps_projections.h"
#include "files/filewrite.h"

#include "widgets/customplotzoom.h"
#include "widgets/messages.h"
#include "widgets/plot_pdf.h"
#include "ui_maps_projections.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

// printf-style text of the C locale.
QByteArray printed(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    // The first vsnprintf only measures and uses up its argument list, so the second, which
    // writes, needs a copy taken beforehand.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    QByteArray out(n > 0 ? n : 0, '\0');
    // The size includes the terminating zero, for which QByteArray keeps a byte beyond its own
    // length.
    if (n > 0) std::vsnprintf(out.data(), std::size_t(n) + 1, pattern, again);
    va_end(again);
    return out;
}

} // namespace

namespace quickplot {

Ranges ranges(const QVector<QVector<double>>& x, const QVector<QVector<double>>& y, bool autoMin, bool autoMax,
              double fixedMin, double fixedMax, bool sameX)
{
    Ranges r;
    if (!x.isEmpty() && !x.front().isEmpty()) {
        const auto [lo, hi] = std::minmax_element(x.front().begin(), x.front().end());
        r.xLower = *lo;
        r.xUpper = *hi;
    }
    // Starting from the infinities lets the first series that has points set both ends. With
    // automatic limits, series spanning 10 to 50 and 20 to 80 give 9 to 88.
    double yLo = std::numeric_limits<double>::infinity(), yHi = -std::numeric_limits<double>::infinity();
    for (const QVector<double>& s : y) {
        if (s.isEmpty()) continue;
        const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
        yLo = std::min(yLo, autoMin ? 0.9 * *lo : fixedMin);
        yHi = std::max(yHi, autoMax ? 1.1 * *hi : fixedMax);
    }
    // Still infinite when no series had a point: the axis then gets 0 to 1, or the fixed limits,
    // rather than an infinite range.
    if (!std::isfinite(yLo)) yLo = autoMin ? 0.0 : fixedMin;
    if (!std::isfinite(yHi)) yHi = autoMax ? 1.0 : fixedMax;
    r.yLower = yLo;
    r.yUpper = yHi;
    // Both axes then share one range, so the line y = x runs from corner to corner.
    if (sameX) {
        r.xLower = yLo;
        r.xUpper = yHi;
    }
    return r;
}

QByteArray columns(const QString& xLabel, const QString& yLabel, const QVector<QVector<double>>& x,
                   const QVector<QVector<double>>& y)
{
    QByteArray out = "// \n" + printed("%12s  %12s\n", xLabel.toUtf8().constData(), yLabel.toUtf8().constData());
    // The first series' x sets the number of rows: points of a longer series beyond it are not
    // written, nor are the x values of the other series.
    const int rows = x.isEmpty() ? 0 : x.front().size();
    for (int r = 0; r < rows; ++r) {
        out += printed("%12.6g  ", x.front()[r]);
        // The 14 blanks are the width of one printed column, 12 plus two spaces, so later columns
        // stay aligned.
        for (const QVector<double>& s : y)
            out += r < s.size() ? printed("%12.6g  ", s[r]) : QByteArray(14, ' ');
        out += '\n';
    }
    return out;
}

} // namespace quickplot

namespace mapprojection {

// Gives one point per cell along the chosen axis. With key cells 2 to 4 and value cells 0 to 1,
// alongKey yields three points, each the sum of two cells; otherwise it yields two points, each
// the sum of three.
Profile project(QCPColorMapData& data, int k0, int k1, int v0, int v1, bool alongKey)
{
    if (k0 > k1) std::swap(k0, k1);
    if (v0 > v1) std::swap(v0, v1);
    Profile p;
    auto cell = [&data](int k, int v) {
        // The bounds test lets a rectangle reach past the map: such cells add nothing, while
        // cellToCoord() extrapolates their positions linearly.
        return k >= 0 && v >= 0 && k < data.keySize() && v < data.valueSize() ? data.cell(k, v) : 0.0;
    };
    double key = 0, value = 0;
    const int from = alongKey ? k0 : v0, to = alongKey ? k1 : v1;
    for (int i = from; i <= to; ++i) {
        double sum = 0;
        if (alongKey) {
            for (int j = v0; j <= v1; ++j)
                sum += cell(i, j);
            data.cellToCoord(i, 0, &key, &value);
            p.positions << key;
        } else {
            for (int j = k0; j <= k1; ++j)
                sum += cell(j, i);
            data.cellToCoord(0, i, &key, &value);
            p.positions << value;
        }
        p.sums << sum;
    }
    return p;
}

QByteArray columns(const QString& xLabel, const QString& yLabel, const Profile& profile)
{
    QByteArray out = "// \n" + printed("%12s  %12s\n", xLabel.toUtf8().constData(), yLabel.toUtf8().constData());
    for (int r = 0; r < profile.positions.size(); ++r)
        out += printed("%12.6g  %12.6g\n", profile.positions[r], profile.sums[r]);
    return out;
}

} // namespace mapprojection

namespace {

const QList<QColor>& seriesColours()
{
    static const QList<QColor> colours = {QColor(0, 126, 249), QColor(228, 55, 67), QColor(95, 185, 81),
                                          QColor(251, 129, 50), QColor(150, 64, 147), QColor(250, 80, 157)};
    return colours;
}

} // namespace

Maps_projections::Maps_projections(QWidget* parent, const QVector<QVector<double>>& x,
                                   const QVector<QVector<double>>& y, const QVector<QVector<double>>& dy,
                                   bool markers, bool lines, const QString& title, const QString& xLabel,
                                   const QString& yLabel, bool legend, const QStringList& names, bool autoMin,
                                   bool autoMax, double fixedMin, double fixedMax, bool sameX)
    : QDialog(parent), ui(new Ui::Maps_projections)
{
    ui->setupUi(this);
    setUpButtons();
    // The exports read these copies, and a non-empty xData is what makes the text export write
    // series instead of a profile.
    xData = x;
    yData = y;
    setWindowTitle(title);
    CustomPlotZoom* plot = ui->plot;
    // Stops at the shorter of the two lists, so a series lacking its x or y is not drawn. The six
    // colours repeat: the seventh series looks like the first.
    for (int s = 0; s < x.size() && s < y.size(); ++s) {
        const QColor colour = seriesColours()[s % seriesColours().size()];
        QCPGraph* g = plot->addGraph();
        g->setData(x[s], y[s]);
        if (s < names.size()) g->setName(names[s]);
        QPen pen(colour, 1.5);
        g->setPen(pen);
        g->setLineStyle(lines ? QCPGraph::lsLine : QCPGraph::lsNone);
        if (markers) g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, pen, QBrush(Qt::white), 8));
        // Bars are matched to points by index, so uncertainties of another length are left out
        // altogether.
        if (s < dy.size() && dy[s].size() == y[s].size()) {
            auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
            // The plot owns the bars from their construction and lists new plottables in the
            // legend by default; without this each series would show a second entry.
            bars->removeFromLegend();
            bars->setDataPlottable(g);
            bars->setData(dy[s]);
            bars->setPen(QPen(colour, 1.5));
        }
    }
    plot->xAxis->setLabel(xLabel);
    plot->yAxis->setLabel(yLabel);
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    plot->legend->setVisible(legend);
    shownRanges = quickplot::ranges(x, y, autoMin, autoMax, fixedMin, fixedMax, sameX);
    plot->xAxis->setRange(shownRanges.xLower, shownRanges.xUpper);
    plot->yAxis->setRange(shownRanges.yLower, shownRanges.yUpper);
    // The zoom reset comes back to these ranges.
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->replot();
}

Maps_projections::~Maps_projections()
{
    delete ui;
}

void Maps_projections::setFontLabels(int axisLabel, int tickLabel, int toolTip)
{
    CustomPlotZoom* plot = ui->plot;
    const QString family = font().family();
    for (QCPAxis* a : {plot->xAxis, plot->yAxis}) {
        a->setLabelFont(QFont(family, axisLabel));
        a->setTickLabelFont(QFont(family, tickLabel));
    }
    toolTipFontSize = toolTip;
    // Changing fonts does not redraw a QCustomPlot by itself.
    plot->replot();
}

// Both constructors call this right after setupUi(), which creates the plot it works on.
void Maps_projections::setUpButtons()
{
    ui->plot->setZoomMode(true);
    ui->plot->plotType = QStringLiteral("xy");
}

// The source plot becomes the parent, so the dialog is destroyed with it at the latest. Without a
// colour map as first plottable the profile stays empty and the axes keep 0 to 1.
Maps_projections::Maps_projections(CustomPlotZoom* source, double xLeft, double xRight, double yTop, double yBottom)
    : QDialog(source), ui(new Ui::Maps_projections)
{
    ui->setupUi(this);
    setUpButtons();
    setWindowTitle(tr("Projection"));
    resize(653, 550);
    auto* map = source ? qobject_cast<QCPColorMap*>(source->plottable(0)) : nullptr;
    CustomPlotZoom* plot = ui->plot;
    QString xLabel;
    if (map) {
        // The longer side is judged in pixels because the axes can differ in scale and unit: a
        // rectangle 2 by 10 in coordinates may be 300 by 100 on screen and is then projected along
        // x.
        const double px0 = map->keyAxis()->coordToPixel(xLeft), px1 = map->keyAxis()->coordToPixel(xRight);
        const double py0 = map->valueAxis()->coordToPixel(yTop), py1 = map->valueAxis()->coordToPixel(yBottom);
        int kL = 0, vT = 0, kR = 0, vB = 0;
        map->data()->coordToCell(xLeft, yTop, &kL, &vT);
        map->data()->coordToCell(xRight, yBottom, &kR, &vB);
        const bool alongKey = std::abs(px1 - px0) > std::abs(py1 - py0);
        profile = mapprojection::project(*map->data(), kL, kR, vB, vT, alongKey);
        xLabel = alongKey ? source->xAxis->label() : source->yAxis->label();
    }
    QCPGraph* g = plot->addGraph();
    g->setData(profile.positions, profile.sums);
    g->setLineStyle(QCPGraph::lsLine);
    QPen line(QColor(255, 0, 0, 100), 1.5, Qt::DashLine);
    g->setPen(line);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::blue), QBrush(Qt::white), 6));
    g->setBrush(QBrush(QColor(200, 0, 0, 20)));
    plot->xAxis->setLabel(xLabel);
    plot->yAxis->setLabel(tr("intensity"));
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setTickLabels(false);
    }
    plot->legend->setVisible(false);
    if (!profile.positions.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(profile.positions.begin(), profile.positions.end());
        const auto [slo, shi] = std::minmax_element(profile.sums.begin(), profile.sums.end());
        // The margins go outward for either sign: sums from 100 to 400 show 90 to 500, sums from
        // -20 to -10 show -22 to -9.
        shownRanges = {*lo, *hi, *slo < 0 ? 1.1 * *slo : 0.9 * *slo, *shi < 0 ? 0.9 * *shi : 1.25 * *shi};
        // Equal ends would leave the axis no extent: sums that are all 0 get 0 to 1, and a single
        // position 5 gets 5 to 6.
        if (!(shownRanges.yUpper > shownRanges.yLower)) shownRanges.yUpper = shownRanges.yLower + 1;
        if (!(shownRanges.xUpper > shownRanges.xLower)) shownRanges.xUpper = shownRanges.xLower + 1;
    }
    plot->xAxis->setRange(shownRanges.xLower, shownRanges.xUpper);
    plot->yAxis->setRange(shownRanges.yLower, shownRanges.yUpper);
    plot->xAxisRange = plot->xAxis->range();
    plot->yAxisRange = plot->yAxis->range();
    plot->replot();
}

Maps_projections* Maps_projections::openProjection(CustomPlotZoom* plot, double xLeft, double xRight, double yTop,
                                                   double yBottom)
{
    // Checked before anything is built, because the constructor would open an empty dialog for a
    // plot without a map.
    if (!plot || plot->plottableCount() == 0 || !qobject_cast<QCPColorMap*>(plot->plottable(0))) return nullptr;
    auto* dialog = new Maps_projections(plot, xLeft, xRight, yTop, yBottom);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->setFontLabels(plot->xAxis->labelFont().pointSize(), plot->xAxis->tickLabelFont().pointSize(),
                          plot->labelFontSize);
    return dialog;
}

void Maps_projections::enableRectangleProjections()
{
    // Each map window may call this; once a factory is set, later calls change nothing.
    if (CustomPlotZoom::projectionsFactory) return;
    CustomPlotZoom::projectionsFactory = [](CustomPlotZoom* plot, double x1, double x2, double y1, double y2) -> QWidget* {
        // A drag can start at any corner. From (5,1) to (2,4) it becomes left 2, right 5, top 4,
        // bottom 1.
        return openProjection(plot, std::min(x1, x2), std::max(x1, x2), std::max(y1, y2), std::min(y1, y2));
    };
}

namespace {

QString askName(Maps_projections* d, const QString& caption, const QString& filter)
{
    // A set askSaveName replaces the dialog entirely. An empty name, as from a cancelled dialog,
    // makes both slots return without writing.
    if (d->askSaveName) return d->askSaveName(caption, filter);
    return QFileDialog::getSaveFileName(d, caption, QCoreApplication::applicationDirPath(), filter);
}

} // namespace

// Connected through its name by setupUi(), like the slot below: renaming the slot or its button
// breaks the link without a compile error.
void Maps_projections::on_pushButton_clicked()
{
    const QString name = askName(this, tr("Save document..."), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!plotpdf::save(*ui->plot, name, 0, 0, QCP::epAllowCosmetic, &why)) messages::error(this, why);
}

void Maps_projections::on_pushButton_2_clicked()
{
    const QString name = askName(this, tr("Save data..."), QStringLiteral("*.dat"));
    if (name.isEmpty()) return;
    const QString xl = ui->plot->xAxis->label(), yl = ui->plot->yAxis->label();
    // Labels are read from the axes at the time of saving. A quick plot opened without series
    // falls to the profile branch and writes only the heading lines.
    const QByteArray bytes = xData.isEmpty() ? mapprojection::columns(xl, yl, profile) : quickplot::columns(xl, yl, xData, yData);
    QString why;
    if (!filewrite::replace(name, bytes, &why)) messages::error(this, tr("%1 cannot be written: %2").arg(name, why));
}
