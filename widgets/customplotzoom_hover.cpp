/*
 * Handles mouse movement while no rubber band is showing. mouseMoveEvent first calls hoverLabels,
 * which looks for the data point, bar or colour-map cell under the cursor and shows its text, and
 * then pickHover, which looks for something that can be grabbed. A grabbable find is left behind
 * as a cursor shape plus an index (bgrPointIndex, pickIndex, exclRegionEdge, rectMoveIndex,
 * rectResizeIndex), and the press and drag code reads the two together, so they have to be set
 * together. Points are matched in pixels, so their reach does not change with the zoom.
 */
#include "customplotzoom.h"

#include "plot_labels.h"
#include "plot_owners.h"

#include <algorithm>
#include <cmath>

namespace {

bool hits(QCPAbstractPlottable* p, QPoint mouse)
{
    // selectTest returns a pixel distance, or a negative number when the plottable cannot be hit
    // there, so both bounds are needed.
    const double d = p->selectTest(QPointF(mouse), true);
    return d >= 0 && d < p->parentPlot()->selectionTolerance();
}

// Nearest point of a key-sorted container: the first point at or after x (the last one when none), or the
// point before it when that lies 0 to 5 pixels left of the mouse. Returns the end iterator for no data.
template <class Container>
typename Container::const_iterator nearest(const Container& data, QCPAbstractPlottable* p, double x, QPoint mouse)
{
    if (data.isEmpty()) return data.constEnd();
    auto it = data.findBegin(x, false);
    // No key lies at or after x, so step back to the last point; it exists because empty data has
    // already returned.
    if (it == data.constEnd()) --it;
    if (it != data.constBegin()) {
        // With points at pixels 100 and 110, a mouse at 103 first finds 110, then takes 100, which
        // is 3 pixels to its left. At 106 the left point is 6 pixels away and 110 stays.
        auto before = it - 1;
        double px = 0, py = 0;
        p->coordsToPixels(before->mainKey(), before->mainValue(), px, py);
        const double left = mouse.x() - px;
        if (left >= 0 && left < 5) it = before; // a point right under the mouse counts as left of it
    }
    return it;
}

QPointF pixelOf(QCPAbstractPlottable* p, double key, double value)
{
    double px = 0, py = 0;
    p->coordsToPixels(key, value, px, py);
    return {px, py};
}

} // namespace

// Chooses the text by plotType; a type not named here falls through to the fit-window text, which
// also depends on the graph's entry in graphKinds.
QString CustomPlotZoom::graphText(int i, double K, double V) const
{
    if (plotType == QLatin1String("iofq")) return plotlabels::iofq(K, V);
    if (plotType == QLatin1String("mpdf")) return plotlabels::mpdf(K, V);
    if (plotType == QLatin1String("patternEditor")) return plotlabels::patternEditor(K, V);
    if (plotType == QLatin1String("xy")) return plotlabels::xy(xAxis->label(), yAxis->label(), K, V);
    // The second half of the graphs is read against the right-hand axis: with 4 graphs, 0 and 1
    // take the yAxis label, 2 and 3 the yAxis2 label.
    if (plotType == QLatin1String("phaseTransitionWindow"))
        return plotlabels::xy(xAxis->label(), i >= graphCount() / 2 ? yAxis2->label() : yAxis->label(), K, V);
    if (plotType == QLatin1String("abscompare")) {
        const auto* owner = ownerOf<AbsComparePlotOwner>(parentWidget());
        return plotlabels::absCompare(owner ? owner->measurementText(i, K, V) : QString(), K, V);
    }
    // A graph without an entry gets an empty kind, which matches neither INT nor FR and so never
    // asks the owner for a reflection.
    const auto kind = graphKinds.find(i);
    const QString k = kind == graphKinds.end() ? QString() : kind->second;
    QString reflection;
    if (k.contains(QLatin1String("INT")) || k.contains(QLatin1String("FR")))
        if (const auto* owner = ownerOf<PatternPlotOwner>(parentWidget())) reflection = owner->reflectionText(k, K, V);
    return plotlabels::fitWindow(k, i, K, V, reflection, xAxis->label(), xAxis2->label(), crystalDifOffset, powderDifOffset);
}

// Labels the first graph, in index order, that has a point within 5 pixels of the mouse in both
// directions. Being near the graph's line is not enough: hits() only screens out graphs, and the
// point itself is tested afterwards.
bool CustomPlotZoom::graphLabel(QPoint mouse)
{
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        const auto& data = *g->data();
        if (!hits(g, mouse) || data.isEmpty()) continue;
        const QPointF at = dataPosition(g, mouse);
        auto it = nearest(data, g, at.x(), mouse);
        QPointF px = pixelOf(g, it->key, it->value);
        // nearest() looks at keys alone, so the point found may be far above or below the mouse.
        if (std::abs(px.y() - mouse.y()) >= 5) {
            // A vertical stack of points at one key: the one at the mouse's height.
            for (auto same = it + 1; same != data.constEnd() && std::abs(same->key - it->key) < 1e-6; ++same) {
                const QPointF p = pixelOf(g, same->key, same->value);
                if (std::abs(p.y() - mouse.y()) < 5) {
                    it = same;
                    px = p;
                    break;
                }
            }
        }
        if (std::abs(px.y() - mouse.y()) < 5 && std::abs(px.x() - mouse.x()) < 5) {
            showLabel(graphText(i, it->key, it->value), mouse);
            return true;
        }
    }
    clearLabel();
    return false;
}

// Looks for a rectangle corner first and shows the cell value otherwise. Returning true makes
// mouseMoveEvent stop at once, so neither pickHover nor the base class sees a move over a corner.
bool CustomPlotZoom::colourMapHover(QPoint mouse)
{
    QCPColorMap* map = colourMap();
    if (!map || !hits(map, mouse)) {
        clearLabel();
        return false;
    }
    // The top-left corner moves a rectangle and the bottom-right one resizes it. The first match
    // wins, so where corners overlap the lower index is taken.
    for (int i = 0; i < int(rects.size()); ++i) {
        const QPointF tl = rects[i]->topLeft->pixelPosition(), br = rects[i]->bottomRight->pixelPosition();
        if (std::abs(tl.x() - mouse.x()) < 5 && std::abs(tl.y() - mouse.y()) < 5) {
            rectMoveIndex = i;
            setCursor(Qt::OpenHandCursor);
            // A hover label lasts for one rendering, so this replot also removes the one left from
            // the previous move.
            replot();
            return true;
        }
        if (std::abs(br.x() - mouse.x()) < 5 && std::abs(br.y() - mouse.y()) < 5) {
            rectResizeIndex = i;
            setCursor(Qt::SizeFDiagCursor);
            replot();
            return true;
        }
    }
    // Takes back a corner's cursor once the mouse has left it. The corner indexes keep their old
    // values, which is why the press code checks the cursor shape as well.
    setCursor(Qt::ArrowCursor);
    const QPointF at = dataPosition(map, mouse);
    int k = 0, v = 0;
    map->data()->coordToCell(at.x(), at.y(), &k, &v);
    showLabel(plotlabels::colourMap(at.x(), at.y(), map->data()->cell(k, v), zDecimals), mouse);
    return false;
}

// Collects the stored labels at key K, or falls back to the plain value text when there are none.
// mouseY is the height of the mouse in data units, not that of the point.
QString CustomPlotZoom::powderText(int i, double K, double V, double mouseY) const
{
    const auto kind = graphKinds.find(i);
    const QString k = kind == graphKinds.end() ? QString() : kind->second;
    std::vector<const QMultiMap<double, QString>*> maps;
    if (powderMode && mouseY < -5) {
        for (const auto& m : labelMaps) maps.push_back(&m);
        for (const auto& m : labelMaps2) maps.push_back(&m);
    } else if (powderPatternMode && k == QLatin1String("POWlab")) {
        // Label graphs sit just before the last graph, in the order of labelMaps. With 3 maps and
        // 6 graphs, graphs 2, 3 and 4 give entries 0, 1 and 2; graph 5 gives 3 and graph 1 gives
        // -1, both dropped by the range checks.
        const int entry = int(labelMaps.size()) + i - (graphCount() - 1);
        if (entry >= 0 && entry < int(labelMaps.size())) maps.push_back(&labelMaps[entry]);
        if (entry >= 0 && entry < int(labelMaps2.size())) maps.push_back(&labelMaps2[entry]);
    }
    QString text;
    for (const auto* m : maps) {
        // The lookup needs exactly the same double as the stored key; there is no tolerance, so
        // graph points and label maps must be filled from the same numbers.
        const QList<QString> found = m->values(K);
        if (found.isEmpty()) continue;
        // The position line is written once, before the first label found in whichever map.
        if (text.isEmpty()) text = plotlabels::powderXLine(xUnit, K, true);
        // Labels of one position in the order they were stored.
        for (auto it = found.crbegin(); it != found.crend(); ++it) text += QStringLiteral("\n") + *it;
    }
    return text.isEmpty() ? plotlabels::powderValue(xUnit, k, K, V, powderDifOffset) : text;
}

// Unlike graphLabel this does not ask hits(), so the distance to the point alone decides: under 10
// pixels in height and under 3 across. The caller must make sure that graph 0 exists.
void CustomPlotZoom::powderLabel(QPoint mouse)
{
    const QPointF at = dataPosition(graph(0), mouse);
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        const auto& data = *g->data();
        if (!insideAxes(at.x(), at.y()) || data.isEmpty()) continue;
        const auto it = nearest(data, g, dataPosition(g, mouse).x(), mouse);
        const QPointF px = pixelOf(g, it->key, it->value);
        if (std::abs(px.y() - mouse.y()) < 10 && std::abs(px.x() - mouse.x()) < 3) {
            showLabel(powderText(i, it->key, it->value, at.y()), mouse);
            return;
        }
    }
    clearLabel();
}

// Finds the bar whose body is under the mouse. The graphs serve only to convert the mouse
// position; the label comes from the bars.
void CustomPlotZoom::correlationLabel(QPoint mouse)
{
    if (!bars) return;
    const auto& data = *bars->data();
    for (int i = 0; i < graphCount(); ++i) {
        const QPointF at = dataPosition(graph(i), mouse);
        if (!insideAxes(at.x(), at.y()) || data.isEmpty()) continue;
        auto it = data.findBegin(at.x(), false);
        if (it == data.constEnd()) --it;
        else if (it != data.constBegin()) {
            auto before = it - 1;
            // Takes the left neighbour when it is closer, or when the bar found points away from
            // the mouse's side of zero. With bars at 2.0 (height 0.5) and 3.0 (height -0.4), a
            // mouse at x 2.8, y 0.2 takes the one at 2.0.
            if (std::abs(at.x() - before->key) < std::abs(it->key - at.x()) || (it->value > 0) != (at.y() > 0)) it = before;
        }
        const bool within = (it->value > 0 && at.y() > 0 && it->value > at.y()) || (it->value < 0 && at.y() < 0 && it->value < at.y());
        // The bar width is used as a fraction of the visible x range: with width 0.02 and a range
        // of 10, the mouse must be less than 0.1 from the key.
        if (within && bars->width() / 2 > std::abs(at.x() - it->key) / xAxis->range().size()) {
            showLabel(plotlabels::correlation(it->key, it->value), mouse);
            return;
        }
    }
    clearLabel();
}

bool CustomPlotZoom::hoverLabels(QPoint mouse)
{
    // The order decides which label wins: data inspection hides the powder and correlation labels.
    // The result of graphLabel is dropped on purpose of control flow, since pickHover must still
    // run after a label.
    if (graphCount() > 0 && dataInspectionMode) {
        graphLabel(mouse);
        return false;
    }
    if (graphCount() == 0 && plottableCount() > 0 && dataInspectionMode) return colourMapHover(mouse);
    // In pattern mode the labels give way to the four selection modes, whereas powderMode shows
    // them regardless.
    if (graphCount() > 0 &&
        (powderMode || (powderPatternMode && !exclRegSelectMode && !bgrSelectMode && !satelliteSelectMode && !peakSelectMode))) {
        powderLabel(mouse);
        return false;
    }
    if (graphCount() > 0 && scfMode) correlationLabel(mouse);
    return false;
}

// Moves the grabbed edge while keeping the regions apart. It needs exclRegionEdge above 0, as
// region i is stored as i + 1; a position that breaks a limit is ignored, so the edge stays where
// it was last accepted.
void CustomPlotZoom::excludedEdgeDrag(QPoint mouse)
{
    auto* owner = ownerOf<PatternPlotOwner>(parentWidget());
    PowderPattern* pattern = owner ? owner->plottedPattern() : nullptr;
    const int region = exclRegionEdge - 1;
    if (!pattern || region >= pattern->excludedRegions.size()) return;
    const QPointF at = dataPosition(graph(0), mouse);
    if (!insideAxes(at.x(), at.y())) return;
    const double x = std::clamp(at.x(), xAxis->range().lower, xAxis->range().upper);
    const int n = pattern->excludedRegions.size();
    // Neighbours are compared in the unit of the x axis, because x comes from the mouse in that
    // unit.
    const auto shown = [&](int r) { return pattern->convertRange(pattern->excludedRegions[r], QStringLiteral("toX")); };
    bool ok = true;
    if (xUnit == 2) {
        // On a d axis the regions run the other way.
        if (region + 1 < n) ok = ok && x >= shown(region + 1).upper;
        if (region > 0) ok = ok && x <= shown(region - 1).lower;
        // Bragg's law needs lambda / (2d) to be at most 1 for an angle to exist; with lambda 1.54
        // the smallest d accepted is 0.77.
        if (pattern->lambda != 0 && x != 0) ok = ok && std::abs(pattern->lambda / (2 * x)) <= 1;
    } else {
        if (region + 1 < n) ok = ok && x <= shown(region + 1).lower;
        if (region > 0) ok = ok && x >= shown(region - 1).upper;
    }
    if (ok) owner->modifyExclRegion(region, x, QString());
}

// Marks what a press could grab in the current mode. Without graphs it leaves at once, since the
// code below converts positions through graph 0 or the last graph.
void CustomPlotZoom::pickHover(QPoint mouse)
{
    if (graphCount() == 0) return;
    if (powderPatternMode) {
        auto* owner = ownerOf<PatternPlotOwner>(parentWidget());
        PowderPattern* pattern = owner ? owner->plottedPattern() : nullptr;
        const QPointF at = dataPosition(graph(0), mouse);
        const bool inside = insideAxes(at.x(), at.y());
        // A grabbed edge is dragged from here and not from dragMove, because a press on an edge
        // shows no rubber band. Testing this first keeps the hover search from replacing the
        // grabbed region.
        if (exclRegSelectMode && exclRegionEdge > 0) {
            excludedEdgeDrag(mouse);
        } else if (exclRegSelectMode && pattern && inside) {
            for (int i = 0; i < pattern->excludedRegions.size(); ++i) {
                const PowderPattern::Range r = pattern->convertRange(pattern->excludedRegions[i], QStringLiteral("toX"));
                const int lo = int(xAxis->coordToPixel(r.lower)), hi = int(xAxis->coordToPixel(r.upper));
                if (std::abs(mouse.x() - lo) <= 4 || std::abs(mouse.x() - hi) <= 4) {
                    setCursor(Qt::SizeHorCursor);
                    // Both edges of a region give the same code; the +1 keeps region 0 distinct
                    // from 0, which means no edge.
                    exclRegionEdge = -(i + 1);
                    break;
                }
                setCursor(Qt::ArrowCursor);
                exclRegionEdge = 0;
            }
        } else if (bgrSelectMode && pattern && inside) {
            // The background points are expected in the last graph.
            QCPGraph* g = graph(graphCount() - 1);
            const auto& data = *g->data();
            const auto it = nearest(data, g, dataPosition(g, mouse).x(), mouse);
            // The far-off position stands for an empty graph and can never be within 5 pixels of
            // the mouse.
            const QPointF px = it == data.constEnd() ? QPointF(-1e9, -1e9) : pixelOf(g, it->key, it->value);
            if (std::abs(px.x() - mouse.x()) < 5 && std::abs(px.y() - mouse.y()) < 5) {
                // A closed hand means a point is being dragged, so its index must not be replaced
                // by that of a point it passes.
                if (cursor().shape() != Qt::ClosedHandCursor) {
                    setCursor(Qt::OpenHandCursor);
                    // The graph holds converted values, so the stored points are converted the
                    // same way and matched within 1e-5 to find their index.
                    for (int j = 0; j < pattern->backgroundX.size() && j < pattern->backgroundCounts.size(); ++j)
                        if (std::abs(pattern->convertPoint(pattern->backgroundX[j], QStringLiteral("toX")) - it->key) < 1e-5 &&
                            std::abs(pattern->backgroundCounts[j] - it->value) < 1e-5)
                            bgrPointIndex = j;
                }
            } else {
                setCursor(Qt::ArrowCursor);
            }
        } else if (satelliteSelectMode && pattern && inside && bars) {
            const auto& data = *bars->data();
            const auto it = nearest(data, bars, at.x(), mouse);
            const int phase = owner->plottedPhase();
            // The whole bar can be grabbed, not just its tip: any height between 0 and the bar's
            // value will do.
            if (it != data.constEnd() && std::abs(pixelOf(bars, it->key, it->value).x() - mouse.x()) < 5 && at.y() > 0 &&
                at.y() < it->value) {
                if (cursor().shape() != Qt::ClosedHandCursor) {
                    setCursor(Qt::OpenHandCursor);
                    if (phase >= 0 && phase < int(pattern->observedSatellites.size())) {
                        int j = 0;
                        for (auto s = pattern->observedSatellites[phase].cbegin(); s != pattern->observedSatellites[phase].cend(); ++s, ++j)
                            if (std::abs(pattern->convertPoint(s.key(), QStringLiteral("toX")) - it->key) < 1e-5 &&
                                std::abs(s.value() - it->value) < 1e-5)
                                pickIndex = j;
                    }
                }
            } else {
                setCursor(Qt::ArrowCursor);
            }
        } else if ((exclRegSelectMode || bgrSelectMode || satelliteSelectMode || peakSelectMode) && !inside) {
            // Drops a grab cursor outside the axes, so a press there grabs nothing.
            setCursor(Qt::ArrowCursor);
        }
        return;
    }
    if (peakSelectMode) {
        auto* owner = ownerOf<PeakPlotOwner>(parentWidget());
        PowderPattern* pattern = owner ? owner->peakPattern() : nullptr;
        const QPointF at = dataPosition(graph(0), mouse);
        if (!bars || !pattern || bars->data()->isEmpty()) return setCursor(Qt::ArrowCursor);
        const auto& data = *bars->data();
        const auto it = nearest(data, bars, at.x(), mouse);
        if (std::abs(pixelOf(bars, it->key, it->value).x() - mouse.x()) < 5 && at.y() > 0 && at.y() < it->value) {
            if (cursor().shape() != Qt::ClosedHandCursor) {
                setCursor(Qt::OpenHandCursor);
                if (!pattern->observedSatellites.empty()) {
                    int j = 0;
                    // Same search as for satellites, but in the first entry and with the keys
                    // compared unconverted.
                    for (auto s = pattern->observedSatellites[0].cbegin(); s != pattern->observedSatellites[0].cend(); ++s, ++j)
                        if (std::abs(s.key() - it->key) < 1e-5 && std::abs(s.value() - it->value) < 1e-5) pickIndex = j;
                }
            }
        } else {
            setCursor(Qt::ArrowCursor);
        }
        return;
    }
    if (fitTriangleMode) {
        QCPGraph* g = graph(graphCount() - 1);
        const QPointF at = dataPosition(g, mouse);
        if (insideAxes(at.x(), at.y()) && !g->data()->isEmpty()) {
            // The first point of the last graph is the handle of the weight marker, with a reach
            // of under 6 pixels.
            const auto first = g->data()->constBegin();
            const QPointF px = pixelOf(g, first->key, first->value);
            if (std::abs(px.x() - mouse.x()) < 6 && std::abs(px.y() - mouse.y()) < 6) {
                if (cursor().shape() != Qt::ClosedHandCursor) setCursor(Qt::OpenHandCursor);
                return;
            }
        }
        setCursor(Qt::ArrowCursor);
    }
}
