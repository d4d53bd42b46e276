/*
 * Extends QCustomPlot with dark colours chosen at construction, tick labels thinned until they
 * stand apart, zooming to a pixel band, and overlays for arrows, value labels and integration
 * rectangles. Rectangles and their labels live in two parallel vectors, so one index addresses
 * both and they must grow and shrink together. Arrows and value labels are painted by an immediate
 * replot and their items removed at once: the picture keeps them only until the next replot. Each
 * layout pass also checks the tick labels, because their spacing depends on the axis lengths just
 * computed.
 */
#include "customplotzoom.h"

#include "plot_labels.h"
#include "startup.h"

#include <QRubberBand>
#include <QSettings>
#include <QTime>

#include <algorithm>
#include <utility>
#include <vector>

// Empty until assigned; calling an empty std::function throws, so test it before use.
std::function<QWidget*(CustomPlotZoom*, double, double, double, double)> CustomPlotZoom::projectionsFactory;

CustomPlotZoom::CustomPlotZoom(QWidget* parent) : QCustomPlot(parent)
{
    rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    QSettings s;
    // Decided once for each plot: a theme change afterwards does not recolour a plot that already
    // exists.
    dark = startup::decideDark(s, QTime::currentTime());
    if (!dark) return;
    setBackground(QBrush(Qt::black));
    axisRect()->setBackground(QBrush(Qt::black));
    for (QCPAxis* grid : {xAxis, yAxis}) {
        grid->grid()->setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
    }
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        axis->setBasePen(QPen(Qt::white));
        axis->setTickPen(QPen(Qt::white));
        axis->setSubTickPen(QPen(Qt::white));
        axis->setTickLabelColor(Qt::white);
        axis->setLabelColor(Qt::white);
    }
    legend->setTextColor(Qt::white);
    legend->setBorderPen(QPen(Qt::white));
    legend->setBrush(QBrush(Qt::black));
}

CustomPlotZoom::~CustomPlotZoom() { delete rubberBand; }

// A vertical axis's label runs along the axis, centred: a plot lower than the label cut both its ends
// (at font 40 the batch fit's "counts").
QSize CustomPlotZoom::minimumSizeHint() const
{
    QSize least = QCustomPlot::minimumSizeHint();
    const QMargins outer = plotLayout() ? plotLayout()->margins() : QMargins();
    for (QCPAxisRect* r : axisRects())
        for (QCPAxis* a : r->axes(QCPAxis::atLeft | QCPAxis::atRight)) {
            if (!a->visible() || a->label().isEmpty()) continue;
            const int length = QFontMetrics(a->labelFont()).horizontalAdvance(a->label());
            // The label needs its length plus everything that shortens the axis: the axis
            // rectangle's own margins and those of the surrounding layout. A 120 pixel label with
            // margins 10 and 30 and outer margins 5 and 5 asks for 120 + 40 + 10 + 4 = 174 pixels.
            least.setHeight(std::max(least.height(), length + r->margins().top() + r->margins().bottom() +
                                                         outer.top() + outer.bottom() + 4));
        }
    return least;
}

namespace {

// Whether the labels of `ticker`'s ticks over the axis's range keep a space apart along the axis (a line
// apart on a vertical one), at the axis's present length and font.
bool tickLabelsApart(const QCPAxis& axis, QCPAxisTicker& ticker)
{
    QVector<double> ticks;
    QVector<QString> labels;
    const QString format = axis.numberFormat();
    // The number format may carry further letters after the first, but the ticker takes the format
    // character alone.
    ticker.generate(axis.range(), axis.parentPlot()->locale(), format.isEmpty() ? QLatin1Char('g') : format.at(0),
                    axis.numberPrecision(), ticks, nullptr, &labels);
    const QFontMetrics metrics(axis.tickLabelFont());
    const bool across = axis.orientation() == Qt::Horizontal;
    // Each label's extent along the axis, in pixels.
    std::vector<std::pair<double, double>> spans;
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        if (!axis.range().contains(ticks[i])) continue;
        const double at = axis.coordToPixel(ticks[i]);
        const double half = across ? metrics.horizontalAdvance(labels[i]) / 2.0 : metrics.height() / 2.0;
        spans.emplace_back(at - half, at + half);
    }
    // Pixel positions fall as values rise on an upright vertical axis, so the spans are sorted
    // before neighbours are compared.
    std::sort(spans.begin(), spans.end());
    const int gap = across ? metrics.horizontalAdvance(QLatin1Char(' ')) : 0;
    // With a 4 pixel space, a label covering 85 to 115 needs the next to start at 119 or later.
    // Fewer than two labels pass at once.
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second + gap) return false;
    return true;
}

} // namespace

// A narrow plot at a large font (Spin correlations' mPDF at 40) ran "7.5" into "10" and "12.5" into "15".
bool CustomPlotZoom::spaceTickLabels()
{
    bool changed = false;
    std::vector<const QCPAxisTicker*> spaced; // a ticker two axes share is spaced by the first
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        if (!axis || !axis->visible() || !axis->tickLabels() || !axis->ticker()) continue;
        const QSharedPointer<QCPAxisTicker> ticker = axis->ticker();
        if (std::find(spaced.begin(), spaced.end(), ticker.data()) != spaced.end()) continue;
        spaced.push_back(ticker.data());
        // Remembers, for each axis, its ticker, the count asked for and the count last set here.
        // The weak reference tells a replaced ticker from the known one without keeping it alive.
        OwnTicks& own = ownTicks[axis];
        // A new ticker, or a count its owner set since: that count is the one asked for.
        if (own.ticker.toStrongRef() != ticker || ticker->tickCount() != own.set)
            own = {ticker.toWeakRef(), ticker->tickCount(), ticker->tickCount()};
        int count = own.count;
        // The search starts from the count asked for, not the last reduced one, so a plot that
        // grows wider gets its labels back. With 5 asked for, it tries 5, 4, 3 and 2 and stops at
        // the first that fits; 1 is taken untested.
        for (; count > 1; --count) {
            ticker->setTickCount(count);
            if (tickLabelsApart(*axis, *ticker)) break;
        }
        ticker->setTickCount(std::max(count, 1));
        // Compared with the count of the previous pass, not with the one asked for, so an
        // unchanged reduction does not call for another layout.
        changed = changed || ticker->tickCount() != own.set;
        own.set = ticker->tickCount();
    }
    return changed;
}

void CustomPlotZoom::updateLayout()
{
    QCustomPlot::updateLayout();
    // The first layout gives the axes the lengths the check measures. Another tick count can
    // change the labels and so the margins, hence a second layout, after which the spacing is not
    // checked again.
    if (spaceTickLabels()) QCustomPlot::updateLayout();
}

void CustomPlotZoom::setBand(const QRect& r)
{
    bandRect = r;
    rubberBand->setGeometry(r);
}

QFont CustomPlotZoom::labelFont(int pointSize) const { return QFont(font().family(), pointSize); }

// Only the first plottable is looked at; the result is null when there is none or it is not a
// colour map.
QCPColorMap* CustomPlotZoom::colourMap() { return plottableCount() > 0 ? qobject_cast<QCPColorMap*>(plottable(0)) : nullptr; }

bool CustomPlotZoom::insideAxes(double x, double y) const
{
    // Strict comparisons: a point exactly on a range limit counts as outside.
    return xAxis->range().lower < x && x < xAxis->range().upper && yAxis->range().lower < y && y < yAxis->range().upper;
}

QPointF CustomPlotZoom::dataPosition(QCPAbstractPlottable* plottable, QPoint mouse)
{
    // Converts through the plottable's own axes, which need not be the plot's primary ones.
    double x = 0, y = 0;
    plottable->pixelsToCoords(QPointF(mouse), x, y);
    return {x, y};
}

void CustomPlotZoom::addArrow(QPointF start, QPointF startDir, QPointF end, QPointF endDir, QPointF textPos, QString text,
                              int fontSize, QColor color, int style)
{
    auto* arrow = new QCPItemCurve(this);
    arrow->start->setCoords(start);
    arrow->startDir->setCoords(startDir);
    arrow->endDir->setCoords(endDir);
    arrow->end->setCoords(end);
    if (style == 0) arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
    arrow->setPen(QPen(color));
    auto* label = new QCPItemText(this);
    label->position->setCoords(textPos);
    label->setRotation(0);
    label->setText(text);
    label->setFont(labelFont(fontSize));
    label->setColor(color);
    label->setPen(QPen(color));
    label->setBrush(QBrush(Qt::white));
    label->setPadding(QMargins(3, 4, 3, 2));
    // The items must still exist while the plot is painted; once removed, their image stays in the
    // paint buffer until the next replot.
    replot(rpImmediateRefresh);
    removeItem(arrow);
    removeItem(label);
}

void CustomPlotZoom::addIntegrationRectangle(QPointF topLeft, QPointF bottomRight)
{
    auto* rect = new QCPItemRect(this);
    rect->topLeft->setCoords(topLeft);
    rect->bottomRight->setCoords(bottomRight);
    rect->setPen(QPen(QBrush(Qt::white), 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    rects.push_back(rect);
    auto* label = new QCPItemText(this);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->position->setCoords(topLeft);
    label->setFont(labelFont(labelFontSize));
    label->setColor(Qt::black);
    label->setBrush(QBrush(QColor(255, 246, 213, 200)));
    rectLabels.push_back(label);
    // Both vectors must already hold the new entry, as the sum is written into the label of the
    // same index. Without a colour map the label gets no text.
    integrateRectangle(int(rects.size()) - 1);
    replot();
}

void CustomPlotZoom::integrateRectangle(int i)
{
    QCPColorMap* map = colourMap();
    if (!map || i < 0 || i >= int(rects.size())) return;
    const QPointF tl = rects[i]->topLeft->coords(), br = rects[i]->bottomRight->coords();
    int k1, v1, k2, v2;
    map->data()->coordToCell(tl.x(), tl.y(), &k1, &v1);
    map->data()->coordToCell(br.x(), br.y(), &k2, &v2);
    // Opposite corners may come in either order, and the loops below need ascending cell indices.
    if (k1 > k2) std::swap(k1, k2);
    if (v1 > v2) std::swap(v1, v2);
    const int nk = map->data()->keySize(), nv = map->data()->valueSize();
    double sum = 0;
    // A rectangle may reach past the map, so only existing cells are summed: key cells -2 to 7 on
    // a map of 5 keys become 0 to 4.
    for (int k = std::max(k1, 0); k <= std::min(k2, nk - 1); ++k)
        for (int v = std::max(v1, 0); v <= std::min(v2, nv - 1); ++v) sum += map->data()->cell(k, v);
    rectLabels[i]->setText(plotlabels::integration(tl.x(), br.x(), br.y(), tl.y(), sum));
}

void CustomPlotZoom::setIntegrationRectangleLabel(int i)
{
    if (i < 0 || i >= int(rects.size())) return;
    QCPItemText* label = rectLabels[i];
    const QPointF corner = rects[i]->topLeft->coords();
    // The label is put back at the corner first, because its right edge is measured from where it
    // stands. If that edge reaches 11.5 on an axis ending at 10, a corner at 8 moves the label to
    // 6.5.
    label->position->setCoords(corner);
    const QPointF right(xAxis->pixelToCoord(label->topRight->pixelPosition().x()),
                        yAxis->pixelToCoord(label->topRight->pixelPosition().y()));
    double dx = 0, dy = 0;
    if (right.x() > xAxis->range().upper) dx = right.x() - xAxis->range().upper;
    else if (right.y() > yAxis->range().upper) dy = right.y() - yAxis->range().upper;
    label->position->setCoords(corner.x() - dx, corner.y() - dy);
}

void CustomPlotZoom::deleteRectangle(int i)
{
    if (i < 0 || i >= int(rects.size())) return;
    removeItem(rects[i]);
    removeItem(rectLabels[i]);
    rects.erase(rects.begin() + i);
    rectLabels.erase(rectLabels.begin() + i);
    // Entries behind the erased one move down by one, so a remembered index could now mean another
    // rectangle or none.
    rectMoveIndex = rectResizeIndex = -1;
    setCursor(Qt::ArrowCursor);
    replot();
}

void CustomPlotZoom::restoreHomeView()
{
    // Without graphs, as with a plain colour map, home is the extent of the data; otherwise it is
    // the stored ranges.
    if (graphCount() == 0) {
        rescaleAxes();
    } else {
        xAxis->setRange(xAxisRange);
        yAxis->setRange(yAxisRange);
        xAxis2->setRange(xAxis2Range);
        yAxis2->setRange(yAxis2Range);
    }
    replot();
}

void CustomPlotZoom::zoomTo(const QRect& band)
{
    xAxis->setRange(xAxis->pixelToCoord(band.left()), xAxis->pixelToCoord(band.right()));
    // Pixel rows count downwards, so the band's bottom gives the lower limit. Each axis converts
    // the band by its own scale, and the caller has to replot.
    yAxis->setRange(yAxis->pixelToCoord(band.bottom()), yAxis->pixelToCoord(band.top()));
    xAxis2->setRange(xAxis2->pixelToCoord(band.left()), xAxis2->pixelToCoord(band.right()));
    yAxis2->setRange(yAxis2->pixelToCoord(band.bottom()), yAxis2->pixelToCoord(band.top()));
}

void CustomPlotZoom::showLabel(const QString& text, QPoint at)
{
    auto* label = new QCPItemText(this);
    valueLabel = label;
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->position->setType(QCPItemPosition::ptAbsolute);
    label->setFont(labelFont(labelFontSize));
    label->setColor(Qt::black);
    label->setBrush(QBrush(QColor(255, 246, 213, 200)));
    label->setText(text);
    label->position->setCoords(at);
    // Keep the label inside the axis rectangle: its size is known once it has a position.
    const double w = label->right->pixelPosition().x() - label->left->pixelPosition().x();
    const double h = label->bottom->pixelPosition().y() - label->top->pixelPosition().y();
    const QRect area = axisRect()->rect();
    double x = at.x(), y = at.y();
    // With the area's right edge at 400, a 50 pixel label at x = 380 has 20 pixels of room and
    // moves left by 30, to 350. The next line pushes it down from the top edge in the same way.
    if (area.right() - x < w) x -= w - (area.right() - x);
    if (y - area.top() < h) y += h - (y - area.top());
    label->position->setCoords(x, y);
    replot(rpImmediateRefresh);
    removeItem(label);
    // The pointer is valid only during the replot above, since removing the item deletes it.
    valueLabel = nullptr;
    labelOnScreen = true;
}

void CustomPlotZoom::clearLabel()
{
    // The label's item is already gone, so a plain replot wipes its image; the flag spares a
    // replot when no label is showing.
    if (!labelOnScreen) return;
    labelOnScreen = false;
    replot();
}
