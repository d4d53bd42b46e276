/*
 * Turns press, drag and release into zooming, edits of grabbed objects and calls to the owning
 * window. A press acts on the cursor shape left by the hover code and usually shows the rubber
 * band; while that band is visible, moves go to dragMove, otherwise to the hover code. The release
 * acts on the band, hides it and then lets releaseClickActions finish the click or the grab. The
 * cursor therefore carries the state between the steps: an open hand can be grabbed, a closed hand
 * is being dragged, an arrow means nothing is held.
 */
#include "customplotzoom.h"

#include "plot_owners.h"

#include <QRubberBand>
#include <algorithm>
#include <cmath>

namespace {

bool isCursor(const QWidget* w, Qt::CursorShape shape) { return w->cursor().shape() == shape; }

} // namespace

// Runs in two steps: zoomMode handles the band and the right-button actions, then the grab step
// turns a hover into a drag. The grab step does not depend on zoomMode.
void CustomPlotZoom::mousePressEvent(QMouseEvent* event)
{
    const QPoint mouse = event->pos();
    if (zoomMode) {
        // Over an excluded region's edge no band is shown, so the moves that follow reach
        // pickHover, which drags the edge.
        if (event->button() == Qt::LeftButton && !isCursor(this, Qt::SizeHorCursor)) {
            origin = mouse;
            setBand(QRect(origin, QSize(0, 0)));
            rubberBand->show();
        } else if (event->button() == Qt::RightButton) {
            // A right click removes what the cursor marks and falls back to the home view if
            // nothing claims it. In excluded-region mode that fallback is never reached, even
            // outside the axes.
            auto* patternOwner = ownerOf<PatternPlotOwner>(parentWidget());
            if (powderPatternMode && isCursor(this, Qt::OpenHandCursor)) {
                if (patternOwner && bgrSelectMode && bgrPointIndex >= 0) patternOwner->deleteBgrPoint(bgrPointIndex);
                else if (patternOwner && satelliteSelectMode && pickIndex >= 0) patternOwner->removeSatellite(pickIndex);
                // The indexes are cleared so that another right click without a new hover cannot
                // remove a different point.
                bgrPointIndex = pickIndex = -1;
            } else if (peakSelectMode && isCursor(this, Qt::OpenHandCursor)) {
                if (auto* peaks = ownerOf<PeakPlotOwner>(parentWidget()); peaks && pickIndex >= 0) peaks->removePeak(pickIndex);
                pickIndex = -1;
            } else if (exclRegSelectMode) {
                if (graphCount() > 0) {
                    const QPointF at = dataPosition(graph(0), mouse);
                    if (patternOwner && insideAxes(at.x(), at.y())) patternOwner->deleteExclRegion(at.x());
                }
            } else if (colourMap() && isCursor(this, Qt::OpenHandCursor)) {
                deleteRectangle(rectMoveIndex);
            } else if (colourMap() && isCursor(this, Qt::SizeFDiagCursor)) {
                deleteRectangle(rectResizeIndex);
            } else {
                restoreHomeView();
            }
        }
    }
    // Grab what the hover found under the mouse.
    if (bgrSelectMode && isCursor(this, Qt::OpenHandCursor)) {
        setCursor(Qt::ClosedHandCursor);
    } else if (exclRegSelectMode && isCursor(this, Qt::SizeHorCursor)) {
        // Changes the sign from hovering to dragging: region 2 goes from -3 to 3. The release
        // changes it back.
        exclRegionEdge = -exclRegionEdge;
    } else if ((satelliteSelectMode || peakSelectMode) && isCursor(this, Qt::OpenHandCursor)) {
        setCursor(Qt::ClosedHandCursor);
    } else if (fitTriangleMode && isCursor(this, Qt::OpenHandCursor)) {
        origin = mouse;
        // The marker drag shows the band itself, because dragMove is reached only while the band
        // is visible, and zoomMode may be off.
        setBand(QRect(origin, QSize(0, 0)));
        rubberBand->show();
        setCursor(Qt::ClosedHandCursor);
    } else if (colourMap() && rectMoveIndex >= 0 && isCursor(this, Qt::OpenHandCursor)) {
        setCursor(Qt::ClosedHandCursor);
    }
    QCustomPlot::mousePressEvent(event);
}

// Handles one move with the band visible. Grabbed objects come first and return without touching
// the band, so it stays empty and the release does not zoom.
void CustomPlotZoom::dragMove(QPoint mouse)
{
    if (isCursor(this, Qt::ClosedHandCursor)) {
        if (bgrSelectMode || satelliteSelectMode || peakSelectMode) {
            if (graphCount() == 0) return;
            const QPointF at = dataPosition(graph(0), mouse);
            // Outside the axes the move is ignored and the object stays at its last position.
            if (!insideAxes(at.x(), at.y())) return;
            if (bgrSelectMode) {
                if (auto* o = ownerOf<PatternPlotOwner>(parentWidget()); o && bgrPointIndex >= 0) o->modifyBgrPoint(bgrPointIndex, at.x(), at.y());
            } else if (satelliteSelectMode) {
                if (auto* o = ownerOf<PatternPlotOwner>(parentWidget()); o && pickIndex >= 0) o->modifySatellite(pickIndex, at.x());
            } else if (auto* o = ownerOf<PeakPlotOwner>(parentWidget()); o && pickIndex >= 0) {
                o->modifyPeak(pickIndex, at.x());
            }
        } else if (fitTriangleMode) {
            if (graphCount() == 0) return;
            const QPointF at = dataPosition(graph(graphCount() - 1), mouse);
            if (auto* o = ownerOf<PatternPlotOwner>(parentWidget()); o && insideAxes(at.x(), at.y())) o->modifyWeight(at.x(), at.y());
        } else if (QCPColorMap* map = colourMap(); map && rectMoveIndex >= 0 && rectMoveIndex < int(rects.size())) {
            // Move the rectangle's top-left corner to the mouse, kept whole inside the visible ranges.
            const QPointF at = dataPosition(map, mouse);
            QCPItemRect* r = rects[rectMoveIndex];
            const QPointF tl = r->topLeft->coords(), br = r->bottomRight->coords();
            double dx = at.x() - tl.x(), dy = at.y() - tl.y();
            const QCPRange xr = xAxis->range(), yr = yAxis->range();
            // The shift is limited rather than the corners, so the size is kept: a rectangle from
            // 2 to 4 in a range of 0 to 10, pulled to 9, is shifted by 6 instead of 7 and ends at
            // 8 to 10. The min and max allow for corners in either order.
            dx = std::clamp(dx, xr.lower - std::min(tl.x(), br.x()), xr.upper - std::max(tl.x(), br.x()));
            dy = std::clamp(dy, yr.lower - std::min(tl.y(), br.y()), yr.upper - std::max(tl.y(), br.y()));
            r->topLeft->setCoords(tl.x() + dx, tl.y() + dy);
            r->bottomRight->setCoords(br.x() + dx, br.y() + dy);
            integrateRectangle(rectMoveIndex);
            setIntegrationRectangleLabel(rectMoveIndex);
            replot();
        }
        return;
    }
    if (exclRegSelectMode) {
        if (graphCount() == 0) return;
        const QPointF at = dataPosition(graph(0), mouse);
        if (!(yAxis->range().lower < at.y() && at.y() < yAxis->range().upper)) return;
        const double x = std::clamp(at.x(), xAxis->range().lower, xAxis->range().upper);
        const int px = int(xAxis->coordToPixel(x));
        // The band covers the full height of the axes, as an excluded region is defined by x
        // alone; the clamped x keeps the moving side within the axes.
        setBand(QRect(QPoint(origin.x(), int(yAxis->coordToPixel(yAxis->range().upper))),
                                      QPoint(px, int(yAxis->coordToPixel(yAxis->range().lower))))
                                    .normalized());
        return;
    }
    if (QCPColorMap* map = colourMap(); map && isCursor(this, Qt::SizeFDiagCursor) && rectResizeIndex >= 0 &&
                                         rectResizeIndex < int(rects.size())) {
        const QPointF at = dataPosition(map, mouse);
        // The corner may be dragged past the opposite one; the release puts the two back in order.
        rects[rectResizeIndex]->bottomRight->setCoords(std::clamp(at.x(), xAxis->range().lower, xAxis->range().upper),
                                                       std::clamp(at.y(), yAxis->range().lower, yAxis->range().upper));
        integrateRectangle(rectResizeIndex);
        setIntegrationRectangleLabel(rectResizeIndex);
        replot();
        return;
    }
    setBand(QRect(origin, mouse).normalized());
}

void CustomPlotZoom::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint mouse = event->pos();
    if (rubberBand->isVisible()) {
        dragMove(mouse);
    } else {
        // True means a rectangle corner was found, and its cursor and index are already set.
        if (hoverLabels(mouse)) return;
        pickHover(mouse);
    }
    QCustomPlot::mouseMoveEvent(event);
}

// Finds the bar by the same rule as correlationLabel, so the two should be changed together for a
// click to pick the bar whose label is shown.
void CustomPlotZoom::scfClick(QPoint mouse)
{
    auto* owner = ownerOf<BondPlotOwner>(parentWidget());
    if (!owner) return;
    for (int i = 0; i < graphCount(); ++i) {
        const QPointF at = dataPosition(graph(i), mouse);
        // R stays 0 when no bar is under the mouse; the owner is called with it all the same, once
        // for each graph.
        double R = 0;
        if (bars && !bars->data()->isEmpty() && insideAxes(at.x(), at.y())) {
            const auto& data = *bars->data();
            auto it = data.findBegin(at.x(), false);
            if (it == data.constEnd()) --it;
            else if (it != data.constBegin()) {
                auto before = it - 1;
                if (std::abs(at.x() - before->key) < std::abs(it->key - at.x()) || (it->value > 0) != (at.y() > 0)) it = before;
            }
            const bool within = (it->value > 0 && at.y() > 0 && it->value > at.y()) || (it->value < 0 && at.y() < 0 && it->value < at.y());
            if (within && bars->width() / 2 > std::abs(at.x() - it->key) / xAxis->range().size()) R = it->key;
        }
        owner->addBond(R);
    }
}

// Ends a click or a drag in the selection modes. After a drag of a grabbed object the band is
// still empty, so click is true then too; the arrow test is what keeps such a release from adding
// a new point.
void CustomPlotZoom::releaseClickActions(QMouseEvent* event, bool click)
{
    const QPoint mouse = event->pos();
    const bool left = event->button() == Qt::LeftButton;
    auto* patternOwner = ownerOf<PatternPlotOwner>(parentWidget());
    const auto inside = [&](QCPAbstractPlottable* p, QPointF* at = nullptr) {
        const QPointF d = dataPosition(p, mouse);
        if (at) *at = d;
        return insideAxes(d.x(), d.y());
    };
    if (scfMode && click) scfClick(mouse);
    if (bgrSelectMode && graphCount() > 0) {
        QPointF at;
        if (isCursor(this, Qt::ArrowCursor)) {
            if (click && left && patternOwner && inside(graph(0), &at)) patternOwner->addBgrPoint(at.x(), at.y(), 0, true);
        } else {
            setCursor(inside(graph(0)) ? Qt::OpenHandCursor : Qt::ArrowCursor);
            // Reordering waits for the release, as dragMove uses one bgrPointIndex throughout the
            // drag.
            if (patternOwner) patternOwner->reorderBgrPoints();
        }
    }
    // Back to the hovering sign; left positive, the edge would follow the mouse with no button
    // held.
    if (exclRegSelectMode && isCursor(this, Qt::SizeHorCursor)) exclRegionEdge = -exclRegionEdge;
    if (fitTriangleMode && graphCount() > 0) setCursor(inside(graph(graphCount() - 1)) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (satelliteSelectMode && graphCount() > 0) {
        QPointF at;
        if (isCursor(this, Qt::ArrowCursor)) {
            if (click && left && patternOwner && inside(graph(0), &at)) patternOwner->addSatellite(at.x());
        } else {
            setCursor(inside(graph(0)) ? Qt::OpenHandCursor : Qt::ArrowCursor);
        }
    }
    if (peakSelectMode && graphCount() > 0) {
        QPointF at;
        if (isCursor(this, Qt::ArrowCursor)) {
            if (auto* o = ownerOf<PeakPlotOwner>(parentWidget()); click && left && o && inside(graph(0), &at)) o->addPeak(at.x());
        } else {
            setCursor(inside(graph(0)) ? Qt::OpenHandCursor : Qt::ArrowCursor);
        }
    }
}

void CustomPlotZoom::mouseReleaseEvent(QMouseEvent* event)
{
    // Has to be worked out before the band is hidden below, since a hidden band means no click.
    const bool click = rubberBand->isVisible() && bandRect.width() == 0; // no click without the band
    if (rubberBand->isVisible()) {
        const QRect band = bandRect;
        const double X1 = xAxis->pixelToCoord(band.left()), X2 = xAxis->pixelToCoord(band.right());
        const double Y1 = yAxis->pixelToCoord(band.top()), Y2 = yAxis->pixelToCoord(band.bottom());
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool onMap = plottableCount() > 0 && graphCount() == 0;
        // The modifiers must match exactly, so Ctrl together with Shift counts as an ordinary
        // band.
        if (mods == Qt::ControlModifier) {
            if (onMap && projectionsFactory) {
                projectionsWindow = projectionsFactory(this, X1, X2, Y1, Y2);
                if (projectionsWindow) {
                    projectionsWindow->show();
                    projectionsWindow->raise();
                    projectionsWindow->activateWindow();
                }
            }
            rubberBand->hide();
        } else if (mods == Qt::AltModifier) {
            if (onMap) addIntegrationRectangle(QPointF(X1, Y1), QPointF(X2, Y2));
            rubberBand->hide();
        } else if (exclRegSelectMode) {
            // Any other cursor means that an edge was grabbed, not that a new region was drawn.
            if (isCursor(this, Qt::ArrowCursor)) {
                // QRect's right side is left + width - 1, so an empty band at 100 has its right at
                // 99 and a difference of 1. Testing for more than 1 leaves out such clicks.
                if (std::abs(band.left() - band.right()) > 1)
                    if (auto* o = ownerOf<PatternPlotOwner>(parentWidget())) o->addExclRegion(PowderPattern::Range(X1, X2), true);
                rubberBand->hide();
            }
        } else {
            if (colourMap() && isCursor(this, Qt::SizeFDiagCursor)) {
                for (int i = 0; i < int(rects.size()); ++i) {
                    QPointF tl = rects[i]->topLeft->coords(), br = rects[i]->bottomRight->coords();
                    // Restores smaller x and larger y for the top-left corner: corners (5, 3) and
                    // (2, 8) become (2, 8) and (5, 3).
                    if (tl.x() > br.x()) std::swap(tl.rx(), br.rx());
                    if (tl.y() < br.y()) std::swap(tl.ry(), br.ry());
                    rects[i]->topLeft->setCoords(tl);
                    rects[i]->bottomRight->setCoords(br);
                    setIntegrationRectangleLabel(i);
                }
                replot();
            }
                    if (std::abs(band.left() - band.right()) > 1) zoomTo(band);
            rubberBand->hide();
            if (!band.isEmpty()) replot();
        }
    }
    // Comes after the band, as it changes the cursor that the branches above still read.
    releaseClickActions(event, click);
    // A moved rectangle still has the closed hand here; open it again over the map so that the
    // next move does not look like a drag.
    if (colourMap() && isCursor(this, Qt::ClosedHandCursor)) {
        const double d = plottable(0)->selectTest(QPointF(event->pos()), true);
        setCursor(d >= 0 && d < selectionTolerance() ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
    QCustomPlot::mouseReleaseEvent(event);
}
