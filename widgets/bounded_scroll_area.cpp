#include "bounded_scroll_area.h"

#include <QDockWidget>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

BoundedScrollArea::BoundedScrollArea(Bound bound, QWidget* parent) : QScrollArea(parent), bound(std::move(bound))
{
    // The contents are sized here, not by the scroll area: it would ask the rows that wrap for their height
    // at a width, which a dock's rows answer from the tables' preferred heights, not their least ones.
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    // Not a stop of its own on the Tab chain; a box reached by Tab is scrolled into view.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The contents tell of a new least size through their parent, the viewport.
    viewport()->installEventFilter(this);
}

BoundedScrollArea* BoundedScrollArea::around(QWidget& contents, Bound bound, QWidget* parent)
{
    auto* area = new BoundedScrollArea(std::move(bound), parent);
    area->setObjectName(contents.objectName() + QStringLiteral("_scroll"));
    area->setWidget(&contents);
    // The style of the place (its border and background) is drawn by the area now; the contents stay clear
    // (setWidget has them fill their background with the palette's, not the style's colour).
    contents.setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->fitContents();
    return area;
}

BoundedScrollArea* BoundedScrollArea::around(QDockWidget& dock, Bound bound)
{
    QWidget* contents = dock.widget();
    if (!contents) return nullptr;
    BoundedScrollArea* area = around(*contents, std::move(bound), &dock);
    area->setObjectName(dock.objectName() + QStringLiteral("_scroll"));
    dock.setWidget(area);
    return area;
}

QSize BoundedScrollArea::frame() const
{
    const int f = 2 * frameWidth();
    return {f, f};
}

int BoundedScrollArea::barThickness() const
{
    return horizontalScrollBar()->sizeHint().height();
}

QSize BoundedScrollArea::least() const
{
    const QWidget* w = widget();
    return w ? w->minimumSizeHint().expandedTo(w->minimumSize()) : QSize();
}

// The least size of the contents, or the bound where that is less, with room for the scroll bar that the
// cut side then needs; never less than the scroll area's own least size.
QSize BoundedScrollArea::bounded(QSize wanted) const
{
    if (!bound) return wanted;
    const QSize limit = bound();
    QSize s = wanted;
    const bool cutWidth = s.width() > limit.width(), cutHeight = s.height() > limit.height();
    if (cutWidth) s.setWidth(limit.width());
    if (cutHeight) s.setHeight(limit.height());
    // A side cut to its bound shows a scroll bar across the other side, which keeps its whole length
    // beside the bar as far as the bound allows.
    if (cutWidth && !cutHeight)
        s.setHeight(std::min(limit.height(), s.height() + barThickness()));
    if (cutHeight && !cutWidth)
        s.setWidth(std::min(limit.width(), s.width() + verticalScrollBar()->sizeHint().width()));
    return s.expandedTo(QScrollArea::minimumSizeHint());
}

QSize BoundedScrollArea::minimumSizeHint() const
{
    if (!widget()) return QScrollArea::minimumSizeHint();
    return bounded(contentsLeast());
}

QSize BoundedScrollArea::sizeHint() const
{
    const QWidget* w = widget();
    if (!w) return QScrollArea::sizeHint();
    return bounded(w->sizeHint().expandedTo(least()) + frame());
}

// The contents fill the viewport and never go below their least size: the sides where they need more
// scroll. A scroll bar takes room from the other side, which may then need one too.
void BoundedScrollArea::fitContents()
{
    QWidget* w = widget();
    if (!w) return;
    const QSize need = least();
    const QSize room = size() - frame();
    const int barHeight = barThickness();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    bool across = need.width() > room.width();
    const bool down = need.height() > room.height() - (across ? barHeight : 0);
    across = across || need.width() > room.width() - (down ? barWidth : 0);
    const QSize shown = room - QSize(down ? barWidth : 0, across ? barHeight : 0);
    const QSize target = need.expandedTo(shown).boundedTo(w->maximumSize());
    if (w->size() != target) w->resize(target);
}

void BoundedScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitContents();
}

// The contents' least size changed (a font, a wrapped row, a longer table): the dock asks again.
void BoundedScrollArea::contentsChanged()
{
    fitContents();
    updateGeometry();
    const QSize now = least();
    if (now == lastLeast) return;
    lastLeast = now;
    if (onLeastChanged) onLeastChanged();
}

bool BoundedScrollArea::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) contentsChanged();
    return QScrollArea::event(event);
}

bool BoundedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::LayoutRequest) contentsChanged();
    return QScrollArea::eventFilter(watched, event);
}
